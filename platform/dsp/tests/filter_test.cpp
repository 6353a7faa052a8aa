#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "counting_allocator.h"
#include "ipps.h"

namespace {

class Filters : public ::testing::Test {
protected:
    void SetUp() override { CountingAllocator::Install(); }
    void TearDown() override {
        EXPECT_EQ(CountingAllocator::outstanding, 0);
        CountingAllocator::Remove();
    }
};

std::vector<float> Noise(size_t n, unsigned seed, float amp = 32768.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-amp, amp);
    std::vector<float> x(n);
    for (auto& v : x) v = d(rng);
    return x;
}

// Block sizes an engine stage passes, in an irregular order, covering the whole signal.
std::vector<int> Blocks(size_t total, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(1, 300);
    std::vector<int> sizes;
    size_t done = 0;
    while (done < total) {
        int n = int(std::min<size_t>(size_t(d(rng)), total - done));
        sizes.push_back(n);
        done += size_t(n);
    }
    return sizes;
}

std::vector<float> Taps(int len) {
    // A windowed low-pass of the kind the level detector uses, asymmetric enough to show order.
    std::vector<float> h(size_t(len), 0.0f);
    for (int k = 0; k < len; ++k) h[size_t(k)] = float(std::exp(-0.05 * k) * std::cos(0.3 * k) * (k % 3 == 1 ? 1.5 : 1.0));
    return h;
}

TEST_F(Filters, FirMatchesTheConvolutionSumAcrossBlocks) {
    const int len = 101;
    std::vector<float> h = Taps(len);
    std::vector<float> x = Noise(3000, 5);
    // The inputs before the first call, given through the delay line (oldest first).
    std::vector<float> before = Noise(size_t(len), 6);

    IppsFIRState_32f* one = nullptr;
    IppsFIRState_32f* many = nullptr;
    ASSERT_EQ(ippsFIRInitAlloc_32f(&one, h.data(), len, before.data()), ippStsNoErr);
    ASSERT_EQ(ippsFIRInitAlloc_32f(&many, h.data(), len, before.data()), ippStsNoErr);

    std::vector<float> yOne(x.size()), yMany(x.size());
    ASSERT_EQ(ippsFIR_32f(x.data(), yOne.data(), int(x.size()), one), ippStsNoErr);
    size_t at = 0;
    for (int n : Blocks(x.size(), 11)) {
        ASSERT_EQ(ippsFIR_32f(x.data() + at, yMany.data() + at, n, many), ippStsNoErr);
        at += size_t(n);
    }

    auto input = [&](long i) { return i >= 0 ? double(x[size_t(i)]) : double(before[size_t(len + i)]); };
    for (size_t n = 0; n < x.size(); ++n) {
        double want = 0.0;
        for (int k = 0; k < len; ++k) want += double(h[size_t(k)]) * input(long(n) - k);
        // One rounding to float of the exact sum.
        ASSERT_NEAR(yOne[n], want, std::abs(want) * 1.2e-7 + 1e-6) << "sample " << n;
        ASSERT_EQ(yOne[n], yMany[n]) << "block split changed sample " << n;
    }
    ippsFIRFree_32f(one);
    ippsFIRFree_32f(many);
}

TEST_F(Filters, FirInPlaceEqualsOutOfPlaceAndImpulseGivesTheTaps) {
    const int len = 101;
    std::vector<float> h = Taps(len);
    IppsFIRState_32f* a = nullptr;
    IppsFIRState_32f* b = nullptr;
    ASSERT_EQ(ippsFIRInitAlloc_32f(&a, h.data(), len, nullptr), ippStsNoErr);
    ASSERT_EQ(ippsFIRInitAlloc_32f(&b, h.data(), len, nullptr), ippStsNoErr);
    // An impulse in the middle of a 128-frame block: the response runs on into the next block.
    std::vector<float> x(256, 0.0f);
    x[100] = 1.0f;
    std::vector<float> out(256);
    std::vector<float> inPlace = x;
    for (int blk = 0; blk < 2; ++blk) {
        ippsFIR_32f(x.data() + 128 * blk, out.data() + 128 * blk, 128, a);
        ippsFIR_32f(inPlace.data() + 128 * blk, inPlace.data() + 128 * blk, 128, b);
    }
    for (size_t n = 0; n < 256; ++n) {
        float want = (n >= 100 && n < 100 + size_t(len)) ? h[n - 100] : 0.0f;
        EXPECT_EQ(out[n], want) << n;
        EXPECT_EQ(inPlace[n], out[n]) << n;
    }
    ippsFIRFree_32f(a);
    ippsFIRFree_32f(b);
}

// Two sections of an 8 kHz high-pass and the four of a 120 Hz low-pass, as the AC-3 encoder
// uses them, with one section deliberately given a0 != 1.
const double kHighPass[] = {
    0.3501609, -0.6967755, 0.3501609, 1.0, -0.7891901, 0.1865639,
    0.4616118 * 2, -0.8963049 * 2, 0.4616118 * 2, 2.0, -1.012085 * 2, 0.5611688 * 2,
};
const double kLowPass[] = {
    0.063059, -0.126074, 0.063059, 1.0, -1.988872, 0.988917,
    0.222851, -0.445496, 0.222851, 1.0, -1.994911, 0.995118,
    0.008162, -0.016206, 0.008162, 1.0, -1.991431, 0.99155,
    0.134852, -0.269445, 0.134852, 1.0, -1.998188, 0.998448,
};

