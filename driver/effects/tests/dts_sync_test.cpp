// A frame body that spells the DTS sync word at a 16-bit position would make a receiver lose the
// frame: the encoder rewrites such a frame with one more transient subband. The test makes the
// eight 8-bit LFE codes of a frame spell the sync word by solving for the LFE input that gives
// them, at a 16-bit position and, as the control, 8 bits further on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <vector>

#include "dts_tables.h"
#include "dts_test_support.h"

using namespace dtstest;

namespace {

constexpr uint32_t kSync = 0x7FFE8001;
constexpr int kHistoryFrames = 3;  // frames of tones before the frame under test
constexpr int kFrames = kHistoryFrames + 3;

// What the frame under test carries, read from its burst.
struct FrameLayout {
    uint32_t lfeBit = 0;  // first bit of the LFE codes, counted from the sync word
    int transients = 0;
    std::array<int, 8> lfe{};
};

class BurstReader {
public:
    explicit BurstReader(const std::vector<uint8_t> &burst) : burst_(burst) {}
    uint32_t Bits(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++bit_) {
            const int w = 4 + static_cast<int>(bit_ / 16);
            const uint16_t word = uint16_t(burst_[2 * w] | (burst_[2 * w + 1] << 8));
            v = (v << 1) | ((word >> (15 - bit_ % 16)) & 1);
        }
        return v;
    }
    void Skip(uint32_t bits) { bit_ += bits; }
    uint32_t At() const { return bit_; }

private:
    const std::vector<uint8_t> &burst_;
    uint32_t bit_ = 0;
};

FrameLayout ReadLayout(const std::vector<uint8_t> &burst, uint32_t headerBits) {
    BurstReader r(burst);
    FrameLayout f;
    r.Skip(headerBits + 5);
    bool predicted[5][32];
    int predictedCount = 0;
    for (auto &channel : predicted) {
        for (int j = 0; j < 32; ++j) {
            channel[j] = r.Bits(1) != 0;
            predictedCount += j < 30 && channel[j];
        }
    }
    r.Skip(12 * predictedCount);
    int allocation[5][30];
    for (auto &channel : allocation)
        for (int &a : channel) a = static_cast<int>(r.Bits(5));
    bool transient[5][30] = {};
    for (int ch = 0; ch < 5; ++ch) {
        for (int j = 0; j < 30; ++j) {
            if (allocation[ch][j] == 0) continue;
            transient[ch][j] = r.Bits(2) != 0;
            f.transients += transient[ch][j];
        }
    }
    for (int ch = 0; ch < 5; ++ch) {
        for (int j = 0; j < 30; ++j) {
            if (allocation[ch][j] != 0) r.Skip(transient[ch][j] ? 14 : 7);
        }
        r.Skip(14);
    }
    r.Skip(5 * 20);
    f.lfeBit = r.At();
    for (int &code : f.lfe) code = static_cast<int8_t>(r.Bits(8));
    return f;
}

// 16-bit positions after the frame's first word where the burst's payload reads 0x7FFE, 0x8001.
int SyncWordsInBody(const std::vector<uint8_t> &burst) {
    int found = 0;
    for (size_t w = 5; 2 * w + 3 < burst.size(); ++w) {
        const uint16_t a = uint16_t(burst[2 * w] | (burst[2 * w + 1] << 8));
        const uint16_t b = uint16_t(burst[2 * w + 2] | (burst[2 * w + 3] << 8));
        found += a == (kSync >> 16) && b == (kSync & 0xFFFF);
    }
    return found;
}

// The LFE scale factor the frame under test is made to use: a large one, so that the LFE input
// is large against its 24-bit steps.
constexpr int kLfeScaleIndex = 44;

// LFE codes that hold the sync word from bit `offset` of the first code on (3..7); the free bits
// around it keep those codes small. Eight codes, the word in codes first..first+4; the other
// three bring the codes' root mean square to 0.94 of the scale factor's step count (26.9), where
// the encoder picks that same scale factor again.
std::array<int, 8> SyncCodes(int first, int offset) {
    std::array<int, 8> codes{};
    for (int k = 0; k < 5; ++k) {
        int best = 0;
        for (int fill = 0; fill < 2; ++fill) {
            int v = 0;
            for (int b = 0; b < 8; ++b) {
                const int at = 8 * k + b - offset;  // bit of the sync word, outside it a free bit
                const int bit = at >= 0 && at < 32 ? (kSync >> (31 - at)) & 1 : fill;
                v = (v << 1) | bit;
            }
            v = static_cast<int8_t>(v);
            if (fill == 0 || std::abs(v) < std::abs(best)) best = v;
        }
        codes[first + k] = best;
    }
    double squares = 0;
    for (int c : codes) squares += c * c;
    const int others = static_cast<int>(std::lround(std::sqrt((26.9 * 26.9 * 8 - squares) / 3)));
    for (int k = 0, sign = 1; k < 8; ++k) {
        if (k < first || k > first + 4) codes[k] = sign * others, sign = -sign;
    }
    return codes;
}

