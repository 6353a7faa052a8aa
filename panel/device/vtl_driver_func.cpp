#include "vtl_driver_func.h"

#include <dbt.h>
#include <ks.h>
#include <stdio.h>
#include <string.h>

#include "vt_log.h"

int CVtlDriverFunc::DoRegisterDeviceInterface(HWND hWnd, HDEVNOTIFY *phDevNotify) {
    DEV_BROADCAST_DEVICEINTERFACE filter;
    memset(&filter, 0, sizeof(filter));
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = KSCATEGORY_AUDIO;
    *phDevNotify = RegisterDeviceNotificationA(hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (*phDevNotify == NULL) {
        char text[64];
        snprintf(text, sizeof(text), "RegisterDeviceNotification failed: %d\n", int(GetLastError()));
        VtLogPrintf("CVtlDriverFunc::DoRegisterDeviceInterface --  %s", text);
        return 0;
    }
    return 1;
}

int CVtlDriverFunc::CheckAudioDeviceChange(UINT nEventType, DWORD_PTR dwData, int *pArrived) {
    if (nEventType != DBT_DEVICEARRIVAL && nEventType != DBT_DEVICEREMOVECOMPLETE) return 0;
    const DEV_BROADCAST_HDR *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(dwData);
    if (header == NULL || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return 0;
    const DEV_BROADCAST_DEVICEINTERFACE *device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE *>(header);
    if (!IsEqualGUID(device->dbcc_classguid, KSCATEGORY_AUDIO)) return 0;
    if (nEventType == DBT_DEVICEARRIVAL) {
        *pArrived = 1;
        VtLogPrintf("Audio has arrived. -- %s \n", device->dbcc_name);
    } else {
        *pArrived = 0;
        VtLogPrintf("Audio has removed. -- %s \n", device->dbcc_name);
    }
    return 1;
}
