// The MMDevice enumerator and audio clients on the klevra driver: the driver's endpoints listed
// with their form factors, a render client playing to the card's analog outputs at its session's
// volume, a capture client recording the line input, and bad calls that answer their codes and
// leave the client playing.
#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>

#include <cstring>
#include <functional>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio_api_fixture.h"
#include "audio_endpoint.h"

namespace audioapi {
namespace {

std::string Narrow(LPCWSTR text) {
    std::string s;
    for (; text && *text; ++text) s += char(*text);
    return s;
}

class MmDeviceTest : public AudioApiTest {
protected:
    MmDeviceTest() {
        CoInitialize(nullptr);
        EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                   reinterpret_cast<void **>(&m_Enumerator)),
                  S_OK);
    }
    ~MmDeviceTest() override {
        for (IUnknown *u : m_Held) u->Release();
        if (m_Enumerator) m_Enumerator->Release();
        mmaudio::ResetSessions();
        CoUninitialize();
    }
    template <class T>
    T *Hold(T *object) {
        if (object) m_Held.push_back(object);
        return object;
    }

    DWORD FormFactor(IMMDevice *device) {
        IPropertyStore *store = nullptr;
        EXPECT_EQ(device->OpenPropertyStore(STGM_READ, &store), S_OK);
        if (store == nullptr) return DWORD(-1);
        PROPVARIANT value;
        PropVariantInit(&value);
        EXPECT_EQ(store->GetValue(PKEY_AudioEndpoint_FormFactor, &value), S_OK);
        EXPECT_EQ(value.vt, VT_UI4);
        const DWORD form = value.vt == VT_UI4 ? value.ulVal : DWORD(-1);
        PropVariantClear(&value);
        store->Release();
        return form;
    }

    // An initialised shared client on the default endpoint of the flow.
    IAudioClient *Client(EDataFlow flow, DWORD flags = 0, REFERENCE_TIME duration = 1000000) {
        IMMDevice *device = nullptr;
        EXPECT_EQ(m_Enumerator->GetDefaultAudioEndpoint(flow, eConsole, &device), S_OK);
        if (device == nullptr) return nullptr;
        IAudioClient *client = nullptr;
        EXPECT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void **>(&client)), S_OK);
        device->Release();
        if (client == nullptr) return nullptr;
        WAVEFORMATEX *mix = nullptr;
        EXPECT_EQ(client->GetMixFormat(&mix), S_OK);
        EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, mix, nullptr), S_OK);
        CoTaskMemFree(mix);
        return Hold(client);
    }
    template <class T>
    T *Service(IAudioClient *client, REFIID iid) {
        T *service = nullptr;
        EXPECT_EQ(client->GetService(iid, reinterpret_cast<void **>(&service)), S_OK);
        return Hold(service);
    }

    // Tops the render buffer up with the next frames of a continuous tone.
    void TopUp(IAudioClient *client, IAudioRenderClient *render, double hz, double amplitude,
               UINT32 most = UINT32(-1)) {
        UINT32 frames = 0, padding = 0;
        ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
        ASSERT_EQ(client->GetCurrentPadding(&padding), S_OK);
        const UINT32 room = std::min(frames - padding, most);
        if (room == 0) return;
        BYTE *data = nullptr;
        ASSERT_EQ(render->GetBuffer(room, &data), S_OK);
        const std::vector<int16_t> tone = Sine(hz, amplitude, room, 2, m_Written);
        std::memcpy(data, tone.data(), tone.size() * sizeof(int16_t));
        ASSERT_EQ(render->ReleaseBuffer(room, 0), S_OK);
        m_Written += room;
    }
    void Play(IAudioClient *client, IAudioRenderClient *render, double hz, double amplitude, unsigned ms) {
        for (unsigned t = 0; t < ms; t += 10) {
            ASSERT_NO_FATAL_FAILURE(TopUp(client, render, hz, amplitude));
            Run(10);
        }
    }

    IMMDeviceEnumerator *m_Enumerator = nullptr;
    std::vector<IUnknown *> m_Held;
    uint64_t m_Written = 0;
};

