#include <array>

#include "ac3_crc.h"
#include "ac3_signal.h"
#include "ac3_test_support.h"

using namespace ac3test;

namespace {

struct Header {
    uint32_t sync, crc1, fscod, frmsizecod, bsid, bsmod, acmod, cmixlev, surmixlev, dsurmod, lfeon, dialnorm, compre,
        langcode, audprodie, copyrightb, origbs, timecod1e, timecod2e, addbsie;
};

Header ReadHeader(BitReader &r) {
    Header h{};
    h.sync = r.Get(16);
    h.crc1 = r.Get(16);
    h.fscod = r.Get(2);
    h.frmsizecod = r.Get(6);
    h.bsid = r.Get(5);
    h.bsmod = r.Get(3);
    h.acmod = r.Get(3);
    if ((h.acmod & 1) && h.acmod != 1) h.cmixlev = r.Get(2);
    if (h.acmod & 4) h.surmixlev = r.Get(2);
    if (h.acmod == 2) h.dsurmod = r.Get(2);
    h.lfeon = r.Get(1);
    h.dialnorm = r.Get(5);
    h.compre = r.Get(1);
    h.langcode = r.Get(1);
    h.audprodie = r.Get(1);
    h.copyrightb = r.Get(1);
    h.origbs = r.Get(1);
    h.timecod1e = r.Get(1);
    h.timecod2e = r.Get(1);
    h.addbsie = r.Get(1);
    return h;
}

// Side information of an audio block of a 3/2 + LFE frame, up to the mantissas.
struct BlockInfo {
    std::array<uint32_t, 5> blksw, dithflag, chexpstr, chbwcod;
    std::array<std::vector<int>, 6> exponents;  // decoded absolute exponents; [5] is the LFE
    uint32_t dynrnge, cplstre, cplinu, lfeexpstr, baie, sdcycod, fdcycod, sgaincod, dbpbcod, floorcod;
    uint32_t snroffste, csnroffst, deltbaie, skiple, skipl;
    std::array<uint32_t, 6> fsnroffst, fgaincod;
    bool exponentsInRange = true;
};

std::vector<int> ReadExponents(BitReader &r, uint32_t strategy, int end, bool &inRange) {
    const int size = strategy == 3 ? 4 : static_cast<int>(strategy);
    const int groups = strategy == 1 && end == 7 ? 2 : (end - 1 + 3 * size - 1) / (3 * size);
    std::vector<int> e(1, static_cast<int>(r.Get(4)));
    int value = e[0];
    for (int g = 0; g < groups; ++g) {
        const uint32_t code = r.Get(7);
        const int d[3] = {static_cast<int>(code / 25) - 2, static_cast<int>(code % 25 / 5) - 2,
                          static_cast<int>(code % 5) - 2};
        for (int k = 0; k < 3; ++k) {
            value += d[k];
            inRange = inRange && value >= 0 && value <= 24;
            for (int i = 0; i < size; ++i) e.push_back(value);
        }
    }
    e.resize(end);
    return e;
}

BlockInfo ReadBlock0(BitReader &r) {
    BlockInfo b{};
    for (auto &v : b.blksw) v = r.Get(1);
    for (auto &v : b.dithflag) v = r.Get(1);
    b.dynrnge = r.Get(1);
    b.cplstre = r.Get(1);
    b.cplinu = b.cplstre ? r.Get(1) : 0;
    for (auto &v : b.chexpstr) v = r.Get(2);
    b.lfeexpstr = r.Get(1);
    for (auto &v : b.chbwcod) v = r.Get(6);
    for (int ch = 0; ch < 5; ++ch) {
        b.exponents[ch] =
            ReadExponents(r, b.chexpstr[ch], 37 + 3 * (static_cast<int>(b.chbwcod[ch]) + 12), b.exponentsInRange);
        EXPECT_EQ(r.Get(2), 0u);  // gainrng
    }
    b.exponents[5] = ReadExponents(r, 1, 7, b.exponentsInRange);
    b.baie = r.Get(1);
    if (b.baie) {
        b.sdcycod = r.Get(2);
        b.fdcycod = r.Get(2);
        b.sgaincod = r.Get(2);
        b.dbpbcod = r.Get(2);
        b.floorcod = r.Get(3);
    }
    b.snroffste = r.Get(1);
    if (b.snroffste) {
        b.csnroffst = r.Get(6);
        for (int ch = 0; ch < 6; ++ch) {
            b.fsnroffst[ch] = r.Get(4);
            b.fgaincod[ch] = r.Get(3);
        }
    }
    b.deltbaie = r.Get(1);
    b.skiple = r.Get(1);
    b.skipl = b.skiple ? r.Get(9) : 0;
    return b;
}

// The side information of the first audio block of a burst's frame.
BlockInfo BlockZeroOf(const std::vector<uint16_t> &burst) {
    const std::vector<uint16_t> frame = FrameOf(burst);
    BitReader r(frame);
    ReadHeader(r);
    return ReadBlock0(r);
}

int16_t Tone(int ch, int n, double amplitude) {
    const double f = 300.0 + 700.0 * ch;
    return static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * kPi * f * n / 48000)));
}

}  // namespace

