// The program's language files as installed: English and German hold the same keys, each with a
// text, among them every key of the global tables; and the program started on the machine shows
// the text of the language its setting or the system locale chooses, English where that file is
// missing.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>

#include "global_tables.h"
#include "tonvale_app.h"
#include "tonvale_machine.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace {

using paneltest::kGenericTitle;
using paneltest::kProgramFolder;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

// Every key and text of a language file, as the application object reads it.
std::map<std::string, std::string> TextsOf(int index) {
    delete theApp.m_pTextMap;
    theApp.m_pTextMap = nullptr;
    theApp.m_nLanguageIndex = -1;
    theApp.m_strProgramFolder = kProgramFolder.c_str();
    std::map<std::string, std::string> texts;
    if (!theApp.LoadLanguage(index) || !theApp.m_pTextMap) return texts;
    POSITION at = theApp.m_pTextMap->GetStartPosition();
    while (at) {
        CString key, text;
        theApp.m_pTextMap->GetNextAssoc(at, key, text);
        texts[std::string(key)] = std::string(text);
    }
    delete theApp.m_pTextMap;
    theApp.m_pTextMap = nullptr;
    theApp.m_nLanguageIndex = -1;
    return texts;
}

class LanguageFiles : public TonvaleMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
};

TEST_F(LanguageFiles, EnglishAndGermanHoldTheSameKeysEachWithAText) {
    const auto english = TextsOf(0);
    const auto german = TextsOf(4);
    ASSERT_GT(english.size(), 200u);
    ASSERT_EQ(english.size(), german.size());
    for (const auto &[key, text] : english) {
        // Texts and the control captions that are looked up as texts.
        EXPECT_TRUE(key.rfind("IDS_", 0) == 0 || key.rfind("IDC_", 0) == 0) << key;
        EXPECT_FALSE(text.empty()) << key << " (Enu)";
        auto other = german.find(key);
        ASSERT_NE(other, german.end()) << key << " is missing in Deu";
        EXPECT_FALSE(other->second.empty()) << key << " (Deu)";
    }
    EXPECT_EQ(english.at("IDS_MENU_EXIT"), "Exit");
    EXPECT_EQ(german.at("IDS_MENU_EXIT"), "Beenden");
    EXPECT_EQ(german.at("IDS_DSP_FUNC_TITLE_HEADPHONE"), "Kopfh\xF6rer") << "in the Windows code page";
}

TEST_F(LanguageFiles, EveryKeyOfTheGlobalTablesHasATextInEveryLanguage) {
    std::vector<CString> keys(std::begin(SpdifTitleKeys), std::end(SpdifTitleKeys));
    keys.insert(keys.end(), std::begin(OutputTitleKeys), std::end(OutputTitleKeys));
    keys.insert(keys.end(), std::begin(Shift2xTipKeys), std::end(Shift2xTipKeys));
    keys.push_back(Shift2xTipKeyMovieCinema);
    keys.insert(keys.end(), std::begin(HeadphoneRoomTables::DolbyHeadphoneKeys),
                std::end(HeadphoneRoomTables::DolbyHeadphoneKeys));
    keys.insert(keys.end(), std::begin(HeadphoneRoomTables::DolbyVirtualSpeakerKeys),
                std::end(HeadphoneRoomTables::DolbyVirtualSpeakerKeys));
    for (int index : {0, 4}) {
        const auto texts = TextsOf(index);
        for (const CString &key : keys) {
            if (key.IsEmpty()) continue;  // the headphone line's empty second row
            auto it = texts.find(std::string(key));
            EXPECT_TRUE(it != texts.end() && !it->second.empty()) << std::string(key) << " in " << LanguageTable[index];
        }
    }
    // The headphone output line: its title, one blank and the empty text of the second row.
    theApp.m_strProgramFolder = kProgramFolder.c_str();
    ASSERT_TRUE(theApp.LoadLanguage(0));
    EXPECT_EQ(std::string(theApp.GetResString(OutputTitleKeys[0]) + " " + theApp.GetResString(OutputTitleKeys[1])),
              "Headphones ");
    delete theApp.m_pTextMap;
    theApp.m_pTextMap = nullptr;
    theApp.m_nLanguageIndex = -1;
}

// ---- The program on the machine ------------------------------------------------------------------

struct ShownCase {
    const char *name;
    const char *setting;  // the program folder's settings file, copied for the user
    LCID locale;
    const char *shown;  // the language whose text the program shows
};

const ShownCase kShown[] = {
    {"NoSettingEnglishSystem", "", 0x0409, "Enu"},
    {"NoSettingGermanSystem", "", 0x0407, "Deu"},
    {"GermanSetting", "[LANGUAGE]\r\nDEFAULT=4\r\n", 0x0409, "Deu"},
    {"FrenchSettingWithoutItsFile", "[LANGUAGE]\r\nDEFAULT=3\r\n", 0x0407, "Enu"},
    {"EmptySetting", "[LANGUAGE]\r\nDEFAULT=\r\n", 0x0407, "Deu"},
    {"SettingPastTheTable", "[LANGUAGE]\r\nDEFAULT=99\r\n", 0x0407, "Deu"},
};

class TonvaleLanguage : public TonvaleMachineTest, public ::testing::WithParamInterface<ShownCase> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.device_server = false;  // the program only shows its missing-device message
        return options;
    }
};

TEST_P(TonvaleLanguage, TheMissingDeviceMessageIsInTheChosenLanguage) {
    WriteFile(kProgramFolder + "Tonvale.dll", GetParam().setting);
    win32::Config().lcid = GetParam().locale;
    char expected[512] = {};
    GetPrivateProfileStringA("STRING", "IDS_PLUGIN_DEVICE_MSG", "", expected, sizeof expected,
                             LanguageFile(GetParam().shown).c_str());
    ASSERT_NE(expected[0], 0);

    HANDLE tonvale = StartTonvale();
    EXPECT_EQ(RunUntilEnded(tonvale), 0u);
    auto boxes = user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, expected);
    EXPECT_EQ(boxes[0].caption, kGenericTitle);
}

INSTANTIATE_TEST_SUITE_P(Cases, TonvaleLanguage, ::testing::ValuesIn(kShown),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
