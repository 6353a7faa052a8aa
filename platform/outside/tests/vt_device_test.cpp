// The device server on the card: found by its analog topology, settings carried to the driver's
// control set, driver events to the registered window, and the failures tests can inject.
#include <vtdevice.h>

#include <ks.h>

#include <cstring>
#include <string>

#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "outside.h"
#include "program_fixture.h"
#include "vt_device_client.h"

namespace cardtopology {
namespace {

const ULONG kSelect = 0x80000000u;
const ULONG kMicEffectItem = 24;

class VtDeviceTest : public ProgramTest {
protected:
    // The first card's instance, as the control panel reaches it.
    IVtDeviceInstance *OpenDevice() { return OpenFirstVtDevice(); }
    // The control-set requests of one item since the last call, as (verb, first two words).
    std::vector<std::vector<ULONG>> Requests(ULONG item) {
        std::vector<std::vector<ULONG>> seen;
        for (const auto &r : Driver().requests) {
            if (r.item != item) continue;
            ULONG words[2] = {};
            std::memcpy(words, r.value.data(), std::min<size_t>(sizeof words, r.value.size()));
            seen.push_back({r.verb, words[0], words[1]});
        }
        Driver().requests.clear();
        return seen;
    }

    VtDeviceSession session_;
};

TEST_F(VtDeviceTest, ServerListsTheCardAndDescribesIt) {
    IVtDeviceServer *server = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VtDevice, NULL, CLSCTX_INPROC_SERVER, IID_IVtDeviceServer,
                               reinterpret_cast<void **>(&server)),
              S_OK);
    IVtDeviceEnum *devices = Feature<IVtDeviceEnum>(server, IID_IVtDeviceEnum);
    int count = 0;
    ASSERT_EQ(devices->GetDeviceCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    IVtDeviceInstance *none = nullptr;
    EXPECT_LT(devices->GetDevice(1, &none), 0);
    devices->Release();
    server->Release();

    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    char text[260] = {};
    ASSERT_EQ(device->GetHardwareInstanceId(text), S_OK);
    EXPECT_NE(std::string(text).find("VEN_"), std::string::npos) << text;
    EXPECT_NE(std::string(text).find("SUBSYS_"), std::string::npos) << text;
    ASSERT_EQ(device->GetDriverName(text), S_OK);
    EXPECT_STREQ(text, "KLEVRA.SYS");
    ASSERT_EQ(device->GetDriverVersion(text), S_OK);
    EXPECT_STREQ(text, "7.12.8.1794");

    // The path record opens the driver's filter.
    VT_DEVICE_PATH_RECORD record = {};
    ASSERT_EQ(device->GetDevicePathRecord(&record), S_OK);
    HANDLE file = CreateFileA(record.path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << record.path;
    CloseHandle(file);
    device->Release();
}

TEST_F(VtDeviceTest, EqualizerSettingsTravelAsControlRequestsAndReadBack) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtAudio *audio = Feature<IVtAudio>(device, IID_IVtAudio);
    IVtEqualizer *eq = Feature<IVtEqualizer>(audio, IID_IVtEqualizer);

    ASSERT_EQ(eq->SetEqEnable(1), S_OK);
    EXPECT_EQ(Requests(9), (std::vector<std::vector<ULONG>>{{KSPROPERTY_TYPE_SET, 10, 1}}));
    int bands[10];
    for (int i = 0; i < 10; ++i) bands[i] = (i - 5) * 0x10000;  // -5 dB .. +4 dB
    ASSERT_EQ(eq->SetEqBands(bands), S_OK);
    auto sets = Requests(9);
    ASSERT_EQ(sets.size(), 10u);
    EXPECT_EQ(sets[3], (std::vector<ULONG>{KSPROPERTY_TYPE_SET, 3, ULONG(-2 * 0x10000)}));
    EXPECT_EQ(Driver().equalizer[9], ULONG(4 * 0x10000));

    // Reading goes select-then-get, one band per pair.
    int read[10] = {};
    ASSERT_EQ(eq->GetEqBands(read), S_OK);
    EXPECT_EQ(std::vector<int>(read, read + 10), std::vector<int>(bands, bands + 10));
    auto reads = Requests(9);
    ASSERT_EQ(reads.size(), 20u);
    EXPECT_EQ(reads[0], (std::vector<ULONG>{KSPROPERTY_TYPE_SET, kSelect | 0, 0}));
    EXPECT_EQ(reads[1][0], ULONG(KSPROPERTY_TYPE_GET));
    int on = 0;
    ASSERT_EQ(eq->GetEqEnable(&on), S_OK);
    EXPECT_EQ(on, 1);

    // The preset number lives among the driver's user values.
    ASSERT_EQ(eq->SetEqMode(7), S_OK);
    EXPECT_EQ(Driver().userValues["User_EqMode"], 7);
    int preset = -1;
    ASSERT_EQ(eq->GetEqMode(&preset), S_OK);
    EXPECT_EQ(preset, 7);
    EXPECT_EQ(eq->SetEqMode(12), E_INVALIDARG);

    // A driver that refuses the item fails the call.
    Driver().failItem[9] = STATUS_INVALID_PARAMETER;
    EXPECT_LT(eq->SetEqEnable(0), 0);
    eq->Release();
    audio->Release();
    device->Release();
}

TEST_F(VtDeviceTest, InjectedAbsenceAndFailuresReachNoDriver) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtAudio *audio = Feature<IVtAudio>(device, IID_IVtAudio);

