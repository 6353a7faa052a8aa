// myDirectSoundBuffer.
#include "direct_sound_buffer.h"

#include <ksmedia.h>
#include <stdint.h>
#include <string.h>

#include "direct_sound.h"
#include "focus_notice.h"
#include "hook_log.h"
#include "process_policy.h"
#include "request_packets.h"

HRESULT (*g_NewSampleStore)(IDataBuffer **store) = NewDataBuffer;

namespace {

const DWORD kPrimaryMinBytes = 0x8000;
const UINT kFocusTimerMs = 100;
const ULONG kLevelBytes = 4;

#pragma pack(push, 1)
// A buffer's request on its connection: id, op, length 4, the value.
struct LevelMessage {
    ULONG id;
    ULONG op;
    ULONG length;
    LONG value;
};
#pragma pack(pop)
static_assert(sizeof(LevelMessage) == 16, "wire format");

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

bool IsPcmExtensible(const WAVEFORMATEX *format) {
    return format->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX) &&
           IsEqualGUID(reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format)->SubFormat, KSDATAFORMAT_SUBTYPE_PCM);
}

}  // namespace

myDirectSoundBuffer::myDirectSoundBuffer()
    : refCount(1),
      store(NULL),
      device(NULL),
      status(0),
      desc(),
      bufCaps(),
      wfx(),
      duplicated(0),
      focusTimer(0),
      propertyFace(this),
      notifyFace(this),
      buffer3D(this, &control),
      listener3D(this, &control),
      countedHardware(0),
      initialised(0) {
    wfx.Format.wFormatTag = WAVE_FORMAT_PCM;
    wfx.Format.nChannels = 2;
    wfx.Format.nSamplesPerSec = 22050;
    wfx.Format.nAvgBytesPerSec = 44100;
    wfx.Format.nBlockAlign = 2;
    wfx.Format.wBitsPerSample = 8;
    bufCaps.dwSize = sizeof(DSBCAPS);
}

myDirectSoundBuffer::~myDirectSoundBuffer() {}

void myDirectSoundBuffer::ShareStore(IDataBuffer *shared) {
    if (store != NULL) store->Release();
    store = shared;
    if (store != NULL) store->AddRef();
}

void myDirectSoundBuffer::StartFocusTimer() {
    focusTimer = SetTimer(NULL, 0, kFocusTimerMs, FocusTimerProc);
    HookLogPrint("[FOC] Focus timer set (%d)...(BufferFlags=0x%X)", int(focusTimer), unsigned(bufCaps.dwFlags));
}

