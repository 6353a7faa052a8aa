// The replacements of the intercepted functions: the card's devices that the driver lets the
// process have go to the hook's objects, everything else to the saved real function unchanged.
#include "api_replacements.h"

#include <mmdeviceapi.h>
#include <stdint.h>

#include "capture_wrappers.h"
#include "device_discovery.h"
#include "direct_sound.h"
#include "endpoint_wrappers.h"
#include "focus_notice.h"
#include "hook_log.h"
#include "process_policy.h"
#include "wave_hooks.h"

decltype(&CoCreateInstance) g_RealCoCreateInstance = CoCreateInstance;
decltype(&CoCreateInstanceEx) g_RealCoCreateInstanceEx = CoCreateInstanceEx;
decltype(&waveOutOpen) g_RealWaveOutOpen = waveOutOpen;
decltype(&waveOutClose) g_RealWaveOutClose = waveOutClose;
decltype(&waveOutWrite) g_RealWaveOutWrite = waveOutWrite;
decltype(&waveOutPrepareHeader) g_RealWaveOutPrepareHeader = waveOutPrepareHeader;
decltype(&waveOutUnprepareHeader) g_RealWaveOutUnprepareHeader = waveOutUnprepareHeader;
decltype(&waveOutReset) g_RealWaveOutReset = waveOutReset;
decltype(&waveOutGetVolume) g_RealWaveOutGetVolume = waveOutGetVolume;
decltype(&waveOutSetVolume) g_RealWaveOutSetVolume = waveOutSetVolume;
decltype(&waveInOpen) g_RealWaveInOpen = waveInOpen;
decltype(&waveInClose) g_RealWaveInClose = waveInClose;
decltype(&waveInStart) g_RealWaveInStart = waveInStart;
decltype(&waveInStop) g_RealWaveInStop = waveInStop;
decltype(&waveInReset) g_RealWaveInReset = waveInReset;
decltype(&waveInPrepareHeader) g_RealWaveInPrepareHeader = waveInPrepareHeader;
decltype(&waveInUnprepareHeader) g_RealWaveInUnprepareHeader = waveInUnprepareHeader;
decltype(&waveInAddBuffer) g_RealWaveInAddBuffer = waveInAddBuffer;
decltype(&waveInGetPosition) g_RealWaveInGetPosition = waveInGetPosition;
decltype(&DirectSoundCaptureCreate) g_RealDirectSoundCaptureCreate = DirectSoundCaptureCreate;
decltype(&DirectSoundCaptureCreate8) g_RealDirectSoundCaptureCreate8 = DirectSoundCaptureCreate8;
decltype(&DirectSoundFullDuplexCreate) g_RealDirectSoundFullDuplexCreate = DirectSoundFullDuplexCreate;

namespace {

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

IQuorDevice *LookUpWaveInDevice(const void *deviceId) {
    return GetQuorDeviceForWave(*static_cast<const UINT *>(deviceId), false);
}

// Whether the process counts its capture: a process not yet on the voice-chat list looks its
// device up once, which lets the card's own list make it a voice-chat program.
bool VoiceChatCounts(IQuorDevice *(*lookup)(const void *key), const void *key) {
    if (!g_ProcessPolicy.isVoipApp) {
        IQuorDevice *device = lookup(key);
        if (device != NULL) device->Release();
    }
    return g_ProcessPolicy.isVoipApp;
}

// The hook's DirectSound for a device found by lookup; S_OK with *object set, or a failure after
// which Windows is asked.
HRESULT MakeDirectSound(IQuorDevice *device, LPDIRECTSOUND8 *object, LPCGUID guid) {
    const HRESULT hr = HookDirectSound(device, object, guid);
    device->Release();
    return hr;
}

template <class Create, class Object>
HRESULT CaptureCreate(Create real, const char *line, LPCGUID device, Object **object, LPUNKNOWN outer) {
    const HRESULT hr = real(device, object, outer);
    HookLogPrint(line, unsigned(hr), AudioGuidNameTable(device));
    if (FAILED(hr)) return hr;
    if (!VoiceChatCounts(LookUpCaptureDevice, device)) return S_OK;
    const HRESULT wrapped = HookDirectSoundCapture(object);
    if (FAILED(wrapped)) return wrapped;
    TakeVoipDevice(LookUpCaptureDevice, device);
    StartVoipCapture();
    return S_OK;
}

}  // namespace

