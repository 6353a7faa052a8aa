#include <vector>

#include "card_fixture.h"

namespace card_test {
namespace {

class CardDma : public CardTest {};

// Bytes the engine has moved between start and now, from the rate and frame size alone.
uint64_t ExpectedBytes(Nanoseconds elapsed, uint32_t rate, unsigned frame_bytes) {
    return uint64_t((unsigned __int128)elapsed * rate / kSecond) * frame_bytes;
}

TEST_F(CardDma, MultichannelAddressAdvancesAtRateTimesFrameBytes) {
    struct Case {
        unsigned channels;
        unsigned rate_index;
        bool wide;
        uint32_t rate;
        unsigned frame_bytes;
    };
    const Case cases[] = {
        {2, 2, false, 48000, 4},   {8, 2, false, 48000, 16}, {6, 5, true, 96000, 24},
        {8, 7, true, 192000, 32},  {2, 1, true, 44100, 8},   {4, 0, false, 32000, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.rate << " Hz, wide " << c.wide);
        DmaBuffer buf(c.frame_bytes * 4800);
        ProgramMultichannel(buf, c.channels, c.rate_index, c.wide);
        EXPECT_EQ(Read32(reg::kMultiPlayBase), buf.Physical());  // not started: at the base
        Write8(reg::kDmaStart, reg::kEngineMultiPlay);
        const Nanoseconds start = scheduler_.Now();
        for (Nanoseconds step : {kMillisecond / 3, 7 * kMillisecond, 40 * kMillisecond, 150 * kMillisecond}) {
            scheduler_.Advance(step);
            const uint32_t current = Read32(reg::kMultiPlayBase);
            const uint64_t moved = ExpectedBytes(scheduler_.Now() - start, c.rate, c.frame_bytes);
            EXPECT_EQ(current, buf.Physical() + moved % buf.Length());
        }
        Write8(reg::kDmaStart, 0);
        Write8(reg::kDmaReset, reg::kEngineMultiPlay);
        Write8(reg::kDmaReset, 0);
    }
}

// A driver-like interrupt routine: takes the engine bit by masking it, and a work item a little
// later unmasks it again.
class CardDmaIrq : public CardDma {
protected:
    // Deliveries on the card's line since the routine was connected.
    uint64_t Delivered() { return InterruptController::Current().DeliveredCount(card_.InterruptVector()) - before_; }
    void ConnectIsr() {
        before_ = InterruptController::Current().DeliveredCount(card_.InterruptVector());
        InterruptController::Current().Connect(card_.InterruptVector(), [this] {
            const uint16_t status = Read16(reg::kIrqStatus);
            if (!(status & reg::kEngineMultiPlay)) return false;
            Write16(reg::kIrqMask, Read16(reg::kIrqMask) & ~reg::kEngineMultiPlay);
            taken_.push_back(scheduler_.Now());
            scheduler_.After(50 * kMicrosecond, [this] { SetBits8(reg::kIrqMask, reg::kEngineMultiPlay); });
            return true;
        });
    }
    std::vector<Nanoseconds> taken_;
    uint64_t before_ = 0;
};

TEST_F(CardDmaIrq, PeriodEndRaisesStatusOncePerPeriodWhileUnmasked) {
    DmaBuffer buf(9600);  // stereo 16-bit at 48 kHz: 25 ms per half-buffer period
    ProgramMultichannel(buf, 2, 2, false);
    ConnectIsr();
    Write8(reg::kIrqMask, reg::kEngineMultiPlay);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    const Nanoseconds start = scheduler_.Now();

    scheduler_.Advance(24 * kMillisecond);
    EXPECT_EQ(Read16(reg::kIrqStatus), 0);
    EXPECT_TRUE(taken_.empty());

    scheduler_.Advance(226 * kMillisecond);  // ten periods in all
    ASSERT_EQ(taken_.size(), 10u);
    for (size_t k = 0; k < taken_.size(); ++k) {
        const Nanoseconds due = start + (k + 1) * 25 * kMillisecond;
        EXPECT_GE(taken_[k], due) << k;
        EXPECT_LT(taken_[k], due + 30 * kMicrosecond) << k;  // a few bus accesses late at most
    }
    EXPECT_EQ(Delivered(), 10u);
}

TEST_F(CardDmaIrq, MaskedEngineRaisesNothingButKeepsMoving) {
    DmaBuffer buf(9600);
    ProgramMultichannel(buf, 2, 2, false);
    ConnectIsr();
    Write8(reg::kIrqMask, 0);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    const Nanoseconds start = scheduler_.Now();
    scheduler_.Advance(110 * kMillisecond);
    EXPECT_EQ(Read16(reg::kIrqStatus), 0);
    EXPECT_FALSE(card_.controller().LineRaised());
    EXPECT_TRUE(taken_.empty());
    EXPECT_EQ(Delivered(), 0u);
    const uint64_t moved = ExpectedBytes(scheduler_.Now() - start, 48000, 4);
    EXPECT_EQ(Read32(reg::kMultiPlayBase), buf.Physical() + moved % buf.Length());
}

TEST_F(CardDma, ClearingTheMaskBitDropsTheLatchedEvent) {
    DmaBuffer buf(9600);
    ProgramMultichannel(buf, 2, 2, false);
    Write16(reg::kIrqMask, reg::kEngineMultiPlay | reg::kIrqGpio);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(26 * kMillisecond);
    EXPECT_EQ(Read16(reg::kIrqStatus), reg::kEngineMultiPlay);
    EXPECT_TRUE(card_.controller().LineRaised());

    // A byte write to the low half of the mask word, as the driver's work items do.
    Write8(reg::kIrqMask, 0);
    EXPECT_EQ(Read16(reg::kIrqMask), reg::kIrqGpio);  // the high byte kept
    EXPECT_EQ(Read16(reg::kIrqStatus), 0);
    EXPECT_FALSE(card_.controller().LineRaised());
    Write8(reg::kIrqMask, reg::kEngineMultiPlay);
    EXPECT_EQ(Read16(reg::kIrqStatus), 0);  // the dropped event does not come back
    EXPECT_FALSE(card_.controller().LineRaised());

    // Writes to the status word change nothing: it is acknowledged through the mask only.
    scheduler_.Advance(25 * kMillisecond);
    ASSERT_EQ(Read16(reg::kIrqStatus), reg::kEngineMultiPlay);
    Write16(reg::kIrqStatus, 0xFFFF);
    EXPECT_EQ(Read16(reg::kIrqStatus), reg::kEngineMultiPlay);
}

TEST_F(CardDma, ResetPulseReturnsThePositionToTheStart) {
    DmaBuffer buf(9600);
    ProgramMultichannel(buf, 2, 2, false);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(10 * kMillisecond);
    Write8(reg::kDmaStart, 0);
    const uint32_t stopped = Read32(reg::kMultiPlayBase);
    EXPECT_GT(stopped, buf.Physical());
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(Read32(reg::kMultiPlayBase), stopped);  // a stopped engine holds its place

    Write8(reg::kDmaReset, reg::kEngineMultiPlay);
    Write8(reg::kDmaReset, 0);
    EXPECT_EQ(Read32(reg::kMultiPlayBase), buf.Physical());

    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    const Nanoseconds start = scheduler_.Now();
    scheduler_.Advance(5 * kMillisecond);
    EXPECT_EQ(Read32(reg::kMultiPlayBase),
              buf.Physical() + ExpectedBytes(scheduler_.Now() - start, 48000, 4));
}

TEST_F(CardDma, PlaybackCaptureHoldsWhatTheEngineRead) {
    // Six channels of 32-bit containers; each sample tells its frame and channel.
    const unsigned channels = 6, frames = 480;
    DmaBuffer buf(channels * 4 * frames);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) buf.Put<int32_t>(f * channels + c, int32_t((f << 8) | c) << 8);
    ProgramMultichannel(buf, channels, 2, true);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(25 * kMillisecond);  // 1200 frames: the buffer two and a half times
    Write8(reg::kDmaStart, 0);

