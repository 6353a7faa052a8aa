// The enumerator, collection, device, audio-client, session-manager and simple-volume wrappers.
#include "endpoint_wrappers.h"

#include <new>
#include <stdint.h>

#include "device_discovery.h"
#include "focus_notice.h"
#include "hook_log.h"
#include "process_policy.h"

namespace {

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

// What every wrapper shares: the Windows object inside, its own count, its own interface.
template <class I>
class Wrapper : public I {
public:
    Wrapper(I *wrapped, const IID &own) : inner(wrapped), iid(own), refCount(1) {}
    virtual ~Wrapper() {
        if (inner != NULL) inner->Release();
    }
    Wrapper(const Wrapper &) = delete;
    Wrapper &operator=(const Wrapper &) = delete;

    STDMETHODIMP QueryInterface(REFIID wanted, void **object) override {
        if (object == NULL) return E_POINTER;
        if (inner == NULL) return E_NOINTERFACE;
        if (IsEqualIID(wanted, iid)) {
            AddRef();
            *object = static_cast<I *>(this);
            return S_OK;
        }
        return inner->QueryInterface(wanted, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refCount)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = InterlockedDecrement(&refCount);
        if (count > 0) return ULONG(count);
        delete this;
        return 0;
    }

protected:
    I *inner;

private:
    IID iid;
    LONG refCount;
};

// Replaces *object by a new wrapper of it (made by make), or releases it when none can be made.
template <class I, class W, class... A>
HRESULT Wrap(I **object, A... args) {
    if (object == NULL || *object == NULL) return E_POINTER;
    W *wrapper = new (std::nothrow) W(*object, args...);
    if (wrapper == NULL) {
        (*object)->Release();
        *object = NULL;
        return E_OUTOFMEMORY;
    }
    *object = wrapper;
    return S_OK;
}

// An endpoint id for log lines (ids are plain ASCII).
struct NarrowId {
    char text[260];
    explicit NarrowId(const WCHAR *id) {
        size_t i = 0;
        for (; id != NULL && id[i] != 0 && i + 1 < sizeof(text); ++i) text[i] = id[i] < 0x80 ? char(id[i]) : '?';
        text[i] = 0;
    }
};

IQuorDevice *LookUpEndpointDevice(const void *endpointId) {
    return GetQuorDeviceForEndpoint(static_cast<const WCHAR *>(endpointId));
}

bool IsMicrophone(IMMDevice *device) {
    IPropertyStore *store = NULL;
    if (FAILED(device->OpenPropertyStore(STGM_READ, &store)) || store == NULL) return false;
    PROPVARIANT value;
    PropVariantInit(&value);
    const bool microphone = SUCCEEDED(store->GetValue(PKEY_AudioEndpoint_FormFactor, &value)) && value.vt == VT_UI4 &&
                            value.ulVal == Microphone;
    PropVariantClear(&value);
    store->Release();
    return microphone;
}

class mySimpleAudioVolume final : public Wrapper<ISimpleAudioVolume> {
public:
    explicit mySimpleAudioVolume(ISimpleAudioVolume *wrapped) : Wrapper(wrapped, IID_ISimpleAudioVolume) {}
    STDMETHODIMP SetMasterVolume(float level, LPCGUID context) override {
        HookLogPrint("[WAS] ISimpleAudioVolume::SetMasterVolume(%.2f)...", double(level));
        return inner != NULL ? inner->SetMasterVolume(level, context) : E_NOTIMPL;
    }
    STDMETHODIMP GetMasterVolume(float *level) override {
        HookLogPrint("[WAS] ISimpleAudioVolume::GetMasterVolume()...");
        return inner != NULL ? inner->GetMasterVolume(level) : E_NOTIMPL;
    }
    STDMETHODIMP SetMute(const BOOL mute, LPCGUID context) override {
        HookLogPrint("[WAS] ISimpleAudioVolume::SetMute(%d)...", int(mute));
        return inner != NULL ? inner->SetMute(mute, context) : E_NOTIMPL;
    }
    STDMETHODIMP GetMute(BOOL *mute) override {
        HookLogPrint("[WAS] ISimpleAudioVolume::GetMute()...");
        return inner != NULL ? inner->GetMute(mute) : E_NOTIMPL;
    }
};

class myAudioSessionManager final : public Wrapper<IAudioSessionManager> {
public:
    explicit myAudioSessionManager(IAudioSessionManager *wrapped) : Wrapper(wrapped, IID_IAudioSessionManager) {}
    STDMETHODIMP GetAudioSessionControl(LPCGUID session, DWORD flags, IAudioSessionControl **control) override {
        HookLogPrint("[WAS] IAudioSessionManager::GetAudioSessionControl()...");
        return inner != NULL ? inner->GetAudioSessionControl(session, flags, control) : E_NOTIMPL;
    }
    STDMETHODIMP GetSimpleAudioVolume(LPCGUID session, DWORD flags, ISimpleAudioVolume **volume) override {
        HookLogPrint("[WAS] IAudioSessionManager::GetSimpleAudioVolume()...");
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->GetSimpleAudioVolume(session, flags, volume);
        if (SUCCEEDED(hr) && volume != NULL && *volume != NULL) return WrapSimpleVolume(volume);
        return hr;
    }
};

class myAudioClient final : public Wrapper<IAudioClient> {
public:
    myAudioClient(IAudioClient *wrapped, IMMDevice *device)
        : Wrapper(wrapped, IID_IAudioClient), endpointId(NULL), heldVoipDevice(false) {
        if (device != NULL && FAILED(device->GetId(&endpointId))) endpointId = NULL;
        HookLogPrint("[WAS] Activating IAudioClient with DeviceID=[%s].", NarrowId(endpointId).text);
    }
    ~myAudioClient() override {
        HookLogPrint("[WAS] myAudioClient desctructor... (this=0x%X)", Low32(this));
        // Only the reference this client took goes back.
        if (g_ProcessPolicy.isVoipApp && heldVoipDevice) GiveVoipDevice();
        if (endpointId != NULL) CoTaskMemFree(endpointId);
    }

