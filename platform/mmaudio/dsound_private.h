// dsound.dll's class object: the private device property set that lists every DirectSound device
// of both directions with its driver module and interface path.
#pragma once
#include <dsound.h>

namespace mmaudio {

// dsound.dll's "DllGetClassObject".
HRESULT STDMETHODCALLTYPE DsoundGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out);

}  // namespace mmaudio
