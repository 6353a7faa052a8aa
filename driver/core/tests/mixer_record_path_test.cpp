// The record source (node 23) through CMixerControls on the simulated card: the record engine
// code, the AC'97 record path of the record codec, the board's GPIO relays and front end.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ac97_fixture.h"
#include "device_extension.h"
#include "hardware_channel.h"

namespace {

using adaptertest::Ac97Machine;

const uint32_t kSame = 0xFFFFFFFF;  // not touched by this step: as the step before left it
const uint16_t kGain = 0x0A05;      // "MicinHardwareGain" of these tests

// What the card shows after RecordSel is set to a source (sources in order 1 to 11, then 14, the
// converter's recording: every input muted and the codec's link input, 0x72 = 2). The input
// volumes are compared under the masks the record path writes with.
struct Step {
    ULONG source;
    UCHAR code;
    uint32_t mic, lineIn, video, aux, select;  // AC'97 0x0E, 0x10, 0x14 (0x12 on 1796Spi), 0x16, 0x72
    uint32_t gpio;                             // the board's record GPIO bits
    uint32_t link;                             // front-end link word (relay board), kSame elsewhere
};

struct Board {
    const char *name;
    bool spi;  // the CD volume register 0x12 instead of 0x14
    uint16_t gpioMask;
    uint16_t reg62;  // AC'97 0x62 of codec 0 after any source, kSame where not written
    int antiPopStarts;
    Step steps[12];
};

const Board kBoards[] = {
    {"A",
     true,
     0x0080,
     0x0000,
     0,
     {{1, 6, 0x8A05, 0x0808, 0x8808, 0x8808, 0, 0x00, kSame},
      {2, 6, 0x8A05, 0x8808, 0x8808, 0x0808, 1, 0x00, kSame},
      {3, 6, 0x8A05, 0x8808, 0x0808, 0x8808, 1, 0x00, kSame},
      {4, 6, 0x0A05, 0x8808, 0x8808, 0x8808, 1, 0x00, kSame},
      {5, 7, kSame, kSame, kSame, kSame, kSame, 0x00, kSame},
      {6, 6, kSame, kSame, kSame, kSame, kSame, 0x00, kSame},
      {7, 8, kSame, kSame, kSame, kSame, kSame, 0x00, kSame},
      {8, 8, kSame, kSame, kSame, kSame, kSame, kSame, kSame},
      {9, 6, 0x0808, 0x0808, 0x0808, 0x0808, 1, 0x00, kSame},
      {10, 6, 0x8000, 0x8000, 0x8000, 0x8000, 0, 0x80, kSame},
      {11, 6, 0x0A05, 0x8808, 0x8808, 0x8808, 3, 0x00, kSame},
      {14, 6, 0x8000, 0x8000, 0x8000, 0x8000, 2, 0x80, kSame}}},
    // The second write of 0x14 wins; the relay (GPIO bit 8) closes for the microphone sources and
    // every source goes behind the record anti-pop delay.
    {"K",
     false,
     0x0100,
     0x188F,
     9,
     {{1, 6, 0x8A05, 0x0808, 0x8808, 0x8808, 0, 0x000, kSame},
      {2, 6, 0x8A05, 0x8808, 0x8808, 0x0808, 3, 0x000, kSame},
      {3, 6, 0x8A05, 0x8808, 0x8808, 0x8808, 1, 0x000, kSame},
      {4, 6, 0x8808, 0x8808, 0x8808, 0x8808, 1, 0x100, kSame},
      {5, 7, kSame, kSame, kSame, kSame, kSame, kSame, kSame},
      {6, 6, kSame, kSame, kSame, kSame, kSame, 0x000, kSame},
      {7, 8, kSame, kSame, kSame, kSame, kSame, kSame, kSame},
      {8, 8, kSame, kSame, kSame, kSame, kSame, kSame, kSame},
      {9, 6, 0x0808, 0x0808, 0x0808, 0x0808, 3, 0x100, kSame},
      {10, 6, 0x8000, 0x8000, 0x8808, 0x8000, 0, 0x000, kSame},
      {11, 6, 0x0A05, 0x8808, 0x8808, 0x8808, 3, 0x000, kSame},
      {14, 6, 0x8000, 0x8000, 0x8808, 0x8000, 2, 0x000, kSame}}},
    // The record relay (GPIO 0x40) is for line-in only; the front end's link follows the source.
    // This board's output configuration gives record engine 4 by default.
    {"J",
     false,
     0x0040,
     0x0000,
     1,
     {{1, 4, 0x8A05, 0x0808, 0x8808, 0x8808, 0, 0x40, 0x01},
      {2, 4, 0x8A05, 0x8808, 0x8808, 0x0808, 1, 0x00, 0x08},
      {3, 4, 0x8A05, 0x8808, 0x0808, 0x8808, 1, 0x00, 0x10},
      {4, 4, 0x0A05, 0x8808, 0x8808, 0x8808, 1, 0x00, 0x02},
      {5, 7, kSame, kSame, kSame, kSame, kSame, 0x00, 0x10},
      {6, 4, kSame, kSame, kSame, kSame, kSame, 0x00, 0x10},
      {7, 8, kSame, kSame, kSame, kSame, kSame, 0x00, 0x10},
      {8, 8, kSame, kSame, kSame, kSame, kSame, 0x00, kSame},
      {9, 4, 0x0808, 0x0808, 0x0808, 0x0808, 1, 0x00, 0x02},
      {10, 4, 0x8000, 0x8000, 0x8000, 0x8000, 0, 0x00, 0x10},
      {11, 4, 0x0A05, 0x8808, 0x8808, 0x8808, 3, 0x00, 0x10},
      {14, 4, 0x8000, 0x8000, 0x8000, 0x8000, 2, 0x00, 0x10}}},
};

class RecordPath : public Ac97Machine, public ::testing::WithParamInterface<const Board *> {
protected:
    void BootWithGain(const char *board) {
        PresetSetting(u"MicinHardwareGain", kGain);
        PresetSetting(u"RecSilenceForAntipop", 1);
        GiveTimer();
        Boot(board);
    }
    // Serial words the relay board's logic received on select 0x11, as register -> last value.
    unsigned FrontEnd(unsigned reg) {
        unsigned value = kSame;
        for (const auto &[r, v] : ChipWrites(Serial(0x11)))
            if (r == reg) value = v;
        return value;
    }
};

TEST_P(RecordPath, EachSourceSetsTheCodeTheAc97PathAndTheBoardSwitches) {
    const Board &board = *GetParam();
    BootWithGain(board.name);
    const uint8_t videoReg = board.spi ? 0x12 : 0x14;
    const uint8_t otherReg = board.spi ? 0x14 : 0x12;
    const uint16_t otherBefore = Ac97(0, otherReg);
    uint32_t expect[7] = {Ac97(0, 0x0E), Ac97(0, 0x10), Ac97(0, videoReg),
                          Ac97(0, 0x16), Ac97(0, 0x72), uint32_t(Reg(0xA6, 2) & board.gpioMask),
                          kSame};
    const uint16_t masks[5] = {0x9F1F, 0x8808, 0x8808, 0x8808, 0x0003};
    int antiPopStarts = 0;
    for (const Step &step : board.steps) {
        SCOPED_TRACE("board " + std::string(board.name) + " source " + std::to_string(step.source));
        LetRecordAntiPopEnd();
        ASSERT_FALSE(RecordAntiPopRunning());
        ASSERT_EQ(Set(23, LONG(step.source)), STATUS_SUCCESS);
        if (RecordAntiPopRunning()) ++antiPopStarts;
        const uint32_t want[7] = {step.mic, step.lineIn, step.video, step.aux, step.select, step.gpio, step.link};
        for (int i = 0; i < 7; ++i)
            if (want[i] != kSame) expect[i] = want[i];
        EXPECT_EQ(RecordCode(), step.code);
        const uint16_t got[5] = {Ac97(0, 0x0E), Ac97(0, 0x10), Ac97(0, videoReg), Ac97(0, 0x16), Ac97(0, 0x72)};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i] & masks[i], expect[i] & masks[i]) << "input register " << i;
        EXPECT_EQ(Reg(0xA6, 2) & board.gpioMask, expect[5]);
        if (board.reg62 != 0) {
            EXPECT_EQ(Ac97(0, 0x62), board.reg62);
        }
        if (expect[6] != kSame) {
            EXPECT_EQ(FrontEnd(0x2A), expect[6]);
        }
        // Only the S/PDIF and microphone-2 sources move the front-panel codec's record selector.
        EXPECT_EQ(Ac97(1, 0x1A) & 0x0707, step.source >= 5 ? 0x0404 : 0x0000);
        EXPECT_EQ(Ac97(1, 0x6A) & 0x0803, 0);
        EXPECT_EQ(Reg(0xC3) & 0x10, 0u);
    }
    EXPECT_EQ(Ac97(0, otherReg), otherBefore) << "the other input register is never written";
    EXPECT_EQ(antiPopStarts, board.antiPopStarts);
    if (board.name == std::string("J")) {
        EXPECT_EQ(FrontEnd(0x1C), 0xCFu);
        EXPECT_EQ(FrontEnd(0x1E), 0xCFu);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, RecordPath, ::testing::Values(&kBoards[0], &kBoards[1], &kBoards[2]),
                         [](const auto &info) { return std::string(info.param->name); });

