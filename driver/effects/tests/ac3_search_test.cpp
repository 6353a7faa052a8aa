// The SNR-offset search on known answers: a block whose mantissas fit up to a given offset.
#include <gtest/gtest.h>

#include <vector>

#include "ac3_bit_allocation.h"

namespace {

struct Budget {
    LONG largestFitting;
    std::vector<LONG> trials;
    static bool Fits(LONG snrOffset, void *context) {
        auto *b = static_cast<Budget *>(context);
        b->trials.push_back(snrOffset);
        return snrOffset <= b->largestFitting;
    }
};

struct SearchCase {
    const char *name;
    LONG largestFitting;
    LONG result;
    std::vector<LONG> trials;
};

class Ac3OffsetSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(Ac3OffsetSearch, FindsTheLargestFittingOffsetInItsTrialOrder) {
    const SearchCase &c = GetParam();
    Budget budget{c.largestFitting, {}};
    EXPECT_EQ(ac3::SearchSnrOffset(&Budget::Fits, &budget), c.result);
    EXPECT_EQ(budget.trials, c.trials);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Ac3OffsetSearch,
    testing::Values(
        SearchCase{"EverythingFitsUpTo15", 1000, 15, {-112, -48, -16, 0, 8, 12, 14, 15}},
        SearchCase{"FitsAboveTheFirstTrial", -100, -100, {-112, -48, -80, -96, -104, -100, -98, -99}},
        SearchCase{"FitsExactlyAtTheFirstTrial", -112, -112, {-112, -48, -80, -96, -104, -108, -110, -111}},
        SearchCase{"BudgetBoundBelowTheFirstTrial", -113, -113, {-112, -176, -144, -128, -120, -116, -114, -113}},
        SearchCase{"OnlyTheLowestFits", -239, -239, {-112, -176, -208, -224, -232, -236, -238, -239}},
        SearchCase{"NothingFitsGivesNoMantissas", -1000, ac3::kSnrOffsetNone,
                   {-112, -176, -208, -224, -232, -236, -238, -239}}),
    [](const testing::TestParamInfo<SearchCase> &info) { return std::string(info.param.name); });

// The "nothing fits" offset really gives every bin bap 0, on a curve that otherwise wants bits.
TEST(Ac3OffsetSearchFallback, NoMantissaOffsetGivesEveryBinBapZero) {
    ac3::MaskingCurve curve{};
    UCHAR exponents[181];
    for (int bin = 0; bin < 181; ++bin) exponents[bin] = static_cast<UCHAR>(bin % 3);  // loud, uneven
    const ac3::AllocationParameters p = {0x13, 0x53, 0x4D8, 0x900, static_cast<LONG>(static_cast<SHORT>(0xF800)),
                                         0x280, 0};
    ac3::ComputeMaskingCurve(exponents, 181, false, p, &curve);
    ULONG counts[16] = {};
    ac3::CountBaps(curve, 15, p.Floor, counts);
    EXPECT_LT(counts[0], 181u) << "the top offset gives bits";
    ULONG none[16] = {};
    ac3::CountBaps(curve, ac3::kSnrOffsetNone, p.Floor, none);
    UCHAR bap[181];
    ac3::ComputeBap(curve, 181, ac3::kSnrOffsetNone, p.Floor, bap);
    for (int bin = 0; bin < 181; ++bin) EXPECT_EQ(bap[bin], 0) << bin;
    for (ULONG b = 0; b < 16; ++b) EXPECT_EQ(none[b], 0u) << b;
}

// Counting by runs of equal PSD gives the bap histogram of the bin-by-bin allocation.
TEST(Ac3OffsetSearchFallback, CountsMatchTheBinByBinAllocation) {
    ac3::MaskingCurve curve{};
    UCHAR exponents[181];
    for (int bin = 0; bin < 181; ++bin) exponents[bin] = static_cast<UCHAR>((bin * 7 / 4) % 13);
    const ac3::AllocationParameters p = {0x13, 0x53, 0x4D8, 0x900, static_cast<LONG>(static_cast<SHORT>(0xF800)),
                                         0x280, 0};
    ac3::ComputeMaskingCurve(exponents, 181, false, p, &curve);
    for (LONG offset : {-239, -176, -112, -60, 0, 15}) {
        SCOPED_TRACE(offset);
        UCHAR bap[181];
        ac3::ComputeBap(curve, 181, offset, p.Floor, bap);
        ULONG expected[16] = {};
        for (int bin = 0; bin < 181; ++bin) ++expected[bap[bin]];
        ULONG counts[16] = {};
        ac3::CountBaps(curve, offset, p.Floor, counts);
        for (ULONG b = 0; b < 16; ++b) EXPECT_EQ(counts[b], expected[b]) << "bap " << b;
    }
}

}  // namespace
