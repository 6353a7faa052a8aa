// The adapter's numbered parameters on the boards of the card: which boards have which feature,
// what the getters report, and what the setters change in the chips, the GPIO lines and the
// registry.
#include <algorithm>
#include <utility>
#include <vector>

#include "chip_fixture.h"
#include "periodic_timer.h"

namespace {

using adaptertest::g_log;

const NTSTATUS OK = STATUS_SUCCESS;
const NTSTATUS NI = STATUS_NOT_IMPLEMENTED;

struct BoardParameters {
    const char *board;
    std::vector<std::pair<LONG, NTSTATUS>> tests;  // feature-test index and its answer
};

// Indexes 7/8/12, 13/20, 16, 17, 23, 26, 27, 28, 38, 40, 42 and the unlisted 9, 43, -1.
const BoardParameters kBoardTests[] = {
    {"A",
     {{7, OK},
      {8, OK},
      {12, OK},
      {13, OK},
      {20, OK},
      {16, NI},
      {17, OK},
      {23, NI},
      {26, OK},
      {27, OK},
      {28, NI},
      {38, NI},
      {40, OK},
      {42, NI},
      {9, NI},
      {43, NI},
      {-1, NI},
      {37, NI}}},
    {"B", {{7, OK}, {13, NI}, {20, NI}, {23, OK}, {26, OK}, {28, NI}}},
    {"E", {{13, NI}, {28, OK}}},
    {"G", {{7, OK}, {13, NI}, {26, NI}, {27, OK}, {40, OK}}},
    {"I", {{26, NI}, {27, OK}, {28, OK}}},
    {"J", {{7, NI}, {8, NI}, {12, NI}, {13, OK}, {16, NI}, {26, NI}, {38, OK}}},
    {"K", {{13, NI}, {26, NI}, {27, NI}, {40, NI}}},
    {"L", {{16, OK}, {26, OK}, {38, OK}, {42, OK}}},
    {"7284:9761", {{7, NI}, {13, NI}, {26, NI}, {27, NI}, {40, NI}}},  // chip 5159, another maker
    {"7284:9781", {{12, NI}, {20, NI}}},                               // chip 5160
    {"7284:9783", {{7, NI}, {13, NI}}},                                // chip 5160
    {"5431:017A", {{7, OK}, {13, OK}, {16, NI}, {26, NI}}},
};

class ParameterBoards : public adaptertest::ChipMachine, public ::testing::WithParamInterface<BoardParameters> {};

TEST_P(ParameterBoards, FeatureTestsFollowTheBoard) {
    Boot(GetParam().board);
    for (const auto &[index, status] : GetParam().tests) {
        ULONG out[8] = {};
        EXPECT_EQ(Parameter(index, out), status) << "index " << index;
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, ParameterBoards, ::testing::ValuesIn(kBoardTests),
                         [](const ::testing::TestParamInfo<BoardParameters> &info) {
                             std::string name = info.param.board;
                             std::erase(name, ':');
                             return name;
                         });

class AdapterParameters : public adaptertest::ChipMachine {};

TEST_F(AdapterParameters, GettersReportTheBoard) {
    const struct {
        const char *board;
        LONG chip;
        ULONG caps[7];
        UCHAR jack;  // index 15
    } cases[] = {
        {"A", 5161, {28, 0x3FF, 0xF0, 0xF0, 6, 0x7F, 1}, 0},
        {"B", 5161, {28, 0x3FF, 0xF0, 0xF0, 6, 0x1F, 1}, 0},
        {"7284:9761", 5159, {28, 0x3FF, 0x70, 0x70, 6, 0, 1}, 0xFF},  // no front jack choice
        {"7284:9781", 5160, {28, 0x3FF, 0xF0, 0xF0, 6, 0, 1}, 0xFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.board);
        Boot(c.board);
        LONG chip = 0;
        EXPECT_EQ(Parameter(kAdapterParameterChipModel, &chip), OK);
        EXPECT_EQ(chip, c.chip);
        EXPECT_EQ(Parameter(kAdapterParameterChipModel), OK);
        AdapterHardwareCaps caps = {};
        EXPECT_EQ(Parameter(kAdapterParameterHardwareCaps, &caps), OK);
        EXPECT_EQ(std::vector<ULONG>(caps.Value, caps.Value + 7), std::vector<ULONG>(c.caps, c.caps + 7));
        UCHAR jack = 0x55;
        EXPECT_EQ(Parameter(kAdapterParameterJackSelectQuery, &jack), OK);
        EXPECT_EQ(jack, c.jack);
        USHORT ids[4] = {1, 2, 3, 4};
        EXPECT_EQ(Parameter(kAdapterParameterSubsystemId, ids), OK);
        EXPECT_EQ(ids[0], 1);
        EXPECT_EQ(ids[2], Card().board().subsystem_vendor);
        EXPECT_EQ(ids[3], Card().board().subsystem_device);
        Stop();
    }
}

TEST_F(AdapterParameters, AdcFormatTakesOnlyWhatTheAdcRuns) {
    Boot("A");
    const struct {
        USHORT channels, bits;
        ULONG rate;
        NTSTATUS status;
    } cases[] = {
        {2, 24, 48000, NI}, {2, 32, 48000, OK}, {2, 16, 44100, OK},  {2, 16, 88200, OK},
        {2, 16, 32000, NI}, {1, 16, 48000, NI}, {2, 16, 192000, NI},
    };
    for (const auto &c : cases) {
        WAVEFORMATEX f = {};
        f.wFormatTag = WAVE_FORMAT_PCM;
        f.nChannels = c.channels;
        f.wBitsPerSample = c.bits;
        f.nSamplesPerSec = c.rate;
        EXPECT_EQ(Parameter(kAdapterParameterAdcFormat, &f), c.status) << c.bits << " " << c.rate;
        if (c.status == OK) {
            const ULONG rate = Adapter()->AdcFormat().nSamplesPerSec;  // the record is packed
            EXPECT_EQ(rate, c.rate);
        }
    }
    EXPECT_EQ(Parameter(kAdapterParameterAdcFormat), NI);
}

TEST_F(AdapterParameters, HdmiModeDrivesGpioZeroAndIsStored) {
    Boot("E");
    ULONG mode = 0;
    ASSERT_EQ(Parameter(kAdapterParameterHdmiMode, &mode), OK);
    EXPECT_EQ(Gpio() & 1, 1);
    EXPECT_EQ(StoredSetting(L"HDMIMode"), 0u);
    mode = 1;
    ASSERT_EQ(Parameter(kAdapterParameterHdmiMode, &mode), OK);
    EXPECT_EQ(Gpio() & 1, 0);
    EXPECT_EQ(StoredSetting(L"HDMIMode"), 1u);
    ULONG state[3] = {9, 9, 9};
    ASSERT_EQ(Parameter(kAdapterParameterHdmiState, state), OK);
    EXPECT_EQ(state[0], 1u);
    EXPECT_EQ(state[1], 1u);
    Stop();

    // Without HDMI neither the mode nor the registry changes.
    Boot("A");
    const ULONG before = StoredSetting(L"HDMIMode");
    const uint16_t gpio = Gpio();
    mode = 0;
    EXPECT_EQ(Parameter(kAdapterParameterHdmiMode, &mode), NI);
    EXPECT_EQ(StoredSetting(L"HDMIMode"), before);
    EXPECT_EQ(Gpio(), gpio);
}

TEST_F(AdapterParameters, HeadphoneImpedanceNeedsHeadphonesAndIsStoredPerJack) {
    Boot("K");
    LONG m = 2;
    EXPECT_EQ(Parameter(kAdapterParameterImpedance, &m), NI) << "speakers selected";
    EXPECT_EQ(StoredSetting(L"HpImpedanceModeRear"), 0xDEADu);
    LONG headphones = 1;
    ASSERT_EQ(Parameter(kAdapterParameterOutputMode, &headphones), OK);
    TwoWire(0x98)->ClearLog();
    ASSERT_EQ(Parameter(kAdapterParameterImpedance, &m), OK);
    EXPECT_EQ(ChipWrites(TwoWire(0x98)), (std::vector<std::pair<unsigned, unsigned>>{{16, 0xFF}, {17, 0xFF}}));
    EXPECT_EQ(StoredSetting(L"HpImpedanceModeRear"), 2u);
    UCHAR front = 1;
    ASSERT_EQ(Parameter(kAdapterParameterJackSelect, &front), OK);
    m = 1;
    ASSERT_EQ(Parameter(kAdapterParameterImpedance, &m), OK);
    EXPECT_EQ(TwoWire(0x98)->Reg(16), 0xF3);
    EXPECT_EQ(StoredSetting(L"HpImpedanceModeFront"), 1u);
    LONG now = -1;
    ASSERT_EQ(Parameter(kAdapterParameterImpedanceQuery, &now), OK);
    EXPECT_EQ(now, 1);
    // Without data the stored mode of the selected jack is applied again.
    TwoWire(0x98)->ClearLog();
    ASSERT_EQ(Parameter(kAdapterParameterImpedance), OK);
    EXPECT_EQ(ChipWrites(TwoWire(0x98)), (std::vector<std::pair<unsigned, unsigned>>{{16, 0xF3}, {17, 0xF3}}));
    Stop();

    // The serial codec takes the mode as a gain.
    Boot("L");
    ASSERT_EQ(Parameter(kAdapterParameterOutputMode, &headphones), OK);
    m = 0;
    ASSERT_EQ(Parameter(kAdapterParameterImpedance, &m), OK);
    EXPECT_EQ(Serial(0x8F)->Reg(10), 32);
}

// Each delay runs once at a time: a second start while it runs changes nothing, and its callback
// leaves the periodic timer after the delay.
TEST_F(AdapterParameters, AntiPopDelaysRunOnceAtATimeAndEndAfterTheirDelay) {
    GiveTimer();
    Boot("K");
    EXPECT_EQ(Parameter(kAdapterParameterOutputAntiPop), OK);
    const LONG output = Adapter()->AntiPopCookie(kAntiPopOutput);
    EXPECT_NE(output, -1);
    EXPECT_EQ(Parameter(kAdapterParameterOutputAntiPop), OK);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopOutput), output);
    EXPECT_EQ(Parameter(kAdapterParameterSpeakerAntiPop), OK);
    EXPECT_EQ(Parameter(kAdapterParameterRecordAntiPop), OK);
    const LONG speaker = Adapter()->AntiPopCookie(kAntiPopSpeaker);
    const LONG record = Adapter()->AntiPopCookie(kAntiPopRecord);
    EXPECT_NE(speaker, -1);
    EXPECT_NE(record, -1);
    EXPECT_EQ(Parameter(kAdapterParameterSpeakerAntiPop), OK);
    EXPECT_EQ(Parameter(kAdapterParameterRecordAntiPop), OK);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopSpeaker), speaker);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopRecord), record);
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), 1u);

    ULONGLONG longest = 0;
    for (AntiPopTimer t : {kAntiPopOutput, kAntiPopSpeaker, kAntiPopRecord})
        longest = std::max(longest, Adapter()->AntiPopDelay(t));
    scheduler_.Advance(machine::Nanoseconds(longest * 100) + 10 * machine::kMillisecond);
    for (AntiPopTimer t : {kAntiPopOutput, kAntiPopSpeaker, kAntiPopRecord}) EXPECT_EQ(Adapter()->AntiPopCookie(t), -1) << t;
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), 0u);
    // Ended, a delay may start again.
    EXPECT_EQ(Parameter(kAdapterParameterSpeakerAntiPop), OK);
    EXPECT_NE(Adapter()->AntiPopCookie(kAntiPopSpeaker), -1);
}

