// Init on every board of the card: the codec objects it asks for, the board description and its
// delays, HDMI and chip fields, what it writes to the controller, the registry's overrides, and
// the failures.
#include "adapter_fixture.h"

#include <algorithm>

#include "km/control.h"
#include "portcls/audio_stack.h"

namespace {

using adaptertest::g_log;

struct BoardCase {
    const char *board;
    std::vector<std::string> codecs;  // creations in order, AC'97 codecs excluded
    LONG codecSet;
    UCHAR outputCodecs;
    ULONG outputDelayMs, speakerDelayMs, recordDelayMs;
    USHORT antiPopMask;
    UCHAR hdmiSupport;
    ULONG maxAnalog;
    LONG chipModel;
    UCHAR defaultRecordCode;
    UCHAR boardControl;  // register 0x50 after Init
    bool controllerLink;
};

const BoardCase kBoards[] = {
    {"A",
     {"1796 serial 00", "1796 serial 10", "1796 serial 20", "1796 serial 40", "5381"},
     2,
     4,
     300,
     0,
     0,
     0x0100,
     0,
     0,
     5161,
     6,
     0x00,
     false},
    {"B", {"4398 9E", "4362 two-wire", "5381"}, 1, 2, 800, 0, 600, 0x0001, 0, 0, 5161, 6, 0x42, false},
    {"C",
     {"1796 serial 00", "1796 serial 10", "1796 serial 20", "1796 serial 40", "5381"},
     3,
     4,
     300,
     0,
     0,
     0x0100,
     0,
     0,
     5161,
     6,
     0x00,
     false},
    {"D", {"1796 two-wire 98", "4362 two-wire", "5381"}, 5, 2, 100, 0, 600, 0x0001, 1, 8, 5161, 6, 0x42, true},
    {"E", {"4398 9E", "4362 two-wire", "5381"}, 4, 2, 800, 0, 600, 0x0001, 1, 0, 5161, 6, 0x42, false},
    {"F", {"4398 9E", "4362 two-wire", "5381"}, 1, 2, 800, 0, 600, 0x0001, 0, 0, 5161, 6, 0x42, false},
    {"G",
     {"1796 two-wire 98", "1796 two-wire 9A", "1796 two-wire 9C", "1796 two-wire 9E", "5381"},
     -1,
     4,
     800,
     0,
     600,
     0x0001,
     0,
     0,
     5161,
     6,
     0x42,
     false},
    {"H", {"1796 two-wire 98", "5381"}, -1, 1, 100, 0, 600, 0x0001, 0, 0, 5161, 6, 0x42, false},
    {"I", {"4396 serial 00", "8785 31"}, -1, 1, 300, 0, 0, 0x0002, 1, 0, 5161, 4, 0x40, true},
    {"J", {"4396 serial 00", "4396 serial 10", "8785 31"}, -1, 2, 300, 0, 600, 0x0180, 0, 8, 5161, 4, 0x00, false},
    {"K", {"1796 two-wire 98", "4362 two-wire", "5381"}, 6, 2, 600, 100, 600, 0x0031, 0, 0, 5161, 6, 0x42, false},
    {"L", {"4245 dac", "4245 adc", "4396"}, -1, 2, 2500, 0, 600, 0x0100, 0, 0, 5161, 6, 0x82, false},
    {"7284:9761",
     {"4396 serial 00", "4396 serial 10", "4396 serial 20", "4396 serial 40", "8785 31"},
     -1,
     4,
     300,
     0,
     0,
     0x0100,
     0,
     0,
     5159,
     4,
     0x00,
     false},
    {"7284:9781",
     {"4396 serial 00", "4396 serial 10", "4396 serial 20", "4396 serial 40", "8785 31"},
     -1,
     4,
     300,
     0,
     0,
     0x0100,
     0,
     0,
     5160,
     6,
     0x00,
     false},
    {"7284:9783", {"4396 serial 00", "4362 serial", "5381"}, -1, 2, 300, 0, 0, 0x0003, 0, 0, 5160, 6, 0x82, false},
    {"5431:017A",
     {"4396 serial 00", "4396 serial 10", "4396 serial 20", "4396 serial 40", "5385"},
     -1,
     4,
     300,
     0,
     0,
     0x0000,
     0,
     0,
     5161,
     6,
     0x00,
     false},
    {"generic",
     {"4396 serial 00", "4396 serial 10", "4396 serial 20", "4396 serial 40", "8785 31"},
     -1,
     4,
     300,
     0,
     0,
     0x0000,
     0,
     0,
     5161,
     6,
     0x00,
     false},
};

std::vector<std::string> Created(const char *prefix = "create ") {
    std::vector<std::string> out;
    const std::string p(prefix);
    for (const std::string &line : g_log)
        if (line.rfind(p, 0) == 0 && line.find("ac97") == std::string::npos && line.find("mixer") == std::string::npos)
            out.push_back(line.substr(p.size()));
    return out;
}

bool Logged(const std::string &line) {
    return std::find(g_log.begin(), g_log.end(), line) != g_log.end();
}

class AdapterInitBoards : public adaptertest::AdapterMachine, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(AdapterInitBoards, SelectsTheBoardsCodecsDelaysAndFields) {
    const BoardCase &c = GetParam();
    Plug(c.board);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    CAdapterCommon *a = Adapter();
    EXPECT_EQ(Created(), c.codecs);
    EXPECT_EQ(a->CodecSetCode(), c.codecSet);
    EXPECT_EQ(a->OutputCodecCount(), c.outputCodecs);
    EXPECT_EQ(a->AntiPopDelay(kAntiPopOutput), ULONGLONG(c.outputDelayMs) * 10000);
    EXPECT_EQ(a->AntiPopDelay(kAntiPopSpeaker), ULONGLONG(c.speakerDelayMs) * 10000);
    EXPECT_EQ(a->SilencesRecordForAntiPop(), c.recordDelayMs != 0 ? 1 : 0);
    EXPECT_EQ(a->AntiPopDelay(kAntiPopRecord), ULONGLONG(c.recordDelayMs) * 10000);
    EXPECT_EQ(a->GpioAntiPopMask(), c.antiPopMask);
    EXPECT_EQ(a->HasHdmi(), c.hdmiSupport);
    EXPECT_EQ(a->IsHdmiPresent(), ULONG(c.hdmiSupport));
    EXPECT_EQ(a->HdmiMode(), 0u);
    EXPECT_EQ(a->MaxAnalogChannels(), c.maxAnalog);
    EXPECT_EQ(a->ChipModel(), c.chipModel);
    EXPECT_EQ(a->DefaultRecordChannelCode(), c.defaultRecordCode);
    EXPECT_EQ(a->HasControllerLink() != 0, c.controllerLink);
    EXPECT_EQ(a->PowerState(), 1u);
    EXPECT_EQ(a->IoBase(), ULONGLONG(Card().IoBase()));

