#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "counting_allocator.h"
#include "ipps.h"

namespace {

using cd = std::complex<double>;

// Direct DFT in double with exactly reduced angles, the oracle for both precisions.
std::vector<cd> DirectDft(const std::vector<cd>& x, bool forward, double scale) {
    const size_t n = x.size();
    const long double sign = forward ? -1.0L : 1.0L;
    const long double pi = 3.14159265358979323846264338327950288L;
    std::vector<long double> c(n), s(n);
    for (size_t m = 0; m < n; ++m) {
        c[m] = std::cos(sign * 2.0L * pi * m / n);
        s[m] = std::sin(sign * 2.0L * pi * m / n);
    }
    std::vector<cd> y(n);
    for (size_t k = 0; k < n; ++k) {
        long double re = 0, im = 0;
        for (size_t j = 0; j < n; ++j) {
            size_t m = (k * j) % n;
            re += x[j].real() * c[m] - x[j].imag() * s[m];
            im += x[j].real() * s[m] + x[j].imag() * c[m];
        }
        y[k] = cd(double(re), double(im)) * scale;
    }
    return y;
}

double RelativeError(const std::vector<cd>& got, const std::vector<cd>& want) {
    double num = 0, den = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        num += std::norm(got[i] - want[i]);
        den += std::norm(want[i]);
    }
    return std::sqrt(num / den);
}

std::vector<cd> RandomSignal(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<cd> x(n);
    for (auto& v : x) v = cd(d(rng), d(rng));
    return x;
}

double ScaleFor(int flag, bool forward, size_t n) {
    switch (flag) {
        case IPP_FFT_DIV_FWD_BY_N: return forward ? 1.0 / n : 1.0;
        case IPP_FFT_DIV_INV_BY_N: return forward ? 1.0 : 1.0 / n;
        case IPP_FFT_DIV_BY_SQRTN: return 1.0 / std::sqrt(double(n));
        default: return 1.0;
    }
}

struct FftCase {
    bool dbl;
    int order;
    int flag;
    bool forward;
    bool inPlace;
};

// Every transform the engine and encoders run, plus the other flags and in-place use.
const FftCase kCases[] = {
    {false, 9, IPP_FFT_NODIV_BY_ANY, true, false},   // filter-file virtualiser
    {false, 9, IPP_FFT_NODIV_BY_ANY, false, false},
    {false, 10, IPP_FFT_NODIV_BY_ANY, true, false},  // built-in virtualisers
    {false, 10, IPP_FFT_NODIV_BY_ANY, false, false},
    {false, 10, IPP_FFT_NODIV_BY_ANY, true, true},
    {false, 10, IPP_FFT_NODIV_BY_ANY, false, true},
    {true, 6, IPP_FFT_DIV_FWD_BY_N, true, false},    // AC-3 short blocks
    {true, 6, IPP_FFT_DIV_FWD_BY_N, false, false},
    {true, 7, IPP_FFT_DIV_FWD_BY_N, true, false},    // AC-3 long blocks
    {true, 7, IPP_FFT_DIV_FWD_BY_N, false, false},
    {true, 7, IPP_FFT_DIV_FWD_BY_N, true, true},
    {true, 7, IPP_FFT_DIV_FWD_BY_N, false, true},
    {false, 9, IPP_FFT_DIV_INV_BY_N, false, false},
    {false, 9, IPP_FFT_DIV_BY_SQRTN, true, false},
    {true, 6, IPP_FFT_DIV_BY_SQRTN, false, true},
    {true, 0, IPP_FFT_DIV_FWD_BY_N, true, false},
    {false, 1, IPP_FFT_NODIV_BY_ANY, false, true},
};

class FftAgainstDft : public ::testing::TestWithParam<FftCase> {
protected:
    void SetUp() override { CountingAllocator::Install(); }
    void TearDown() override {
        EXPECT_EQ(CountingAllocator::outstanding, 0);
        CountingAllocator::Remove();
    }
};

