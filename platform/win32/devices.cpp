// Devices from user mode: CreateFile on a device interface path and DeviceIoControl, through the
// kernel's I/O manager in the calling program's process.
#include <wdm.h>

#include "intercept/interceptable.h"
#include "km/io/user_client.h"
#include "win32/internal.h"

namespace win32 {

HANDLE OpenDevice(const std::string &path, DWORD access) {
    HANDLE handle = nullptr;
    NTSTATUS status = km::io::UserOpen(machine::CurrentProcess(), AnsiToWide(path), access, &handle);
    KernelStateChanged();
    if (!NT_SUCCESS(status)) {
        SetError(NtStatusToWin32(status));
        return INVALID_HANDLE_VALUE;
    }
    SetError(ERROR_SUCCESS);
    return handle;
}

}  // namespace win32

using namespace win32;

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped) {
    INTERCEPTABLE_ENTRY(DeviceIoControl, hDevice, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                        nOutBufferSize, lpBytesReturned, lpOverlapped);
    if (lpBytesReturned) *lpBytesReturned = 0;
    ULONG_PTR returned = 0;
    NTSTATUS status = km::io::UserDeviceIoControl(machine::CurrentProcess(), hDevice, dwIoControlCode, lpInBuffer,
                                                  nInBufferSize, lpOutBuffer, nOutBufferSize, &returned);
    KernelStateChanged();
    // A handle that is no device (a file of the machine root) has no control requests.
    if (status == STATUS_OBJECT_TYPE_MISMATCH && LookupHandle(hDevice)) status = STATUS_INVALID_DEVICE_REQUEST;
    DWORD error = NtStatusToWin32(status);
    // STATUS_BUFFER_OVERFLOW fails the call yet delivers the bytes that fit.
    if (lpBytesReturned) *lpBytesReturned = DWORD(returned);
    if (lpOverlapped) {
        lpOverlapped->Internal = error;
        lpOverlapped->InternalHigh = returned;
        if (lpOverlapped->hEvent) SetEvent(lpOverlapped->hEvent);
    }
    if (!NT_SUCCESS(status)) {
        SetError(error);
        return FALSE;
    }
    return TRUE;
}

static const bool g_interceptable = intercept::RegisterTargets<&DeviceIoControl>();
