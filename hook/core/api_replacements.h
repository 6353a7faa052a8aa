// The replacements of the intercepted functions, and the saved real entry points they call. The
// saved pointers name Windows' functions until the detours are attached; from then on they lead
// to the trampolines, so a replacement reaches the original only through them.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <dsound.h>
#include <mmsystem.h>

extern decltype(&CoCreateInstance) g_RealCoCreateInstance;
extern decltype(&CoCreateInstanceEx) g_RealCoCreateInstanceEx;
extern decltype(&waveOutOpen) g_RealWaveOutOpen;
extern decltype(&waveOutClose) g_RealWaveOutClose;
extern decltype(&waveOutWrite) g_RealWaveOutWrite;
extern decltype(&waveOutPrepareHeader) g_RealWaveOutPrepareHeader;
extern decltype(&waveOutUnprepareHeader) g_RealWaveOutUnprepareHeader;
extern decltype(&waveOutReset) g_RealWaveOutReset;
extern decltype(&waveOutGetVolume) g_RealWaveOutGetVolume;
extern decltype(&waveOutSetVolume) g_RealWaveOutSetVolume;
extern decltype(&waveInOpen) g_RealWaveInOpen;
extern decltype(&waveInClose) g_RealWaveInClose;
extern decltype(&waveInStart) g_RealWaveInStart;
extern decltype(&waveInStop) g_RealWaveInStop;
extern decltype(&waveInReset) g_RealWaveInReset;
extern decltype(&waveInPrepareHeader) g_RealWaveInPrepareHeader;
extern decltype(&waveInUnprepareHeader) g_RealWaveInUnprepareHeader;
extern decltype(&waveInAddBuffer) g_RealWaveInAddBuffer;
extern decltype(&waveInGetPosition) g_RealWaveInGetPosition;
extern decltype(&DirectSoundCaptureCreate) g_RealDirectSoundCaptureCreate;
extern decltype(&DirectSoundCaptureCreate8) g_RealDirectSoundCaptureCreate8;
extern decltype(&DirectSoundFullDuplexCreate) g_RealDirectSoundFullDuplexCreate;

HRESULT HookCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID *object);
HRESULT HookCoCreateInstanceEx(REFCLSID clsid, IUnknown *outer, DWORD context, COSERVERINFO *server, DWORD count,
                               MULTI_QI *results);
HRESULT WINAPI HookDirectSoundCreate(LPCGUID device, LPDIRECTSOUND *object, LPUNKNOWN outer);
HRESULT WINAPI HookDirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8 *object, LPUNKNOWN outer);
MMRESULT HookWaveOutOpen(LPHWAVEOUT handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                         DWORD_PTR instance, DWORD flags);
MMRESULT HookWaveOutClose(HWAVEOUT handle);
MMRESULT HookWaveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT HookWaveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT HookWaveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size);
MMRESULT HookWaveOutReset(HWAVEOUT handle);
MMRESULT HookWaveOutGetVolume(HWAVEOUT handle, LPDWORD volume);
MMRESULT HookWaveOutSetVolume(HWAVEOUT handle, DWORD volume);
MMRESULT HookWaveInOpen(LPHWAVEIN handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD flags);
MMRESULT HookWaveInClose(HWAVEIN handle);
MMRESULT HookWaveInStart(HWAVEIN handle);
MMRESULT HookWaveInStop(HWAVEIN handle);
MMRESULT HookWaveInReset(HWAVEIN handle);
MMRESULT HookWaveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT HookWaveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT HookWaveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size);
MMRESULT HookWaveInGetPosition(HWAVEIN handle, LPMMTIME time, UINT size);
HRESULT WINAPI HookDirectSoundCaptureCreate(LPCGUID device, LPDIRECTSOUNDCAPTURE *object, LPUNKNOWN outer);
HRESULT WINAPI HookDirectSoundCaptureCreate8(LPCGUID device, LPDIRECTSOUNDCAPTURE8 *object, LPUNKNOWN outer);
HRESULT WINAPI HookDirectSoundFullDuplexCreate(LPCGUID captureDevice, LPCGUID renderDevice,
                                               LPCDSCBUFFERDESC captureDesc, LPCDSBUFFERDESC renderDesc, HWND window,
                                               DWORD level, LPDIRECTSOUNDFULLDUPLEX *duplex,
                                               LPDIRECTSOUNDCAPTUREBUFFER8 *captureBuffer,
                                               LPDIRECTSOUNDBUFFER8 *renderBuffer, LPUNKNOWN outer);

// The hook's own DirectSound for CoCreateInstance: the default render device when it is the
// card's and the driver lets the process have it; E_FAIL otherwise (Windows is asked then).
HRESULT HookCreatedDirectSound(LPDIRECTSOUND8 *object);