    STDMETHODIMP Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration, REFERENCE_TIME period,
                            const WAVEFORMATEX *format, LPCGUID session) override {
        HookLogPrint("[WAS] IAudioClient::Initialize()... (this=0x%X)", Low32(this));
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->Initialize(mode, flags, duration, period, format, session);
        HookLogPrint("[WAS] IAudioClient::Initialize() returns 0x%X", unsigned(hr));
        if (SUCCEEDED(hr) && endpointId != NULL && !heldVoipDevice) {
            // The lookup lets the card's voice-chat list make this a voice-chat program.
            if (!g_ProcessPolicy.isVoipApp) {
                IQuorDevice *device = GetQuorDeviceForEndpoint(endpointId);
                if (device != NULL) device->Release();
            }
            if (g_ProcessPolicy.isVoipApp) {
                const ULONG before = VoipDeviceRefs();
                TakeVoipDevice(LookUpEndpointDevice, endpointId);
                heldVoipDevice = VoipDeviceRefs() > before;
            }
        }
        return hr;
    }
    STDMETHODIMP GetBufferSize(UINT32 *frames) override {
        HookLogPrint("[WAS] IAudioClient::GetBufferSize()...");
        return inner != NULL ? inner->GetBufferSize(frames) : E_NOTIMPL;
    }
    STDMETHODIMP GetStreamLatency(REFERENCE_TIME *latency) override {
        HookLogPrint("[WAS] IAudioClient::GetStreamLatency()...");
        return inner != NULL ? inner->GetStreamLatency(latency) : E_NOTIMPL;
    }
    STDMETHODIMP GetCurrentPadding(UINT32 *frames) override {
        return inner != NULL ? inner->GetCurrentPadding(frames) : E_NOTIMPL;
    }
    STDMETHODIMP IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX *format,
                                   WAVEFORMATEX **closest) override {
        HookLogPrint("[WAS] IAudioClient::IsFormatSupported()...");
        return inner != NULL ? inner->IsFormatSupported(mode, format, closest) : E_NOTIMPL;
    }
    STDMETHODIMP GetMixFormat(WAVEFORMATEX **format) override {
        HookLogPrint("[WAS] IAudioClient::GetMixFormat()...");
        return inner != NULL ? inner->GetMixFormat(format) : E_NOTIMPL;
    }
    STDMETHODIMP GetDevicePeriod(REFERENCE_TIME *period, REFERENCE_TIME *minimum) override {
        HookLogPrint("[WAS] IAudioClient::GetDevicePeriod()...");
        return inner != NULL ? inner->GetDevicePeriod(period, minimum) : E_NOTIMPL;
    }
    STDMETHODIMP Start() override {
        HookLogPrint("[WAS] IAudioClient::Start()... (this=0x%X)", Low32(this));
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->Start();
        if (SUCCEEDED(hr) && g_ProcessPolicy.isVoipApp) StartVoipCapture();
        return hr;
    }
    STDMETHODIMP Stop() override {
        HookLogPrint("[WAS] IAudioClient::Stop()... (this=0x%X)", Low32(this));
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->Stop();
        if (SUCCEEDED(hr) && g_ProcessPolicy.isVoipApp) EndVoipCapture();
        return hr;
    }
    STDMETHODIMP Reset() override {
        HookLogPrint("[WAS] IAudioClient::Reset()...");
        return inner != NULL ? inner->Reset() : E_NOTIMPL;
    }
    STDMETHODIMP SetEventHandle(HANDLE event) override {
        HookLogPrint("[WAS] IAudioClient::SetEventHandle()...");
        return inner != NULL ? inner->SetEventHandle(event) : E_NOTIMPL;
    }
    STDMETHODIMP GetService(REFIID iid, void **service) override {
        HookLogPrint("[WAS] IAudioClient::GetService([%s])...", AudioGuidNameTable(&iid));
        return inner != NULL ? inner->GetService(iid, service) : E_NOTIMPL;
    }

