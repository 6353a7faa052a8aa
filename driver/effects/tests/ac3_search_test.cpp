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

// Bits of a block's mantissas from its bap arrays, bin by bin: bap 1, 2 and 4 mantissas go in
// groups of three, three and two (5, 7 and 7 bits), the others alone.
ULONG BitsOfBaps(const std::vector<UCHAR> &bap) {
    static const ULONG kBits[16] = {0, 0, 0, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16};
    ULONG grouped[3] = {}, bits = 0;
    for (UCHAR b : bap) {
        if (b == 1) ++grouped[0];
        else if (b == 2) ++grouped[1];
        else if (b == 4) ++grouped[2];
        else bits += kBits[b];
    }
    return bits + (grouped[0] + 2) / 3 * 5 + (grouped[1] + 2) / 3 * 7 + (grouped[2] + 1) / 2 * 7;
}

struct Curves {
    Curves() {
        UCHAR loud[181], varied[181];
        for (int bin = 0; bin < 181; ++bin) {
            loud[bin] = static_cast<UCHAR>(bin % 3);
            varied[bin] = static_cast<UCHAR>((bin * 7 / 4) % 13);
        }
        ac3::ComputeMaskingCurve(loud, 181, false, kParameters, &curve[0]);
        ac3::ComputeMaskingCurve(varied, 181, false, kParameters, &curve[1]);
    }
    static constexpr ac3::AllocationParameters kParameters = {
        0x13, 0x53, 0x4D8, 0x900, static_cast<LONG>(static_cast<SHORT>(0xF800)), 0x280, 0};
    ac3::MaskingCurve curve[2] = {};
};

// The "nothing fits" offset really gives every bin bap 0 and costs nothing, on curves that
// otherwise want bits.
TEST(Ac3MantissaCost, NoMantissaOffsetGivesEveryBinBapZero) {
    Curves c;
    for (ac3::MaskingCurve &curve : c.curve) {
        EXPECT_GT(ac3::MantissaCostBits(ac3::CountMantissaCost(curve, 15, Curves::kParameters.Floor)), 100u);
        EXPECT_EQ(ac3::CountMantissaCost(curve, ac3::kSnrOffsetNone, Curves::kParameters.Floor), 0u);
        std::vector<UCHAR> bap(181, 9);
        ac3::ComputeBap(curve, 181, ac3::kSnrOffsetNone, Curves::kParameters.Floor, bap.data());
        EXPECT_EQ(bap, std::vector<UCHAR>(181, 0));
    }
}

// Counting by runs of equal PSD, summed over channels, costs what the bin-by-bin allocation does,
// also when the offsets come one after the other as a search tries them (offsets a step apart
// keep most bands' masks, offsets further apart move them, and one comes back).
TEST(Ac3MantissaCost, MatchesTheBinByBinAllocation) {
    Curves c;
    for (LONG offset : {-239, -176, -112, -60, -59, -57, -53, -45, 0, 1, 3, 8, 15, -60}) {
        SCOPED_TRACE(offset);
        std::vector<UCHAR> all;
        ac3::MantissaCost cost = 0;
        for (ac3::MaskingCurve &curve : c.curve) {
            std::vector<UCHAR> bap(181);
            ac3::ComputeBap(curve, 181, offset, Curves::kParameters.Floor, bap.data());
            all.insert(all.end(), bap.begin(), bap.end());
            cost += ac3::CountMantissaCost(curve, offset, Curves::kParameters.Floor);
        }
        EXPECT_EQ(ac3::MantissaCostBits(cost), BitsOfBaps(all));
    }
}

}  // namespace
