#include "vmix_func.h"

#include "vt_log.h"

HMODULE CVMixFunc::s_hModule = NULL;

void CVMixFunc::Release() {
    VtLogPrintf("CVMixFunc::Release()\tbegin  \n");
    VtLogPrintf("CVMixFunc::Release()\t-- FreeLibrary   \n");
    if (s_hModule) FreeLibrary(s_hModule);
    s_hModule = NULL;
    VtLogPrintf("CVMixFunc::Release()\tend  \n");
}