int16_t LoudNoise(int ch, int n) {
    return ac3signal::Clip(0.7 * ac3signal::Noise(ch, n));
}

// Every frame of a multichannel stream, of tones and of full-band noise that fills the budget:
// preamble, syncinfo, bsi, both CRCs and zero stuffing.
TEST(Ac3Bitstream, EveryFrameHasFixedHeaderAndValidCrcs) {
    struct Case {
        int channels;
        int16_t (*sample)(int, int);
    } cases[] = {
        {2, [](int ch, int n) { return Tone(ch, n, 0.5); }},
        {4, [](int ch, int n) { return Tone(ch, n, 0.5); }},
        {6, [](int ch, int n) { return Tone(ch, n, 0.5); }},
        {6, LoudNoise},
    };
    for (const Case &c : cases) {
        const int channels = c.channels;
        SCOPED_TRACE(channels);
        Encoded e = EncodeSignal(channels, 8, c.sample);
        for (size_t f = 0; f < e.bursts.size(); ++f) {
            SCOPED_TRACE(f);
            const auto &burst = e.bursts[f];
            EXPECT_EQ(burst[0], 0xF872);
            EXPECT_EQ(burst[1], 0x4E1F);
            EXPECT_EQ(burst[2], 0x0001);
            EXPECT_EQ(burst[3], 20480);
            for (size_t w = 4 + kFrameWords; w < burst.size(); ++w) {
                ASSERT_EQ(burst[w], 0) << "stuffing word " << w;
            }
            const std::vector<uint16_t> frame = FrameOf(burst);
            BitReader r(frame);
            const Header h = ReadHeader(r);
            EXPECT_EQ(h.sync, 0x0B77u);
            EXPECT_EQ(h.fscod, 0u);
            EXPECT_EQ(h.frmsizecod, 36u);
            EXPECT_EQ(h.bsid, 4u);
            EXPECT_EQ(h.bsmod, 0u);
            EXPECT_EQ(h.acmod, 7u);
            EXPECT_EQ(h.cmixlev, 0u);
            EXPECT_EQ(h.surmixlev, 0u);
            EXPECT_EQ(h.lfeon, 1u);
            EXPECT_EQ(h.dialnorm, 31u);
            EXPECT_EQ(h.compre + h.langcode + h.audprodie + h.copyrightb, 0u);
            EXPECT_EQ(h.origbs, 1u);
            EXPECT_EQ(h.timecod1e + h.timecod2e + h.addbsie, 0u);
            EXPECT_EQ(r.Position(), 69u);
            // Running the CRC over each checked span, its CRC word included, gives zero.
            EXPECT_EQ(CrcBitwise(frame.data() + 1, 799), 0) << "crc1";
            EXPECT_EQ(CrcBitwise(frame.data() + 1, kFrameWords - 1), 0) << "crc2";
            EXPECT_NE(frame[kFrameWords - 1], 0);  // crc2 is really there
        }
    }
}