TEST_F(Ac97Machine, RecordSelRepeatedReachesTheRecordCodecOnce) {
    Boot("A");
    ASSERT_EQ(Set(23, 2), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x16), 0x0808);
    // Someone else changes the aux volume; the same source again does not program the path anew.
    Ac97Chip(0).LinkWrite(0x16, 0x1F1F);
    ASSERT_EQ(Set(23, 2), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x16), 0x1F1F);
    ASSERT_EQ(Set(23, 3), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x16), 0x9F1F) << "muted under the path's mask";
}

// The microphone selector: on boards without a second microphone input the selected front
// microphone records through the front-panel codec on engine 7.
TEST_F(Ac97Machine, MicSelOnABoardWithoutMic2RecordsThroughTheFrontPanelCodec) {
    Boot("A");
    ASSERT_EQ(Set(23, 1), STATUS_SUCCESS);
    const uint16_t mic = Ac97(0, 0x0E);
    Ac97Chip(1).LinkWrite(0x1A, 0x0505);
    // MicSel while line-in is the source is only stored.
    ASSERT_EQ(Set(12, 1), STATUS_SUCCESS);
    EXPECT_EQ(RecordCode(), 6);
    EXPECT_EQ(Ac97(1, 0x1A), 0x0505);
    ASSERT_EQ(Set(23, 4), STATUS_SUCCESS);
    EXPECT_EQ(RecordCode(), 7);
    EXPECT_EQ(Ac97(1, 0x1A) & 0x0707, 0);
    EXPECT_EQ(Ac97(0, 0x0E), mic) << "the record codec is not told";
    // Deselecting the front microphone while recording the microphone applies at once.
    ASSERT_EQ(Set(12, 0), STATUS_SUCCESS);
    EXPECT_EQ(RecordCode(), 6);
    EXPECT_EQ(Ac97(0, 0x0E) & 0x9F1F, 0x0808 & 0x9F1F);
}