    outside::SetVtInterfaceAbsent(IID_IVtEqualizer, true);
    IVtEqualizer *eq = nullptr;
    EXPECT_EQ(audio->QueryInterface(IID_IVtEqualizer, reinterpret_cast<void **>(&eq)), E_NOINTERFACE);
    EXPECT_EQ(eq, nullptr);
    outside::SetVtInterfaceAbsent(IID_IVtEqualizer, false);
    eq = Feature<IVtEqualizer>(audio, IID_IVtEqualizer);

    outside::SetVtMethodFailure(IID_IVtEqualizer, 4, E_FAIL);
    Driver().requests.clear();
    EXPECT_EQ(eq->SetEqEnable(1), E_FAIL);
    EXPECT_TRUE(Requests(9).empty()) << "a failing method sends nothing";
    EXPECT_EQ(eq->SetEqMode(3), S_OK) << "other methods of the interface still work";
    outside::SetVtMethodFailure(IID_IVtEqualizer, 4, S_OK);
    EXPECT_EQ(eq->SetEqEnable(1), S_OK);

    // The server's own interfaces fail the same way.
    outside::SetVtInterfaceAbsent(IID_IVtDeviceEnum, true);
    IVtDeviceServer *server = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_VtDevice, NULL, CLSCTX_INPROC_SERVER, IID_IVtDeviceServer,
                               reinterpret_cast<void **>(&server)),
              S_OK);
    IVtDeviceEnum *devices = nullptr;
    EXPECT_EQ(server->QueryInterface(IID_IVtDeviceEnum, reinterpret_cast<void **>(&devices)), E_NOINTERFACE);
    server->Release();
    eq->Release();
    audio->Release();
    device->Release();
}