// Loud white noise on all six channels wants more bits than a block has: the search settles
// between the first trial (-112) and the top (15), and the mantissas use up the budget up to a
// few bytes of skip data.
TEST(Ac3Bitstream, FullBandNoiseFillsTheBlockBudget) {
    Encoded e = EncodeSignal(6, 6, LoudNoise);
    for (size_t f = 1; f < e.bursts.size(); ++f) {
        SCOPED_TRACE(f);
        const BlockInfo b = BlockZeroOf(e.bursts[f]);
        const int offset = 16 * (static_cast<int>(b.csnroffst) - 15) + static_cast<int>(b.fsnroffst[0]);
        std::printf("[ac3] noise frame %zu: snr offset %d, skiple %u skipl %u\n", f, offset, b.skiple, b.skipl);
        EXPECT_GT(offset, -112);
        EXPECT_LT(offset, 0) << "the budget binds";
        EXPECT_LT(b.skipl, 8u) << "bits left over";
    }
}

TEST(Ac3Bitstream, FirstFrameFillsTheSecondBurstAndBurstsAlternate) {
    ac3::CAc3Encoder *encoder = nullptr;
    ASSERT_EQ(ac3::CAc3Encoder::Create(&encoder), STATUS_SUCCESS);
    std::vector<SHORT> block(256 * 2, 1000);
    for (int b = 0; b < 6; ++b) {
        EXPECT_EQ(encoder->EncodeBlock(block.data(), 2), STATUS_SUCCESS);
        // Until the sixth block the preamble is not written.
        EXPECT_EQ(BurstWord(encoder, 1, 0), b == 5 ? 0xF872 : 0);
    }
    EXPECT_EQ(BurstWord(encoder, 1, 4), 0x0B77);
    for (int w = 0; w < static_cast<int>(ac3::kBurstWords); ++w) {
        ASSERT_EQ(BurstWord(encoder, 0, w), 0) << w;
    }
    for (int b = 0; b < 6; ++b) {
        encoder->EncodeBlock(block.data(), 2);
    }
    EXPECT_EQ(BurstWord(encoder, 0, 0), 0xF872);
    EXPECT_EQ(BurstWord(encoder, 0, 4), 0x0B77);
    ac3::CAc3Encoder::Destroy(encoder);
}