TEST_F(Ac97Machine, MicSelOnA4398BoardOpensTheSecondMicrophoneInput) {
    Boot("B");
    ASSERT_EQ(Set(23, 4), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x62), 0x180F);
    ASSERT_EQ(Set(12, 1), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x62), 0x188F);
    EXPECT_EQ(RecordCode(), 6);
    ASSERT_EQ(Set(23, 9), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x62), 0x188F);
    ASSERT_EQ(Set(23, 1), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(0, 0x62), 0x180F);
}

// The S/PDIF input (source 7): which engine records it and which GPIO lines route it.
struct SpdifCase {
    const char16_t *setting;  // u"AztecCDSpdifIn", u"Gpio6SpdifIn" or none
    LONG sel2;
    UCHAR code;
    uint16_t gpioMask;  // GPIO byte bits the setting routes
    uint16_t gpio;
    uint16_t ac97Loop;  // front-panel codec 0x6A under 0x0802
};
const SpdifCase kSpdifCases[] = {
    {nullptr, 0, 8, 0, 0, 0x0000},
    {nullptr, 1, 7, 0, 0, 0x0802},
    {u"AztecCDSpdifIn", 0, 8, 0x50, 0x40, 0},
    {u"AztecCDSpdifIn", 1, 8, 0x50, 0x10, 0},
    {u"Gpio6SpdifIn", 0, 8, 0x40, 0x00, 0},
    {u"Gpio6SpdifIn", 1, 8, 0x40, 0x40, 0},
};

class SpdifInputSource : public Ac97Machine, public ::testing::WithParamInterface<SpdifCase> {};