HRESULT HookCreatedDirectSound(LPDIRECTSOUND8 *object) {
    *object = NULL;
    IQuorDevice *device = GetQuorDeviceForDirectSound(true, NULL);
    if (device == NULL) return E_FAIL;
    return MakeDirectSound(device, object, NULL);
}

HRESULT HookCoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID *object) {
    if (IsEqualIID(iid, IID_IDirectSound) || IsEqualIID(iid, IID_IDirectSound8)) {
        if (IsEqualIID(iid, IID_IDirectSound)) {
            HookLogPrint("[HKD] CoCreateInstance for IDirectSound...(clsid=[%s]", AudioGuidNameTable(&clsid));
        } else {
            HookLogPrint("[HKD] CoCreateInstance for IDirectSound8...");
        }
        if (object != NULL && HookCreatedDirectSound(reinterpret_cast<LPDIRECTSOUND8 *>(object)) == S_OK) return S_OK;
    } else if (IsEqualIID(iid, IID_IDirectSoundCapture)) {
        HookLogPrint("[HKD] CoCreateInstance for IDirectSoundCapture...");
    } else if (IsEqualIID(iid, IID_IDirectSoundFullDuplex)) {
        HookLogPrint("[HKD] CoCreateInstance for IDirectSoundFullDuplex...");
    }
    const HRESULT hr = g_RealCoCreateInstance(clsid, outer, context, iid, object);
    if (SUCCEEDED(hr) && IsEqualIID(iid, IID_IMMDeviceEnumerator) && object != NULL && *object != NULL) {
        HookLogPrint("[HKD] CoCreateInstance for IMMDeviceEnumerator...");
        return WrapDeviceEnumerator(reinterpret_cast<IMMDeviceEnumerator **>(object));
    }
    return hr;
}

HRESULT HookCoCreateInstanceEx(REFCLSID clsid, IUnknown *outer, DWORD context, COSERVERINFO *server, DWORD count,
                               MULTI_QI *results) {
    return g_RealCoCreateInstanceEx(clsid, outer, context, server, count, results);
}

HRESULT WINAPI HookDirectSoundCreate(LPCGUID guid, LPDIRECTSOUND *object, LPUNKNOWN outer) {
    HookLogPrint("[HKD] DirectSoundCreate() called!!! guidDevice=[%s]", AudioGuidNameTable(guid));
    if (object != NULL) *object = NULL;
    IQuorDevice *device = object != NULL ? GetQuorDeviceForDirectSound(true, guid) : NULL;
    if (device != NULL) {
        LPDIRECTSOUND8 sound = NULL;
        if (MakeDirectSound(device, &sound, guid) == S_OK) {
            sound->Initialize(guid);
            *object = sound;
            HookLogPrint("[HKD] DirectSoundCreate() returning 0x%X.", 0u);
            return S_OK;
        }
    }
    const HRESULT hr = g_RealDirectSoundCreate(guid, object, outer);
    HookLogPrint("[HKD] DirectSoundCreate() returning 0x%X.", unsigned(hr));
    return hr;
}

HRESULT WINAPI HookDirectSoundCreate8(LPCGUID guid, LPDIRECTSOUND8 *object, LPUNKNOWN outer) {
    HookLogPrint("[HKD] DirectSoundCreate() called!!! guidDevice=[%s]", AudioGuidNameTable(guid));
    if (object != NULL) *object = NULL;
    IQuorDevice *device = object != NULL ? GetQuorDeviceForDirectSound(true, guid) : NULL;
    if (device != NULL && MakeDirectSound(device, object, guid) == S_OK) return S_OK;
    return g_RealDirectSoundCreate8(guid, object, outer);
}

MMRESULT HookWaveOutOpen(LPHWAVEOUT handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                         DWORD_PTR instance, DWORD flags) {
    HookLogPrint("[WAV] waveOutOpen(0x%X DeviceID=%d 0x%X 0x%X)...", Low32(handle), int(deviceId), Low32(format),
                 unsigned(flags));
    if (g_ProcessPolicy.isMeasurementProgram &&
        hookedWaveOutOpen(handle, deviceId, format, callback, instance, flags)) {
        return MMSYSERR_NOERROR;
    }
    return g_RealWaveOutOpen(handle, deviceId, format, callback, instance, flags);
}