// The LFE input of one frame (24-bit units, no earlier LFE) whose every 64th filtered sample is
// the code times the LFE step of kLfeScaleIndex: least-norm solution of 8 equations.
std::vector<double> LfeInputFor(const std::array<int, 8> &codes) {
    const double sections[3][4] = {
        {1.96960407249979, -0.9698530866436986, -1.964335822149963, 0.9999999999999996},
        {1.978554576467962, -0.9787938538720836, -1.995184724925547, 1.000000000000002},
        {1.99227870892631, -0.9925096137076496, -1.997418059349576, 1.0},
    };
    std::vector<double> h(512);
    double w[3][2] = {};
    for (int n = 0; n < 512; ++n) {
        double x = n == 0 ? 3.102837678156222e-05 : 0.0;
        for (int s = 0; s < 3; ++s) {
            const double v = x + sections[s][0] * w[s][0] + sections[s][1] * w[s][1];
            x = v + sections[s][2] * w[s][0] + sections[s][3] * w[s][1];
            w[s][1] = w[s][0];
            w[s][0] = v;
        }
        h[static_cast<size_t>(n)] = x;
    }
    auto a = [&h](int k, int n) { return n <= 64 * k + 63 ? h[static_cast<size_t>(64 * k + 63 - n)] : 0.0; };
    double m[8][9];
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            double sum = 0;
            for (int n = 0; n < 512; ++n) sum += a(i, n) * a(j, n);
            m[i][j] = sum;
        }
        m[i][8] = codes[static_cast<size_t>(i)] * 0.035 * dts::kScaleFactors[kLfeScaleIndex];
    }
    for (int c = 0; c < 8; ++c) {
        for (int r = c + 1; r < 8; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < 9; ++k) m[r][k] -= f * m[c][k];
        }
    }
    double lambda[8];
    for (int r = 7; r >= 0; --r) {
        double v = m[r][8];
        for (int k = r + 1; k < 8; ++k) v -= m[r][k] * lambda[k];
        lambda[r] = v / m[r][r];
    }
    std::vector<double> x(512);
    for (int n = 0; n < 512; ++n) {
        for (int k = 0; k < 8; ++k) x[static_cast<size_t>(n)] += a(k, n) * lambda[k];
    }
    return x;
}

// The five main channels carry tones, or full-band noise that fills the frame to its budget.
struct Signal {
    bool noise;
    double level;
    std::vector<double> lfe;  // of the frame under test, 24-bit units
    double operator()(int ch, int n) const {
        if (ch == 3) {
            const int at = n - kHistoryFrames * 512;
            return at >= 0 && at < 512 && !lfe.empty() ? lfe[static_cast<size_t>(at)] / 8388608.0 : 0.0;
        }
        if (noise) {
            uint32_t z = static_cast<uint32_t>(n) * 2654435761u + static_cast<uint32_t>(ch) * 40503u;
            z = (z ^ (z >> 15)) * 2246822519u;
            z ^= z >> 13;
            return level * (static_cast<double>(z & 0xFFFF) / 32768.0 - 1.0);
        }
        return level * std::sin(2 * kPi * kToneHz[ch] * n / 48000);
    }
};

class DtsSync : public ::testing::TestWithParam<bool> {};

TEST_P(DtsSync, AFrameSpellingTheSyncWordIsRewrittenWithOneMoreTransientSubband) {
    // Levels until the LFE codes start where the word can sit in them (3 to 7 bits into a code).
    Signal signal{GetParam(), 0, {}};
    FrameLayout plain;
    uint32_t headerBits = 0;
    for (double level : {0.25, 0.2, 0.3, 0.15, 0.35, 0.1, 0.4, 0.05}) {
        signal = Signal{GetParam(), level, {}};
        auto state = std::make_unique<dts::CDtsEncoder>();
        dts::CDtsEncoder::Init(state.get(), 24);
        headerBits = state->HeaderBits();
        const Encoded e = EncodeSignal(24, kFrames, std::cref(signal));
        plain = ReadLayout(e.bursts[kHistoryFrames], headerBits);
        const uint32_t offset = (8 - plain.lfeBit % 8) % 8;
        if (offset >= 3) break;
        plain.lfeBit = 0;
    }
    ASSERT_NE(plain.lfeBit, 0u) << "no level puts the LFE codes where the word fits";
    const int offset = static_cast<int>((8 - plain.lfeBit % 8) % 8);
    int first = 0;
    while ((plain.lfeBit + 8 * first + offset) % 16 != 0) ++first;

    struct Case {
        const char *name;
        int first;
        uint32_t rewrites;
        int extraTransients;
        uint32_t lfeShift;
    };
    const Case cases[] = {
        {"word at a 16-bit position", first, 1, 1, 7},
        {"word 8 bits off", first == 0 ? 1 : first - 1, 0, 0, 0},
    };
    std::string allFrames;
    for (int f = 0; f < kFrames; ++f) allFrames += "512,6,5.1(side)\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<int, 8> codes = SyncCodes(c.first, offset);
        signal.lfe = LfeInputFor(codes);
        for (double v : signal.lfe) ASSERT_LT(std::fabs(v), 8388607.0);
        const Encoded e = EncodeSignal(24, kFrames, std::cref(signal));
        EXPECT_EQ(e.rewrites, c.rewrites);
        const std::vector<uint8_t> &burst = e.bursts[kHistoryFrames];
        const FrameLayout coded = ReadLayout(burst, headerBits);
        EXPECT_EQ(coded.lfe, codes) << "the frame carries the codes asked for";
        EXPECT_EQ(coded.transients, plain.transients + c.extraTransients);
        EXPECT_EQ(coded.lfeBit, plain.lfeBit + c.lfeShift);
        EXPECT_EQ(SyncWordsInBody(burst), 0);
        for (uint32_t bits : e.frameBits) EXPECT_LE(bits, dts::kFrameBits);

        ASSERT_TRUE(FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
        const std::string path = TempPath("sync.spdif");
        WriteCapture(e.bursts, path);
        const Decoded d = DecodeCapture(path);
        std::remove(path.c_str());
        EXPECT_EQ(d.status, 0) << d.log;
        EXPECT_EQ(d.log, "");
        EXPECT_EQ(d.frames, allFrames);
    }
}