    UCHAR control = 0;
    ASSERT_EQ(Access()->ReadRegisterByte(0x50, &control), STATUS_SUCCESS);
    EXPECT_EQ(control, c.boardControl);
    // The controller link starts last, with the "on" command.
    EXPECT_EQ(Logged("command 03 74 01 01"), c.controllerLink);
    EXPECT_TRUE(Logged("start hardware"));

    // Nodes 20 and 21 follow the first output codec, except on the 4398 boards.
    const std::string board = c.board;
    const bool binds = board != "B" && board != "E" && board != "F";
    EXPECT_EQ(std::any_of(g_log.begin(), g_log.end(),
                          [](const std::string &l) { return l.rfind("bind 516w 20 -> ", 0) == 0; }),
              binds);
}

INSTANTIATE_TEST_SUITE_P(Boards, AdapterInitBoards, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<BoardCase> &info) {
                             std::string name = info.param.board;
                             std::replace(name.begin(), name.end(), ':', '_');
                             return name;
                         });

using AdapterInit = adaptertest::AdapterMachine;

TEST_F(AdapterInit, LinkProgrammingReachesTheBoardChips) {
    // Board K: the clock chip at 0x9C and the 1796 at 0x98 are set up over the two-wire bus.
    Plug("K");
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    scheduler_.Advance(machine::kMillisecond);
    auto *pll = Card().links().TwoWireChip(0x9C);
    auto *dac = Card().links().TwoWireChip(0x98);
    ASSERT_NE(pll, nullptr);
    ASSERT_NE(dac, nullptr);
    EXPECT_EQ(pll->Reg(3), 1);
    EXPECT_EQ(pll->Reg(5), 1);
    EXPECT_EQ(pll->Reg(7), 0x10);
    EXPECT_EQ(pll->Reg(22), 0x10);
    EXPECT_EQ(pll->Reg(2), 0x42);
    EXPECT_EQ(dac->Reg(18), 0xD0);
    UCHAR format = 0;
    Access()->ReadRegisterByte(0x60, &format);
    EXPECT_EQ(format & 0xF7, 0xDA & 0xF7);
}

