// dsound.dll's class object: the private device property set that lists every DirectSound device
// of both directions with its driver module and interface path.
#pragma once
#include <dsound.h>

namespace mmaudio {

// dsound.dll's "DllGetClassObject".
HRESULT STDMETHODCALLTYPE DsoundGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out);

// The bodies of DirectSoundCreate8 and DirectSoundCaptureCreate8, for dsound's own callers: a
// detour of the entry points does not reach them.
HRESULT CreateSound8(LPCGUID device, LPDIRECTSOUND8 *out, LPUNKNOWN outer);
HRESULT CreateCapture8(LPCGUID device, LPDIRECTSOUNDCAPTURE8 *out, LPUNKNOWN outer);

}  // namespace mmaudio
