#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ipps.h"

namespace {

std::vector<double> Ramp(int n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = std::sin(0.37 * i) * (i % 5 - 2) * 1000.0 + 0.001 * i;
    return v;
}

TEST(VectorOps, DoubleOperationsMatchTheirFormula) {
    for (int n : {1, 2, 7, 256}) {
        std::vector<double> a = Ramp(n), b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) b[size_t(i)] = std::cos(0.11 * i) - 0.25;

        long double dot = 0;
        double peak = -std::numeric_limits<double>::infinity();
        for (int i = 0; i < n; ++i) {
            dot += (long double)a[size_t(i)] * b[size_t(i)];
            peak = std::max(peak, a[size_t(i)]);
        }
        double got = 0;
        ASSERT_EQ(ippsDotProd_64f(a.data(), b.data(), n, &got), ippStsNoErr);
        EXPECT_NEAR(got, double(dot), 1e-12 * 1000.0 * n) << n;
        // A block with itself is its energy, as the transient detector uses it.
        ASSERT_EQ(ippsDotProd_64f(a.data(), a.data(), n, &got), ippStsNoErr);
        long double energy = 0;
        for (double v : a) energy += (long double)v * v;
        EXPECT_NEAR(got, double(energy), 1e-13 * double(energy) + 1e-300) << n;

        ASSERT_EQ(ippsMax_64f(a.data(), n, &got), ippStsNoErr);
        EXPECT_EQ(got, peak) << n;

        std::vector<double> abs(static_cast<size_t>(n)), absInPlace = a;
        ASSERT_EQ(ippsAbs_64f(a.data(), abs.data(), n), ippStsNoErr);
        ASSERT_EQ(ippsAbs_64f_I(absInPlace.data(), n), ippStsNoErr);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(abs[size_t(i)], std::fabs(a[size_t(i)])) << i;
            EXPECT_EQ(absInPlace[size_t(i)], abs[size_t(i)]) << i;
        }
    }
}

TEST(VectorOps, MaxOfAllNegativeVectorIsTheLeastNegative) {
    const double v[] = {-5.0, -0.5, -3.0, -0.75};
    double m = 0;
    ASSERT_EQ(ippsMax_64f(v, 4, &m), ippStsNoErr);
    EXPECT_EQ(m, -0.5);
}

TEST(VectorOps, SquareRootInPlace) {
    std::vector<float> v = {0.0f, 1.0f, 2.0f, 0.25f, 1e-30f, 1e30f, 32768.0f * 32768.0f};
    std::vector<float> want;
    for (float x : v) want.push_back(float(std::sqrt(double(x))));
    ASSERT_EQ(ippsSqrt_32f_I(v.data(), int(v.size())), ippStsNoErr);
    for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], want[i]) << i;   // sqrt is exactly rounded

    // A negative input is reported; its neighbours are still done.
    float mixed[] = {4.0f, -1.0f, 9.0f};
    EXPECT_EQ(ippsSqrt_32f_I(mixed, 3), ippStsSqrtNegArg);
    EXPECT_EQ(mixed[0], 2.0f);
    EXPECT_TRUE(std::isnan(mixed[1]));
    EXPECT_EQ(mixed[2], 3.0f);
}

TEST(VectorOps, SineIsSinglePrecisionAccurate) {
    // Arguments of the crossover design, pi (0.25 +- fc/fs) rounded to float, and a sweep.
    std::vector<float> x;
    for (double r : {20.0 / 48000, 100.0 / 48000, 1000.0 / 44100}) {
        x.push_back(float(M_PI * (0.25 - r)));
        x.push_back(float(M_PI * (0.25 + r)));
    }
    for (int i = -200; i <= 200; ++i) x.push_back(float(i * 0.05));
    std::vector<float> y(x.size());
    ASSERT_EQ(ippsSin_32f_A24(x.data(), y.data(), int(x.size())), ippStsNoErr);
    for (size_t i = 0; i < x.size(); ++i) {
        double want = std::sin(double(x[i]));
        // Within one unit in the last place of the float result.
        EXPECT_LE(std::fabs(y[i] - want), std::nextafter(float(std::fabs(want)), INFINITY) - float(std::fabs(want)) + 1e-45)
            << "sin(" << x[i] << ")";
    }
}

TEST(VectorOps, RefuseEmptyOrMissingVectors) {
    double d[2] = {1, 2};
    float f[2] = {1, 2};
    double out = 7;
    struct Case { const char* what; IppStatus got; IppStatus want; };
    const Case cases[] = {
        {"dot len 0", ippsDotProd_64f(d, d, 0, &out), ippStsSizeErr},
        {"dot null", ippsDotProd_64f(d, nullptr, 2, &out), ippStsNullPtrErr},
        {"dot no result", ippsDotProd_64f(d, d, 2, nullptr), ippStsNullPtrErr},
        {"abs len -1", ippsAbs_64f(d, d, -1), ippStsSizeErr},
        {"abs null", ippsAbs_64f_I(nullptr, 2), ippStsNullPtrErr},
        {"max len 0", ippsMax_64f(d, 0, &out), ippStsSizeErr},
        {"max no result", ippsMax_64f(d, 2, nullptr), ippStsNullPtrErr},
        {"sqrt len 0", ippsSqrt_32f_I(f, 0), ippStsSizeErr},
        {"sqrt null", ippsSqrt_32f_I(nullptr, 2), ippStsNullPtrErr},
        {"sin len 0", ippsSin_32f_A24(f, f, 0), ippStsSizeErr},
        {"sin null", ippsSin_32f_A24(nullptr, f, 2), ippStsNullPtrErr},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(out, 7);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(f[1], 2);
}

}  // namespace
