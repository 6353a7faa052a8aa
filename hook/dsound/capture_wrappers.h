// The hook's wrappers of Windows' capture and full-duplex objects: capture stays Windows', the
// wrappers are there so that a voice-chat program's capture streams can be counted.
#pragma once
#include <windows.h>
#include <dsound.h>

// Wraps *capture (replacing it). When the wrapper cannot be made, the Windows object is released,
// *capture cleared and E_OUTOFMEMORY answered.
HRESULT HookDirectSoundCapture(LPDIRECTSOUNDCAPTURE *capture);
// Wraps *duplex and keeps the capture device's GUID; failure as for capture.
HRESULT HookDirectSoundFullDuplex(LPDIRECTSOUNDFULLDUPLEX *duplex, LPCGUID captureGuid);