TEST_F(MmDeviceTest, EnumeratorListsTheDriversEndpointsWithTheirFormFactors) {
    ASSERT_NE(m_Enumerator, nullptr);
    std::map<EDataFlow, std::multiset<DWORD>> forms;
    std::vector<std::u16string> ids;
    UINT total = 0;
    for (EDataFlow flow : {eRender, eCapture}) {
        IMMDeviceCollection *collection = nullptr;
        ASSERT_EQ(m_Enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &collection), S_OK);
        UINT count = 0;
        ASSERT_EQ(collection->GetCount(&count), S_OK);
        total += count;
        for (UINT i = 0; i < count; ++i) {
            IMMDevice *device = nullptr;
            ASSERT_EQ(collection->Item(i, &device), S_OK);
            LPWSTR id = nullptr;
            ASSERT_EQ(device->GetId(&id), S_OK);
            EXPECT_EQ(Narrow(id).rfind(flow == eRender ? "{0.0.0.00000000}.{" : "{0.0.1.00000000}.{", 0), 0u)
                << Narrow(id);
            ids.push_back(reinterpret_cast<const char16_t *>(id));
            DWORD state = 0;
            ASSERT_EQ(device->GetState(&state), S_OK);
            EXPECT_EQ(state, DWORD(DEVICE_STATE_ACTIVE));
            forms[flow].insert(FormFactor(device));
            // The enumerator finds the same endpoint by its id.
            IMMDevice *again = nullptr;
            ASSERT_EQ(m_Enumerator->GetDevice(id, &again), S_OK);
            LPWSTR againId = nullptr;
            ASSERT_EQ(again->GetId(&againId), S_OK);
            EXPECT_EQ(Narrow(againId), Narrow(id));
            CoTaskMemFree(againId);
            again->Release();
            CoTaskMemFree(id);
            device->Release();
        }
        EXPECT_EQ(collection->Item(count, nullptr), E_POINTER);
        IMMDevice *none = reinterpret_cast<IMMDevice *>(0x1);
        EXPECT_EQ(collection->Item(count, &none), E_INVALIDARG);
        EXPECT_EQ(none, nullptr);
        collection->Release();
    }
    // The analog line out and the S/PDIF out play; the microphone and the line input record.
    EXPECT_EQ(forms[eRender], (std::multiset<DWORD>{Speakers, SPDIF})) << "the analog line out, the digital device's S/PDIF out";
    EXPECT_EQ(forms[eCapture].count(Microphone), 1u);
    EXPECT_EQ(forms[eCapture].count(LineLevel), forms[eCapture].size() - 1) << "line input, CD and the other inputs";
    EXPECT_GE(forms[eCapture].size(), 2u);

    IMMDeviceCollection *all = nullptr;
    ASSERT_EQ(m_Enumerator->EnumAudioEndpoints(eAll, DEVICE_STATEMASK_ALL, &all), S_OK);
    UINT count = 0;
    ASSERT_EQ(all->GetCount(&count), S_OK);
    EXPECT_EQ(count, total);
    all->Release();
    EXPECT_EQ(std::set<std::u16string>(ids.begin(), ids.end()).size(), ids.size()) << "ids are unique";

    IMMDevice *device = reinterpret_cast<IMMDevice *>(0x1);
    EXPECT_EQ(m_Enumerator->GetDevice(L"{0.0.0.00000000}.{00000000-0000-0000-0000-000000000000}", &device),
              E_NOTFOUND);
    EXPECT_EQ(device, nullptr);
    IMMDeviceCollection *collection = nullptr;
    EXPECT_EQ(m_Enumerator->EnumAudioEndpoints(eRender, 0, &collection), E_INVALIDARG);

    // A program cannot change what the service and the driver keep.
    ASSERT_EQ(m_Enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device), S_OK);
    const DWORD form = FormFactor(device);
    IPropertyStore *store = nullptr;
    EXPECT_EQ(device->OpenPropertyStore(STGM_READWRITE, &store), E_ACCESSDENIED);
    ASSERT_EQ(device->OpenPropertyStore(STGM_READ, &store), S_OK);
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = SPDIF;
    EXPECT_EQ(store->SetValue(PKEY_AudioEndpoint_FormFactor, &value), STG_E_ACCESSDENIED);
    PROPVARIANT name;
    PropVariantInit(&name);
    ASSERT_EQ(store->GetValue(PKEY_Device_DeviceDesc, &name), S_OK);
    EXPECT_EQ(name.vt, VT_LPWSTR);
    EXPECT_FALSE(Narrow(name.pwszVal).empty());
    PropVariantClear(&name);
    EXPECT_EQ(name.vt, VT_EMPTY);
    store->Release();
    EXPECT_EQ(FormFactor(device), form);
    EXPECT_EQ(device->Release(), 0u);
    DWORD state = 0;
    EXPECT_EQ(device->GetState(&state), RPC_E_DISCONNECTED) << "a released device answers nothing";
}

