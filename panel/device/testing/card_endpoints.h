// The card's audio endpoints as the audio service keeps them, and the endpoint DLL where the
// program finds it: what the endpoint helpers' tests arrange beside the endpoints the driver's
// filters lead to.
#pragma once
#include <windows.h>

#include <string>

namespace paneltest {

// The Windows folder of this program's image (where its DLLs are looked for first).
std::u16string ProgramFolder();

struct CardEndpoint {
    int kind;  // 1 render, 0 capture
    std::string guid;  // "{...}", the endpoint's key
    const char *filter;  // the wave filter's reference string, e.g. "wi_wave"
    DWORD formFactor;
    const char *jackName;  // may be null
    const char *portName;  // may be null
};
// Makes the endpoint (active) for the card of that hardware id ("PCI\VEN_..").
void AddCardEndpoint(const std::string &hardwareId, const CardEndpoint &endpoint);

}  // namespace paneltest