TEST_F(VtDeviceTest, JackEventsReachTheWindowOnlyAfterTheyAreSwitchedOn) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    HWND window = Window();
    ASSERT_EQ(device->SetNotifyWindow(window), S_OK);
    auto registrations = Requests(109);
    ASSERT_EQ(registrations.size(), 2u) << "jack state and jack sense";

    // Before IVtJack 3 with 1 a jack change posts nothing.
    SignalDriverEvent(1, 3);
    EXPECT_TRUE(Take(window, WM_VTL_NOTIFY).empty());

    IVtJack *jack = Feature<IVtJack>(device, IID_IVtJack);
    ASSERT_EQ(jack->RegisterJackEvent(1), S_OK);
    SignalDriverEvent(1, 4);
    auto posted = Take(window, WM_VTL_NOTIFY);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, WPARAM(MSG_JACK_NOTIFICATION));
    VT_JACK_CHANGE change = {};
    ASSERT_EQ(jack->GetJackChange(&change, sizeof change), S_OK);
    EXPECT_EQ(change.detected, 1u << 4) << "the jack-sense event";
    EXPECT_EQ(jack->GetJackChange(&change, 8), E_INVALIDARG);

    // Another kind of driver event is not a jack change; a cleared window hears nothing.
    SignalDriverEvent(1, 5);
    EXPECT_TRUE(Take(window, WM_VTL_NOTIFY).empty());
    ASSERT_EQ(device->SetNotifyWindow(nullptr), S_OK);
    auto unregistered = Requests(109);
    ASSERT_EQ(unregistered.size(), 2u);
    SignalDriverEvent(1, 3);
    EXPECT_TRUE(Take(window, WM_VTL_NOTIFY).empty());
    jack->Release();
    device->Release();
}

TEST_F(VtDeviceTest, DriverControlReadsTheDriversSettingsAndSpeakerChangesAreAnnounced) {
    PresetSetting(u"PlaySilence", 1);
    PresetSetting(u"PLIIXDimMaxValue", 6);
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtAudio *audio = Feature<IVtAudio>(device, IID_IVtAudio);
    IVtDriverControl *control = Feature<IVtDriverControl>(audio, IID_IVtDriverControl);
    int value = 0;
    ASSERT_EQ(control->GetDriverRegistryValue("PlaySilence", &value), S_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(control->GetDriverRegistryValue("PLIIXDimMaxValue", &value), S_OK);
    EXPECT_EQ(value, 6);
    EXPECT_LT(control->GetDriverRegistryValue("NoSuchValue", &value), 0);

    HWND window = Window();
    ASSERT_EQ(device->SetNotifyWindow(window), S_OK);
    IVtSpeaker *speaker = Feature<IVtSpeaker>(audio, IID_IVtSpeaker);
    ASSERT_EQ(speaker->SetSpeakerConfig(0x140004), S_OK);
    ASSERT_EQ(Driver().items[4].size(), 12u);
    ULONG config = 0;
    std::memcpy(&config, Driver().items[4].data() + 4, 4);
    EXPECT_EQ(config, 4u) << "two speakers in the driver's code";
    auto posted = Take(window, WM_VTL_NOTIFY);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, WPARAM(VTL_NOTIFY_SPEAKER_CONFIG));
    ASSERT_EQ(device->SetNotifyWindow(nullptr), S_OK);
    speaker->Release();
    control->Release();
    audio->Release();
    device->Release();
}

