// What the started driver does on the card after a deadline or an interrupt: the anti-pop lines
// come up only after their delays (at start, after a wake, after a jack change), and every card of
// a machine with several gets its own interrupts.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "adapter_common.h"
#include "adapter_parameters.h"
#include "dsp_object.h"
#include "hardware_channel.h"
#include "booted_card_fixture.h"
#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "interrupt_service.h"
#include "notify_event_list.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;

class DeferredWork : public BootedCard {
protected:
    CAdapterCommon *Adapter() { return static_cast<CAdapterCommon *>(Record()->Adapter); }
    uint16_t Gpio() { return card_->links().GpioData(); }
    void Run(uint64_t ms) { scheduler_.Advance(machine::Nanoseconds(ms) * kMillisecond); }
    void Power(DEVICE_POWER_STATE state) {
        POWER_STATE p;
        p.DeviceState = state;
        Adapter()->PowerChangeState(p);
    }
};

struct AntiPopBoard {
    const char *board;
    uint16_t lines;       // the GPIO lines the output delay brings up
    uint64_t delayMs;     // the output delay
    bool jackRestarts;    // a jack change drops the lines and starts the delay again
    uint8_t frontRelays;  // GPIO bits 0x82 after the change to the front jack
};

class AntiPop : public DeferredWork, public ::testing::WithParamInterface<AntiPopBoard> {};