// One offset element leaves the arrays only 8- (float) or 16-byte (double) aligned, which is
// all a caller promises; the source is checked unchanged after an out-of-place transform.
std::vector<cd> Run32(const std::vector<cd>& x, const FftCase& c, const IppsFFTSpec_C_32fc* fftSetup) {
    const size_t n = x.size();
    std::vector<Ipp32fc> src(n + 1), dst(n + 1);
    for (size_t i = 0; i < n; ++i) src[i + 1] = Ipp32fc{float(x[i].real()), float(x[i].imag())};
    Ipp32fc* in = src.data() + 1;
    Ipp32fc* out = c.inPlace ? in : dst.data() + 1;
    IppStatus st = c.forward ? ippsFFTFwd_CToC_32fc(in, out, fftSetup, nullptr) : ippsFFTInv_CToC_32fc(in, out, fftSetup, nullptr);
    EXPECT_EQ(st, ippStsNoErr);
    if (!c.inPlace) {
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(in[i].re, float(x[i].real())) << "source changed at " << i;
    }
    std::vector<cd> y(n);
    for (size_t i = 0; i < n; ++i) y[i] = cd(out[i].re, out[i].im);
    return y;
}

std::vector<cd> Run64(const std::vector<cd>& x, const FftCase& c, const IppsFFTSpec_C_64fc* fftSetup) {
    const size_t n = x.size();
    std::vector<Ipp64fc> src(n + 1), dst(n + 1);
    for (size_t i = 0; i < n; ++i) src[i + 1] = Ipp64fc{x[i].real(), x[i].imag()};
    Ipp64fc* in = src.data() + 1;
    Ipp64fc* out = c.inPlace ? in : dst.data() + 1;
    IppStatus st = c.forward ? ippsFFTFwd_CToC_64fc(in, out, fftSetup, nullptr) : ippsFFTInv_CToC_64fc(in, out, fftSetup, nullptr);
    EXPECT_EQ(st, ippStsNoErr);
    if (!c.inPlace) {
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(in[i].re, x[i].real()) << "source changed at " << i;
    }
    std::vector<cd> y(n);
    for (size_t i = 0; i < n; ++i) y[i] = cd(out[i].re, out[i].im);
    return y;
}

TEST_P(FftAgainstDft, MatchesDirectTransformOnNewArrays) {
    const FftCase c = GetParam();
    const size_t n = size_t(1) << c.order;
    const double limit = c.dbl ? 1e-12 : 1e-5;
    // Several signals through one FFT set-up, each in arrays it has never seen.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::vector<cd> x = RandomSignal(n, seed * 7 + unsigned(c.order));
        if (!c.dbl) {
            for (auto& v : x) v = cd(float(v.real()), float(v.imag()));
        }
        std::vector<cd> want = DirectDft(x, c.forward, ScaleFor(c.flag, c.forward, n));
        std::vector<cd> got;
        if (c.dbl) {
            IppsFFTSpec_C_64fc* fftSetup = nullptr;
            ASSERT_EQ(ippsFFTInitAlloc_C_64fc(&fftSetup, c.order, c.flag, ippAlgHintAccurate), ippStsNoErr);
            got = Run64(x, c, fftSetup);
            EXPECT_EQ(ippsFFTFree_C_64fc(fftSetup), ippStsNoErr);
        } else {
            IppsFFTSpec_C_32fc* fftSetup = nullptr;
            ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&fftSetup, c.order, c.flag, ippAlgHintAccurate), ippStsNoErr);
            got = Run32(x, c, fftSetup);
            EXPECT_EQ(ippsFFTFree_C_32fc(fftSetup), ippStsNoErr);
        }
        EXPECT_LT(RelativeError(got, want), limit) << "order " << c.order << (c.forward ? " forward" : " inverse");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftAgainstDft, ::testing::ValuesIn(kCases), [](const auto& info) {
    const FftCase& c = info.param;
    const char* flag = c.flag == IPP_FFT_DIV_FWD_BY_N ? "DivFwd" : c.flag == IPP_FFT_DIV_INV_BY_N ? "DivInv"
                     : c.flag == IPP_FFT_DIV_BY_SQRTN ? "DivSqrt" : "NoDiv";
    return std::string(c.dbl ? "C64" : "C32") + "_Order" + std::to_string(c.order) + "_" + flag +
           (c.forward ? "_Fwd" : "_Inv") + (c.inPlace ? "_InPlace" : "");
});

class FftSpec : public ::testing::Test {
protected:
    void SetUp() override { CountingAllocator::Install(); }
    void TearDown() override { CountingAllocator::Remove(); }
};