TEST_F(VtDeviceTest, SwitchesAndModesLandInTheirItemsAndReadBack) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtAudio *audio = Feature<IVtAudio>(device, IID_IVtAudio);
    IVtKaraoke *karaoke = Feature<IVtKaraoke>(audio, IID_IVtKaraoke);
    IVtDolbyHeadphone *headphone = Feature<IVtDolbyHeadphone>(audio, IID_IVtDolbyHeadphone);
    IVtDolbyVirtualSpeaker *speakers = Feature<IVtDolbyVirtualSpeaker>(audio, IID_IVtDolbyVirtualSpeaker);
    IVtFrontPanel *panel = Feature<IVtFrontPanel>(audio, IID_IVtFrontPanel);

    // Karaoke: one selector per request, the value read back through a selection.
    struct KaraokeCase {
        HRESULT (IVtKaraoke::*set)(int);
        HRESULT (IVtKaraoke::*get)(int *);
        ULONG selector;
        int value;
    } karaokeCases[] = {
        {&IVtKaraoke::SetKaraokeEnable, &IVtKaraoke::GetKaraokeEnable, 0, 1},
        {&IVtKaraoke::SetKeyShiftEnable, &IVtKaraoke::GetKeyShiftEnable, 1, 1},
        {&IVtKaraoke::SetKeyShift, &IVtKaraoke::GetKeyShift, 2, -3},
        {&IVtKaraoke::SetVocalCancelEnable, &IVtKaraoke::GetVocalCancelEnable, 3, 1},
        {&IVtKaraoke::SetVocalCancelLevel, &IVtKaraoke::GetVocalCancelLevel, 4, 70},
    };
    for (const auto &c : karaokeCases) {
        ASSERT_EQ((karaoke->*c.set)(c.value), S_OK) << c.selector;
        EXPECT_EQ(Driver().karaoke[c.selector], ULONG(c.value)) << c.selector;
        int read = 12345;
        ASSERT_EQ((karaoke->*c.get)(&read), S_OK) << c.selector;
        EXPECT_EQ(read, c.value) << c.selector;
    }
    // The microphone effect: item 24, {item, value}, the echo level in 16.16 decibels.
    Requests(kMicEffectItem);
    ASSERT_EQ(karaoke->SetMicEffectState(1), S_OK);
    ASSERT_EQ(karaoke->SetMicEffectType(1), S_OK);
    ASSERT_EQ(karaoke->SetMicEchoLevel(-6), S_OK);
    ASSERT_EQ(karaoke->SetZindelMode(3), S_OK);
    const std::vector<std::vector<ULONG>> micSets = {{KSPROPERTY_TYPE_SET, 0, 1},
                                                     {KSPROPERTY_TYPE_SET, 1, 1},
                                                     {KSPROPERTY_TYPE_SET, 3, ULONG(-6 * 65536)},
                                                     {KSPROPERTY_TYPE_SET, 4, 3}};
    EXPECT_EQ(Requests(kMicEffectItem), micSets);
    EXPECT_EQ(karaoke->SetZindelMode(5), E_INVALIDARG);
    EXPECT_EQ(karaoke->SetMicEffectType(2), E_INVALIDARG);
    EXPECT_TRUE(Requests(kMicEffectItem).empty()) << "refused values never reach the driver";

    // The virtualisers keep {enable byte, word}: setting one part keeps the other.
    ASSERT_EQ(headphone->SetHeadphoneRoom(3), S_OK);
    ASSERT_EQ(headphone->SetHeadphoneEnable(1), S_OK);
    const std::vector<BYTE> headphoneRecord = {1, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_EQ(Driver().items[30], headphoneRecord);
    int room = 0;
    ASSERT_EQ(headphone->GetHeadphoneRoom(&room), S_OK);
    EXPECT_EQ(room, 3);
    EXPECT_EQ(headphone->SetHeadphoneRoom(4), E_INVALIDARG);
    char text[260] = {};
    ASSERT_EQ(headphone->GetHeadphoneVersion(text), S_OK);
    EXPECT_STREQ(text, "DH 2.0");
    ASSERT_EQ(speakers->SetVirtualSpeakerMode(5), S_OK);
    int mode = 0;
    ASSERT_EQ(speakers->GetVirtualSpeakerMode(&mode), S_OK);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(speakers->SetVirtualSpeakerMode(3), E_INVALIDARG);
    EXPECT_LT(speakers->GetVirtualSpeakerVersion(text), 0) << "the driver has no such version";

    ASSERT_EQ(panel->SetFrontPanelEnable(1), S_OK);
    EXPECT_EQ(Driver().items[49], std::vector<BYTE>{1});

    panel->Release();
    speakers->Release();
    headphone->Release();
    karaoke->Release();
    audio->Release();
    device->Release();
}