TEST_F(AdapterInit, FrontPanelCodecsFollowThePresenceBits) {
    struct Case {
        const char *board;
        std::vector<std::string> ac97;
        bool ac97Mixer;
        std::string node23;
    };
    // A: both codecs; I: only the secondary (node 23 unbound); 7284:9761: only the primary;
    // generic: none even after the retry.
    const Case cases[] = {
        {"A", {"ac97 0", "ac97 1"}, true, "ac97-0"},
        {"I", {"ac97 1"}, false, "none"},
        {"7284:9761", {"ac97 0"}, false, "ac97-0"},
        {"generic", {}, false, "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.board);
        g_log.clear();
        Plug(c.board);
        size_t mark = Mark();
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        std::vector<std::string> ac97;
        for (const std::string &l : g_log)
            if (l.rfind("create ac97", 0) == 0) ac97.push_back(l.substr(7));
        EXPECT_EQ(ac97, c.ac97);
        EXPECT_EQ(Logged("create mixer Ac97"), c.ac97Mixer);
        EXPECT_EQ(Logged("bind Ac97 23 -> ac97-1"), c.ac97Mixer);
        EXPECT_TRUE(Logged("bind 516w 23 -> " + c.node23));
        EXPECT_TRUE(Logged("bind 516w 10 -> " + c.node23));
        // Bit 3 of 0xD0 is set when no codec answered at first, and when only the secondary exists.
        bool bit3 = false;
        for (const auto &w : WritesSince(mark))
            if (w.offset == 0xD0 && (w.value & 0x08)) bit3 = true;
        EXPECT_EQ(bit3, c.ac97.empty() || c.ac97 == std::vector<std::string>{"ac97 1"});
        Stop();
    }
}

TEST_F(AdapterInit, SettingsOverrideTheBoardTable) {
    struct Case {
        const char *board;
        std::vector<std::pair<std::u16string, ULONG>> settings;
        std::function<void(CAdapterCommon *)> check;
    };
    const Case cases[] = {
        // No anti-pop mask: the delay is not read and keeps the table's 800 ms.
        {"B",
         {{u"GpioAntipop", 0}, {u"AntiPopDelayInterval", 50}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->GpioAntiPopMask(), 0);
             EXPECT_EQ(a->AntiPopDelay(kAntiPopOutput), 8000000u);
         }},
        {"B",
         {{u"GpioAntipop", 0x30006}, {u"AntiPopDelayInterval", 50}, {u"SpkAntiPopDelayInterval", 20}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->GpioAntiPopMask(), 0x0006);
             EXPECT_EQ(a->AntiPopDelay(kAntiPopOutput), 500000u);
             EXPECT_EQ(a->AntiPopDelay(kAntiPopSpeaker), 200000u);
         }},
        // Only the low byte of the record-silence switch counts; its delay is then not read.
        {"E",
         {{u"RecSilenceForAntipop", 0x100}, {u"RecAntiPopDelayInterval", 5}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->SilencesRecordForAntiPop(), 0);
             EXPECT_EQ(a->AntiPopDelay(kAntiPopRecord), 0u);
         }},
        {"A",
         {{u"RecSilenceForAntipop", 1}, {u"RecAntiPopDelayInterval", 5}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->SilencesRecordForAntiPop(), 1);
             EXPECT_EQ(a->AntiPopDelay(kAntiPopRecord), 50000u);
         }},
        // "HDMIMode" counts only with HDMI support; the registry can switch support on where the
        // table does not name it, never where the table says no.
        {"A",
         {{u"HDMIMode", 1}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->HasHdmi(), 0);
             EXPECT_EQ(a->HdmiMode(), 0u);
             EXPECT_EQ(a->IsHdmiPresent(), 0u);
         }},
        {"A",
         {{u"HDMISupport", 1}, {u"HDMIMode", 3}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->HasHdmi(), 1);
             EXPECT_EQ(a->HdmiMode(), 3u);
             EXPECT_EQ(a->IsHdmiPresent(), 1u);
         }},
        {"G",
         {{u"HDMISupport", 1}, {u"HDMIMode", 3}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->HasHdmi(), 0);
             EXPECT_EQ(a->HdmiMode(), 0u);
         }},
        {"E", {{u"HDMIMode", 2}}, [](CAdapterCommon *a) { EXPECT_EQ(a->HdmiMode(), 2u); }},
        // The board controller link on a board whose table leaves it off.
        {"A",
         {{u"EnableUartPort", 1}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->HasControllerLink(), 1u);
             EXPECT_TRUE(Logged("command 03 74 01 01"));
         }},
        {"D",
         {{u"EnableUartPort", 0}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->HasControllerLink(), 0u);
             EXPECT_FALSE(Logged("command 03 74 01 01"));
         }},
        // Flash programming drives the GPIO programming lines; its sizes have defaults.
        {"A",
         {{u"EnableFlashICP", 1}, {u"IcpClockPeriod", 300}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->MaxRomSize(), 0x4000u);
             EXPECT_EQ(a->IcpClockPeriod(), 300u);
             EXPECT_EQ(a->IcpClockPeriod2(), 100u);
             USHORT direction = 0;
             a->ReadRegisterWord(0xA8, &direction);
             EXPECT_EQ(direction & 0xC0, 0xC0);
         }},
        {"A",
         {{u"SpeakerConfig", 4},
          {u"MicinHardwareGain", 0x1010},
          {u"SpdifSwitchAssociate", 0x200},
          {u"AdcFormatOnDemand", 2},
          {u"HwSpdifInMonitor", 0}},
         [](CAdapterCommon *a) {
             EXPECT_EQ(a->SpeakerConfig(), 4);
             EXPECT_EQ(a->MicHardwareGain(), 0x1010);
             EXPECT_EQ(a->AssociatesSpdifSwitches(), 0u);
             EXPECT_EQ(a->AdcFormatOnDemand(0), 0);
             EXPECT_EQ(a->AdcFormatOnDemand(1), 1);
             EXPECT_EQ(a->HasSpdifInMonitor(), 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.board) + " " + std::to_string(&c - cases));
        g_log.clear();
        settings_ = c.settings;
        Plug(c.board);
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        c.check(Adapter());
        Stop();
    }
}