// A record delay whose callback finds no room on the timer must not silence the capture for
// good: nothing would end that silence.
TEST_F(AdapterParameters, ARecordDelayThatCannotRegisterLeavesTheCaptureOn) {
    GiveTimer();
    Boot("K");
    IPeriodicTimer *timer = static_cast<IPeriodicTimer *>(Adapter()->PeriodicTimer());
    ASSERT_NE(timer, nullptr);
    PeriodicTimerEntry idle = {};
    idle.Callback = [](PVOID, PVOID, PVOID) -> NTSTATUS { return STATUS_SUCCESS; };
    std::vector<ULONG> taken;
    ULONG index = 0;
    while (NT_SUCCESS(timer->RegisterCallback(&idle, &index))) taken.push_back(index);
    ASSERT_EQ(Adapter()->AntiPopCookie(kAntiPopRecord), -1);
    EXPECT_EQ(Parameter(kAdapterParameterRecordAntiPop), OK);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopRecord), -1);
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), 0u);
    for (ULONG i : taken) timer->UnregisterCallback(i);
    EXPECT_EQ(Parameter(kAdapterParameterRecordAntiPop), OK);
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), 1u);
}

TEST_F(AdapterParameters, AntiPopWithoutTimerOrMaskDoesNothing) {
    Boot("K");  // no periodic timer
    EXPECT_EQ(Parameter(kAdapterParameterOutputAntiPop), OK);
    EXPECT_EQ(Parameter(kAdapterParameterSpeakerAntiPop), OK);
    EXPECT_EQ(Parameter(kAdapterParameterRecordAntiPop), OK);
    for (AntiPopTimer t : {kAntiPopOutput, kAntiPopSpeaker, kAntiPopRecord}) EXPECT_EQ(Adapter()->AntiPopCookie(t), -1) << t;
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), 0u);
    Stop();
    GiveTimer();
    PresetSetting(u"GpioAntipop", 0);
    Boot("K");
    EXPECT_EQ(Parameter(kAdapterParameterOutputAntiPop), OK);
    EXPECT_EQ(Adapter()->AntiPopCookie(kAntiPopOutput), -1);
}