TEST_F(FftSpec, InverseUndoesForwardWithTheScaleTheFlagsGive) {
    // Whichever direction carries 1/N (or both 1/sqrt N), forward then inverse is the identity.
    for (int flag : {IPP_FFT_DIV_FWD_BY_N, IPP_FFT_DIV_INV_BY_N, IPP_FFT_DIV_BY_SQRTN}) {
        IppsFFTSpec_C_64fc* fftSetup = nullptr;
        ASSERT_EQ(ippsFFTInitAlloc_C_64fc(&fftSetup, 7, flag, ippAlgHintAccurate), ippStsNoErr);
        std::vector<cd> x = RandomSignal(128, 99);
        std::vector<Ipp64fc> a(128), b(128);
        for (int i = 0; i < 128; ++i) a[i] = Ipp64fc{x[i].real(), x[i].imag()};
        ippsFFTFwd_CToC_64fc(a.data(), b.data(), fftSetup, nullptr);
        ippsFFTInv_CToC_64fc(b.data(), b.data(), fftSetup, nullptr);
        for (int i = 0; i < 128; ++i) {
            EXPECT_NEAR(b[i].re, a[i].re, 1e-14) << flag;
            EXPECT_NEAR(b[i].im, a[i].im, 1e-14) << flag;
        }
        ippsFFTFree_C_64fc(fftSetup);
    }
    // Unscaled both ways: the round trip is N times the input.
    IppsFFTSpec_C_32fc* fftSetup = nullptr;
    ASSERT_EQ(ippsFFTInitAlloc_C_32fc(&fftSetup, 9, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNoErr);
    std::vector<Ipp32fc> a(512), b(512);
    for (int i = 0; i < 512; ++i) a[i] = Ipp32fc{float(std::sin(i * 0.1)), float(i % 7) - 3.0f};
    ippsFFTFwd_CToC_32fc(a.data(), b.data(), fftSetup, nullptr);
    ippsFFTInv_CToC_32fc(b.data(), b.data(), fftSetup, nullptr);
    for (int i = 0; i < 512; ++i) EXPECT_NEAR(b[i].re, 512.0f * a[i].re, 2e-3f);
    ippsFFTFree_C_32fc(fftSetup);
    EXPECT_EQ(CountingAllocator::outstanding, 0);
}

TEST_F(FftSpec, RefusesBadArgumentsAndLeavesNothing) {
    IppsFFTSpec_C_32fc* s32 = reinterpret_cast<IppsFFTSpec_C_32fc*>(0x1);
    EXPECT_EQ(ippsFFTInitAlloc_C_32fc(&s32, -1, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsFftOrderErr);
    EXPECT_EQ(s32, nullptr);
    EXPECT_EQ(ippsFFTInitAlloc_C_32fc(&s32, 17, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsFftOrderErr);
    EXPECT_EQ(ippsFFTInitAlloc_C_32fc(&s32, 9, 3, ippAlgHintNone), ippStsFftFlagErr);
    EXPECT_EQ(ippsFFTInitAlloc_C_32fc(nullptr, 9, IPP_FFT_NODIV_BY_ANY, ippAlgHintNone), ippStsNullPtrErr);
    IppsFFTSpec_C_64fc* s64 = nullptr;
    EXPECT_EQ(ippsFFTInitAlloc_C_64fc(&s64, 7, 0, ippAlgHintNone), ippStsFftFlagErr);
    EXPECT_EQ(s64, nullptr);
    EXPECT_EQ(ippsFFTFree_C_32fc(nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFree_C_64fc(nullptr), ippStsNullPtrErr);

    ASSERT_EQ(ippsFFTInitAlloc_C_64fc(&s64, 6, IPP_FFT_DIV_FWD_BY_N, ippAlgHintNone), ippStsNoErr);
    Ipp64fc buf[64] = {};
    EXPECT_EQ(ippsFFTFwd_CToC_64fc(nullptr, buf, s64, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTInv_CToC_64fc(buf, nullptr, s64, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippsFFTFwd_CToC_64fc(buf, buf, nullptr, nullptr), ippStsNullPtrErr);
    ippsFFTFree_C_64fc(s64);
    EXPECT_EQ(CountingAllocator::mallocCalls + CountingAllocator::callocCalls, 1);
    EXPECT_EQ(CountingAllocator::outstanding, 0);
}

}  // namespace
