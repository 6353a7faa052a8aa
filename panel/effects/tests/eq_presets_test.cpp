// The equaliser's preset vocabulary: gains in 16.16 dB truncated toward zero, the names by driver
// mode number, and the user preset list's name look-ups.
#include <gtest/gtest.h>

#include "eq_presets.h"
#include "eq_sound_effect_wnd.h"

namespace {

TEST(EqPresets, GainsAreDecibelsTimes65536TruncatedTowardZero) {
    const struct {
        double dB;
        int fixed;
    } cases[] = {{11.2, 734003}, {-5.6, -367001}, {0.8, 52428}, {-0.4, -26214}, {14.0, 917504}, {0, 0}};
    for (const auto &c : cases) EXPECT_EQ(EqDbToFixed(c.dB), c.fixed) << c.dB;
    EXPECT_EQ(EqDbToFixed(EqPresetTable[1].gainDb[0]), 734003) << "Bass at 30 Hz";
    EXPECT_EQ(EqDbToFixed(EqPresetTable[1].gainDb[5]), -367001) << "Bass at 1 kHz";
}

TEST(EqPresets, PageOrderAndDriverModesMapBothWays) {
    const int modes[12] = {0, 1, 3, 2, 4, 5, 6, 7, 10, 9, 8, 11};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(CWndSoundEffect::PageToDriverMode(i), modes[i]) << i;
        EXPECT_EQ(EqPresetTable[i].mode, modes[i]) << i;
        EXPECT_EQ(CWndSoundEffect::DriverToPageMode(modes[i]), i) << i;
    }
    for (int other : {-1, 12, 40}) {
        EXPECT_EQ(CWndSoundEffect::PageToDriverMode(other), other);
        EXPECT_EQ(CWndSoundEffect::DriverToPageMode(other), other);
    }
}

TEST(EqPresets, ModeNamesAndUserDefineForEveryOtherNumber) {
    const char *names[12] = {"DEFAULT", "BASS", "DANCE", "TREBLE", "OPERA", "ROCK",
                             "SOFT ROCK", "JAZZ", "METAL", "RAP", "CLASSIC", "HEAVY METAL"};
    CString name;
    for (int mode = 0; mode < 12; ++mode) {
        CSoundEffectInstance::GetInstance()->GetPresetName(mode, name);
        EXPECT_EQ(std::string(name), names[mode]) << mode;
    }
    for (int mode : {12, -1, 99}) {
        CSoundEffectInstance::GetInstance()->GetPresetName(mode, name);
        EXPECT_EQ(std::string(name), "USER DEFINE") << mode;
    }
}

TEST(EqPresets, NameLookUpsIgnoreLetterCaseAndTakeTheFirstMatch) {
    CEqDataList list;
    const int gains[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    list.Add(new CEqData("Night", gains));
    list.Add(new CEqData("Car", gains));
    list.Add(new CEqData("NIGHT", gains));
    EXPECT_EQ(FindEqDataByName(&list, "night"), 0);
    EXPECT_EQ(FindEqDataByName(&list, "cAR"), 1);
    EXPECT_EQ(FindEqDataByName(&list, "Nigh"), -1);
    EXPECT_EQ(FindEqDataByName(&list, ""), -1);
    EXPECT_EQ(FindEqDataByName(nullptr, "Car"), -1);

    EXPECT_TRUE(RemoveEqDataByName(&list, "nIGHT"));
    ASSERT_EQ(list.GetSize(), 2);
    EXPECT_EQ(std::string(list[0]->m_strName), "Car");
    EXPECT_EQ(std::string(list[1]->m_strName), "NIGHT") << "only the first match goes";
    EXPECT_FALSE(RemoveEqDataByName(&list, "Bus"));
    EXPECT_EQ(list.GetSize(), 2);
    for (INT_PTR i = 0; i < list.GetSize(); ++i) delete list[i];
}

}  // namespace
