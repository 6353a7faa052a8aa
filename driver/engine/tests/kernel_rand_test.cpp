#include "kernel_rand.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(KernelRand, SeedRestartsTheSameSequence) {
    srand(1);
    // The generator of the C standard's example: 16838 is its first value after srand(1).
    EXPECT_EQ(rand(), 16838);
    std::vector<int> first;
    srand(0x1234ABCD);
    for (int i = 0; i < 1000; ++i) first.push_back(rand());
    srand(0x1234ABCD);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(rand(), first[size_t(i)]) << i;
    srand(0x1234ABCE);
    int same = 0;
    for (int i = 0; i < 1000; ++i) same += rand() == first[size_t(i)];
    EXPECT_LT(same, 10);
}

TEST(KernelRand, ValuesCoverZeroTo32767Evenly) {
    srand(7);
    const int n = 1 << 16;
    int bins[16] = {};
    int lo = 32767, hi = 0;
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        int r = rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        sum += r;
        ++bins[r >> 11];
    }
    EXPECT_LT(lo, 16);
    EXPECT_GT(hi, 32767 - 16);
    EXPECT_NEAR(sum / n, 16383.5, 200.0);
    for (int b : bins) EXPECT_NEAR(b, n / 16, n / 16 / 10);
    // The dither's triangular draw, (r1 + r2 - 32767) >> 8, stays inside -128 .. 127.
    for (int i = 0; i < 10000; ++i) {
        int d = (rand() + rand() - 32767) >> 8;
        ASSERT_GE(d, -128);
        ASSERT_LE(d, 127);
    }
}

TEST(KernelRand, ConcurrentCallersNeitherLoseNorRepeatSteps) {
    // Two processors drawing at once take disjoint steps of the one sequence: together they see
    // exactly what one caller would have seen, in some interleaving.
    const int per = 20000;
    srand(99);
    std::vector<int> alone;
    for (int i = 0; i < 2 * per; ++i) alone.push_back(rand());

    srand(99);
    std::vector<int> a, b;
    std::thread ta([&] {
        for (int i = 0; i < per; ++i) a.push_back(rand());
    });
    std::thread tb([&] {
        for (int i = 0; i < per; ++i) b.push_back(rand());
    });
    ta.join();
    tb.join();
    std::vector<int> together = a;
    together.insert(together.end(), b.begin(), b.end());
    std::sort(together.begin(), together.end());
    std::sort(alone.begin(), alone.end());
    EXPECT_EQ(together, alone);
}

}  // namespace