TEST_P(SpdifInputSource, EngineGpioAndFrontPanelLoopFollowTheBoardsSwitches) {
    const SpdifCase &c = GetParam();
    if (c.setting != nullptr) PresetSetting(c.setting, 1);
    Boot("A");
    // The opposite state first, so that the write shows.
    Controller().PortWrite(0xA6, 1, c.gpioMask & ~c.gpio);
    ASSERT_EQ(Set(67, c.sel2), STATUS_SUCCESS);
    ASSERT_EQ(Set(23, 7), STATUS_SUCCESS);
    EXPECT_EQ(RecordCode(), c.code);
    EXPECT_EQ(Reg(0xA6) & c.gpioMask, c.gpio);
    EXPECT_EQ(Ac97(1, 0x6A) & 0x0802, c.ac97Loop);
}

INSTANTIATE_TEST_SUITE_P(Settings, SpdifInputSource, ::testing::ValuesIn(kSpdifCases), [](const auto &info) {
    const char16_t *s = info.param.setting;
    std::string name = s == nullptr ? "None" : s[0] == u'A' ? "Aztec" : "Gpio6";
    return name + (info.param.sel2 != 0 ? "Sel2" : "");
});

TEST_F(Ac97Machine, SpdifInSel2ChangedOnAnotherSourceIsOnlyStored) {
    Boot("A");
    ASSERT_EQ(Set(23, 3), STATUS_SUCCESS);
    Ac97Chip(1).LinkWrite(0x6A, 0x0000);
    ASSERT_EQ(Set(67, 1), STATUS_SUCCESS);
    EXPECT_EQ(RecordCode(), 6);
    EXPECT_EQ(Ac97(1, 0x6A), 0x0000);
    ASSERT_EQ(Set(23, 7), STATUS_SUCCESS);
    EXPECT_EQ(RecordCode(), 7);
    EXPECT_EQ(Ac97(1, 0x6A) & 0x0802, 0x0802);
}

// Monitoring the S/PDIF input, then source 8: it writes the monitor switches but leaves the record
// engine as it was.
TEST_F(Ac97Machine, SpdifMonitorAndSourceEight) {
    PresetSetting(u"HwSpdifInMonitor", 1);
    Boot("A");
    ASSERT_EQ(Set(23, 7), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0xC3) & 0x10, 0u);
    ASSERT_EQ(Set(48, 1), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0xC3) & 0x10, 0x10u) << "monitor switched on while recording S/PDIF";
    ASSERT_EQ(Set(67, 1), STATUS_SUCCESS);
    EXPECT_EQ(Reg(0xC3) & 0x10, 0u);
    EXPECT_EQ(Ac97(1, 0x6A) & 0x0001, 1) << "the front-panel codec monitors instead";
    EXPECT_EQ(RecordCode(), 7);
    ASSERT_EQ(Set(23, 8), STATUS_SUCCESS);
    EXPECT_EQ(Ac97(1, 0x6A) & 0x0001, 0);
    EXPECT_EQ(Reg(0xC3) & 0x10, 0u);
    EXPECT_EQ(RecordCode(), 7) << "source 8 leaves the record engine";
}

TEST_F(Ac97Machine, SpdifMonitorNodeNeedsTheBoardSetting) {
    PresetSetting(u"HwSpdifInMonitor", 0);
    Boot("A");
    ASSERT_EQ(Set(23, 7), STATUS_SUCCESS);
    EXPECT_EQ(Set(48, 1), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Reg(0xC3) & 0x10, 0u);
}

}  // namespace

