// The audio endpoints of the service's store as the MMDevice objects see them, and the objects an
// endpoint activates: audio clients and its session manager.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace mmaudio {

struct Endpoint {
    std::u16string id;           // "{0.0.0.00000000}.{guid}" (render) or "{0.0.1.00000000}.{guid}" (capture)
    std::string key;            // its key under HKEY_LOCAL_MACHINE
    bool render = true;
    DWORD state = 0;
    std::u16string filterPath;  // the wave filter that streams for it
};

// The endpoints of one direction in the store, as the service lists them.
std::vector<Endpoint> Endpoints(bool render);

HRESULT NewAudioClient(const Endpoint &endpoint, void **out);
HRESULT NewSessionManager(const Endpoint &endpoint, void **out);

// Forgets every session's volume, mute and names (between tests).
void ResetSessions();

}  // namespace mmaudio
