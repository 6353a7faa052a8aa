// The adapter-common object as its callers see it: interfaces, capabilities, channel requests,
// power down and up, destruction.
#include "adapter_fixture.h"

#include <algorithm>

#include "device_extension.h"
#include "km/control.h"
#include "km/io/pnp_loader.h"
#include "portcls/audio_stack.h"

namespace {

using adaptertest::g_log;

class AdapterCommon : public adaptertest::AdapterMachine {
protected:
    void Boot(const char *board) {
        Plug(board);
        ASSERT_EQ(Start(), STATUS_SUCCESS);
    }
    size_t IndexOf(const std::string &line) {
        return size_t(std::find(g_log.begin(), g_log.end(), line) - g_log.begin());
    }
    static POWER_STATE Device(ULONG state) {
        POWER_STATE p;
        p.DeviceState = DEVICE_POWER_STATE(state);
        return p;
    }
};

TEST_F(AdapterCommon, AnswersItsInterfacesButNeverTheHardwareAccess) {
    Boot("A");
    IAdapterCommon *common = Adapter();
    const GUID *known[] = {&IID_IUnknown,      &IID_IAdapterCommon,   &IID_IAdapterPowerManagement,
                           &IID_IAdapterBoard, &IID_IAdapterMidiPort, &IID_IAdapterAsioChannel};
    for (const GUID *iid : known) {
        PVOID out = nullptr;
        ASSERT_EQ(common->QueryInterface(*iid, &out), STATUS_SUCCESS);
        ASSERT_NE(out, nullptr);
        static_cast<PUNKNOWN>(out)->Release();
    }
    PVOID out = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(common->QueryInterface(IID_IDmaChannelPrivate, &out), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);

    PADAPTERMIDIPORT midi = nullptr;
    ASSERT_EQ(common->QueryInterface(IID_IAdapterMidiPort, reinterpret_cast<PVOID *>(&midi)), STATUS_SUCCESS);
    ULONG port = 0;
    EXPECT_EQ(midi->GetPortAddress(1, &port), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(midi->GetPortAddress(2, &port), STATUS_SUCCESS);
    EXPECT_EQ(port, Card().IoBase() + 0xA0);
    midi->Release();

    PADAPTERBOARD board = nullptr;
    ASSERT_EQ(common->QueryInterface(IID_IAdapterBoard, reinterpret_cast<PVOID *>(&board)), STATUS_SUCCESS);
    LONG mode = 0;
    EXPECT_EQ(board->GetDigitalDeviceMode(&mode), STATUS_SUCCESS);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(board->Reserved1(), STATUS_NOT_IMPLEMENTED);
    board->Release();
    EXPECT_EQ(common->GetDeviceObject(), IoGetAttachedDevice(pdo_));
    EXPECT_EQ(common->PreDispatchIrp(nullptr, nullptr), STATUS_NOT_IMPLEMENTED);
}

TEST_F(AdapterCommon, HandsOutCardCapabilitiesAndTheAsioView) {
    struct Case {
        const char *board;
        ULONG disableRecording;
        ULONG f0, f2, f6, f12;
    };
    const Case cases[] = {
        {"A", 0, 3, 0xF0, 0x7F, 17},
        {"B", 1, 1, 0xF0, 0x1F, 17},
        {"L", 0, 3, 0xF0, 0x08, 17},
        {"7284:9761", 0, 3, 0x70, 0x00, ULONG(-1)},
        {"7284:9781", 0, 3, 0xF0, 0x00, ULONG(-1)},
        {"5431:017A", 0, 3, 0xF0, 0x7F, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.board);
        g_log.clear();
        settings_ = {{u"DisableRecording", c.disableRecording}};
        Boot(c.board);
        CardCapabilities caps = {};
        ASSERT_EQ(Adapter()->GetCardCapabilities(0, &caps), STATUS_SUCCESS);
        EXPECT_EQ(caps.Field[0], c.f0);
        EXPECT_EQ(caps.Field[1], 255u);
        for (int i = 2; i <= 5; ++i) EXPECT_EQ(caps.Field[i], c.f2);
        EXPECT_EQ(caps.Field[6], c.f6);
        EXPECT_EQ(caps.Field[7], 0x3FFu);
        for (int i = 8; i <= 11; ++i) EXPECT_EQ(caps.Field[i], 6u);
        EXPECT_EQ(caps.Field[12], c.f12);
        // The query detaches kNodes 20 and 21 from the output codec.
        EXPECT_NE(IndexOf("bind 516w 20 -> none"), g_log.size());
        EXPECT_NE(IndexOf("bind 516w 21 -> none"), g_log.size());

        CardCapabilities asio = {};
        ASSERT_EQ(Adapter()->GetAsioCaps(&asio), STATUS_SUCCESS);
        for (int i = 2; i <= 5; ++i) EXPECT_EQ(asio.Field[i], 1776u);
        for (int i = 8; i <= 11; ++i) EXPECT_EQ(asio.Field[i], 0x0Au);
        EXPECT_EQ(asio.Field[6], c.f6);
        Stop();
    }
}

TEST_F(AdapterCommon, CapabilityKindsOtherThanZero) {
    Boot("A");
    CardCapabilities caps;
    for (ULONG &f : caps.Field) f = 7;
    ASSERT_EQ(Adapter()->GetCardCapabilities(1, &caps), STATUS_SUCCESS);
    EXPECT_EQ(caps.Field[0], 3u);
    EXPECT_EQ(caps.Field[1], 255u);
    EXPECT_EQ(caps.Field[2], 7u);
    // An unknown kind fails but its record is still what GetAsioCaps starts from.
    for (ULONG &f : caps.Field) f = 4;
    EXPECT_EQ(Adapter()->GetCardCapabilities(9, &caps), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Adapter()->GetCardCapabilities(0, nullptr), STATUS_UNSUCCESSFUL);
    CardCapabilities asio = {};
    ASSERT_EQ(Adapter()->GetAsioCaps(&asio), STATUS_SUCCESS);
    EXPECT_EQ(asio.Field[8], 8u);  // (4 AND NOT 4) OR 8
    EXPECT_EQ(asio.Field[0], 4u);
    EXPECT_EQ(Adapter()->GetAsioCaps(nullptr), STATUS_UNSUCCESSFUL);
}

TEST_F(AdapterCommon, InputAndOutputAvailabilityFollowBoardAndSettings) {
    settings_ = {{u"DisableMic", 0x100}, {u"DisableAUX", 1}, {u"DisableMicBoost", 2}};
    Boot("A");
    CAdapterCommon *a = Adapter();
    EXPECT_TRUE(a->IsInputAvailable(0, 3)) << "only the low byte of a Disable value counts";
    EXPECT_FALSE(a->IsInputAvailable(0, 1));
    EXPECT_TRUE(a->IsInputAvailable(1, 12));
    EXPECT_FALSE(a->IsInputAvailable(1, 3));
    EXPECT_FALSE(a->IsInputAvailable(2, 12));
    EXPECT_TRUE(a->IsInputAvailable(0, 15));  // the alternate input of the serial 1796 boards
    EXPECT_TRUE(a->IsInputAvailable(0, 5));   // secondary AC'97 codec present
    EXPECT_TRUE(a->IsOutputAvailable(0, 6));
    EXPECT_FALSE(a->IsOutputAvailable(0, 7));
    EXPECT_TRUE(a->IsOutputAvailable(0, 14));
    EXPECT_FALSE(a->IsOutputAvailable(1, 14));
    EXPECT_FALSE(a->IsOutputAvailable(0, 13));
}

TEST_F(AdapterCommon, ChannelRequestsOnEmptySlotsFailButRewriteCaptureFormats) {
    Boot("A");
    HardwareChannelRequest request = {};
    request.Kind = 0;
    request.Capture = 1;
    request.Format.wFormatTag = 0x8888;
    request.Format.nSamplesPerSec = 16000;
    request.Format.wBitsPerSample = 24;
    request.Format.nChannels = 1;
    PVOID channel = nullptr;
    EXPECT_EQ(Adapter()->OpenHardwareChannel(&request, &channel), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(channel, nullptr);
    EXPECT_EQ(ULONG(request.Format.nSamplesPerSec), 48000u);
    EXPECT_EQ(USHORT(request.Format.wBitsPerSample), 16);
    EXPECT_EQ(USHORT(request.Format.nChannels), 1);
    EXPECT_EQ(ULONG(Adapter()->LastCaptureFormat().nSamplesPerSec), 16000u);

    HardwareChannelRequest asio = {};
    asio.Format.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_EQ(Adapter()->OpenAsioChannel(&asio, &channel), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(USHORT(asio.Format.wFormatTag), 0x777A);
}

TEST_F(AdapterCommon, PowerDownThenUpRestoresTheShadowedRegisters) {
    Boot("B");
    IHardwareAccess *io = Access();
    const struct {
        UCHAR offset, value;
    } kept[] = {{0x4A, 0x15}, {0x4B, 0x0A}, {0x70, 0x22}, {0x73, 0x05}, {0xC1, 0x5A}, {0xC3, 0x10}, {0x72, 0x01}};
    for (const auto &k : kept) ASSERT_EQ(io->WriteRegisterByte(k.offset, k.value, 0xFF), STATUS_SUCCESS);
    ASSERT_EQ(io->WriteRegisterWord(0xA8, 0x00F1, 0xFFFF), STATUS_SUCCESS);
    const int resolution = km::TimerResolutionRequests();

    size_t mark = Mark();
    Adapter()->PowerChangeState(Device(4));
    UCHAR value = 0;
    io->ReadRegisterByte(0xC0, &value);
    EXPECT_EQ(value & 0x0F, 0x0F);
    EXPECT_LT(IndexOf("power 4 4398"), g_log.size());
    EXPECT_LT(IndexOf("power 4 4362"), g_log.size());
    // The 4362 gets its power-down over the two-wire bus; the anti-pop line is released.
    scheduler_.Advance(machine::kMillisecond);
    EXPECT_EQ(Card().links().TwoWireChip(0x30)->Reg(1), 0x81);
    EXPECT_FALSE(Card().links().LineLatched("anti_pop"));
    // Nothing asked for a finer timer before the first wake-up.
    EXPECT_EQ(km::TimerResolutionRequests(), resolution);
    (void)mark;

    // The card loses its register contents while asleep.
    Controller().Reset();
    g_log.clear();
    mark = Mark();
    Adapter()->PowerChangeState(Device(1));
    for (const auto &k : kept) {
        io->ReadRegisterByte(k.offset, &value);
        EXPECT_EQ(value, k.value) << std::hex << unsigned(k.offset);
    }
    USHORT direction = 0;
    io->ReadRegisterWord(0xA8, &direction);
    EXPECT_EQ(direction, 0x00F1);
    io->ReadRegisterByte(0xC0, &value);
    EXPECT_EQ(value & 0x0F, 0);
    // Not replayed: the two-wire and serial start registers, the MPU-401 ports, 0xB0-0xBF and
    // everything past 216.
    for (const auto &w : WritesSince(mark)) {
        EXPECT_NE(w.offset, 0x90u);
        EXPECT_NE(w.offset, 0x98u);
        EXPECT_FALSE(w.offset >= 0xA0 && w.offset <= 0xA3) << std::hex << w.offset;
        EXPECT_FALSE(w.offset >= 0xB0 && w.offset <= 0xBF) << std::hex << w.offset;
        EXPECT_LE(w.offset, 216u);
    }
    // Codecs: power state first, then their registers come back (input, AC'97, outputs).
    EXPECT_LT(IndexOf("power 1 4398"), IndexOf("restore 5381"));
    EXPECT_LT(IndexOf("restore 5381"), IndexOf("restore ac97-0"));
    EXPECT_LT(IndexOf("restore ac97-1"), IndexOf("restore 4398"));
    EXPECT_LT(IndexOf("restore 4362"), g_log.size());
    EXPECT_LT(IndexOf("parameter 22"), g_log.size()) << "the output anti-pop delay starts again";
    EXPECT_EQ(km::TimerResolutionRequests(), resolution + 1) << "2 ms timer resolution while awake";

    // D0 again, or a state outside D0-D3, does nothing.
    mark = Mark();
    Adapter()->PowerChangeState(Device(1));
    Adapter()->PowerChangeState(Device(5));
    EXPECT_TRUE(WritesSince(mark).empty());
    EXPECT_EQ(Adapter()->QueryPowerChangeState(Device(3)), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->QueryPowerChangeState(Device(0)), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(Adapter()->QueryPowerChangeState(Device(5)), STATUS_NOT_IMPLEMENTED);
    // The next sleep gives the resolution back.
    Adapter()->PowerChangeState(Device(2));
    EXPECT_EQ(km::TimerResolutionRequests(), resolution);
    // Awake again, removal gives it back too.
    Adapter()->PowerChangeState(Device(1));
    EXPECT_EQ(km::TimerResolutionRequests(), resolution + 1);
    ReleaseAdapter();
    EXPECT_EQ(km::TimerResolutionRequests(), resolution);
}

TEST_F(AdapterCommon, HdmiBoardsTellTheBoardControllerAboutSleep) {
    Boot("D");
    g_log.clear();
    size_t mark = Mark();
    Adapter()->PowerChangeState(Device(3));
    EXPECT_LT(IndexOf("command 03 74 01 00"), g_log.size());
    bool mpuReset = false;
    for (const auto &w : WritesSince(mark))
        if (w.offset == 0xA1 && w.value == 0xFF) mpuReset = true;
    EXPECT_TRUE(mpuReset);
    g_log.clear();
    Adapter()->PowerChangeState(Device(1));
    EXPECT_LT(IndexOf("start link " + std::string("D000")), IndexOf("command 03 74 01 01"));
    EXPECT_LT(IndexOf("command 03 74 01 01"), g_log.size());
}

TEST_F(AdapterCommon, DestructionQuietsTheHardwareInOrderAndReleasesEverything) {
    GiveTimer();
    Boot("B");
    g_log.clear();
    size_t mark = Mark();
    machine::Nanoseconds before = Now();
    ReleaseAdapter();
    // Interrupt mask, then board control bit 1, then the 4362's power-down over the two-wire bus,
    // then the anti-pop line.
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (const auto &w : WritesSince(mark)) seen.push_back({w.offset, w.value});
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x44, 0x0000}, {0x50, 0x40}, {0x91, 0x01},
                                                                 {0x92, 0x81},   {0x90, 0x30}, {0xA6, 0x0000}};
    EXPECT_EQ(seen, expected);
    // Objects: output codecs, input codec, AC'97 codecs, mixer controls, then the timer after the
    // 200 ms grace for a running callback.
    const std::vector<std::string> releases = {"release 4398",      "release 4362",   "release 5381",
                                               "release ac97-0",    "release ac97-1", "release mixer 516w",
                                               "release mixer Ac97"};
    std::vector<std::string> got;
    for (const std::string &l : g_log)
        if (l.rfind("release", 0) == 0) got.push_back(l);
    EXPECT_EQ(got, releases);
    EXPECT_GE(Now() - before, 200 * machine::kMillisecond);
    EXPECT_EQ(adaptertest::g_live, 0);
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(IoGetAttachedDevice(pdo_));
    ASSERT_NE(record->Timer, nullptr);
    record->Timer->AddRef();
    EXPECT_EQ(record->Timer->Release(), 1u) << "only the device record's own timer reference is left";
}

}  // namespace
