#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "card_fixture.h"

namespace card_test {
namespace {

class CardRecord : public CardTest {
protected:
    // Programs a record engine block (word size and period) on buf and starts it.
    void StartRecord(uint8_t base, uint8_t bit, const DmaBuffer &buf) {
        Write32(base, buf.Physical());
        Write16(base + reg::kBlockSize, uint16_t(buf.Length() / 4 - 1));
        Write16(base + reg::kBlockPeriod, uint16_t(buf.Length() / 8 - 1));
        SetBits8(reg::kDmaStart, bit);
    }
};

// Magnitude of the DFT bin at hz, as a fraction of full scale for a pure sine.
double ToneLevel(const std::vector<double> &x, double hz, double rate) {
    std::complex<double> sum = 0;
    for (size_t n = 0; n < x.size(); ++n) sum += x[n] * std::polar(1.0, -2 * std::numbers::pi * hz * double(n) / rate);
    return 2 * std::abs(sum) / double(x.size());
}

size_t RisingZeroCrossings(const std::vector<double> &x) {
    size_t count = 0;
    for (size_t n = 1; n < x.size(); ++n) count += x[n - 1] < 0 && x[n] >= 0;
    return count;
}

TEST_F(CardRecord, RecordEngineWritesTheToneOfItsSource) {
    struct Case {
        Engine engine;
        uint8_t base, bit, format_reg;
        uint8_t width_shift;
        bool wide;
        unsigned rate_index;
        double rate;
    };
    const Case cases[] = {
        {Engine::kRecord1, reg::kRecord1Base, reg::kEngineRecord1, reg::kRecord1Format, 0, false, 2, 48000},
        {Engine::kRecord2, reg::kRecord2Base, reg::kEngineRecord2, reg::kRecord2Format, 2, true, 5, 96000},
        {Engine::kRecord1, reg::kRecord1Base, reg::kEngineRecord1, reg::kRecord1Format, 0, true, 1, 44100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, wide " << c.wide);
        card_.controller().Reset();
        card_.controller().SetRecordSource(c.engine, Signal::Tone(1000, 0.5));
        const unsigned container = c.wide ? 4 : 2;
        const size_t frames = size_t(c.rate / 10);  // 100 ms of buffer
        DmaBuffer buf(frames * 2 * container);
        Write8(c.format_reg, uint8_t(c.rate_index | (c.wide ? 0xC0 : 0)));
        Write8(reg::kRecordWidth, uint8_t((c.wide ? reg::kWidthCode32 : 0) << c.width_shift));
        StartRecord(c.base, c.bit, buf);
        scheduler_.Advance(99 * kMillisecond);  // less than one pass: nothing overwritten
        Write8(reg::kDmaStart, 0);

        const size_t written = (Read32(c.base) - buf.Physical()) / (2 * container);
        ASSERT_GT(written, frames * 9 / 10);
        std::vector<double> left, right;
        for (size_t f = 0; f < written; ++f) {
            const double scale = c.wide ? 2147483648.0 : 32768.0;
            left.push_back((c.wide ? buf.At<int32_t>(2 * f) : buf.At<int16_t>(2 * f)) / scale);
            right.push_back((c.wide ? buf.At<int32_t>(2 * f + 1) : buf.At<int16_t>(2 * f + 1)) / scale);
        }
        const double seconds = double(written) / c.rate;
        EXPECT_NEAR(double(RisingZeroCrossings(left)), 1000 * seconds, 1.5);
        EXPECT_NEAR(ToneLevel(left, 1000, c.rate), 0.5, 0.01);
        EXPECT_NEAR(ToneLevel(left, 1100, c.rate), 0.0, 0.01);
        EXPECT_EQ(left, right);
        // Nothing past the engine's position was touched.
        for (size_t b = written * 2 * container; b < buf.Length(); ++b) ASSERT_EQ(buf.data()[b], 0) << b;
    }
}

// With bits 0-1 of its register 0x72 at 2 the record codec records its link input, the front pair
// of what the multichannel engine plays, in place of its mixer (whose line input plays a tone
// here): silence for the 20 ms margin, then the played frames in order, each whole.
TEST_F(CardRecord, TheRecordCodecsLinkInputRecordsTheMultichannelFrontPair) {
    card_.SetJack(InputJack::kLineIn, Signal::Tone(440, 0.5));
    chips::Ac97Codec &codec = card_.links().Ac97().Codec(0);
    codec.LinkWrite(0x10, 0x0808);
    codec.LinkWrite(0x72, 0x0002);
    const unsigned channels = 6, frames = 4800;
    auto pattern = [](unsigned f, unsigned c) { return int16_t((f * 37 + c * 11) % 20000 + 1); };
    DmaBuffer play(channels * 2 * frames);
    for (unsigned f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c) play.Put<int16_t>(f * channels + c, pattern(f, c));
    ProgramMultichannel(play, channels, 2, false);  // 48 kHz, 16 bits
    DmaBuffer rec(frames * 4);
    Write8(reg::kRecord1Format, 2);  // 48 kHz
    StartRecord(reg::kRecord1Base, reg::kEngineRecord1, rec);
    SetBits8(reg::kDmaStart, reg::kEngineMultiPlay);
    // A driver looks at the card every millisecond or two; each access brings the engines up to time.
    for (int ms = 0; ms < 80; ++ms) {
        scheduler_.Advance(kMillisecond);
        Read8(reg::kDmaStart);
    }
    Write8(reg::kDmaStart, 0);

    const size_t written = (Read32(reg::kRecord1Base) - rec.Physical()) / 4;
    ASSERT_GT(written, 3000u);
    size_t lead = 0;
    while (lead < written && rec.At<int16_t>(2 * lead) == 0 && rec.At<int16_t>(2 * lead + 1) == 0) ++lead;
    EXPECT_NEAR(double(lead), 960.0, 96.0) << "the margin, and no line input";
    ASSERT_LT(lead + 1000, written);
    for (size_t i = lead; i < written; ++i) {
        ASSERT_EQ(rec.At<int16_t>(2 * i), pattern(unsigned(i - lead), 0)) << i;
        ASSERT_EQ(rec.At<int16_t>(2 * i + 1), pattern(unsigned(i - lead), 1)) << i;
    }
}

TEST_F(CardRecord, EachRecordEngineRecordsItsOwnSource) {
    DmaBuffer a(4800), b(4800), c(4800);
    for (DmaBuffer *buf : {&a, &b, &c}) std::memset(buf->data(), 0x55, buf->Length());
    card_.controller().SetRecordSource(Engine::kRecord1, Signal::Tone(440, 0.25));
    card_.controller().SetRecordSource(Engine::kRecord2, Signal::Silence());
    card_.controller().SetRecordSource(Engine::kRecord3, Signal::Samples({0x12340000, -0x56780000}, 2));
    StartRecord(reg::kRecord1Base, reg::kEngineRecord1, a);
    StartRecord(reg::kRecord2Base, reg::kEngineRecord2, b);
    StartRecord(reg::kRecord3Base, reg::kEngineRecord3, c);
    scheduler_.Advance(20 * kMillisecond);  // 960 frames of 16-bit stereo: 3840 bytes each
    Write8(reg::kDmaStart, 0);

    bool tone_seen = false;
    for (size_t i = 0; i < 960; ++i) {
        tone_seen |= a.At<int16_t>(2 * i) != 0;
        ASSERT_EQ(b.At<int16_t>(2 * i), 0) << i;
        ASSERT_EQ(c.At<int16_t>(2 * i), 0x1234) << i;
        ASSERT_EQ(c.At<int16_t>(2 * i + 1), -0x5678) << i;
    }
    EXPECT_TRUE(tone_seen);
    EXPECT_EQ(b.data()[4000], 0x55);  // beyond the position: untouched
}

// The third record engine records the S/PDIF input that 0x72 selects, at that input's rate and in
// the width 0x4A gives it; without a signal it runs on the first engine's clock and records zeros.
TEST_F(CardRecord, ThirdRecordEngineRecordsTheSelectedSpdifInput) {
    struct Case {
        const char *name;
        bool first_present, second_present;
        uint8_t select;  // 0x72
        bool wide;
        double rate;       // the engine's expected clock
        double hz, level;  // the expected tone; level 0 for silence
    };
    const Case cases[] = {
        {"first input, 44.1 kHz, 16 bits", true, false, 0, false, 44100, 1000, 0.5},
        {"first input, 96 kHz, 32 bits", true, true, 0, true, 96000, 1000, 0.5},
        {"second input selected", true, true, 1, false, 48000, 750, 0.25},
        {"selected input without signal", false, true, 0, false, 32000, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        card_.controller().Reset();
        card_.controller().SetSpdifInput(0, {c.first_present, c.wide ? 96000u : 44100u});
        card_.controller().SetSpdifInput(1, {c.second_present, 48000});
        card_.controller().SetSpdifSignal(0, Signal::Tone(1000, 0.5));
        card_.controller().SetSpdifSignal(1, Signal::Tone(750, 0.25));
        Write8(reg::kSpdifInSelect, c.select);
        Write8(reg::kRecord1Format, 0x00);  // the first engine's clock: 32 kHz
        Write8(reg::kRecordWidth, uint8_t((c.wide ? reg::kWidthCode32 : 0) << 4));
        const unsigned container = c.wide ? 4 : 2;
        DmaBuffer buf(size_t(96000 / 10) * 2 * container);  // 100 ms at the fastest case
        std::memset(buf.data(), 0x55, buf.Length());
        StartRecord(reg::kRecord3Base, reg::kEngineRecord3, buf);
        scheduler_.Advance(50 * kMillisecond);
        Write8(reg::kDmaStart, 0);

        const size_t written = (Read32(reg::kRecord3Base) - buf.Physical()) / (2 * container);
        EXPECT_NEAR(double(written), c.rate / 20, 1.0) << "50 ms at the engine's clock";
        std::vector<double> left, right;
        for (size_t f = 0; f < written; ++f) {
            const double scale = c.wide ? 2147483648.0 : 32768.0;
            left.push_back((c.wide ? buf.At<int32_t>(2 * f) : buf.At<int16_t>(2 * f)) / scale);
            right.push_back((c.wide ? buf.At<int32_t>(2 * f + 1) : buf.At<int16_t>(2 * f + 1)) / scale);
        }
        ASSERT_FALSE(left.empty());
        EXPECT_EQ(left, right);
        if (c.level == 0) {
            for (double v : left) ASSERT_EQ(v, 0.0);
            continue;
        }
        EXPECT_NEAR(double(RisingZeroCrossings(left)), c.hz / 20, 1.5);
        EXPECT_NEAR(ToneLevel(left, c.hz, c.rate), c.level, 0.01);
        EXPECT_EQ(buf.data()[written * 2 * container], 0x55) << "nothing past the position";
    }
}

// A new rate on the receiver takes effect at once on the running engine.
TEST_F(CardRecord, ThirdRecordEngineFollowsTheReceiversRate) {
    DmaBuffer buf(96000 / 5 * 4);
    card_.controller().SetSpdifInput(0, {true, 48000});
    card_.controller().SetSpdifSignal(0, Signal::Tone(1000, 0.5));
    StartRecord(reg::kRecord3Base, reg::kEngineRecord3, buf);
    scheduler_.Advance(20 * kMillisecond);
    const uint32_t first = Read32(reg::kRecord3Base) - buf.Physical();
    card_.controller().SetSpdifInput(0, {true, 96000});
    scheduler_.Advance(20 * kMillisecond);
    const uint32_t second = Read32(reg::kRecord3Base) - buf.Physical() - first;
    EXPECT_NEAR(double(first), 960.0 * 4, 4.0);
    EXPECT_NEAR(double(second), 1920.0 * 4, 4.0);
}

TEST_F(CardRecord, RecordEngineWrapsAndRaisesItsPeriodBit) {
    DmaBuffer buf(1920);  // 480 frames: 10 ms at 48 kHz, 5 ms periods
    Write16(reg::kIrqMask, reg::kEngineRecord2);
    card_.controller().SetRecordSource(Engine::kRecord2, Signal::Tone(1000, 0.5));
    StartRecord(reg::kRecord2Base, reg::kEngineRecord2, buf);
    const Nanoseconds start = scheduler_.Now();
    scheduler_.Advance(4 * kMillisecond);
    EXPECT_EQ(Read16(reg::kIrqStatus), 0u);
    scheduler_.Advance(2 * kMillisecond);
    EXPECT_EQ(Read16(reg::kIrqStatus), reg::kEngineRecord2);
    EXPECT_TRUE(card_.controller().LineRaised());
    Write16(reg::kIrqMask, 0);
    scheduler_.Advance(17 * kMillisecond);
    const uint64_t frames = (scheduler_.Now() - start) * 48000 / kSecond;
    EXPECT_EQ(Read32(reg::kRecord2Base), buf.Physical() + (frames * 4) % 1920);
}

}  // namespace
}  // namespace card_test
