// The language texts, run as the program's own application object: which language file the
// setting or the system locale picks and when English stands in, how a [STRING] section becomes
// the text map, and what an unknown key reads as.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dsp_func_sdk.h"
#include "tonvale_app.h"
#include "tonvale_machine.h"
#include "win32/user_mode.h"

namespace {

using paneltest::kProgramFolder;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

class LanguageTest : public TonvaleMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
    void SetUp() override {
        TonvaleMachineTest::SetUp();
        Forget();
        theApp.m_strProgramFolder = kProgramFolder.c_str();
    }
    void TearDown() override {
        Forget();
        TonvaleMachineTest::TearDown();
    }
    // The application object as a new process has it: no language loaded.
    static void Forget() {
        delete theApp.m_pTextMap;
        theApp.m_pTextMap = nullptr;
        theApp.m_nLanguageIndex = -1;
        theApp.m_strLanguageCode.Empty();
    }
    // Only these language files in the program folder, each naming itself in IDS_PROBE.
    void OnlyLanguageFiles(const std::vector<std::string> &codes) {
        for (const std::string &name : FolderEntries(kProgramFolder))
            if (name.rfind("TonvaleRes", 0) == 0) std::filesystem::remove(Host(kProgramFolder + name));
        for (const std::string &code : codes)
            WriteFile(LanguageFile(code), "[STRING]\r\nIDS_PROBE=" + code + "\r\n");
    }
    static std::string Text(const char *key) { return std::string(theApp.GetResString(key)); }
};

struct PickCase {
    const char *name;
    std::vector<std::string> files;
    LCID locale;
    int index;  // the argument: the [LANGUAGE] DEFAULT setting, -1 for none
    const char *code;
    int loaded_index;
    const char *probe;  // "" when no file was read
};

const PickCase kPicks[] = {
    {"SettingPicksItsFile", {"Enu", "EspLat", "Esp"}, 0x0409, 8, "EspLat", 8, "EspLat"},
    {"SettingOfAMissingFileFallsBackToEnglish", {"Enu", "Deu"}, 0x0407, 3, "Enu", 0, "Enu"},
    {"SettingWithoutEnglishReadsNothing", {"Deu"}, 0x0407, 3, "Enu", 0, ""},
    {"SpanishLocale", {"Enu", "EspLat", "Esp"}, 0x2C0A, -1, "Esp", 7, "Esp"},
    {"ChineseHongKongLocale", {"Enu", "Chs", "Cht"}, 0x0C04, -1, "Cht", 2, "Cht"},
    {"ChineseSingaporeLocale", {"Enu", "Chs", "Cht"}, 0x1004, -1, "Chs", 1, "Chs"},
    {"ChineseMacauLocale", {"Enu", "Chs", "Cht"}, 0x1404, -1, "Cht", 2, "Cht"},
    {"ChinesePrcLocale", {"Enu", "Chs", "Cht"}, 0x0804, -1, "Chs", 1, "Chs"},
    {"GreekLocaleReadsEnglish", {"Enu", "Greek"}, 0x0408, -1, "Enu", 0, "Enu"},
    // The locale's file is not looked for: missing, it leaves the texts empty.
    {"LocaleOfAMissingFileReadsNothing", {"Enu"}, 0x0407, -1, "Deu", 4, ""},
    // A setting without a table entry counts as no setting.
    {"SettingPastTheTable", {"Enu", "Deu"}, 0x0407, 31, "Deu", 4, "Deu"},
    {"NegativeSetting", {"Enu", "Deu"}, 0x0407, -7, "Deu", 4, "Deu"},
};

class LanguagePick : public LanguageTest, public ::testing::WithParamInterface<PickCase> {};

TEST_P(LanguagePick, TheSettingOrTheSystemLocaleChoosesTheFile) {
    const PickCase &c = GetParam();
    OnlyLanguageFiles(c.files);
    win32::Config().lcid = c.locale;
    EXPECT_TRUE(theApp.LoadLanguage(c.index));
    EXPECT_EQ(std::string(theApp.m_strLanguageCode), c.code);
    EXPECT_EQ(theApp.m_nLanguageIndex, c.loaded_index);
    EXPECT_EQ(std::string(theApp.m_strLanguageImageFolder), kProgramFolder + "Skin\\Text\\" + c.code + "\\");
    EXPECT_EQ(Text("IDS_PROBE"), c.probe);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguagePick, ::testing::ValuesIn(kPicks),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LanguageTest, OnlyTheLanguageAlreadyLoadedIsRefused) {
    OnlyLanguageFiles({"Enu", "Deu"});
    win32::Config().lcid = 0x0407;
    EXPECT_TRUE(theApp.LoadLanguage(4));
    EXPECT_FALSE(theApp.LoadLanguage(4)) << "nothing to do";
    EXPECT_EQ(Text("IDS_PROBE"), "Deu");
    // The system locale's language is loaded again even when it is the one loaded.
    EXPECT_TRUE(theApp.LoadLanguage(-1));
    EXPECT_EQ(theApp.m_nLanguageIndex, 4);
    // A missing file falls back to English, and English loaded that way is refused next time.
    EXPECT_TRUE(theApp.LoadLanguage(3));
    EXPECT_EQ(Text("IDS_PROBE"), "Enu");
    EXPECT_FALSE(theApp.LoadLanguage(0));
}

