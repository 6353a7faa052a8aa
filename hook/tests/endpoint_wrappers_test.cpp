// The audio-endpoint wrappers: a voice-chat program capturing through an audio client on the card
// is counted and the driver hears when it starts and stops; capture endpoints are wrapped, render
// endpoints and other objects come back as Windows made them.
#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>

#include <string>
#include <vector>

#include "focus_notice.h"
#include "wave_machine.h"

namespace hooktest {
namespace {

const std::vector<ULONG> kVoiceOn = {6, 1, 0xFFFFFFFF, 0xFFFFFFFF};
const std::vector<ULONG> kVoiceOff = {6, 3, 0xFFFFFFFF, 0xFFFFFFFF};

class EndpointWrappersTest : public WaveProgramTest {
protected:
    void TearDown() override {
        if (enumerator_ != nullptr) enumerator_->Release();
        enumerator_ = nullptr;
        if (com_) CoUninitialize();
        com_ = false;
        WaveProgramTest::TearDown();
    }
    // The program's enumerator, as the intercepted CoCreateInstance hands it out.
    void Open(const std::string &exe) {
        Attach(exe, "[WAS][HKD][FOC]");
        com_ = SUCCEEDED(CoInitialize(nullptr));
        ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                   reinterpret_cast<void **>(&enumerator_)),
                  S_OK);
        process_ = exe.substr(exe.find_last_of('\\') + 1);
        process_ = process_.substr(0, process_.find('.'));
        for (char &ch : process_) ch = char(tolower(ch));
    }
    // The voice-chat notices the driver got since the last look.
    std::vector<std::vector<ULONG>> Notices() {
        std::vector<std::vector<ULONG>> out;
        for (const auto &m : watch_->Of(kHookVocalEffect)) out.push_back(m.data);
        watch_->Clear();
        return out;
    }
    // Whether the device is a wrapper: only the wrapper logs its state requests.
    bool Wrapped(IMMDevice *device) {
        const size_t before = Count("[WAS] IMMDevice::GetState() got 0x1");
        DWORD state = 0;
        EXPECT_EQ(device->GetState(&state), S_OK);
        return Count("[WAS] IMMDevice::GetState() got 0x1") == before + 1;
    }
    size_t Count(const std::string &line) const {
        const std::string log = LogOf(process_);
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    IMMDeviceEnumerator *enumerator_ = nullptr;
    bool com_ = false;
    std::string process_;
};

// One program of each kind captures from the card's default capture endpoint: the voice-chat
// program's client holds the voice-chat device from Initialize on and its start and stop reach
// the driver; the other program's wrappers pass everything on and touch nothing.
TEST_F(EndpointWrappersTest, AVoiceChatProgramsCaptureThroughAnAudioClientIsCounted) {
    struct Case {
        const char *exe;
        bool counted;
    };
    for (const Case &c : {Case{"C:\\Chat\\Skype.exe", true}, Case{"C:\\Games\\Racer.exe", false}}) {
        SCOPED_TRACE(c.exe);
        Open(c.exe);
        IMMDevice *microphone = nullptr;
        ASSERT_EQ(enumerator_->GetDefaultAudioEndpoint(eCapture, eCommunications, &microphone), S_OK);
        IAudioClient *client = nullptr;
        ASSERT_EQ(microphone->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void **>(&client)),
                  S_OK);
        EXPECT_GE(Count("[WAS] Activating IAudioClient with DeviceID=[{0.0.1.00000000}."), 1u);
        WAVEFORMATEX *mix = nullptr;
        ASSERT_EQ(client->GetMixFormat(&mix), S_OK);
        ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 2000000, 0, mix, nullptr), S_OK);
        CoTaskMemFree(mix);
        EXPECT_EQ(VoipDeviceRefs(), c.counted ? 1u : 0u);
        EXPECT_TRUE(Notices().empty()) << "nothing before the start";

        ASSERT_EQ(client->Start(), S_OK);
        EXPECT_EQ(Notices(), c.counted ? std::vector<std::vector<ULONG>>{kVoiceOn} : std::vector<std::vector<ULONG>>{});
        EXPECT_EQ(ActiveVoipCaptures(), c.counted ? 1u : 0u);
        RunMs(50);
        IAudioCaptureClient *capture = nullptr;
        ASSERT_EQ(client->GetService(IID_IAudioCaptureClient, reinterpret_cast<void **>(&capture)), S_OK);
        UINT32 packet = 0;
        EXPECT_EQ(capture->GetNextPacketSize(&packet), S_OK) << "Windows' capture client answers";
        capture->Release();

        ASSERT_EQ(client->Stop(), S_OK);
        EXPECT_EQ(Notices(), c.counted ? std::vector<std::vector<ULONG>>{kVoiceOff} : std::vector<std::vector<ULONG>>{});
        EXPECT_EQ(ActiveVoipCaptures(), 0u);
        EXPECT_EQ(client->Release(), 0u);
        EXPECT_EQ(VoipDeviceRefs(), 0u) << "the client gave its reference back";
        EXPECT_EQ(Count("[WAS] myAudioClient desctructor..."), 1u);
        microphone->Release();
        enumerator_->Release();
        enumerator_ = nullptr;
    }
}