INSTANTIATE_TEST_SUITE_P(MainChannels, DtsSync, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "FullBandNoise" : "Tones"; });

// A frame as a string of bits whose rewrite, like the encoder's, inserts a 7-bit scale factor at
// a fixed point, so that everything after it moves by 7 bits.
class BitFrame {
public:
    BitFrame(size_t insertAt, size_t bits) : insertAt_(insertAt), bits_(bits, 0) {}
    void Spell(size_t at) {
        for (size_t i = 0; i < 32; ++i) bits_[at + i] = (kSync >> (31 - i)) & 1;
    }
    const ULONG *Packed() {
        words_.assign(dts::kPackedWords, 0);
        for (size_t i = 0; i < bits_.size() && i < 32 * words_.size(); ++i)
            if (bits_[i]) words_[i / 32] |= 1u << (31 - i % 32);
        return words_.data();
    }
    ULONG Bits() const { return ULONG(bits_.size()); }
    bool Rewrite() {
        if (rewritesLeft_ == 0) return false;
        --rewritesLeft_;
        bits_.insert(bits_.begin() + static_cast<std::ptrdiff_t>(insertAt_), 7, 0);
        return true;
    }
    int rewritesLeft_ = 150;

private:
    size_t insertAt_;
    std::vector<int> bits_;
    std::vector<ULONG> words_;
};

TEST(DtsSyncWord, FoundAtEverySixteenBitPositionAfterTheFirstWordWithinTheFrame) {
    struct Case {
        const char *name;
        size_t at, bits;
        bool found;
    } cases[] = {
        {"a whole word", 64, 2000, true},
        {"across two words", 80, 2000, true},
        {"from the second word's lower half on", 48, 2000, true},
        {"the first word", 0, 2000, false},
        {"from the first word's lower half on", 16, 2000, false},
        {"off the 16-bit grid", 72, 2000, false},
        {"past the bits written", 1600, 1500, false},
    };
    for (const Case &c : cases) {
        BitFrame frame(0, std::max<size_t>(c.bits, c.at + 32));
        frame.Spell(c.at);
        EXPECT_EQ(dts::HoldsSyncWord(frame.Packed(), ULONG(c.bits)), c.found) << c.name;
    }
}

// The sync word at a 16-bit position and a second one 7 bits short of the next: the first rewrite
// moves the first off the grid and the second onto it, so the frame is checked and rewritten
// again. A word ahead of the point where rewrites change the frame stays whatever is done, and
// the rewrites stop at their bound; a frame with no subband left to change is left as it is.
TEST(DtsSyncWord, ARewrittenFrameIsCheckedAgainWithinTheBound) {
    struct Case {
        const char *name;
        size_t insertAt;
        std::vector<size_t> words;
        int rewritesLeft;
        ULONG rewrites;
        bool syncLeft;
    } cases[] = {
        {"none", 200, {}, 150, 0, false},
        {"one word, moved off the grid by the first rewrite", 200, {400}, 150, 1, false},
        {"a second word that the first rewrite moves onto the grid", 200, {400, 505}, 150, 2, false},
        {"a word the rewrites cannot reach", 600, {400}, 150, dts::kMaxSyncRewrites, true},
        {"no subband left to change", 200, {400}, 0, 0, true},
    };
    for (const Case &c : cases) {
        BitFrame frame(c.insertAt, 4000);
        for (size_t at : c.words) frame.Spell(at);
        frame.rewritesLeft_ = c.rewritesLeft;
        EXPECT_EQ(dts::BreakSyncWords(frame), c.rewrites) << c.name;
        EXPECT_EQ(dts::HoldsSyncWord(frame.Packed(), frame.Bits()), c.syncLeft) << c.name;
    }
}

}  // namespace
