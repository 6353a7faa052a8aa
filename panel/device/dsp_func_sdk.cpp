#include "dsp_func_sdk.h"

#include <string.h>

#include "driver_instance2.h"
#include "vt_log.h"

namespace {
CString g_strHardwareId;
}  // namespace

BOOL CDSPFuncSDK::IsPCIePowerPlugged(int *out) {
    int state = 0;
    BOOL read = CDriverInstance2::GetInstance()->GetPCIePowerState(&state);
    *out = read && state == 1;
    return read;
}

BOOL CDSPFuncSDK::IsPCIePowerSupported() {
    int state = 0;
    return CDriverInstance2::GetInstance()->GetPCIePowerState(&state);
}

BOOL CDSPFuncSDK::ParseHardwareId(const CString &id, CString *vendor, CString *device, CString *subsystem) {
    CString upper = id;
    upper.MakeUpper();
    bool haveVendor = false, haveDevice = false, haveSubsystem = false;
    int start = 0;
    while (start <= upper.GetLength() && !(haveVendor && haveDevice && haveSubsystem)) {
        int amp = upper.Find('&', start);
        CString part = amp < 0 ? upper.Mid(start) : upper.Mid(start, amp - start);
        if (amp < 0 && part.IsEmpty()) break;
        static const struct {
            const char *mark;
            int which;  // 0 vendor, 1 device, 2 subsystem
        } kMarks[] = {{"DEV_", 1}, {"PID_", 1}, {"VEN_", 0}, {"VID_", 0}, {"SUBSYS_", 2}};
        for (const auto &m : kMarks) {
            int at = part.Find(m.mark);
            if (at < 0) continue;
            CString value = part.Mid(at + int(strlen(m.mark)));
            if (m.which == 0) {
                *vendor = value;
                haveVendor = true;
            } else if (m.which == 1) {
                *device = value;
                haveDevice = true;
            } else {
                *subsystem = value;
                haveSubsystem = true;
            }
        }
        if (amp < 0) break;
        start = amp + 1;
    }
    return haveVendor || haveDevice || haveSubsystem;
}

BOOL CDSPFuncSDK::GetHardwareId(CString *out) {
    if (g_strHardwareId.IsEmpty()) {
        char instance[260] = {};
        if (!CDriverInstance2::GetInstance()->GetHardwareInstanceId(instance)) return FALSE;
        CString vendor, device, subsystem;
        ParseHardwareId(instance, &vendor, &device, &subsystem);
        VtLogPrintf(" szInstanceId: %s \n", instance);
        VtLogPrintf(" Sub (VEN_): %s ,strPid(DEV_): %s \n", (LPCSTR)vendor, (LPCSTR)device);
        g_strHardwareId.Format("VEN_%s&DEV_%s&SUBSYS_%s", (LPCSTR)vendor, (LPCSTR)device, (LPCSTR)subsystem);
        g_strHardwareId.MakeUpper();
    }
    *out = g_strHardwareId;
    VtLogPrintf("CDSPFuncSDK::GetHardwareId --(%s).", (LPCSTR)g_strHardwareId);
    return !g_strHardwareId.IsEmpty();
}
