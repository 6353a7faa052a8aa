#include "tarquel_app_list.h"

#include "driver_instance2.h"
#include "dsp_func_sdk.h"

namespace {
const char kTarquelRoot[] = "Software\\Kelpra\\Tarquel\\";
}  // namespace

BOOL GetTarquelAppListKey(CString *key) {
    CString id;
    if (!CDSPFuncSDK::GetHardwareId(&id)) return FALSE;
    *key = CString(kTarquelRoot) + id;
    return TRUE;
}

void DeleteTarquelAppListKey() {
    if (!CDriverInstance2::GetInstance()->CheckConnection()) return;
    CString id;
    if (!CDSPFuncSDK::GetHardwareId(&id)) return;
    HKEY root = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kTarquelRoot, 0, KEY_READ, &root) != ERROR_SUCCESS) return;
    RegDeleteKeyA(root, id);
    RegCloseKey(root);
}