TEST_F(AdapterParameters, ControllerMessageIsTakenOnceAndRawCommandsAreBounded) {
    Boot("D");
    ControllerMessage held = {};
    held.Count = 4;
    held.Bytes[0] = 0x41;
    held.Bytes[1] = 0x42;
    held.Bytes[2] = 0x4F;
    held.Bytes[3] = 0x4B;
    Adapter()->StoreControllerMessage(held);
    ControllerMessage got = {};
    ASSERT_EQ(Parameter(kAdapterParameterControllerMessage, &got), OK);
    EXPECT_EQ(got.Count, 4);
    EXPECT_EQ(got.Bytes[3], 0x4B);
    ASSERT_EQ(Parameter(kAdapterParameterControllerMessage, &got), OK);
    EXPECT_EQ(got.Count, 0);
    EXPECT_EQ(Parameter(kAdapterParameterControllerMessage), STATUS_INVALID_PARAMETER);

    g_log.clear();
    UCHAR command[31] = {3, 0x74, 0x01, 0x00};
    ASSERT_EQ(Parameter(kAdapterParameterControllerCommand, command), OK);
    UCHAR overlong[31] = {200};
    for (int i = 1; i < 31; ++i) overlong[i] = UCHAR(i);
    ASSERT_EQ(Parameter(kAdapterParameterControllerCommand, overlong), OK);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "raw 3 74 01 00");
    EXPECT_EQ(g_log[1].substr(0, 7), "raw 30 ");
    EXPECT_EQ(g_log[1].substr(g_log[1].size() - 3), " 1E");
}