TEST_F(AdapterInit, DefaultsWithoutAnySettingsOnAnHdmiBoard) {
    Plug("E");
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    CAdapterCommon *a = Adapter();
    EXPECT_EQ(a->AntiPopDelay(kAntiPopOutput), 8000000u);
    EXPECT_EQ(a->AntiPopDelay(kAntiPopRecord), 6000000u);
    EXPECT_EQ(a->MicHardwareGain(), 0x0808);
    EXPECT_EQ(a->AssociatesSpdifSwitches(), 1u);
    EXPECT_EQ(a->HasSpdifInMonitor(), 1);
    EXPECT_EQ(ULONG(a->AdcFormat().nSamplesPerSec), 96000u);
    EXPECT_EQ(USHORT(a->AdcFormat().wBitsPerSample), 16);
    EXPECT_EQ(USHORT(a->SpdifInFormat().wBitsPerSample), 32);
    EXPECT_EQ(USHORT(a->SpdifInFormat().nChannels), 2);
}

TEST_F(AdapterInit, UnknownChipRevisionFailsAfterTheHardwareStarted) {
    machine::card::BoardDescription board = *machine::card::FindBoard("B");
    board.revision = 13;
    Plug(board);
    size_t mark = Mark();
    EXPECT_EQ(Start(), STATUS_NOT_SUPPORTED);
    EXPECT_TRUE(Logged("start hardware"));
    // The start released the adapter: its destructor masked the interrupts and released every
    // object Init had made.
    bool masked = false;
    for (const auto &w : WritesSince(mark))
        if (w.offset == 0x44 && w.size == 2 && w.value == 0) masked = true;
    EXPECT_TRUE(masked);
    EXPECT_EQ(adaptertest::g_live, 0);
    EXPECT_EQ(Adapter(), nullptr);
}

TEST_F(AdapterInit, CodecObjectsThatCannotBeMadeFailTheStart) {
    // Every codec factory makes nothing, as when memory runs out: the start fails and the codecs
    // that were made go with the adapter (the fixture counts them).
    g_adapterPieces.CreateCodec1796 = [](IHardwareAccess *, UCHAR, BOOLEAN) -> ICodecChip * { return nullptr; };
    g_adapterPieces.CreateCodec4398 = [](IHardwareAccess *, UCHAR) -> ICodecChip * { return nullptr; };
    g_adapterPieces.CreateCodec4362 = [](IHardwareAccess *, UCHAR, BOOLEAN) -> ICodecChip * { return nullptr; };
    g_adapterPieces.CreateCodec4396Spi = [](IHardwareAccess *, UCHAR) -> ICodecChip * { return nullptr; };
    g_adapterPieces.CreateCodecPinControlled = [](IHardwareAccess *, ULONG) -> ICodecChip * { return nullptr; };
    g_adapterPieces.CreateCodec4396 = [](IHardwareAccess *, UCHAR) -> ICodecChip * { return nullptr; };
    g_adapterPieces.CreateCodec4245 = [](IHardwareAccess *, UCHAR, UCHAR, BOOLEAN) -> ICodecChip * { return nullptr; };
    g_adapterPieces.CreateCodec8785 = [](IHardwareAccess *, UCHAR) -> ICodecChip * { return nullptr; };
    for (const char *board : {"A", "B", "K"}) {
        SCOPED_TRACE(board);
        Plug(board);
        EXPECT_EQ(Start(), STATUS_INSUFFICIENT_RESOURCES);
        EXPECT_EQ(Adapter(), nullptr);
        Stop();
    }
    EXPECT_EQ(adaptertest::g_live, 0);
}

TEST_F(AdapterInit, AllocationFailureOfTheAdapterIsReported) {
    PUNKNOWN unknown = reinterpret_cast<PUNKNOWN>(1);
    km::pool::FailTag(kAdapterPoolTag);
    EXPECT_EQ(CreateAdapterCommon(&unknown), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(unknown, nullptr);
    km::pool::ClearFaults();
}

}  // namespace