// What gets wrapped: the default capture endpoint and every device of a capture collection, a
// device fetched by id only when it is a microphone; never the default render endpoint.
TEST_F(EndpointWrappersTest, CaptureEndpointsAreWrappedAndRenderEndpointsAreNot) {
    Open("C:\\Games\\Racer.exe");
    IMMDevice *render = nullptr;
    ASSERT_EQ(enumerator_->GetDefaultAudioEndpoint(eRender, eConsole, &render), S_OK);
    EXPECT_FALSE(Wrapped(render));
    IMMDevice *capture = nullptr;
    ASSERT_EQ(enumerator_->GetDefaultAudioEndpoint(eCapture, eConsole, &capture), S_OK);
    EXPECT_TRUE(Wrapped(capture));
    IMMDevice *again = nullptr;
    ASSERT_EQ(capture->QueryInterface(IID_IMMDevice, reinterpret_cast<void **>(&again)), S_OK);
    EXPECT_EQ(again, capture) << "the wrapper answers its own interface with itself";
    again->Release();

    IMMDeviceCollection *all = nullptr;
    ASSERT_EQ(enumerator_->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, &all), S_OK);
    UINT count = 0;
    ASSERT_EQ(all->GetCount(&count), S_OK);
    size_t microphones = 0, others = 0;
    for (UINT i = 0; i < count; ++i) {
        IMMDevice *item = nullptr;
        ASSERT_EQ(all->Item(i, &item), S_OK);
        EXPECT_TRUE(Wrapped(item)) << "item " << i;
        IPropertyStore *store = nullptr;
        ASSERT_EQ(item->OpenPropertyStore(STGM_READ, &store), S_OK);
        PROPVARIANT value;
        PropVariantInit(&value);
        ASSERT_EQ(store->GetValue(PKEY_AudioEndpoint_FormFactor, &value), S_OK);
        const bool microphone = value.vt == VT_UI4 && value.ulVal == Microphone;
        store->Release();
        LPWSTR id = nullptr;
        ASSERT_EQ(item->GetId(&id), S_OK);
        IMMDevice *byId = nullptr;
        ASSERT_EQ(enumerator_->GetDevice(id, &byId), S_OK);
        EXPECT_EQ(Wrapped(byId), microphone) << "item " << i << " form factor " << value.ulVal;
        ++(microphone ? microphones : others);
        CoTaskMemFree(id);
        byId->Release();
        item->Release();
    }
    EXPECT_TRUE(microphones > 0 && others > 0) << "the card has a microphone and another input";
    EXPECT_EQ(Count("[WAS] Got Microphone!"), microphones);
    EXPECT_EQ(all->Release(), 0u);
    capture->Release();
    render->Release();
    EXPECT_EQ(VoipDeviceRefs(), 0u);
}

}  // namespace
}  // namespace hooktest