HRESULT myDirectSoundBuffer::InitBuffer(myDirectSound *owner, LPCDSBUFFERDESC description) {
    device = owner;
    initialised = 1;
    memset(&desc, 0, sizeof(desc));
    memcpy(&desc, description, description->dwSize < sizeof(desc) ? description->dwSize : sizeof(desc));
    desc.lpwfxFormat = NULL;
    const WAVEFORMATEX *format = description->lpwfxFormat;
    if (format != NULL) {
        HookLogPrint("[DSB]\tFormat: %d %d %d Flags=0x%X", int(format->nSamplesPerSec), format->nChannels,
                     format->wBitsPerSample, unsigned(description->dwFlags));
        memset(&wfx, 0, sizeof(wfx));
        memcpy(&wfx, format, format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE)
                                                                          : sizeof(WAVEFORMATEX));
        if (!Extensible()) wfx.Format.cbSize = 0;
    }
    // The description keeps the buffer's own copy of the format, so that a duplicate reads it.
    desc.lpwfxFormat = format != NULL ? &wfx.Format : NULL;

    const bool primary = (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    const bool is3D = (desc.dwFlags & DSBCAPS_CTRL3D) != 0;
    bufCaps.dwFlags = desc.dwFlags;
    if (!(bufCaps.dwFlags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE))) {
        bufCaps.dwFlags |= primary ? DSBCAPS_LOCSOFTWARE : DSBCAPS_LOCHARDWARE;
    }
    DWORD size = desc.dwBufferBytes;
    if (primary) {
        HookLogPrint("[DSB] IDirectSoundBuffer:: primary buffer with size %d", int(size));
        if (size < kPrimaryMinBytes) size = kPrimaryMinBytes;
        if (device != NULL) {
            if (device->PrimaryBuffer() != NULL) HookLogPrint("[DSB] Warning!!! DirectSound pPrimaryBuffer not null!!!");
            device->SetPrimaryBuffer(this);
        }
        const ProcessPolicy &policy = g_ProcessPolicy;
        if (is3D && !policy.isMeasurementProgram && !policy.isVoipApp) StartFocusTimer();
    }
    const DWORD block = wfx.Format.nBlockAlign;
    if (block != 0 && size % block != 0) size += block - size % block;
    bufCaps.dwSize = sizeof(DSBCAPS);
    bufCaps.dwBufferBytes = size;
    bufCaps.dwUnlockTransferRate = 0;
    bufCaps.dwPlayCpuOverhead = 0;

    HRESULT hr = S_OK;
    if (store != NULL) {
        duplicated = 1;
    } else {
        hr = g_NewSampleStore(&store);
        if (FAILED(hr) || store == NULL) {
            store = NULL;
            hr = E_OUTOFMEMORY;
        }
    }
    if (SUCCEEDED(hr)) hr = store->Allocate(size, wfx.Format.wBitsPerSample);
    if (SUCCEEDED(hr)) {
        IDataTransfer *transfer = NULL;
        if (FAILED(store->QueryInterface(IID_IDataTransfer, reinterpret_cast<void **>(&transfer)))) transfer = NULL;
        control.SetOwner(this);
        control.SetSource(transfer, size);
        control.SetPosition(0);
        control.Init(device != NULL ? device->QuorDevice() : NULL, &wfx.Format, is3D, primary,
                     device != NULL ? device->Token() : NULL);
        if (desc.dwBufferBytes != 0 || (primary && is3D)) control.EnsureDma();
        HookLogPrint("[DSB] IDirectSoundBuffer::Initialize() returning 0x%X. (QuorControl=0x%X)", unsigned(S_OK),
                     Low32(&control));
        return S_OK;
    }
    if (store != NULL) store->Release();
    store = NULL;
    control.SetSource(NULL, 0);
    HookLogPrint("[DSB] IDirectSoundBuffer::Initialize() returning 0x%X. (QuorControl=0x%X)", unsigned(hr),
                 Low32(&control));
    return hr;
}

void myDirectSoundBuffer::Destroy() {
    HookLogPrint("[DSB] ~myDirectSoundBuffer() this=0x%X...", Low32(this));
    if (status != 0 && status != DSBSTATUS_TERMINATED) Stop();
    control.ReleaseDma();
    if (store != NULL) store->Release();
    store = NULL;
    if (device != NULL) {
        if (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (device->PrimaryBuffer() == this) device->SetPrimaryBuffer(NULL);
            if (focusTimer != 0) {
                KillTimer(NULL, focusTimer);
                HookLogPrint("[FOC] Focus timer %d killed!", int(focusTimer));
                focusTimer = 0;
            }
            NotifyMelbrin(kMelbrinBackground, device->Token(), control.Connection());
            g_ProcessPolicy.hasFocus = false;
        } else if (countedHardware && !duplicated) {
            device->GiveBackHardware();
        }
        device->Forget(this);
        device = NULL;
    } else if (focusTimer != 0) {
        KillTimer(NULL, focusTimer);
        focusTimer = 0;
    }
    delete this;
}