namespace {

// The front ends of the boards without the record relay: the link value each source selects and,
// on the serial-codec board, the record GPIO lines for the microphone sources.
struct FrontEndStep {
    ULONG source;
    unsigned link;
    uint16_t gpio;  // GPIO 0x60 on the '4245' board
};

TEST_F(Ac97Machine, SerialCodecBoardSelectsItsInputAndMicrophoneLines) {
    Boot("L");
    const FrontEndStep steps[] = {{1, 0x04, 0x00}, {2, 0x01, 0x00}, {3, 0x10, 0x00},
                                  {4, 0x00, 0x60}, {9, 0x00, 0x60}, {10, 0x10, 0x00}};
    auto *codec = Serial(0x8F);
    for (const FrontEndStep &step : steps) {
        SCOPED_TRACE("source " + std::to_string(step.source));
        codec->ClearLog();
        ASSERT_EQ(Set(23, LONG(step.source)), STATUS_SUCCESS);
        unsigned link = kSame;
        for (const auto &[reg, value] : ChipWrites(codec))
            if (reg == 9) link = value;
        EXPECT_EQ(link, step.link);
        EXPECT_EQ(Reg(0xA6, 2) & 0x60, step.gpio);
        EXPECT_EQ(RecordCode(), Adapter()->DefaultRecordChannelCode());
    }
    // The front microphone selected while recording it: input 2, and its 24 dB make up for the
    // missing boost (ADC gain registers 7 and 8 at 0 dB).
    ASSERT_EQ(Set(23, 4), STATUS_SUCCESS);
    codec->ClearLog();
    ASSERT_EQ(Set(12, 1), STATUS_SUCCESS);
    const auto writes = ChipWrites(codec);
    ASSERT_GE(writes.size(), 3u);
    using Writes = std::vector<std::pair<unsigned, unsigned>>;
    EXPECT_EQ(Writes(writes.end() - 3, writes.end()), (Writes{{9, 0x02}, {7, 0x00}, {8, 0x00}}));
}

TEST_F(Ac97Machine, HdmiBoardFrontEndTakesLinkAndGainOverTheTwoWireBus) {
    Boot("I");
    const FrontEndStep steps[] = {{1, 0x10, 0}, {2, 0x02, 0}, {4, 0x01, 0}, {3, 0x10, 0}, {9, 0x01, 0}};
    auto *frontEnd = TwoWire(0x34);
    for (const FrontEndStep &step : steps) {
        SCOPED_TRACE("source " + std::to_string(step.source));
        frontEnd->ClearLog();
        ASSERT_EQ(Set(23, LONG(step.source)), STATUS_SUCCESS);
        EXPECT_EQ(ChipWrites(frontEnd),
                  (std::vector<std::pair<unsigned, unsigned>>{{0x2A, step.link}, {0x1C, 0xCF}, {0x1E, 0xCF}}));
    }
    frontEnd->ClearLog();
    ASSERT_EQ(Set(10, 1), STATUS_SUCCESS);
    EXPECT_EQ(ChipWrites(frontEnd), (std::vector<std::pair<unsigned, unsigned>>{{0x1C, 0xFF}, {0x1E, 0xFF}}));
}

}  // namespace

namespace {

// With the hardware channels in place: a record source that moves the capture to another engine
// or format hands the capture owner its new hardware format.
class RecordPathWithChannels : public Ac97Machine {
protected:
    void BootWithChannels(const char *board) {
        g_adapterPieces.CreateHardwareChannels = kDriverAdapterPieces.CreateHardwareChannels;
        g_adapterPieces.OpenChannel = kDriverAdapterPieces.OpenChannel;
        g_adapterPieces.SelectCaptureFormat = kDriverAdapterPieces.SelectCaptureFormat;
        PresetSetting(u"AdcFormatOnDemand", 0);
        Boot(board);
        ASSERT_NO_FATAL_FAILURE(InstallAnalogWavePort());
    }
    static NTSTATUS Seen(PVOID context, PWAVEFORMATEX f) {
        static_cast<std::vector<ULONG> *>(context)->push_back(f->nSamplesPerSec);
        return STATUS_SUCCESS;
    }
};

TEST_F(RecordPathWithChannels, ACaptureHearsOfTheEngineAndFormatTheSourceChooses) {
    BootWithChannels("A");
    std::vector<ULONG> seen;
    HardwareChannelCallback callback = {Seen, &seen};
    HardwareChannelRequest request = {};
    request.Kind = 0;
    request.Capture = 1;
    request.Parameter = ULONGLONG(ULONG_PTR(&callback));
    request.Format.wFormatTag = WAVE_FORMAT_PCM;
    request.Format.nChannels = 2;
    request.Format.nSamplesPerSec = 44100;
    request.Format.wBitsPerSample = 16;
    request.Format.nBlockAlign = 4;
    request.Format.nAvgBytesPerSec = 44100 * 4;
    PVOID channel = nullptr;
    ASSERT_EQ(Adapter()->OpenHardwareChannel(&request, &channel), STATUS_SUCCESS);
    ASSERT_EQ(Set(23, 5), STATUS_SUCCESS);  // engine 7 at 48 kHz
    EXPECT_EQ(RecordCode(), 7);
    ASSERT_EQ(Set(23, 3), STATUS_SUCCESS);  // back to engine 6 and the general 96 kHz
    EXPECT_EQ(RecordCode(), 6);
    ASSERT_EQ(Set(23, 9), STATUS_SUCCESS);  // keeps the capture format as it is
    EXPECT_EQ(seen, (std::vector<ULONG>{48000, 96000}));
    static_cast<IHardwareChannel *>(static_cast<PUNKNOWN>(channel))->Close();  // the adapter keeps the channel
}

}  // namespace
