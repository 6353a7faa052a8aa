// The equaliser page's named user presets and the file "vtlcnfp.ini": adding and deleting on the
// page, what the file holds after each, what a new start reads back of it, and the refused names.
#include <gtest/gtest.h>

#include <algorithm>

#include "effect_tab_fixture.h"

namespace effecttest {
namespace {

class EqUserPresetsTest : public EffectTabTest {
protected:
    void DriverAt(const std::vector<int> &gains, int on) {
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(gains.data()));
        ASSERT_TRUE(Driver()->VTSUP_W_SetEqEnable(on));
    }
    std::vector<std::string> ListTexts() const {
        std::vector<std::string> out;
        HWND list = ::GetDlgItem(EqWnd(), IDC_EQ_USER_LIST);
        const int n = int(::SendMessageA(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[300] = {};
            ::SendMessageA(list, CB_GETLBTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    }
    int ListSelection() const { return int(::SendMessageA(::GetDlgItem(EqWnd(), IDC_EQ_USER_LIST), CB_GETCURSEL, 0, 0)); }
    void Add(const std::string &name) {
        TypeName(name);
        Click(EqWnd(), IDC_EQ_USER_ADD);
    }
    static std::vector<int> Db(std::initializer_list<int> db) {
        std::vector<int> out;
        for (int d : db) out.push_back(d * 65536);
        return out;
    }
};

// A name made of the file's own punctuation is stored as typed and read back by the next start
// with its gains; the add itself writes the whole file and lights the new preset.
TEST_F(EqUserPresetsTest, ANameWithTheFilesPunctuationRoundTrips) {
    const std::vector<int> gains = Db({4, 3, 0, -2, -5, 1, 6, 2, 0, -1});
    DriverAt(gains, 1);
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    const std::string name = "a;b=c [x] ]y[";
    Broadcasts heard;
    Add(name);
    EXPECT_EQ(ListTexts(), std::vector<std::string>{name});
    EXPECT_EQ(ListSelection(), 0);
    EXPECT_EQ(Eq()->GetPresetIndex(), 12);
    EXPECT_EQ(LitPreset(), kEqUserDefineRow);
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].text, name);
    EXPECT_EQ(Preset("CustomerEQCount"), "1");
    EXPECT_EQ(Preset("CurrentEQMode"), "12");
    EXPECT_EQ(Preset("EQITEMNAME0"), name);
    EXPECT_EQ(Preset("EQITEMNAME0_Data4"), std::to_string(-5 * 65536));
    char edit[64] = {};
    ::GetWindowTextA(::GetDlgItem(EqWnd(), IDC_EQ_USER_NAME), edit, sizeof edit);
    EXPECT_STREQ(edit, "") << "the name box is emptied";

    Reopen();
    ASSERT_NE(Eq(), nullptr);
    ASSERT_EQ(Eq()->GetUserPresets().GetSize(), 1);
    EXPECT_EQ(std::string(Eq()->GetUserPresets()[0]->m_strName), name);
    EXPECT_EQ(std::vector<int>(Eq()->GetUserPresets()[0]->m_nGains, Eq()->GetUserPresets()[0]->m_nGains + 10), gains);
    EXPECT_EQ(ListTexts(), std::vector<std::string>{name});
    EXPECT_EQ(Eq()->GetPresetIndex(), 12) << "the driver's gains are that preset's";
    CString shown;
    ASSERT_TRUE(theApp.GetCurrentEqName(&shown));
    EXPECT_EQ(std::string(shown), name);
}

// A count of 3 without the name of entry 1 loads two presets; the next save numbers them 0 and 1
// with a count of 2, and the old keys of position 2 stay in the file but are not read again.
TEST_F(EqUserPresetsTest, KeysBeyondTheCountAreLeftInTheFileAndNotReadBack) {
    WriteFile(kPresetFile,
              "[VTL_EQ]\r\nCustomerEQCount=3\r\nCurrentEQMode=0\r\nComboSelectMode=-1\r\n"
              "EQITEMNAME0=Hall\r\nEQITEMNAME0_Data0=65536\r\n"
              "EQITEMNAME2=Club\r\nEQITEMNAME2_Data9=-131072\r\n");
    DriverAt(std::vector<int>(10, 0), 0);
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Hall", "Club"}));
    ASSERT_EQ(Eq()->GetUserPresets().GetSize(), 2);
    EXPECT_EQ(Eq()->GetUserPresets()[1]->m_nGains[9], -131072);

    // Delete "Hall": the file then counts one preset, "Club" at position 0, old keys kept.
    Choose(EqWnd(), IDC_EQ_USER_LIST, 0);
    Click(EqWnd(), IDC_EQ_USER_DELETE);
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"Club"});
    EXPECT_EQ(Preset("CustomerEQCount"), "1");
    EXPECT_EQ(Preset("EQITEMNAME0"), "Club");
    EXPECT_EQ(Preset("EQITEMNAME0_Data9"), "-131072");
    EXPECT_EQ(Preset("EQITEMNAME2"), "Club") << "an earlier save's keys stay";