TEST_F(MmDeviceTest, RenderClientPlaysToTheCardAtItsSessionVolume) {
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    IAudioClient *client = Client(eRender, AUDCLNT_STREAMFLAGS_EVENTCALLBACK);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Start(), AUDCLNT_E_EVENTHANDLE_NOT_SET);
    ASSERT_EQ(client->SetEventHandle(ready), S_OK);
    IAudioRenderClient *render = Service<IAudioRenderClient>(client, IID_IAudioRenderClient);
    ISimpleAudioVolume *volume = Service<ISimpleAudioVolume>(client, IID_ISimpleAudioVolume);
    ASSERT_NE(render, nullptr);
    ASSERT_NE(volume, nullptr);
    ASSERT_EQ(volume->SetMasterVolume(0.5f, nullptr), S_OK);
    EXPECT_EQ(volume->SetMasterVolume(1.5f, nullptr), E_INVALIDARG);

    // The endpoint's session manager reaches the same session.
    IMMDevice *device = nullptr;
    ASSERT_EQ(m_Enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, &device), S_OK);
    IAudioSessionManager *manager = nullptr;
    ASSERT_EQ(device->Activate(IID_IAudioSessionManager, CLSCTX_ALL, nullptr, reinterpret_cast<void **>(&manager)),
              S_OK);
    Hold(device);
    Hold(manager);
    ISimpleAudioVolume *shared = nullptr;
    ASSERT_EQ(manager->GetSimpleAudioVolume(nullptr, 0, &shared), S_OK);
    Hold(shared);
    float level = 0;
    ASSERT_EQ(shared->GetMasterVolume(&level), S_OK);
    EXPECT_FLOAT_EQ(level, 0.5f);
    IAudioSessionControl *control = nullptr;
    ASSERT_EQ(manager->GetAudioSessionControl(nullptr, 0, &control), S_OK);
    Hold(control);
    AudioSessionState state = AudioSessionStateExpired;
    ASSERT_EQ(control->GetState(&state), S_OK);
    EXPECT_EQ(state, AudioSessionStateInactive);

    card_->controller().ClearCaptures();
    ASSERT_NO_FATAL_FAILURE(TopUp(client, render, 750, 0.6));
    ASSERT_EQ(client->Start(), S_OK);
    ASSERT_EQ(control->GetState(&state), S_OK);
    EXPECT_EQ(state, AudioSessionStateActive);
    ASSERT_NO_FATAL_FAILURE(Play(client, render, 750, 0.6, 400));
    EXPECT_EQ(WaitForSingleObject(ready, 0), DWORD(WAIT_OBJECT_0)) << "the client hears when room appears";
    ASSERT_EQ(client->Stop(), S_OK);
    EXPECT_EQ(client->Stop(), S_FALSE);
    UINT32 padding = 0;
    ASSERT_EQ(client->GetCurrentPadding(&padding), S_OK);
    EXPECT_GT(padding, 0u) << "what was not taken stays queued";
    ASSERT_EQ(client->Reset(), S_OK);
    ASSERT_EQ(client->GetCurrentPadding(&padding), S_OK);
    EXPECT_EQ(padding, 0u);
    Run(100);

    for (unsigned channel : {0u, 1u}) {
        const Heard heard = Output(channel);
        EXPECT_NEAR(heard.frequency, 750, 2) << "channel " << channel;
        EXPECT_NEAR(heard.amplitude, 0.3, 0.02) << "half of 0.6: the session's volume";
        EXPECT_GT(heard.seconds, 0.35);
    }

    // Muted, the session plays silence.
    ASSERT_EQ(shared->SetMute(TRUE, nullptr), S_OK);
    card_->controller().ClearCaptures();
    ASSERT_EQ(client->Start(), S_OK);
    ASSERT_NO_FATAL_FAILURE(Play(client, render, 750, 0.6, 200));
    EXPECT_EQ(Output(0).seconds, 0.0);
    ASSERT_EQ(client->Stop(), S_OK);
    CloseHandle(ready);
}