STDMETHODIMP myDirectSoundBuffer::QueryInterface(REFIID iid, void **object) {
    if (object == NULL) return E_INVALIDARG;
    *object = NULL;
    if (IsEqualGUID(iid, IID_IDirectSoundBuffer) || IsEqualGUID(iid, IID_IDirectSoundBuffer8) ||
        IsEqualGUID(iid, IID_IUnknown)) {
        *object = static_cast<IDirectSoundBuffer8 *>(this);
    } else if (IsEqualGUID(iid, IID_IKsPropertySet)) {
        *object = static_cast<IKsPropertySet *>(&propertyFace);
    } else if (IsEqualGUID(iid, IID_IDirectSoundNotify)) {
        *object = static_cast<IDirectSoundNotify *>(&notifyFace);
    } else if (IsEqualGUID(iid, IID_IDirectSound3DBuffer)) {
        *object = static_cast<IDirectSound3DBuffer *>(&buffer3D);
    } else if (IsEqualGUID(iid, IID_IDirectSound3DListener)) {
        *object = static_cast<IDirectSound3DListener *>(&listener3D);
    }
    const HRESULT hr = *object != NULL ? S_OK : E_INVALIDARG;
    if (*object != NULL) AddRef();
    HookLogPrint("[DSB] IDirectSoundBuffer::QueryInterface() returning 0x%X.", unsigned(hr));
    return hr;
}

STDMETHODIMP_(ULONG) myDirectSoundBuffer::AddRef() {
    HookLogPrint("[DSB] IDirectSoundBuffer::AddRef() current count=%d this=0x%X", int(refCount), Low32(this));
    return ULONG(InterlockedIncrement(&refCount));
}

STDMETHODIMP_(ULONG) myDirectSoundBuffer::Release() {
    HookLogPrint("[DSB] IDirectSoundBuffer::Release()... this=0x%X", Low32(this));
    if (refCount == 0) {
        // Only a held-back buffer is still here at count 0: the program released it once more.
        HookLogPrint("[DSB] IDirectSoundBuffer::Release() called on count=%d !!! this=0x%X", int(refCount),
                     Low32(this));
        HookLogPrint("[DSI] IDirectSoundBuffer::Release() called on count=%d !!! this=0x%X", int(refCount),
                     Low32(this));
        if (device != NULL) device->SetLateRelease();
        Destroy();
        return 0;
    }
    const LONG count = InterlockedDecrement(&refCount);
    HookLogPrint("[DSB] IDirectSoundBuffer::Release() count=%d this=0x%X", int(count), Low32(this));
    if (count != 0) return ULONG(count);
    const bool lateRelease = device != NULL && device->LateRelease();
    if ((desc.dwFlags & DSBCAPS_CTRL3D) && !duplicated && device != NULL && (Deferred3D() || lateRelease)) {
        HookLogPrint(
            "[DSI] IDirectSoundBuffer::Release() not destructed... Flags=0x%X Deferred=%d Duplicated=%d "
            "(LateRelease=%d)",
            unsigned(desc.dwFlags), int(Deferred3D()), int(duplicated), int(lateRelease));
        return 0;
    }
    Destroy();
    return 0;
}

STDMETHODIMP myDirectSoundBuffer::GetCaps(LPDSBCAPS caps) {
    HookLogPrint("[DSB] IDirectSoundBuffer::GetCaps()... this=0x%X", Low32(this));
    if (caps != NULL) *caps = bufCaps;
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::GetCurrentPosition(LPDWORD play, LPDWORD write) {
    control.GetPosition(play, write);
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) {
    HookLogPrint("[DSB] IDirectSoundBuffer::GetFormat()... this=0x%X", Low32(this));
    const DWORD whole = Extensible() ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX);
    if (format == NULL) {
        if (written == NULL) return E_INVALIDARG;
        *written = whole;
        return S_OK;
    }
    if (size < sizeof(WAVEFORMATEX)) return E_INVALIDARG;
    const DWORD copied = Extensible() && size >= sizeof(WAVEFORMATEXTENSIBLE) ? whole : sizeof(WAVEFORMATEX);
    memcpy(format, &wfx, copied);
    if (written != NULL) *written = copied;
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::SetFormat(LPCWAVEFORMATEX format) {
    HookLogPrint("[DSB] IDirectSoundBuffer::SetFormat()... this=0x%X", Low32(this));
    if (format == NULL) return E_INVALIDARG;
    const WORD tag = format->wFormatTag;
    if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_DOLBY_AC3_SPDIF) {
        memset(&wfx, 0, sizeof(wfx));
        memcpy(&wfx, format, sizeof(WAVEFORMATEX));
        wfx.Format.cbSize = 0;
        return S_OK;
    }
    if (tag == WAVE_FORMAT_EXTENSIBLE && IsPcmExtensible(format)) {
        memcpy(&wfx, format, sizeof(WAVEFORMATEXTENSIBLE));
        return S_OK;
    }
    if (tag == WAVE_FORMAT_EXTENSIBLE && format->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
        const ULONG *words = reinterpret_cast<const ULONG *>(&reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format)->SubFormat);
        HookLogPrint("[DSB] IDirectSoundBuffer::SetFormat() UNSUPPORTED FORMAT!!! (0x%X 0x%X 0x%X 0x%X)",
                     unsigned(words[0]), unsigned(words[1]), unsigned(words[2]), unsigned(words[3]));
    } else {
        HookLogPrint("[DSB] IDirectSoundBuffer::SetFormat() UNSUPPORTED FORMAT!!! (0x%X)", tag);
    }
    return E_NOTIMPL;
}