TEST_P(AntiPop, LinesComeUpOnlyAfterTheDelayAtStartAfterAWakeAndAfterAJackChange) {
    const AntiPopBoard &c = GetParam();
    Plug(c.board);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    EXPECT_EQ(Gpio() & c.lines, 0) << "muted while the start settles";
    Run(c.delayMs - 20);
    EXPECT_EQ(Gpio() & c.lines, 0) << "still muted just before the delay";
    Run(40);
    EXPECT_EQ(Gpio() & c.lines, c.lines) << "up after the delay";
    machine::card::chips::ConverterChip *serialCodec = card_->links().SerialChip(0x8F);
    const bool serialPath = std::string(c.board) == "L";
    if (serialPath) {
        ASSERT_NE(serialCodec, nullptr);
        EXPECT_EQ(serialCodec->Reg(6), 0x01) << "the output delay brought the serial codec's rear path up";
    }

    Power(PowerDeviceD3);
    EXPECT_EQ(Gpio() & c.lines, 0) << "asleep";
    Power(PowerDeviceD0);
    Run(c.delayMs - 20);
    EXPECT_EQ(Gpio() & c.lines, 0) << "still muted just after the wake";
    Run(40);
    EXPECT_EQ(Gpio() & c.lines, c.lines) << "up again after the wake's delay";

    UCHAR front = 1;
    ASSERT_EQ(Adapter()->AccessParameter(kAdapterParameterJackSelect, &front, nullptr), STATUS_SUCCESS);
    if (c.jackRestarts) {
        EXPECT_EQ(Gpio() & c.lines, 0) << "the jack change mutes";
        Run(c.delayMs - 20);
        EXPECT_EQ(Gpio() & c.lines, 0);
    }
    Run(std::max<uint64_t>(c.delayMs, Adapter()->AntiPopDelay(kAntiPopSpeaker) / 10000) + 20);
    EXPECT_EQ(Gpio() & c.lines, c.lines) << "up after the jack change";
    EXPECT_EQ(Gpio() & 0x82, c.frontRelays);
    if (serialPath) {
        EXPECT_EQ(serialCodec->Reg(6), 0x21) << "the jack change reaches the serial codec's path";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, AntiPop,
    ::testing::Values(AntiPopBoard{"A", 0x0100, 300, false, 0x02}, AntiPopBoard{"B", 0x0001, 800, false, 0x02},
                      AntiPopBoard{"I", 0x0002, 300, false, 0x02}, AntiPopBoard{"G", 0x0001, 800, true, 0x80},
                      AntiPopBoard{"K", 0x0031, 600, true, 0x00}, AntiPopBoard{"L", 0x0100, 2500, false, 0x00}),
    [](const auto &info) { return std::string(info.param.board); });

// The relay board (J) brings its relays up with the output delay: both (0x0180) with the rear jack
// selected, only 0x0100 with the front jack, also when the delay after a wake finds the front jack.
// The jack relay (0x0080) follows the jack at once; 0x0100 waits for the delay.
TEST_F(DeferredWork, TheRelayBoardsOutputDelayRaisesTheRelaysOfTheSelectedJack) {
    Plug("J");
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    const uint64_t delayMs = Adapter()->AntiPopDelay(kAntiPopOutput) / 10000;
    ASSERT_EQ(delayMs, 300u);
    Run(delayMs - 20);
    EXPECT_EQ(Gpio() & 0x0180, 0x0080) << "muted while the start settles";
    Run(40);
    EXPECT_EQ(Gpio() & 0x0180, 0x0180) << "rear jack: both relays after the delay";

    UCHAR jack = 1;
    ASSERT_EQ(Adapter()->AccessParameter(kAdapterParameterJackSelect, &jack, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(Gpio() & 0x0180, 0x0100) << "the front jack drops the jack relay";

    Power(PowerDeviceD3);
    EXPECT_EQ(Gpio() & 0x0180, 0) << "asleep";
    Power(PowerDeviceD0);
    Run(delayMs - 20);
    EXPECT_EQ(Gpio() & 0x0180, 0) << "still muted just after the wake";
    Run(40);
    EXPECT_EQ(Gpio() & 0x0180, 0x0100) << "front jack: the wake's delay raises 0x0100 alone";

    jack = 0;
    ASSERT_EQ(Adapter()->AccessParameter(kAdapterParameterJackSelect, &jack, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(Gpio() & 0x0180, 0x0180) << "back on the rear jack";
}

// With the S/PDIF input recorded (source 7), a new rate on the card's receiver reaches the
// capture engine owner's format callback; with another source it does not.
class SpdifInputChange : public DeferredWork, public ::testing::WithParamInterface<const char *> {
protected:
    static NTSTATUS Seen(PVOID context, PWAVEFORMATEX format) {
        static_cast<std::vector<ULONG> *>(context)->push_back(format->nSamplesPerSec);
        return STATUS_SUCCESS;
    }
    void SetSource(LONG source) {
        ASSERT_EQ(static_cast<IDspObject *>(Adapter()->MixerControls())->SetValues(&source, nullptr, 23),
                  STATUS_SUCCESS);
    }
};

TEST_P(SpdifInputChange, AReceiverRateChangeReachesTheCaptureCallback) {
    Plug(GetParam());
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    std::vector<ULONG> seen;
    HardwareChannelCallback callback = {Seen, &seen};
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    PUNKNOWN capture = Adapter()->HardwareChannel(kChannelSlotSharedCapture);
    ASSERT_NE(capture, nullptr);
    ASSERT_EQ(static_cast<IHardwareChannel *>(capture)->Open(&format, 1, 0, &callback), STATUS_SUCCESS);

    SetSource(1);
    seen.clear();
    card_->controller().SetSpdifInput(0, {true, 44100});
    Run(5);
    EXPECT_TRUE(seen.empty()) << "not recording the S/PDIF input";

    SetSource(7);
    seen.clear();
    card_->controller().SetSpdifInput(0, {true, 96000});
    Run(5);
    EXPECT_EQ(seen, std::vector<ULONG>{96000});
    card_->controller().SetSpdifInput(0, {true, 44100});
    Run(5);
    EXPECT_EQ(seen, (std::vector<ULONG>{96000, 44100}));
    EXPECT_EQ(card_->controller().PortRead(0x71, 1) & 0x80, 0u);
    EXPECT_EQ(static_cast<IHardwareChannel *>(capture)->Close(), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Boards, SpdifInputChange, ::testing::Values("A", "B", "D", "K", "L"),
                         [](const auto &info) { return std::string(info.param); });

// A capture on a board with the record anti-pop delay: switching the record source through the
// board's relays starts the delay, and the capture reads zeros until it has passed, then the signal.
struct SilenceCase {
    const char *board;
    LONG source;   // the record source switched to
    bool delayed;  // the board has the record delay
};

class RecordSilence : public DeferredWork, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(RecordSilence, CaptureReadsZerosUntilTheRecordDelayHasPassedThenTheSignal) {
    const SilenceCase &c = GetParam();
    Plug(c.board);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    std::vector<int32_t> signal;
    for (int i = 0; i < 96; ++i) signal.push_back(int32_t(0x00100000) * (i % 12 + 1));
    for (machine::card::Engine e :
         {machine::card::Engine::kRecord1, machine::card::Engine::kRecord2, machine::card::Engine::kRecord3})
        card_->controller().SetRecordSource(e, machine::card::Signal::Samples(signal, 2));

    HardwareChannelRequest request = {};
    request.Capture = 1;
    request.Format = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    PVOID opened = nullptr;
    ASSERT_EQ(Adapter()->OpenHardwareChannel(&request, &opened), STATUS_SUCCESS);
    ASSERT_EQ(opened, PVOID(Adapter()->HardwareChannel(kChannelSlotSharedCapture)));
    IHardwareChannel *capture = static_cast<IHardwareChannel *>(opened);
    IDmaChannel *dma = nullptr;
    ASSERT_EQ(capture->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma)), STATUS_SUCCESS);
    dma->Release();
    ASSERT_EQ(dma->AllocateBuffer(0x4000, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(capture->SetFormat(&request.Format), STATUS_SUCCESS);
    ASSERT_EQ(capture->Start(), STATUS_SUCCESS);

    LONG source = c.source;
    ASSERT_EQ(static_cast<IDspObject *>(Adapter()->MixerControls())->SetValues(&source, nullptr, 23), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), c.delayed ? 1u : 0u);
    auto read = [&]() {
        std::vector<int32_t> got(256, 7);
        dma->CopyFrom(got.data(), dma->SystemAddress(), ULONG(got.size() * sizeof(int32_t)));
        return std::count_if(got.begin(), got.end(), [](int32_t x) { return x != 0; });
    };
    Run(20);
    if (c.delayed) {
        EXPECT_EQ(read(), 0) << "zeros while the delay runs";
    }
    Run(ULONG(Adapter()->AntiPopDelay(kAntiPopRecord) / 10000) + 20);
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), 0u);
    EXPECT_GT(read(), 100) << "the signal after the delay";
    EXPECT_EQ(capture->Close(), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Boards, RecordSilence,
                         ::testing::Values(SilenceCase{"A", 1, false}, SilenceCase{"B", 1, true},
                                           SilenceCase{"D", 1, true}, SilenceCase{"K", 1, true},
                                           SilenceCase{"L", 4, true}),
                         [](const auto &info) { return std::string(info.param.board); });

// The DMA work item asks the channel that drives each engine for its position, which keeps an
// ASIO stream's position record (the first 8 bytes of the engine's buffer) current without
// anyone else asking: the second virtual channel for playback, the first hardware channel for
// record.
struct DmaCase {
    const char *board;
    bool capture;
};

class DmaPositions : public DeferredWork, public ::testing::WithParamInterface<DmaCase> {
protected:
    IDmaChannel *Dma(ULONG slot) {
        IDmaChannel *dma = nullptr;
        EXPECT_EQ(Adapter()->HardwareChannel(slot)->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma)),
                  STATUS_SUCCESS);
        dma->Release();  // the adapter's slot keeps it
        return dma;
    }
};

TEST_P(DmaPositions, TheWorkItemKeepsTheAsioPositionRecordCurrent) {
    const DmaCase &c = GetParam();
    Plug(c.board);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    HardwareChannelRequest request = {};
    request.Capture = c.capture;
    request.Format = {kFormatTagAsioStream, 2, 48000, 48000 * 8, 8, 32, 0};
    PVOID opened = nullptr;
    ASSERT_EQ(Adapter()->OpenHardwareChannel(&request, &opened), STATUS_SUCCESS);
    const ULONG slot = c.capture ? kChannelSlotExclusiveCapture : kChannelSlotExclusivePlayback;
    ASSERT_EQ(opened, PVOID(Adapter()->HardwareChannel(slot)));
    IHardwareChannel *asio = static_cast<IHardwareChannel *>(Adapter()->HardwareChannel(slot));
    ASSERT_EQ(Dma(slot)->AllocateBuffer(0x1000, nullptr), STATUS_SUCCESS);
    ASSERT_EQ(asio->SetFormat(&request.Format), STATUS_SUCCESS);
    IDmaChannel *engine = Dma(c.capture ? kChannelSlotCaptureEngine : kChannelSlotPlaybackEngine);
    const volatile ULONG *record =
        reinterpret_cast<const volatile ULONG *>(static_cast<PUCHAR>(engine->SystemAddress()) - 8);
    ASSERT_EQ(asio->Start(), STATUS_SUCCESS);
    EXPECT_EQ(record[1], 0u);

    std::vector<ULONG> positions;
    for (int i = 0; i < 6; ++i) {
        Run(3);
        positions.push_back(ULONG(record[1]));
    }
    InterruptCounters counters = {};
    ASSERT_EQ(GetInterruptCounters(Adapter(), &counters), STATUS_SUCCESS);
    EXPECT_GE(counters.DmaWork, 10u) << "a work item per 1 ms period";
    for (size_t i = 0; i < positions.size(); ++i) {
        EXPECT_EQ(positions[i] % 8, 0u) << "whole frames";
        EXPECT_LT(positions[i], 0xFF8u);
        if (i > 0) {
            EXPECT_NE(positions[i], positions[i - 1]) << "the record moves with the engine";
        }
    }
    EXPECT_EQ(asio->Close(), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Boards, DmaPositions,
                         ::testing::Values(DmaCase{"A", false}, DmaCase{"B", false}, DmaCase{"K", false},
                                           DmaCase{"A", true}, DmaCase{"L", true}, DmaCase{"D", true}),
                         [](const auto &info) {
                             return std::string(info.param.board) + (info.param.capture ? "Record" : "Playback");
                         });

// Nine cards in one machine, one driver: each card's S/PDIF input change is taken by the driver
// (status acknowledged, source enabled again, line low) on its own interrupt.
TEST_F(DeferredWork, NineCardsStartAndEachTakesItsOwnInterrupts) {
    static const char *const kBoards[] = {"A", "B", "C", "D", "E", "G", "I", "K", "L"};
    Plug(kBoards[0]);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    struct Extra {
        std::unique_ptr<machine::card::Card> card;
        PDEVICE_OBJECT pdo = nullptr;
    };
    std::vector<Extra> extra;
    for (size_t i = 1; i < sizeof(kBoards) / sizeof(kBoards[0]); ++i) {
        machine::card::CardPlacement placement;
        placement.io_base = uint32_t(0xD000 + 0x100 * i);
        placement.vector = uint32_t(17 + i);
        placement.slot = uint8_t(4 + i);
        Extra e;
        e.card = std::make_unique<machine::card::Card>(*machine::card::FindBoard(kBoards[i]), placement);
        e.pdo = km::io::CreatePciPdo(*e.card);
        ASSERT_EQ(km::io::AddAndStartDevice(Fdo()->DriverObject, e.pdo), STATUS_SUCCESS) << kBoards[i];
        extra.push_back(std::move(e));
    }
    std::vector<machine::card::Card *> cards = {card_};
    for (Extra &e : extra) cards.push_back(e.card.get());
    Run(10);

    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(kBoards[i]);
        machine::card::Controller &c = cards[i]->controller();
        const uint64_t before = machine::InterruptController::Current().DeliveredCount(cards[i]->InterruptVector());
        c.SetSpdifInput(0, {true, 44100});
        EXPECT_EQ(c.PortRead(0x71, 1) & 0x80, 0x80u) << "the change is latched";
        Run(5);
        EXPECT_GT(machine::InterruptController::Current().DeliveredCount(cards[i]->InterruptVector()), before);
        EXPECT_EQ(c.PortRead(0x71, 1) & 0x80, 0u) << "acknowledged by the work item";
        EXPECT_EQ(c.PortRead(0x44, 2) & 0x0100, 0x0100u) << "enabled again";
        EXPECT_FALSE(c.LineRaised());
    }

    for (Extra &e : extra) {
        EXPECT_EQ(km::io::RemoveDevice(e.pdo), STATUS_SUCCESS);
        km::io::DeletePciPdo(e.pdo);
        machine::InterruptController::Current().Disconnect(e.card->InterruptVector());
    }
}

}  // namespace
}  // namespace miniportstest