TEST_F(MmDeviceTest, CaptureClientRecordsTheLineInput) {
    FeedLineIn();
    IAudioClient *client = Client(eCapture);
    ASSERT_NE(client, nullptr);
    IAudioRenderClient *wrong = nullptr;
    EXPECT_EQ(client->GetService(IID_IAudioRenderClient, reinterpret_cast<void **>(&wrong)),
              AUDCLNT_E_WRONG_ENDPOINT_TYPE);
    EXPECT_EQ(wrong, nullptr);
    IAudioCaptureClient *capture = Service<IAudioCaptureClient>(client, IID_IAudioCaptureClient);
    ASSERT_NE(capture, nullptr);
    BYTE *data = nullptr;
    UINT32 frames = 0;
    DWORD flags = 0;
    EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY);
    ASSERT_EQ(client->Start(), S_OK);
    std::vector<int16_t> recorded;
    for (int i = 0; i < 30; ++i) {
        Run(10);
        UINT32 next = 0;
        ASSERT_EQ(capture->GetNextPacketSize(&next), S_OK);
        while (next > 0) {
            UINT64 position = 0;
            ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, &position, nullptr), S_OK);
            EXPECT_EQ(frames, next);
            EXPECT_EQ(position, recorded.size() / 2) << "packets follow each other";
            EXPECT_EQ(flags, 0u);
            EXPECT_EQ(capture->ReleaseBuffer(frames + 1), AUDCLNT_E_INVALID_SIZE);
            const int16_t *s = reinterpret_cast<const int16_t *>(data);
            recorded.insert(recorded.end(), s, s + frames * 2);
            ASSERT_EQ(capture->ReleaseBuffer(frames), S_OK);
            ASSERT_EQ(capture->GetNextPacketSize(&next), S_OK);
        }
    }
    ASSERT_EQ(client->Stop(), S_OK);
    EXPECT_NEAR(double(recorded.size() / 2), 0.3 * kRate, 0.03 * kRate);
    const Recorded r = MeasureRecorded(recorded.data(), recorded.size() / 2, 2, 0);
    EXPECT_NEAR(r.frequency, kLineHz, 1.0);
    EXPECT_NEAR(r.amplitude, kLineLevel, kLineLevel * 0.05);
}

TEST_F(MmDeviceTest, FormatsTheDeviceRefusesOpenNothing) {
    IMMDevice *device = nullptr;
    ASSERT_EQ(m_Enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device), S_OK);
    IAudioClient *client = nullptr;
    ASSERT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void **>(&client)), S_OK);
    device->Release();
    Hold(client);
    const WAVEFORMATEX refused = Pcm16(2, 1000000), taken = Pcm16(2, 44100), mix = Pcm16();
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &refused, nullptr), AUDCLNT_E_UNSUPPORTED_FORMAT);
    EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &taken, nullptr), S_OK);
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, 0, 1000000, 1000000, &refused, nullptr),
              AUDCLNT_E_UNSUPPORTED_FORMAT);
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 30000000, 0, &mix, nullptr), AUDCLNT_E_BUFFER_SIZE_ERROR);
    UINT32 frames = 0;
    EXPECT_EQ(client->GetBufferSize(&frames), AUDCLNT_E_NOT_INITIALIZED);
    // Nothing stayed open: the pin takes the client in exclusive mode at another rate.
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, 0, 1000000, 1000000, &taken, nullptr), S_OK);
    ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
    EXPECT_EQ(frames, 4410u);
}

// Bad calls on a render client: each answers its code, and the client then plays on unharmed.
struct BadCall {
    const char *Name;
    std::function<HRESULT(MmDeviceTest *, IAudioClient *, IAudioRenderClient *)> Call;
    HRESULT Expected;
};

class AudioClientBadCall : public MmDeviceTest, public ::testing::WithParamInterface<BadCall> {
public:
    IAudioClient *Fresh() {
        IMMDevice *device = nullptr;
        if (m_Enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device) != S_OK) return nullptr;
        IAudioClient *client = nullptr;
        device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void **>(&client));
        device->Release();
        return client;
    }
};

WAVEFORMATEX Mix() { return Pcm16(); }