// The first block's side information: the stream's fixed choices, exponents a decoder accepts,
// and an SNR offset never above csnroffst 15 / fsnroffst 15.
TEST(Ac3Bitstream, BlockZeroSideInformation) {
    struct Case {
        const char *name;
        double amplitude;
    } cases[] = {{"silence", 0.0}, {"tones", 0.5}, {"full scale", 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Encoded e = EncodeSignal(6, 4, [&](int ch, int n) { return Tone(ch, n, c.amplitude); });
        for (const auto &burst : e.bursts) {
            const BlockInfo b = BlockZeroOf(burst);
            EXPECT_EQ(b.dynrnge, 0u);
            EXPECT_EQ(b.cplstre, 1u);
            EXPECT_EQ(b.cplinu, 0u);
            EXPECT_EQ(b.lfeexpstr, 1u);
            for (int ch = 0; ch < 5; ++ch) {
                EXPECT_TRUE(b.chexpstr[ch] == 2 || b.chexpstr[ch] == 3);
                EXPECT_EQ(b.chbwcod[ch], 36u);
            }
            EXPECT_TRUE(b.exponentsInRange);
            EXPECT_EQ(b.baie, 1u);
            EXPECT_EQ(b.sdcycod, 2u);
            EXPECT_EQ(b.fdcycod, 1u);
            EXPECT_EQ(b.sgaincod, 1u);
            EXPECT_EQ(b.dbpbcod, 2u);
            EXPECT_EQ(b.floorcod, 7u);
            EXPECT_EQ(b.snroffste, 1u);
            const int v = 16 * (static_cast<int>(b.csnroffst) - 15) + static_cast<int>(b.fsnroffst[0]);
            EXPECT_LE(v, 15);
            for (int ch = 0; ch < 6; ++ch) {
                EXPECT_EQ(b.fsnroffst[ch], b.fsnroffst[0]);
                EXPECT_EQ(b.fgaincod[ch], 4u);
            }
            EXPECT_EQ(b.deltbaie, 0u);
            if (c.amplitude == 0.0) {
                // Nothing to code: exponents fall to 24 as fast as the differences allow, no
                // mantissa needs bits, and the block's budget becomes skip data.
                EXPECT_EQ(b.exponents[0][0], 15);
                EXPECT_EQ(b.exponents[0][180], 24);
                EXPECT_EQ(v, 15);
                EXPECT_EQ(b.skiple, 1u);
                EXPECT_GT(b.skipl, 200u);
            }
        }
    }
}

// Block switching follows the transient detector: a loud attack after quiet switches block 0
// of that frame to short transforms (and D45 exponents); an attack that does not double the
// energy, and a signal too quiet to matter, never switch.
TEST(Ac3Bitstream, AttackSwitchesToShortBlocksOnlyWhenLoudEnough) {
    struct Case {
        const char *name;
        double before;  // amplitude of the 1 kHz tone before the attack
        double after;   // amplitude of the burst from the start of frame 3
        bool switches;
    } cases[] = {
        {"attack after silence", 0.0, 0.5, true},
        {"attack after quiet tone", 0.01, 0.6, true},
        {"less than double", 0.4, 0.5, false},
        {"too quiet", 0.0, 0.001, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int onset = 3 * kFrameSamples;
        Encoded e = EncodeSignal(6, 5, [&](int ch, int n) {
            if (ch != 0) return int16_t(0);
            const double a = n < onset ? c.before : c.after;
            // A click-rich burst: the tone plus a high component the detector's high-pass sees.
            const double x = std::sin(2 * kPi * 1000 * n / 48000) * 0.5 + std::sin(2 * kPi * 11000 * n / 48000) * 0.5;
            return static_cast<int16_t>(std::lround(a * 32767 * x));
        });
        // Frame 0 holds the stream's own start, itself an attack when the signal is loud.
        for (size_t f = 1; f < e.bursts.size(); ++f) {
            const BlockInfo b = BlockZeroOf(e.bursts[f]);
            const bool expect = c.switches && f == 3;
            EXPECT_EQ(b.blksw[0], expect ? 1u : 0u) << "frame " << f;
            EXPECT_EQ(b.dithflag[0], expect ? 0u : 1u) << "frame " << f;
            if (expect) {
                EXPECT_EQ(b.chexpstr[0], 3u);
            }
            for (int ch = 1; ch < 5; ++ch) {
                EXPECT_EQ(b.blksw[ch], 0u);
            }
        }
    }
}

TEST(Ac3Bitstream, UnsupportedChannelCountsAreRefusedAndCodeNothing) {
    ac3::CAc3Encoder *encoder = nullptr;
    ASSERT_EQ(ac3::CAc3Encoder::Create(&encoder), STATUS_SUCCESS);
    std::vector<SHORT> block(256 * 8, 1000);
    for (ULONG channels : {0u, 1u, 3u, 5u, 7u, 8u}) {
        EXPECT_EQ(encoder->EncodeBlock(block.data(), channels), STATUS_INVALID_PARAMETER) << channels;
        EXPECT_EQ(encoder->BlockIndex(), 0);
    }
    for (size_t i = 0; i < ac3::kOutputAreaBytes; ++i) {
        ASSERT_EQ(encoder->OutputArea()[i], 0) << i;
    }
    ac3::CAc3Encoder::Destroy(encoder);
}

namespace {

struct DirectRun {
    std::vector<uint16_t> frame;
    std::vector<ac3::Ac3Result> results;
    std::vector<USHORT> statuses;
};

// Drives CodeFrameBlock with the caller's own request record for one frame.
DirectRun CodeOneFrame(USHORT configuration, USHORT information, int inputChannels) {
    ac3::CAc3Encoder *encoder = nullptr;
    EXPECT_EQ(ac3::CAc3Encoder::Create(&encoder), STATUS_SUCCESS);
    DirectRun run;
    run.frame.assign(ac3::kBurstWords, 0);
    std::vector<double> samples(256 * inputChannels);
    ac3::Ac3Request request{};
    request.Configuration = configuration;
    request.Information = information;
    request.Frame = run.frame.data();
    for (int slot = 0; slot < 6; ++slot) {
        const int input = slot == 0 ? 0 : (slot == 2 ? 1 : -1);
        request.Channels[slot] = input < 0 ? samples.data() : samples.data() + input;
        request.Strides[slot] = static_cast<SHORT>(input < 0 ? 0 : inputChannels);
    }
    for (int b = 0; b < 6; ++b) {
        for (int n = 0; n < 256; ++n) {
            for (int ch = 0; ch < inputChannels; ++ch) {
                samples[n * inputChannels + ch] = Tone(ch, b * 256 + n, 0.5) / 32768.0;
            }
        }
        ac3::Ac3Result result{};
        ac3::CAc3Encoder::CodeFrameBlock(encoder, &request, &result);
        request.WordsSoFar = result.FrameWords;
        run.results.push_back(result);
        run.statuses.push_back(encoder->Status());
    }
    EXPECT_EQ(encoder->BlockIndex(), 0);
    ac3::CAc3Encoder::Destroy(encoder);
    run.frame.resize(kFrameWords);
    return run;
}

}  // namespace

TEST(Ac3Bitstream, RequestErrorsCodeNothing) {
    struct Case {
        USHORT configuration;
        USHORT information;
        USHORT status;
    } cases[] = {
        {0x000B, 0x049F, ac3::kStatusBadAcmod},      // acmod 3
        {0x0009, 0x049F, ac3::kStatusBadAcmod},      // acmod 1
        {0x100F, 0x049F, ac3::kStatusBadFscod},      // 44.1 kHz
        {0x000F, 0x0480, ac3::kStatusBadDialnorm},   // dialnorm 0
        {0x000F, 0x041F, ac3::kStatusBadBandwidth},  // bandwidth index 8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        const DirectRun run = CodeOneFrame(c.configuration, c.information, 2);
        for (int b = 0; b < 6; ++b) {
            EXPECT_EQ(run.statuses[b], c.status);
            EXPECT_EQ(run.results[b].BlockWords, 0);
            EXPECT_EQ(run.results[b].FrameWords, 0);
        }
        for (uint16_t w : run.frame) {
            ASSERT_EQ(w, 0);
        }
    }
}

// Word counts the caller sees per block; A/52 wants blocks 0 and 1 inside the first 5/8.
TEST(Ac3Bitstream, BlockWordCountsAddUpAndFirstTwoBlocksLieInFirstFiveEighths) {
    for (USHORT configuration : {USHORT(0x000F), USHORT(0x0002)}) {
        SCOPED_TRACE(configuration);
        const DirectRun run = CodeOneFrame(configuration, 0x049F, 2);
        int total = 0;
        for (int b = 0; b < 6; ++b) {
            EXPECT_EQ(run.statuses[b], ac3::kStatusOk);
            total += run.results[b].BlockWords;
            EXPECT_EQ(run.results[b].FrameWords, total);
        }
        EXPECT_EQ(total, kFrameWords);
        EXPECT_LT(run.results[1].FrameWords, 800);
        EXPECT_EQ(CrcBitwise(run.frame.data() + 1, 799), 0);
        EXPECT_EQ(CrcBitwise(run.frame.data() + 1, kFrameWords - 1), 0);
        BitReader r(run.frame);
        const Header h = ReadHeader(r);
        EXPECT_EQ(h.acmod, configuration & 7u);
        EXPECT_EQ(h.lfeon, (configuration >> 3) & 1u);
    }
}