TEST_F(AdapterParameters, SmallSwitches) {
    Boot("L");
    AdapterFrontPanelRequest request = {2, 1};
    ASSERT_EQ(Parameter(kAdapterParameterFrontPanelType, &request), OK);
    request = {1, 0};
    ASSERT_EQ(Parameter(kAdapterParameterFrontPanelType, &request), OK);
    EXPECT_EQ(request.Value, 1);
    request = {7, 9};
    ASSERT_EQ(Parameter(kAdapterParameterFrontPanelType, &request), OK);
    EXPECT_EQ(request.Value, 9);
    EXPECT_EQ(Parameter(kAdapterParameterFrontPanelType), OK);

    LONG echo = 1;
    ASSERT_EQ(Parameter(kAdapterParameterEchoCancel, &echo), OK);
    EXPECT_EQ(Adapter()->EchoCancelFlag(), 1);
    ULONG bits = 0x55;
    ASSERT_EQ(Parameter(kAdapterParameterOutputEnableQuery, &bits), OK);
    EXPECT_EQ(bits, 0u);
    // Setters and getters that need a buffer refuse a missing one.
    for (LONG index : {10, 14, 15, 18, 24, 35, 36}) EXPECT_EQ(Parameter(index), STATUS_INVALID_PARAMETER) << index;
    // The flash programmer is not in this build.
    UCHAR flash[516] = {};
    EXPECT_EQ(Parameter(kAdapterParameterFlashUpdate, flash), NI);
}

TEST_F(AdapterParameters, OtherMakersEnableFeaturesInSettings) {
    PresetSetting(u"Enable_AEC_Support", 1);
    PresetSetting(u"Enable_ZINDEL_Support", 1);
    Boot("7284:9761");
    EXPECT_EQ(Parameter(kAdapterParameterEchoCancelSupport), OK);
    EXPECT_EQ(Parameter(kAdapterParameterVoiceChangerSupport), OK);
    EXPECT_EQ(Parameter(kAdapterParameterVocalSupport), NI);
}

}  // namespace