private:
    LPWSTR endpointId;
    bool heldVoipDevice;
};

class myMMDevice final : public Wrapper<IMMDevice> {
public:
    explicit myMMDevice(IMMDevice *wrapped) : Wrapper(wrapped, IID_IMMDevice) {}
    STDMETHODIMP Activate(REFIID iid, DWORD context, PROPVARIANT *parameters, void **object) override {
        HookLogPrint("[WAS] IMMDevice::Activate([%s])...", AudioGuidNameTable(&iid));
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->Activate(iid, context, parameters, object);
        if (FAILED(hr) || object == NULL || *object == NULL) return hr;
        HRESULT wrapped = S_OK;
        if (IsEqualIID(iid, IID_IAudioClient)) {
            wrapped = WrapAudioClient(reinterpret_cast<IAudioClient **>(object), inner);
        } else if (IsEqualIID(iid, IID_IAudioSessionManager)) {
            wrapped = WrapSessionManager(reinterpret_cast<IAudioSessionManager **>(object));
        }
        return FAILED(wrapped) ? wrapped : hr;
    }
    STDMETHODIMP OpenPropertyStore(DWORD access, IPropertyStore **store) override {
        HookLogPrint("[WAS] IMMDevice::OpenPropertyStore()...");
        return inner != NULL ? inner->OpenPropertyStore(access, store) : E_NOTIMPL;
    }
    STDMETHODIMP GetId(LPWSTR *id) override {
        HookLogPrint("[WAS] IMMDevice::GetId()...");
        return inner != NULL ? inner->GetId(id) : E_NOTIMPL;
    }
    STDMETHODIMP GetState(DWORD *state) override {
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->GetState(state);
        HookLogPrint("[WAS] IMMDevice::GetState() got 0x%X (0x%X)", state != NULL ? unsigned(*state) : 0u,
                     unsigned(hr));
        return hr;
    }
};