MMRESULT HookWaveOutClose(HWAVEOUT handle) {
    HookLogPrint("[WAV] waveOutClose(0x%X)...", Low32(handle));
    if (hookedWaveOutClose(handle)) return MMSYSERR_NOERROR;
    return g_RealWaveOutClose(handle);
}

MMRESULT HookWaveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
    HookLogPrint("[WAV] waveOutWrite(0x%X 0x%X)...", Low32(handle), Low32(header));
    const MMRESULT result = hookedWaveOutWrite(handle, header);
    return result == MMSYSERR_INVALHANDLE ? g_RealWaveOutWrite(handle, header, size) : result;
}

MMRESULT HookWaveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
    HookLogPrint("[WAV] waveOutPrepareHeader(0x%X 0x%X)...", Low32(handle), Low32(header));
    const MMRESULT result = hookedWaveOutPrepareHeader(handle, header);
    return result == MMSYSERR_INVALHANDLE ? g_RealWaveOutPrepareHeader(handle, header, size) : result;
}

MMRESULT HookWaveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT size) {
    HookLogPrint("[WAV] waveOutUnprepareHeader(0x%X 0x%X)...", Low32(handle), Low32(header));
    const MMRESULT result = hookedWaveOutUnprepareHeader(handle, header);
    return result == MMSYSERR_INVALHANDLE ? g_RealWaveOutUnprepareHeader(handle, header, size) : result;
}

MMRESULT HookWaveOutReset(HWAVEOUT handle) {
    HookLogPrint("[WAV] waveOutReset(0x%X)...", Low32(handle));
    if (hookedWaveOutReset(handle)) return MMSYSERR_NOERROR;
    return g_RealWaveOutReset(handle);
}

MMRESULT HookWaveOutGetVolume(HWAVEOUT handle, LPDWORD volume) {
    HookLogPrint("[WAV] waveOutGetVolume()...");
    return g_RealWaveOutGetVolume(handle, volume);
}

MMRESULT HookWaveOutSetVolume(HWAVEOUT handle, DWORD volume) {
    HookLogPrint("[WAV] waveOutSetVolume()...");
    return g_RealWaveOutSetVolume(handle, volume);
}

MMRESULT HookWaveInOpen(LPHWAVEIN handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                        DWORD_PTR instance, DWORD flags) {
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    if (!query) HookLogPrint("[WAV] waveInOpen(DeviceID=%d fdwOpen=0x%X)...", int(deviceId), unsigned(flags));
    MMRESULT result;
    if (g_ProcessPolicy.isMeasurementProgram && hookedWaveInOpen(handle, deviceId, format, callback, instance, flags)) {
        result = MMSYSERR_NOERROR;
    } else {
        result = g_RealWaveInOpen(handle, deviceId, format, callback, instance, flags);
    }
    if (result == MMSYSERR_NOERROR && !query) {
        const UINT id = deviceId == WAVE_MAPPER ? 0 : deviceId;
        if (VoiceChatCounts(LookUpWaveInDevice, &id)) {
            TakeVoipDevice(LookUpWaveInDevice, &id);
            HookLogPrint("[WAV] waveInOpen() returns with handle 0x%X (0x%X) (QuorOpened=%d)",
                         handle != NULL ? Low32(*handle) : 0u, unsigned(result), int(VoipDeviceRefs()));
        }
    }
    return result;
}

MMRESULT HookWaveInClose(HWAVEIN handle) {
    HookLogPrint("[WAV] waveInClose(0x%X)...", Low32(handle));
    const MMRESULT result = hookedWaveInClose(handle) ? MMSYSERR_NOERROR : g_RealWaveInClose(handle);
    if (result == MMSYSERR_NOERROR && g_ProcessPolicy.isVoipApp) GiveVoipDevice();
    return result;
}

MMRESULT HookWaveInStart(HWAVEIN handle) {
    HookLogPrint("[WAV] waveInStart(0x%X)...", Low32(handle));
    MMRESULT result = hookedWaveInStart(handle);
    if (result == MMSYSERR_INVALHANDLE) result = g_RealWaveInStart(handle);
    if (result == MMSYSERR_NOERROR && g_ProcessPolicy.isVoipApp) {
        StartVoipCapture();
        HookLogPrint("[WAV] waveInStart() returns 0x%X (QuorOpened=%d)", unsigned(result), int(VoipDeviceRefs()));
    }
    return result;
}

