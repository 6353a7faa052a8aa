// SetHookEnable.
#include "hook_enable.h"

#include <string.h>

#include "driver_instance2.h"
#include "quor_client.h"
#include "vt_log.h"

namespace {

const ULONG kHookChannelType = 1;

}  // namespace

BOOL SetHookEnable(BOOL bSet, int *value) {
    if (value == NULL) return FALSE;
    VT_DEVICE_PATH_RECORD record = {};
    if (!CDriverInstance2::GetInstance()->GetDevicePathRecord(&record)) return FALSE;
    static_assert(sizeof(record) == sizeof(QuorDevicePathRecord), "the device server's record is the library's");
    QuorDevicePathRecord path = {};
    memcpy(&path, &record, sizeof(path));

    IQuorDevice *device = NULL;
    if (FAILED(CreateQUORDevice(&device, &path))) {
        path.path[kQuorDevicePathChars - 1] = 0;
        VtLogPrintf("[HKD] CreateQUORDevice() failed! (%d [%s])\n", int(path.size), path.path);
        return FALSE;
    }
    IQuorConnection *connection = NULL;
    if (FAILED(device->AcquireQuorConnection(&connection, kHookChannelType))) {
        VtLogPrintf("[HKD] Test acquire QUORConnection failed!\n");
        device->Release();
        return FALSE;
    }
    VtLogPrintf("[HKD] QuorDevice created!\n");

    ULONG message[4] = {kHookSwitch, bSet ? ULONG(kHookOpWrite) : ULONG(kHookOpRead), sizeof(ULONG),
                        bSet ? ULONG(*value) : 0};
    const BOOL success = SUCCEEDED(connection->SendRequest(message, sizeof(message)));
    if (bSet) {
        VtLogPrintf("[HKD] set HookSwitch=>%d, bSuccess(%d)\n", *value, success);
    } else {
        VtLogPrintf("[HKD] get HookSwitch=>%d, bSuccess(%d)\n", int(message[3]), success);
        *value = message[3] != 0 ? 1 : 0;
    }
    connection->Release();
    device->Release();
    return success;
}