TEST_F(VtDeviceTest, MasterVolumeGoesThroughTheCardsWaveformMixer) {
    mmaudio::SetMixerName(u"AA_Topology", "Vantrel Audio");
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtAudio *audio = Feature<IVtAudio>(device, IID_IVtAudio);
    IVtMixer *mixer = Feature<IVtMixer>(audio, IID_IVtMixer);
    IVtMasterVolume *master = Feature<IVtMasterVolume>(mixer, IID_IVtMasterVolume);
    char name[260] = {};
    ASSERT_EQ(master->GetMixerDeviceName(name), S_OK);
    EXPECT_STREQ(name, "Vantrel Audio");
    EXPECT_EQ(master->SetVolume(0x8000, 0), E_FAIL) << "not open";
    EXPECT_EQ(master->Open(NULL, "Another Mixer"), E_FAIL);

    HWND window = Window();
    ASSERT_EQ(master->Open(window, name), S_OK);
    ASSERT_EQ(master->SetVolume(0xFFFF, -50), S_OK);
    EXPECT_EQ(Level(kMasterVolume, 0), 0) << "left at full scale";
    EXPECT_NEAR(Level(kMasterVolume, 1), -48 * 65536, 0x100) << "right at half the range";
    int volume = 0, balance = 0;
    ASSERT_EQ(master->GetVolume(&volume, &balance), S_OK);
    EXPECT_EQ(volume, 0xFFFF);
    EXPECT_EQ(balance, -50);
    ASSERT_EQ(master->SetMute(1), S_OK);
    EXPECT_EQ(Level(kMasterMute, 0), 1);
    int mute = 0;
    ASSERT_EQ(master->GetMute(&mute), S_OK);
    EXPECT_EQ(mute, 1);
    EXPECT_EQ(Take(window, MM_MIXM_CONTROL_CHANGE).size(), 2u) << "the window opened with the mixer hears its changes";
    ASSERT_EQ(master->Close(), S_OK);
    master->Release();
    mixer->Release();
    audio->Release();
    device->Release();
    mmaudio::ResetMixer();
}

TEST_F(VtDeviceTest, UartMessagesAreTheBoardCommandItem) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtUart *uart = Feature<IVtUart>(device, IID_IVtUart);
    const BYTE request[5] = {0xF0, 0x01, 0x02, 0x03, 0xF7};
    ASSERT_EQ(uart->Write(request, 5), S_OK);
    std::vector<BYTE> sent(31, 0);
    sent[0] = 5;
    std::memcpy(sent.data() + 1, request, 5);
    EXPECT_EQ(Driver().items[115], sent) << "the count byte, the bytes, zero-filled to 31";

    // The item answers with its message record: the count, then the bytes.
    BYTE reply[256] = {};
    int length = sizeof reply;
    ASSERT_EQ(uart->Read(reply, &length), S_OK);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::vector<BYTE>(reply, reply + 5), std::vector<BYTE>(request, request + 5));
    EXPECT_EQ(reply[5], 0) << "nothing past the message";
    length = 2;
    ASSERT_EQ(uart->Read(reply, &length), S_OK);
    EXPECT_EQ(length, 2) << "a short buffer takes what fits";

    // A server that counts the whole reply reports more than it wrote.
    outside::SetVtUartReportedLength(300);
    std::memset(reply, 0xAA, sizeof reply);
    length = sizeof reply;
    ASSERT_EQ(uart->Read(reply, &length), S_OK);
    EXPECT_EQ(length, 300);
    EXPECT_EQ(reply[4], 0xF7);
    EXPECT_EQ(reply[5], 0xAA) << "still only the message is written";
    outside::SetVtUartReportedLength(0);

    BYTE tooLong[31] = {};
    Driver().requests.clear();
    EXPECT_EQ(uart->Write(tooLong, 31), E_INVALIDARG) << "30 bytes at most after the count";
    EXPECT_TRUE(Requests(115).empty());
    uart->Release();
    device->Release();
}