// A handle of the hook stops in the hook: Windows does not know it, and capture would go on.
MMRESULT HookWaveInStop(HWAVEIN handle) {
    HookLogPrint("[WAV] waveInStop(0x%X)...", Low32(handle));
    MMRESULT result = hookedWaveInStop(handle);
    if (result == MMSYSERR_INVALHANDLE) result = g_RealWaveInStop(handle);
    if (result == MMSYSERR_NOERROR && g_ProcessPolicy.isVoipApp) EndVoipCapture();
    return result;
}

MMRESULT HookWaveInReset(HWAVEIN handle) {
    HookLogPrint("[WAV] waveInReset(0x%X)...", Low32(handle));
    const MMRESULT result = hookedWaveInReset(handle) ? MMSYSERR_NOERROR : g_RealWaveInReset(handle);
    if (result == MMSYSERR_NOERROR && g_ProcessPolicy.isVoipApp) EndVoipCapture();
    return result;
}

MMRESULT HookWaveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
    HookLogPrint("[WAV] waveInPrepareHeader(0x%X 0x%X)...", Low32(handle), Low32(header));
    const MMRESULT result = hookedWaveInPrepareHeader(handle, header);
    return result == MMSYSERR_INVALHANDLE ? g_RealWaveInPrepareHeader(handle, header, size) : result;
}

MMRESULT HookWaveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
    HookLogPrint("[WAV] waveInUnprepareHeader(0x%X 0x%X)...", Low32(handle), Low32(header));
    const MMRESULT result = hookedWaveInUnprepareHeader(handle, header);
    return result == MMSYSERR_INVALHANDLE ? g_RealWaveInUnprepareHeader(handle, header, size) : result;
}

MMRESULT HookWaveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size) {
    HookLogPrint("[WAV] waveInAddBuffer(0x%X 0x%X)...", Low32(handle), Low32(header));
    const MMRESULT result = hookedWaveInAddBuffer(handle, header);
    return result == MMSYSERR_INVALHANDLE ? g_RealWaveInAddBuffer(handle, header, size) : result;
}

MMRESULT HookWaveInGetPosition(HWAVEIN handle, LPMMTIME time, UINT size) {
    MMRESULT result = hookedWaveInGetPosition(handle, time);
    if (result == MMSYSERR_INVALHANDLE) result = g_RealWaveInGetPosition(handle, time, size);
    HookLogPrint("[WAV] waveInGetPosition(%u) returns 0x%X", time != NULL ? unsigned(time->u.cb) : 0u,
                 unsigned(result));
    return result;
}

HRESULT WINAPI HookDirectSoundCaptureCreate(LPCGUID device, LPDIRECTSOUNDCAPTURE *object, LPUNKNOWN outer) {
    return CaptureCreate(g_RealDirectSoundCaptureCreate, "[HKD] DirectSoundCaptureCreate() called!!! (0x%X) guidDevice=[%s]",
                         device, object, outer);
}

HRESULT WINAPI HookDirectSoundCaptureCreate8(LPCGUID device, LPDIRECTSOUNDCAPTURE8 *object, LPUNKNOWN outer) {
    return CaptureCreate(g_RealDirectSoundCaptureCreate8,
                         "[HKD] DirectSoundCaptureCreate8() called!!! (0x%X) guidDevice=[%s]", device, object, outer);
}

HRESULT WINAPI HookDirectSoundFullDuplexCreate(LPCGUID captureDevice, LPCGUID renderDevice,
                                               LPCDSCBUFFERDESC captureDesc, LPCDSBUFFERDESC renderDesc, HWND window,
                                               DWORD level, LPDIRECTSOUNDFULLDUPLEX *duplex,
                                               LPDIRECTSOUNDCAPTUREBUFFER8 *captureBuffer,
                                               LPDIRECTSOUNDBUFFER8 *renderBuffer, LPUNKNOWN outer) {
    const HRESULT hr = g_RealDirectSoundFullDuplexCreate(captureDevice, renderDevice, captureDesc, renderDesc, window,
                                                         level, duplex, captureBuffer, renderBuffer, outer);
    HookLogPrint("[DSC] DirectSoundFullDuplexCreate() called...");
    if (FAILED(hr)) return hr;
    if (!VoiceChatCounts(LookUpCaptureDevice, captureDevice)) return S_OK;
    const HRESULT wrapped = HookDirectSoundFullDuplex(duplex, captureDevice);
    return FAILED(wrapped) ? wrapped : S_OK;
}
