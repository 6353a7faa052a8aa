// The operating-system level that many parts of the driver branch on.
#include "device_extension.h"

namespace {

LONG g_osVersionLevel = -1;

struct WdmLevel {
    LONG Level;
    UCHAR Major;
    UCHAR Minor;
};
const WdmLevel kWdmLevels[] = {
    {1, 6, 0}, {2, 1, 0x20}, {3, 1, 0x10}, {4, 1, 5}, {5, 1, 0},
};

// A PortCls whose wave-cyclic port does not answer IPortEvents predates port events.
bool PortClsLacksPortEvents() {
    PPORT port = NULL;
    if (!NT_SUCCESS(PcNewPort(&port, CLSID_PortWaveCyclic)) || port == NULL) return false;
    PPORTEVENTS events = NULL;
    bool lacks =
        !NT_SUCCESS(port->QueryInterface(IID_IPortEvents, reinterpret_cast<PVOID *>(&events))) || events == NULL;
    if (events != NULL) events->Release();
    port->Release();
    return lacks;
}

}  // namespace

LONG GetOsVersionLevel() {
    // Concurrent first calls compute the same value; no lock needed.
    if (g_osVersionLevel != -1) return g_osVersionLevel;
    if (PortClsLacksPortEvents()) {
        g_osVersionLevel = 6;
        return g_osVersionLevel;
    }
    LONG level = -1;
    for (const WdmLevel &w : kWdmLevels) {
        if (IoIsWdmVersionAvailable(w.Major, w.Minor)) {
            level = w.Level;
            break;
        }
    }
    g_osVersionLevel = level;
    return level;
}

void ResetOsVersionLevel() {
    g_osVersionLevel = -1;
}