class myMMDeviceCollection final : public Wrapper<IMMDeviceCollection> {
public:
    explicit myMMDeviceCollection(IMMDeviceCollection *wrapped) : Wrapper(wrapped, IID_IMMDeviceCollection) {}
    STDMETHODIMP GetCount(UINT *count) override {
        HookLogPrint("[WAS] IMMDeviceCollection::GetCount()...");
        return inner != NULL ? inner->GetCount(count) : E_NOTIMPL;
    }
    STDMETHODIMP Item(UINT index, IMMDevice **device) override {
        HookLogPrint("[WAS] IMMDeviceCollection::Item(%u)...", index);
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->Item(index, device);
        if (SUCCEEDED(hr) && device != NULL && *device != NULL) return WrapDevice(device);
        return hr;
    }
};

class myMMDeviceEnumerator final : public Wrapper<IMMDeviceEnumerator> {
public:
    explicit myMMDeviceEnumerator(IMMDeviceEnumerator *wrapped) : Wrapper(wrapped, IID_IMMDeviceEnumerator) {}
    STDMETHODIMP EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection **devices) override {
        HookLogPrint("[WAS] IMMDeviceEnumerator::EnumAudioEndpoints(%d 0x%X)...", int(flow), unsigned(mask));
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->EnumAudioEndpoints(flow, mask, devices);
        if (SUCCEEDED(hr) && flow == eCapture && devices != NULL && *devices != NULL)
            return WrapDeviceCollection(devices);
        return hr;
    }
    STDMETHODIMP GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice **device) override {
        HookLogPrint("[WAS] IMMDeviceEnumerator::GetDefaultAudioEndpoint(%d %d)...", int(flow), int(role));
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->GetDefaultAudioEndpoint(flow, role, device);
        if (SUCCEEDED(hr) && flow == eCapture && device != NULL && *device != NULL) return WrapDevice(device);
        return hr;
    }
    STDMETHODIMP GetDevice(LPCWSTR id, IMMDevice **device) override {
        HookLogPrint("[WAS] IMMDeviceEnumerator::GetDevice([%s])...", NarrowId(id).text);
        if (inner == NULL) return E_NOTIMPL;
        const HRESULT hr = inner->GetDevice(id, device);
        if (FAILED(hr) || device == NULL || *device == NULL || !IsMicrophone(*device)) return hr;
        HookLogPrint("[WAS] Got Microphone!");
        return WrapDevice(device);
    }
    STDMETHODIMP RegisterEndpointNotificationCallback(IMMNotificationClient *client) override {
        return inner != NULL ? inner->RegisterEndpointNotificationCallback(client) : E_NOTIMPL;
    }
    STDMETHODIMP UnregisterEndpointNotificationCallback(IMMNotificationClient *client) override {
        return inner != NULL ? inner->UnregisterEndpointNotificationCallback(client) : E_NOTIMPL;
    }
};

}  // namespace

HRESULT WrapDeviceEnumerator(IMMDeviceEnumerator **object) {
    return Wrap<IMMDeviceEnumerator, myMMDeviceEnumerator>(object);
}
HRESULT WrapDeviceCollection(IMMDeviceCollection **object) {
    return Wrap<IMMDeviceCollection, myMMDeviceCollection>(object);
}
HRESULT WrapDevice(IMMDevice **object) { return Wrap<IMMDevice, myMMDevice>(object); }
HRESULT WrapAudioClient(IAudioClient **object, IMMDevice *device) {
    return Wrap<IAudioClient, myAudioClient>(object, device);
}
HRESULT WrapSessionManager(IAudioSessionManager **object) {
    return Wrap<IAudioSessionManager, myAudioSessionManager>(object);
}
HRESULT WrapSimpleVolume(ISimpleAudioVolume **object) { return Wrap<ISimpleAudioVolume, mySimpleAudioVolume>(object); }