    Reopen();
    ASSERT_NE(Eq(), nullptr);
    EXPECT_EQ(ListTexts(), std::vector<std::string>{"Club"}) << "keys beyond the count are not read";
}

// Choosing a list item applies it and writes only its selection; the file is written whole on
// the end of the logon and when the page is destroyed.
TEST_F(EqUserPresetsTest, AListChoiceWritesOnlyItsSelectionAndTheSessionEndSavesAll) {
    WriteFile(kPresetFile,
              "[VTL_EQ]\r\nCustomerEQCount=2\r\nCurrentEQMode=0\r\nComboSelectMode=-1\r\n"
              "EQITEMNAME0=Hall\r\nEQITEMNAME0_Data0=65536\r\n"
              "EQITEMNAME1=Club\r\nEQITEMNAME1_Data1=196608\r\n");
    DriverAt(std::vector<int>(10, 0), 0);
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    const std::string before = ReadFile(kPresetFile);
    Broadcasts heard;
    Choose(EqWnd(), IDC_EQ_USER_LIST, 1);
    EXPECT_EQ(DriverBands(), Db({0, 3, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 1);
    EXPECT_EQ(Eq()->GetPresetIndex(), 13);
    ASSERT_FALSE(heard.events.empty());
    EXPECT_EQ(heard.events.back().text, "Club");
    std::string expected = before;
    const std::string key = "ComboSelectMode=-1";
    ASSERT_NE(expected.find(key), std::string::npos);
    expected.replace(expected.find(key), key.size(), "ComboSelectMode=1");
    EXPECT_EQ(ReadFile(kPresetFile), expected) << "only the selection changed";

    CDevEventInstance::GetInstance()->NotifyAppEndSession();
    EXPECT_EQ(Preset("CurrentEQMode"), "13");
    const std::vector<std::string> log = LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &line) {
        return line.find("CWndSoundEffect::OnAppEndSession") != std::string::npos;
    }));

    DragBand(2, 5);
    main_->DestroyWindow();
    main_ = nullptr;
    user::RunUntilIdle();
    EXPECT_EQ(Preset("CurrentEQMode"), "-1") << "saved when the page went";
    EXPECT_EQ(Preset("ComboGain2"), std::to_string(5 * 65536));
    EXPECT_EQ(Preset("ComboSelectMode"), "-1");
}

// Blank and case-insensitively repeated names are refused with their warnings and change nothing.
TEST_F(EqUserPresetsTest, BlankAndRepeatedNamesAreRefused) {
    DriverAt(std::vector<int>(10, 0), 1);
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    Add("Night");
    ASSERT_EQ(ListTexts(), std::vector<std::string>{"Night"});
    const std::string file = ReadFile(kPresetFile);
    for (const char *name : {"   ", "nIGHT", "  NIGHT "}) {
        SCOPED_TRACE(name);
        AnswerWarnings();
        Add(name);
        EXPECT_EQ(ListTexts(), std::vector<std::string>{"Night"});
        EXPECT_EQ(ReadFile(kPresetFile), file);
    }
    const std::string empty = std::string(theApp.GetResString("IDS_EQNAMEEMPTY"));
    const std::string exists = std::string(theApp.GetResString("IDS_EQNAMEEXIST"));
    EXPECT_EQ(Warnings(), (std::vector<std::string>{empty, exists, exists}));
}