const BadCall kBadCalls[] = {
    {"InitializeTwice",
     [](MmDeviceTest *, IAudioClient *c, IAudioRenderClient *) {
         const WAVEFORMATEX f = Mix();
         return c->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 1000000, 0, &f, nullptr);
     },
     AUDCLNT_E_ALREADY_INITIALIZED},
    {"SharedFormatOtherThanTheMix",
     [](MmDeviceTest *t, IAudioClient *, IAudioRenderClient *) {
         IAudioClient *other = static_cast<AudioClientBadCall *>(t)->Fresh();
         const WAVEFORMATEX f = Pcm16(2, 44100);
         WAVEFORMATEX *closest = nullptr;
         const HRESULT query = other->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &f, &closest);
         const bool offered = query == S_FALSE && closest != nullptr && closest->nSamplesPerSec == kRate;
         CoTaskMemFree(closest);
         const HRESULT hr = other->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 1000000, 0, &f, nullptr);
         other->Release();
         return offered ? hr : E_UNEXPECTED;
     },
     AUDCLNT_E_UNSUPPORTED_FORMAT},
    {"ExclusiveWhileASharedStreamHoldsThePin",
     [](MmDeviceTest *, IAudioClient *c, IAudioRenderClient *) {
         const WAVEFORMATEX f = Mix();
         return c->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f, nullptr);
     },
     AUDCLNT_E_DEVICE_IN_USE},
    {"GetBufferBeyondTheRoom",
     [](MmDeviceTest *, IAudioClient *c, IAudioRenderClient *r) {
         UINT32 frames = 0;
         c->GetBufferSize(&frames);
         BYTE *data = reinterpret_cast<BYTE *>(0x1);
         const HRESULT hr = r->GetBuffer(frames + 1, &data);
         return data == nullptr ? hr : E_UNEXPECTED;
     },
     AUDCLNT_E_BUFFER_TOO_LARGE},
    {"ReleaseMoreThanWasGot",
     [](MmDeviceTest *, IAudioClient *, IAudioRenderClient *r) {
         BYTE *data = nullptr;
         if (r->GetBuffer(10, &data) != S_OK) return E_UNEXPECTED;
         const HRESULT hr = r->ReleaseBuffer(11, 0);
         r->ReleaseBuffer(0, 0);
         return hr;
     },
     AUDCLNT_E_INVALID_SIZE},
    {"ReleaseWithoutGet", [](MmDeviceTest *, IAudioClient *, IAudioRenderClient *r) { return r->ReleaseBuffer(10, 0); },
     AUDCLNT_E_OUT_OF_ORDER},
    {"EventHandleWithoutEventFlag",
     [](MmDeviceTest *, IAudioClient *c, IAudioRenderClient *) {
         return c->SetEventHandle(reinterpret_cast<HANDLE>(0x1));
     },
     AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED},
    {"ResetWhileRunning",
     [](MmDeviceTest *, IAudioClient *c, IAudioRenderClient *) {
         if (c->Start() != S_OK) return E_UNEXPECTED;
         const HRESULT hr = c->Reset();
         c->Stop();
         return hr;
     },
     AUDCLNT_E_NOT_STOPPED},
    {"StartBeforeInitialize",
     [](MmDeviceTest *t, IAudioClient *, IAudioRenderClient *) {
         IAudioClient *other = static_cast<AudioClientBadCall *>(t)->Fresh();
         const HRESULT hr = other->Start();
         other->Release();
         return hr;
     },
     AUDCLNT_E_NOT_INITIALIZED},
    {"ReleasedClientUsedAgain",
     [](MmDeviceTest *t, IAudioClient *, IAudioRenderClient *) {
         IAudioClient *other = static_cast<AudioClientBadCall *>(t)->Fresh();
         if (other->Release() != 0) return E_UNEXPECTED;
         const WAVEFORMATEX f = Mix();
         const HRESULT hr = other->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 1000000, 0, &f, nullptr);
         return other->AddRef() == 0 ? hr : E_UNEXPECTED;
     },
     RPC_E_DISCONNECTED},
};

TEST_P(AudioClientBadCall, AnswersItsCodeAndTheClientPlaysOn) {
    IAudioClient *client = Client(eRender);
    ASSERT_NE(client, nullptr);
    IAudioRenderClient *render = Service<IAudioRenderClient>(client, IID_IAudioRenderClient);
    ASSERT_NE(render, nullptr);
    UINT32 frames = 0;
    ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
    ASSERT_NO_FATAL_FAILURE(TopUp(client, render, 1000, 0.5, frames / 2));
    UINT32 padding = 0;
    ASSERT_EQ(client->GetCurrentPadding(&padding), S_OK);

    EXPECT_EQ(GetParam().Call(this, client, render), GetParam().Expected);

    UINT32 after = 1;
    ASSERT_EQ(client->GetCurrentPadding(&after), S_OK);
    EXPECT_EQ(after, padding) << "the queued sound is as it was";
    card_->controller().ClearCaptures();
    ASSERT_EQ(client->Start(), S_OK);
    ASSERT_NO_FATAL_FAILURE(Play(client, render, 1000, 0.5, 300));
    ASSERT_EQ(client->Stop(), S_OK);
    const Heard heard = Output(0);
    EXPECT_NEAR(heard.frequency, 1000, 2);
    EXPECT_NEAR(heard.amplitude, 0.5, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Calls, AudioClientBadCall, ::testing::ValuesIn(kBadCalls),
                         [](const ::testing::TestParamInfo<BadCall> &i) { return std::string(i.param.Name); });

}  // namespace
}  // namespace audioapi