// The loaded language reaches the device layer: Turkish titles its channel counts with its own
// word after the number, every other language in English.
TEST_F(LanguageTest, ChannelTitlesFollowTheLoadedLanguage) {
    OnlyLanguageFiles({"Enu", "Trk"});
    WriteFile(LanguageFile("Trk"), "[STRING]\r\nIDS_DSP_FUNC_TITLE_CHANNELS=Kanal\r\n");
    WriteFile(LanguageFile("Enu"), "[STRING]\r\nIDS_DSP_FUNC_TITLE_CHANNELS=channels\r\n");
    auto title = [](int type) {
        CString text;
        CDspFuncSupport::GetChannelTitle(&text, type);
        return std::string(text);
    };
    ASSERT_TRUE(theApp.LoadLanguage(17));
    EXPECT_EQ(title(6), "6Kanal");
    EXPECT_EQ(title(9), "SPDIF IN");
    ASSERT_TRUE(theApp.LoadLanguage(0));
    EXPECT_EQ(title(6), "6 Channels");
}

TEST_F(LanguageTest, TheStringSectionBecomesTheTextMap) {
    const std::string kLong(600, 'w');
    WriteFile(LanguageFile("Enu"), "[OTHER]\r\nIDS_ELSEWHERE=not a text\r\n"
                                   "[STRING]\r\n"
                                   "IDS_TWICE=first\r\n"
                                   "IDS_EQUALS=a=b=c\r\n"
                                   "IDS_LONG=" + kLong + "\r\n"
                                   "IDS_TWICE=second\r\n"
                                   "IDS_CASE=Upper\r\n");
    EXPECT_EQ(Text("IDS_TWICE"), "") << "before any language is loaded";
    ASSERT_TRUE(theApp.LoadLanguage(0));
    EXPECT_EQ(Text("IDS_TWICE"), "second") << "the later line wins";
    EXPECT_EQ(Text("IDS_EQUALS"), "a=b=c") << "split at the first equals sign";
    EXPECT_EQ(Text("IDS_LONG"), kLong) << "a line of any length is kept whole";
    EXPECT_EQ(Text("IDS_ELSEWHERE"), "");
    EXPECT_EQ(Text("IDS_UNKNOWN"), "") << "an unknown key reads as empty, never as the key";
    EXPECT_EQ(Text("ids_case"), "") << "keys are compared as written";
}

TEST_F(LanguageTest, ASecondLanguageReplacesItsKeysAndKeepsTheOthers) {
    WriteFile(LanguageFile("Deu"), "[STRING]\r\nIDS_SHARED=Deutsch\r\nIDS_ONLY_DEU=nur hier\r\n");
    WriteFile(LanguageFile("Enu"), "[STRING]\r\nIDS_SHARED=English\r\n");
    ASSERT_TRUE(theApp.LoadLanguage(4));
    ASSERT_TRUE(theApp.LoadLanguage(0));
    EXPECT_EQ(Text("IDS_SHARED"), "English");
    EXPECT_EQ(Text("IDS_ONLY_DEU"), "nur hier");
}

TEST_F(LanguageTest, ASectionLargerThanItsFirstBufferIsReadToTheEnd) {
    std::string file = "[STRING]\r\n";
    const int kKeys = 3000;  // about 130 KB
    for (int i = 0; i < kKeys; ++i) file += "IDS_KEY_" + std::to_string(i) + "=text number " + std::to_string(i) + " of many\r\n";
    WriteFile(LanguageFile("Enu"), file);
    ASSERT_TRUE(theApp.LoadLanguage(0));
    EXPECT_EQ(Text("IDS_KEY_0"), "text number 0 of many");
    EXPECT_EQ(Text("IDS_KEY_2999"), "text number 2999 of many");
    EXPECT_EQ(theApp.m_pTextMap->GetCount(), kKeys);
}

}  // namespace