// Adding while the equaliser is off stores a flat preset and switches the equaliser on without
// writing the gains; deleting that only, active preset leaves the page on, user-defined, with
// flat gains written to the driver.
TEST_F(EqUserPresetsTest, AFlatPresetAddedWhileOffAndItsDeletion) {
    const std::vector<int> gains = Db({2, 2, 2, 0, 0, 0, 0, 0, -3, -3});
    DriverAt(gains, 0);
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    Add("Flat");
    ASSERT_EQ(Eq()->GetUserPresets().GetSize(), 1);
    EXPECT_EQ(std::vector<int>(Eq()->GetUserPresets()[0]->m_nGains, Eq()->GetUserPresets()[0]->m_nGains + 10),
              std::vector<int>(10, 0));
    EXPECT_EQ(DriverValue(&CDriverInstance2::VTSUP_W_GetEqEnable), 1);
    EXPECT_EQ(DriverBands(), gains) << "the driver's gains are not rewritten";

    Broadcasts heard;
    Click(EqWnd(), IDC_EQ_USER_DELETE);
    EXPECT_TRUE(ListTexts().empty());
    EXPECT_TRUE(Eq()->IsOn());
    EXPECT_EQ(Eq()->GetPresetIndex(), -1);
    EXPECT_EQ(LitPreset(), kEqUserDefineRow);
    EXPECT_EQ(DriverBands(), std::vector<int>(10, 0));
    ASSERT_FALSE(heard.events.empty());
    EXPECT_EQ(heard.events.back().text, "USER DEFINE");
    EXPECT_EQ(Preset("CustomerEQCount"), "0");
}

// Which preset ten gains are: the current index keeps its preset when several match, else the
// lowest built-in row wins, then the first user preset; a user-defined index stays so.
TEST_F(EqUserPresetsTest, IdentificationKeepsTheCurrentPresetThenPrefersBuiltIns) {
    const std::vector<int> jazz = Fixed(EqPresetTable[7].gainDb);
    std::string file = "[VTL_EQ]\r\nCustomerEQCount=2\r\nCurrentEQMode=12\r\nComboSelectMode=0\r\nEQITEMNAME0=AlsoJazz\r\n";
    for (int j = 0; j < 10; ++j) file += "EQITEMNAME0_Data" + std::to_string(j) + "=" + std::to_string(jazz[j]) + "\r\n";
    file += "EQITEMNAME1=Own\r\nEQITEMNAME1_Data3=65536\r\n";
    WriteFile(kPresetFile, file);
    DriverAt(jazz, 1);
    OpenTab();
    ASSERT_NE(Eq(), nullptr);
    EXPECT_EQ(Eq()->GetPresetIndex(), 12) << "the file's user preset keeps its equal gains";

    const std::vector<int> own = Db({0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    const std::vector<int> unknown = Db({0, 0, 0, 2, 0, 0, 0, 0, 0, 0});
    const struct {
        int index;
        const std::vector<int> *gains;
        bool found;
        int result;
    } cases[] = {{12, &jazz, true, 12}, {3, &jazz, true, 7}, {7, &jazz, true, 7}, {13, &jazz, true, 7},
                 {-1, &jazz, false, -1}, {0, &own, true, 13}, {12, &own, true, 13}, {5, &unknown, false, -1}};
    for (const auto &c : cases) {
        int index = c.index;
        EXPECT_EQ(Eq()->IdentifyPreset(&index, c.gains->data()) != FALSE, c.found) << "from " << c.index;
        EXPECT_EQ(index, c.result) << "from " << c.index;
    }
}

}  // namespace
}  // namespace effecttest