HRESULT myDirectSoundBuffer::Request(ULONG id, ULONG op, LONG *value) {
    IQuorConnection *connection = control.Connection();
    if (connection == NULL) return S_FALSE;
    control.EnsureDma();
    LevelMessage message = {id, op, kLevelBytes, *value};
    const HRESULT hr = connection->SendRequest(&message, sizeof(message));
    *value = message.value;
    return hr;
}

HRESULT myDirectSoundBuffer::SetLevel(ULONG id, LONG value) { return Request(id, kHookOpWrite, &value); }

STDMETHODIMP myDirectSoundBuffer::GetVolume(LPLONG volume) {
    HookLogPrint("[DSB] IDirectSoundBuffer::GetVolume()... this=0x%X", Low32(this));
    if (volume == NULL) return E_INVALIDARG;
    if (control.Connection() == NULL) return S_FALSE;
    LONG value = 0;
    const HRESULT hr = Request(kHookVolume, kHookOpRead, &value);
    *volume = value;
    return hr;
}

STDMETHODIMP myDirectSoundBuffer::GetPan(LPLONG pan) {
    HookLogPrint("[DSB] IDirectSoundBuffer::GetPan()... this=0x%X", Low32(this));
    if (pan == NULL) return E_INVALIDARG;
    if (control.Connection() == NULL) return S_FALSE;
    LONG value = 0;
    const HRESULT hr = Request(kHookPan, kHookOpRead, &value);
    *pan = value;
    return hr;
}

STDMETHODIMP myDirectSoundBuffer::GetFrequency(LPDWORD frequency) {
    HookLogPrint("[DSB] IDirectSoundBuffer::GetFrequency()... this=0x%X", Low32(this));
    if (frequency == NULL) return E_INVALIDARG;
    if (control.Connection() == NULL) return S_FALSE;
    LONG value = 0;
    const HRESULT hr = Request(kHookFrequency, kHookOpRead, &value);
    *frequency = DWORD(value);
    return hr;
}

STDMETHODIMP myDirectSoundBuffer::SetVolume(LONG volume) {
    HookLogPrint("[DSB] IDirectSoundBuffer::SetVolume(%d)... this=0x%X", int(volume), Low32(this));
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
    return SetLevel(kHookVolume, volume);
}

STDMETHODIMP myDirectSoundBuffer::SetPan(LONG pan) {
    HookLogPrint("[DSB] IDirectSoundBuffer::SetPan(%d)... this=0x%X", int(pan), Low32(this));
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return E_INVALIDARG;
    return SetLevel(kHookPan, pan);
}

STDMETHODIMP myDirectSoundBuffer::SetFrequency(DWORD frequency) {
    HookLogPrint("[DSB] IDirectSoundBuffer::SetFrequency(%d)... this=0x%X", int(frequency), Low32(this));
    if (frequency == DSBFREQUENCY_ORIGINAL) frequency = wfx.Format.nSamplesPerSec;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return E_INVALIDARG;
    if (control.Connection() == NULL) return S_FALSE;
    const HRESULT hr = SetLevel(kHookFrequency, LONG(frequency));
    control.SetRate(frequency);
    return hr;
}