    PcmCapture cap = card_.controller().Capture(Engine::kMultiPlay);
    EXPECT_EQ(cap.rate, 48000u);
    EXPECT_EQ(cap.channels, channels);
    EXPECT_EQ(cap.container_bits, 32u);
    ASSERT_GE(cap.Frames(), 1200u);
    for (size_t f = 0; f < cap.Frames(); ++f)
        for (unsigned c = 0; c < channels; ++c)
            ASSERT_EQ(cap.samples[f * channels + c], int32_t(((f % frames) << 8) | c) << 8) << f << "/" << c;
}

TEST_F(CardDma, UnresolvableAddressSetsAnErrorAndMovesNothing) {
    Write8(reg::kIrqMask, reg::kEngineMultiPlay);
    Write32(reg::kMultiPlayBase, 0x00001000);  // no memory there
    Write32(reg::kMultiPlaySize, 9600 / 4 - 1);
    Write32(reg::kMultiPlayPeriod, 9600 / 8 - 1);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(100 * kMillisecond);
    EXPECT_EQ(card_.controller().EngineError(Engine::kMultiPlay), DmaError::kBadAddress);
    EXPECT_EQ(Read32(reg::kMultiPlayBase), 0x00001000u);
    EXPECT_EQ(Read16(reg::kIrqStatus), 0);
    EXPECT_EQ(scheduler_.PendingCount(), 0u);  // the engine stopped asking for time

    // A buffer that ends past its memory block is refused the same way.
    DmaBuffer buf(4096);
    Write8(reg::kDmaStart, 0);
    Write32(reg::kMultiPlayBase, buf.Physical());
    EXPECT_EQ(card_.controller().EngineError(Engine::kMultiPlay), DmaError::kNone);
    Write32(reg::kMultiPlaySize, 8192 / 4 - 1);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(card_.controller().EngineError(Engine::kMultiPlay), DmaError::kBadAddress);
}

}  // namespace
}  // namespace card_test