TEST_F(VtDeviceTest, TheCallRecordListsEveryMethodCalledInOrder) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtAudio *audio = Feature<IVtAudio>(device, IID_IVtAudio);
    IVtShifter *shifter = Feature<IVtShifter>(audio, IID_IVtShifter);
    shifter->SetShifterEnable(1);  // before the record: not in it
    outside::StartVtCallRecord();
    shifter->SetListenerPosition(0, 0, 0);
    outside::SetVtMethodFailure(IID_IVtShifter, 4, E_FAIL);
    EXPECT_EQ(shifter->SetShifterEnable(0), E_FAIL);
    int on = 0;
    shifter->GetShifterEnable(&on);
    EXPECT_EQ(shifter->SetSpeakerPosition(9, 0, 0, 0), E_INVALIDARG);
    const std::vector<outside::VtCall> calls = outside::VtCalls();
    ASSERT_EQ(calls.size(), 4u);
    const int slots[4] = {8, 4, 3, 6};
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_TRUE(IsEqualGUID(calls[i].iid, IID_IVtShifter)) << i;
        EXPECT_EQ(calls[i].slot, slots[i]) << i << ": a failed or refused call is a call too";
    }
    outside::ResetVtDevice();
    shifter->GetShifterEnable(&on);
    EXPECT_TRUE(outside::VtCalls().empty()) << "a reset ends the record";
    shifter->Release();
    audio->Release();
    device->Release();
}

TEST_F(VtDeviceTest, VirtualSpeakersAndThePanelsOwnSwitches) {
    IVtDeviceInstance *device = OpenDevice();
    ASSERT_NE(device, nullptr);
    IVtAudio *audio = Feature<IVtAudio>(device, IID_IVtAudio);
    IVtShifter *shifter = Feature<IVtShifter>(audio, IID_IVtShifter);
    ASSERT_EQ(shifter->SetShifterEnable(1), S_OK);
    ULONG listenerMode = 0;
    std::memcpy(&listenerMode, Driver().items[4].data(), 4);
    EXPECT_EQ(listenerMode, 1u);
    int on = 0;
    ASSERT_EQ(shifter->GetShifterEnable(&on), S_OK);
    EXPECT_EQ(on, 1);

    ASSERT_EQ(shifter->SetSpeakerPosition(6, -1.5f, 0.05f, 2.0f), S_OK);
    ASSERT_EQ(shifter->SetListenerPosition(0.25f, 0.0f, -0.5f), S_OK);
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(shifter->GetSpeakerPosition(6, &x, &y, &z), S_OK);
    EXPECT_EQ(x, -1.5f);
    EXPECT_EQ(y, 0.05f);
    EXPECT_EQ(z, 2.0f);
    ASSERT_EQ(shifter->GetListenerPosition(&x, &y, &z), S_OK);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(z, -0.5f);
    LONG gain = -6 * 65536;
    std::memcpy(Driver().wexal[{3, 2}].data(), &gain, 4);
    int level = 0;
    ASSERT_EQ(shifter->GetSpeakerVolume(3, &level), S_OK);
    EXPECT_EQ(level, -6 * 65536);
    EXPECT_EQ(shifter->SetSpeakerPosition(8, 0, 0, 0), E_INVALIDARG);

    // Switches nobody in the driver acts on are kept among its user values.
    IVtEffectUnitA *unitA = Feature<IVtEffectUnitA>(audio, IID_IVtEffectUnitA);
    IVtHifiMode *hifi = Feature<IVtHifiMode>(audio, IID_IVtHifiMode);
    ASSERT_EQ(unitA->SetUnitAMode(2), S_OK);
    ASSERT_EQ(hifi->SetHifiModeEnable(5), S_OK);
    EXPECT_EQ(Driver().userValues["User_EffectUnitAMode"], 2);
    EXPECT_EQ(Driver().userValues["User_HifiModeEnable"], 1);
    int mode = -1;
    ASSERT_EQ(unitA->GetUnitAMode(&mode), S_OK);
    EXPECT_EQ(mode, 2);
    EXPECT_LT(unitA->GetUnitAEnable(&on), 0) << "never set: the driver has no such value";
    EXPECT_EQ(unitA->SetUnitAMode(3), E_INVALIDARG);
    hifi->Release();
    unitA->Release();
    shifter->Release();
    audio->Release();
    device->Release();
}

}  // namespace
}  // namespace cardtopology