STDMETHODIMP myDirectSoundBuffer::GetStatus(LPDWORD out) {
    if (out == NULL) {
        HookLogPrint("[DSB] IDirectSoundBuffer::GetStatus() NULL pointer!");
        return E_INVALIDARG;
    }
    HookLogPrint("[DSB] IDirectSoundBuffer::GetStatus()... 0x%X this=0x%X", unsigned(status), Low32(this));
    *out = status;
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) {
    HookLogPrint("[DSB] IDirectSoundBuffer::Initialize()... this=0x%X", Low32(this));
    return DSERR_ALREADYINITIALIZED;
}

STDMETHODIMP myDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID *ptr1, LPDWORD bytes1, LPVOID *ptr2,
                                       LPDWORD bytes2, DWORD flags) {
    if (store == NULL) return DSERR_INVALIDCALL;
    return store->Lock(offset, bytes, ptr1, bytes1, ptr2, bytes2, flags);
}

STDMETHODIMP myDirectSoundBuffer::Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) {
    if (store == NULL) return DSERR_INVALIDCALL;
    return store->Unlock(ptr1, bytes1, ptr2, bytes2);
}

STDMETHODIMP myDirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    HookLogPrint("[DSB] IDirectSoundBuffer::Play()...PlayFlag=0x%X BufferFlag=0x%X this=0x%X", unsigned(flags),
                 unsigned(bufCaps.dwFlags), Low32(this));
    if (!(status & DSBSTATUS_PLAYING) && bufCaps.dwBufferBytes != 0) control.Start(flags, bufCaps.dwFlags);
    status = (flags & DSBPLAY_LOOPING) ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : DSBSTATUS_PLAYING;
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::Stop() {
    HookLogPrint("[DSB] IDirectSoundBuffer::Stop()... this=0x%X", Low32(this));
    if (status != 0 && status != DSBSTATUS_TERMINATED) {
        status = 0;
        control.Stop();
        control.CheckNotificationPositionAtStop();
    }
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::SetCurrentPosition(DWORD offset) {
    HookLogPrint("[DSB] IDirectSoundBuffer::SetCurrentPosition(%d)... this=0x%X", int(offset), Low32(this));
    const DWORD block = wfx.Format.nBlockAlign != 0 ? wfx.Format.nBlockAlign : 1;
    control.SetPosition(offset - offset % block);
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::Restore() {
    HookLogPrint("[DSB] IDirectSoundBuffer::Restore()... this=0x%X", Low32(this));
    return S_OK;
}

STDMETHODIMP myDirectSoundBuffer::SetFX(DWORD, LPDSEFFECTDESC, LPDWORD) {
    HookLogPrint("[DSB] IDirectSoundBuffer::SetFX()... this=0x%X", Low32(this));
    return DSERR_CONTROLUNAVAIL;
}

STDMETHODIMP myDirectSoundBuffer::AcquireResources(DWORD flags, DWORD count, LPDWORD) {
    HookLogPrint("[DSB] IDirectSoundBuffer::AcquireResources()... this=0x%X", Low32(this));
    return flags == 0 && count == 0 ? S_OK : DSERR_CONTROLUNAVAIL;
}

STDMETHODIMP myDirectSoundBuffer::GetObjectInPath(REFGUID, DWORD, REFGUID, LPVOID *) {
    HookLogPrint("[DSB] IDirectSoundBuffer::GetObjectInPath()... this=0x%X", Low32(this));
    return DSERR_CONTROLUNAVAIL;
}

STDMETHODIMP myDirectSoundBuffer::NotifyFace::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY entries) {
    HookLogPrint("[NTF] myDirectSoundBuffer::SetNotificationPositions(%d)...", int(count));
    owner->control.SetNotificationPositions(count, entries);
    return S_OK;
}