// The difference equation of each section, one after the other, in long double.
std::vector<double> ReferenceCascade(const double* taps, int sections, const std::vector<double>& x) {
    std::vector<long double> v(x.begin(), x.end());
    for (int s = 0; s < sections; ++s) {
        const double* t = taps + 6 * s;
        long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& sample : v) {
            long double in = sample;
            long double y = (t[0] * in + t[1] * x1 + t[2] * x2 - t[4] * y1 - t[5] * y2) / t[3];
            x2 = x1; x1 = in; y2 = y1; y1 = y;
            sample = y;
        }
    }
    return std::vector<double>(v.begin(), v.end());
}

TEST_F(Filters, BiquadCascadeMatchesDifferenceEquationAcrossBlocks) {
    struct Case { const char* name; const double* taps; int sections; };
    const Case cases[] = {{"high-pass", kHighPass, 2}, {"low-pass", kLowPass, 4}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> x(4096);
    for (auto& v : x) v = d(rng);

    for (const Case& c : cases) {
        std::vector<double> want = ReferenceCascade(c.taps, c.sections, x);
        IppsIIRState_64f* one = nullptr;
        IppsIIRState_64f* many = nullptr;
        ASSERT_EQ(ippsIIRInitAlloc_BiQuad_64f(&one, c.taps, c.sections, nullptr), ippStsNoErr);
        ASSERT_EQ(ippsIIRInitAlloc_BiQuad_64f(&many, c.taps, c.sections, nullptr), ippStsNoErr);
        std::vector<double> yOne(x.size());
        ASSERT_EQ(ippsIIR_64f(x.data(), yOne.data(), int(x.size()), one), ippStsNoErr);
        // The encoder filters 256-sample blocks in place; here irregular ones.
        std::vector<double> yMany = x;
        size_t at = 0;
        for (int n : Blocks(x.size(), 17)) {
            ASSERT_EQ(ippsIIR_64f_I(yMany.data() + at, n, many), ippStsNoErr);
            at += size_t(n);
        }
        double err = 0, ref = 0;
        for (size_t n = 0; n < x.size(); ++n) {
            err += (yOne[n] - want[n]) * (yOne[n] - want[n]);
            ref += want[n] * want[n];
            ASSERT_EQ(yOne[n], yMany[n]) << c.name << ": block split changed sample " << n;
        }
        EXPECT_LT(std::sqrt(err / ref), 1e-12) << c.name;
        ippsIIRFree_64f(one);
        ippsIIRFree_64f(many);
    }
}

TEST_F(Filters, BiquadStartsFromTheGivenDelayLine) {
    // With no input the transposed-form state alone drives the output:
    // y0 = s1, then s1 = s2 - a1 y0, s2 = -a2 y0, y1 = s1, ...
    const double taps[] = {0.5, 0.25, 0.125, 1.0, -0.5, 0.25};
    const double dly[] = {1.0, -2.0};
    IppsIIRState_64f* st = nullptr;
    ASSERT_EQ(ippsIIRInitAlloc_BiQuad_64f(&st, taps, 1, dly), ippStsNoErr);
    double y[3];
    const double zero[3] = {0, 0, 0};
    ASSERT_EQ(ippsIIR_64f(zero, y, 3, st), ippStsNoErr);
    double s1 = 1.0, s2 = -2.0;
    for (double got : y) {
        double want = s1;
        s1 = s2 + 0.5 * want;
        s2 = -0.25 * want;
        EXPECT_DOUBLE_EQ(got, want);
    }
    ippsIIRFree_64f(st);
}

TEST_F(Filters, RefuseBadArgumentsWithoutAllocating) {
    const float h[4] = {1, 2, 3, 4};
    IppsFIRState_32f* fir = reinterpret_cast<IppsFIRState_32f*>(0x1);
    EXPECT_EQ(ippsFIRInitAlloc_32f(&fir, h, 0, nullptr), ippStsFIRLenErr);
    EXPECT_EQ(fir, nullptr);
    EXPECT_EQ(ippsFIRInitAlloc_32f(&fir, nullptr, 4, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRInitAlloc_32f(nullptr, h, 4, nullptr), ippStsNullPtrErr);

    const double noA0[6] = {1, 0, 0, 0, 0, 0};
    IppsIIRState_64f* iir = reinterpret_cast<IppsIIRState_64f*>(0x1);
    EXPECT_EQ(ippsIIRInitAlloc_BiQuad_64f(&iir, noA0, 1, nullptr), ippStsDivByZeroErr);
    EXPECT_EQ(iir, nullptr);
    EXPECT_EQ(ippsIIRInitAlloc_BiQuad_64f(&iir, kHighPass, 0, nullptr), ippStsIIROrderErr);
    EXPECT_EQ(CountingAllocator::mallocCalls + CountingAllocator::callocCalls, 0);

    ASSERT_EQ(ippsFIRInitAlloc_32f(&fir, h, 4, nullptr), ippStsNoErr);
    float buf[4] = {};
    EXPECT_EQ(ippsFIR_32f(buf, buf, 0, fir), ippStsSizeErr);
    EXPECT_EQ(ippsFIR_32f(nullptr, buf, 4, fir), ippStsNullPtrErr);
    EXPECT_EQ(ippsFIRFree_32f(fir), ippStsNoErr);
    EXPECT_EQ(ippsFIRFree_32f(nullptr), ippStsNullPtrErr);

    ASSERT_EQ(ippsIIRInitAlloc_BiQuad_64f(&iir, kHighPass, 2, nullptr), ippStsNoErr);
    double dbuf[4] = {};
    EXPECT_EQ(ippsIIR_64f_I(dbuf, -1, iir), ippStsSizeErr);
    EXPECT_EQ(ippsIIR_64f(dbuf, nullptr, 4, iir), ippStsNullPtrErr);
    EXPECT_EQ(ippsIIRFree_64f(iir), ippStsNoErr);
    EXPECT_EQ(ippsIIRFree_64f(nullptr), ippStsNullPtrErr);
}

}  // namespace
