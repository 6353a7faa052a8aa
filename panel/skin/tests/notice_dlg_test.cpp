// The notice boxes in a program of their own: "do not remind me again" kept in the settings file
// (ticking writes 0 at once, OK keeps it, Cancel, Escape and the close cross write 1 again), the
// flags read back by the pages' getters, each kind's texts and colours, the check box's place per
// board skin, and the karaoke source choice remembered.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "board_identification.h"
#include "machine/os_config.h"
#include "notice_dlg.h"
#include "resource.h"
#include "skin_fixture.h"

namespace {

using skintest::SkinTest;

// The program's box template; the probes run as programs of their own names.
const AfxDialogTemplate kMessageTemplate{"", WS_POPUP, 0, 0, 186, 103, {}};
int g_programs = 0;
std::string ProbeName() { return "NoticeProbe" + std::to_string(++g_programs) + ".exe"; }

const std::string kSettingsFile = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\Tonvale.dll";

class Notices : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        theApp.m_pTextMap = new CMapStringToString;
        for (const char *key :
             {"IDS_VOIP_AEC_NOTICE", "IDS_VOIP_AEC_NOTICE_CONTENT", "IDS_JACK_MICROPHONE", "IDS_MIC_MSG",
              "IDS_VOIP_OPEN_VORN", "IDS_MIC_MSG_P5", "IDS_VOIP_APPLIST_Warn", "IDS_HDMI_Lumar",
              "IDS_HDMI_Streaming_To_SoundCard", "IDS_HDMI_Streaming", "IDS_HDMI_WARNING_TITLE",
              "IDS_MIC_STEREO_TITLE", "IDS_MIC_STEREO_MSG", "IDS_VOIP_AEC_NOT_REMIND_AGAIN",
              "IDS_MESSAGEBOX_DEFAULT_CAPTION", "IDS_MESSAGEBOX_DEFAULT_CONTENT"})
            theApp.m_pTextMap->SetAt(key, CString("T:") + key);
        theApp.m_strSettingsFile = kSettingsFile.c_str();
        theApp.m_arrOpenDialogs.RemoveAll();
        AfxRegisterDialogTemplate(IDD_MESSAGE_DLG, kMessageTemplate);
        WriteFile(kSettingsFile, "[CUSTOMER]\r\n");
        CxSkinButton::LoadSharedImages();
        SetPCIDeviceType(101);
    }
    void TearDown() override {
        EndProgram();
        delete theApp.m_pTextMap;
        theApp.m_pTextMap = nullptr;
        SetPCIDeviceType(kBoardUnknown);
        CxSkinButton::ReleaseSharedImages();
        SkinTest::TearDown();
    }

    // A box a failed test left open is closed before the images it draws go.
    void EndProgram() {
        if (!program_ || WaitForSingleObject(program_, 0) == WAIT_OBJECT_0) return;
        if (HWND box = ::FindWindowA("#32770", "Notice")) ::PostMessageA(box, WM_COMMAND, IDNO, 0);
        RunUntilEnded(program_, 30000);
    }
    std::string Setting(const char *section, const char *key) const {
        char value[64] = {0};
        ::GetPrivateProfileStringA(section, key, "<missing>", value, sizeof value, kSettingsFile.c_str());
        return value;
    }
    void SetSetting(const char *section, const char *key, const char *value) {
        ::WritePrivateProfileStringA(section, key, value, kSettingsFile.c_str());
    }

    // Opens a box made by `make` in a program (button style 1); its window.
    HWND Open(std::function<int()> body, int lastControl = IDC_NOTICE_REMIND) {
        EndProgram();
        program_ = StartProgram(ProbeName(), body);
        HWND box = program_ ? WaitForWindow("#32770", "Notice") : nullptr;
        // Until the initialisation made its last control and the modal loop showed the box.
        for (int waited = 0; box && !(::GetDlgItem(box, lastControl) && ::IsWindowVisible(box)) && waited < 5000;
             waited += 10)
            RunFor(10);
        RunFor(20);
        return box;
    }
    HWND OpenNotice(int kind) {
        return Open([kind]() {
            CNoticeDlg dlg(kind);
            dlg.SetButtonStyle(1);
            return int(dlg.DoModal());
        });
    }
    DWORD Result() {
        EXPECT_TRUE(RunUntilEnded(program_, 30000));
        DWORD code = 0;
        GetExitCodeProcess(program_, &code);
        return code;
    }
    static void ClickChild(HWND box, int id) {
        HWND child = ::GetDlgItem(box, id);
        ASSERT_NE(child, nullptr) << id;
        RECT r{};
        ::GetClientRect(child, &r);
        user::Click(child, 6, r.bottom / 2);
    }
    static RECT ChildRect(HWND box, int id) {
        RECT r{}, w{};
        ::GetWindowRect(::GetDlgItem(box, id), &r);
        ::GetWindowRect(box, &w);
        return RECT{r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top};
    }

    HANDLE program_ = nullptr;
    // Before NT 6: the microphone notices' OK does not depend on the card's endpoints here.
    machine::ScopedOs os_{machine::OsVersion::kXp};
};

// ---- Show flags -----------------------------------------------------------------------------------

struct Flag {
    const char *name;
    const char *section;
    const char *key;
    int (*getter)();
};

const Flag kFlags[] = {
    {"Aec", "CUSTOMER", "SHOW_AEC_NOTICE", &CNoticeDlg::GetShowAecNotice},
    {"MicArray", "CUSTOMER", "SHOW_MicArray_NOTICE", &CNoticeDlg::GetShowMicArrayNotice},
    {"KaraokeMic", "KARAOKE", "SHOW_MIC_NOTICE", &CNoticeDlg::GetShowMicNotice},
    {"LocalTarquel", "CUSTOMER", "SHOW_Local_Tarquel_NOTICE", &CNoticeDlg::GetShowLocalTarquelNotice},
    {"AppList", "CUSTOMER", "SHOW_AppList_Warn_NOTICE", &CNoticeDlg::GetShowAppListWarnNotice},
    {"HdmiAttached", "CUSTOMER", "SHOW_HDMI_Attached_NOTICE", &CNoticeDlg::GetShowHdmiAttachedNotice},
    {"ChooseMicStereo", "CUSTOMER", "SHOW_KARAOAKE_CHOOSE_MIC_STEREO_NOTICE", &CNoticeDlgChooseMicStereo::GetShowNotice},
};

TEST_F(Notices, GettersReadTheFlagWithOneForMissingOrEmpty) {
    struct Value {
        const char *stored;  // nullptr: no key
        int shown;
    };
    const Value values[] = {{nullptr, 1}, {"", 1}, {"0", 0}, {"1", 1}, {"3", 3}};
    for (const Flag &f : kFlags) {
        for (const Value &v : values) {
            SCOPED_TRACE(std::string(f.name) + " = " + (v.stored ? v.stored : "<none>"));
            SetSetting(f.section, f.key, v.stored);
            EXPECT_EQ(f.getter(), v.shown);
        }
    }
}

TEST_F(Notices, ReadAndWriteOfTheNoticeSettingAsDecimalText) {
    int value = 42;
    SetSetting("CUSTOMER", "X", "");
    EXPECT_FALSE(ReadNoticeSetting("CUSTOMER", "X", "", kSettingsFile.c_str(), &value));
    EXPECT_EQ(value, 42) << "untouched";
    EXPECT_TRUE(WriteNoticeSetting("CUSTOMER", "X", kSettingsFile.c_str(), -12));
    EXPECT_EQ(Setting("CUSTOMER", "X"), "-12");
    EXPECT_TRUE(ReadNoticeSetting("CUSTOMER", "X", "", kSettingsFile.c_str(), &value));
    EXPECT_EQ(value, -12);
}

// ---- The check box and the flag -----------------------------------------------------------------

struct RemindCase {
    const char *name;
    int kind;
    bool tick;
    int end;  // IDOK, IDCANCEL, the close cross, or VK_ESCAPE pressed
    const char *section;
    const char *key;
    const char *written;
    DWORD result;
};

const RemindCase kRemind[] = {
    {"TickThenOk", kNoticeMicArray, true, IDOK, "CUSTOMER", "SHOW_MicArray_NOTICE", "0", IDOK},
    {"TickThenCancel", kNoticeKaraokeMic, true, IDCANCEL, "KARAOKE", "SHOW_MIC_NOTICE", "1", IDCANCEL},
    {"TickThenCloseCross", kNoticeAec, true, IDC_MESSAGE_CLOSE, "CUSTOMER", "SHOW_AEC_NOTICE", "1", IDCANCEL},
    {"TickThenEscape", kNoticeHdmiAttached, true, VK_ESCAPE, "CUSTOMER", "SHOW_HDMI_Attached_NOTICE", "1", IDCANCEL},
    {"OkWithoutTick", kNoticeAppListWarn, false, IDOK, "CUSTOMER", "SHOW_AppList_Warn_NOTICE", "<missing>", IDOK},
    {"StreamingOk", kNoticeHdmiStreamingToSoundCard, false, IDOK, "CUSTOMER", "SHOW_HDMI_Streaming_NOTICE",
     "<missing>", IDOK},
    {"StreamingCancel", kNoticeHdmiStreamingToSoundCard, false, IDCANCEL, "CUSTOMER", "SHOW_HDMI_Streaming_NOTICE",
     "1", IDCANCEL},
};

class NoticeReminders : public Notices, public ::testing::WithParamInterface<RemindCase> {};

TEST_P(NoticeReminders, TheFlagFollowsTheCheckBoxAndCancelSwitchesItOnAgain) {
    const RemindCase &c = GetParam();
    HWND box = OpenNotice(c.kind);
    ASSERT_NE(box, nullptr);
    Desktop(std::string("notice_") + c.name + ".png");
    HWND check = ::GetDlgItem(box, IDC_NOTICE_REMIND);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(::IsWindowVisible(check) != FALSE, c.kind != kNoticeHdmiStreamingToSoundCard);
    if (c.tick) {
        ClickChild(box, IDC_NOTICE_REMIND);
        RunFor(10);
        EXPECT_EQ(Setting(c.section, c.key), "0") << "written at once";
        EXPECT_TRUE(::IsWindow(box)) << "the box stays open";
    }
    if (c.end == VK_ESCAPE) user::KeyPress(VK_ESCAPE);
    else ClickChild(box, c.end);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(Setting(c.section, c.key), c.written);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoticeReminders, ::testing::ValuesIn(kRemind),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Notices, UntickingWritesOneAgain) {
    HWND box = OpenNotice(kNoticeLocalTarquel);
    ASSERT_NE(box, nullptr);
    ClickChild(box, IDC_NOTICE_REMIND);
    RunFor(10);
    EXPECT_EQ(Setting("CUSTOMER", "SHOW_Local_Tarquel_NOTICE"), "0");
    ClickChild(box, IDC_NOTICE_REMIND);
    RunFor(10);
    EXPECT_EQ(Setting("CUSTOMER", "SHOW_Local_Tarquel_NOTICE"), "1");
    ClickChild(box, IDOK);
    EXPECT_EQ(Result(), DWORD(IDOK));
    EXPECT_EQ(Setting("CUSTOMER", "SHOW_Local_Tarquel_NOTICE"), "1");
}

// ---- Texts, colours and skins --------------------------------------------------------------------

TEST_F(Notices, EachKindsCaptionBodyAndColours) {
    struct Case {
        int board;
        int kind;
        const char *caption;
        const char *body;
        COLORREF title, text;
    };
    const char *defCaption = "T:IDS_MESSAGEBOX_DEFAULT_CAPTION";
    const Case cases[] = {
        {101, 0, "T:IDS_VOIP_AEC_NOTICE", "T:IDS_VOIP_AEC_NOTICE_CONTENT", 0xFFFFFF, 0},
        {101, 1, "T:IDS_JACK_MICROPHONE", "T:IDS_MIC_MSG", 0xFFFFFF, 0},
        {101, 2, "T:IDS_JACK_MICROPHONE", "T:IDS_MIC_MSG", 0xFFFFFF, 0},
        {101, 3, defCaption, "T:IDS_MIC_MSG\n\nT:IDS_VOIP_OPEN_VORN", 0xFFFFFF, 0},
        {108, 3, defCaption, "T:IDS_MIC_MSG_P5\n\n", 0xFFFFFF, 0},
        {112, 3, defCaption, "T:IDS_MIC_MSG_P5\n\n", 0xFFFFFF, 0},
        {101, 4, defCaption, "T:IDS_VOIP_APPLIST_Warn", 0xFFFFFF, 0},
        {101, 5, "T:IDS_HDMI_WARNING_TITLE", "T:IDS_HDMI_Lumar", 0xFFFFFF, 0},
        {150, 5, "Brenta Kesso warning", "T:IDS_HDMI_Lumar", 0xFFFFFF, 0},
        {151, 6, "Brenta Kesso nurel warning", "T:IDS_HDMI_Streaming_To_SoundCard", 0xFF6464, 0xFF0000},
        {101, 7, "T:IDS_HDMI_WARNING_TITLE", "T:IDS_HDMI_Streaming", 0xFF6464, 0xFF0000},
        {101, 9, defCaption, "T:IDS_MESSAGEBOX_DEFAULT_CONTENT", 0xFFFFFF, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.board) + "/" + std::to_string(c.kind));
        SetPCIDeviceType(c.board);
        CNoticeDlg dlg(c.kind);
        EXPECT_STREQ(dlg.m_strWindowTitle, "Notice");
        EXPECT_STREQ(dlg.m_strCaption, c.caption);
        EXPECT_STREQ(dlg.m_strContent, c.body);
        EXPECT_EQ(dlg.m_crTitle, c.title);
        EXPECT_EQ(dlg.m_crText, c.text);
        const std::string background = c.kind == 0 ? "Common\\Dialog2.jpg" : "Common\\Dialog3.jpg";
        EXPECT_STREQ(dlg.m_strBackground, (skintest::kSkinRoot + background).c_str());
    }
}

TEST_F(Notices, TheCheckBoxSitsByTheBoardsSkin) {
    struct Case {
        const char *name;
        int board;
        bool mask;
        RECT check;  // in a 400 x 220 box (the Sorva one keeps its own background)
        bool skinned;
    };
    const Case cases[] = {
        {"Plain", 101, false, RECT{25, 220 - 73, 400 - 25, 220 - 53}, false},
        {"Sorva", 109, true, RECT{35, 220 - 85, 400 - 35, 220 - 65}, true},
        {"Trusk", 105, true, RECT{25, 220 - 73, 400 - 25, 220 - 53}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetPCIDeviceType(c.board);
        HWND box = OpenNotice(kNoticeMicArray);
        ASSERT_NE(box, nullptr);
        user::Screenshot shot = Desktop(std::string("notice_skin_") + c.name + ".png");
        RECT w{};
        ::GetWindowRect(box, &w);
        EXPECT_EQ(w.bottom - w.top, 220);
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(::GetWindowRgn(box, shape) != ERROR, c.mask);
        DeleteObject(shape);
        RECT r = ChildRect(box, IDC_NOTICE_REMIND);
        EXPECT_EQ(r.left, c.check.left);
        EXPECT_EQ(r.top, c.check.top);
        EXPECT_EQ(r.right, c.check.right);
        EXPECT_EQ(r.bottom, c.check.bottom);
        char cls[32] = {0};
        ::GetClassNameA(::GetDlgItem(box, IDC_NOTICE_REMIND), cls, sizeof cls);
        const LONG style = ::GetWindowLongA(::GetDlgItem(box, IDC_NOTICE_REMIND), GWL_STYLE);
        EXPECT_EQ((style & BS_OWNERDRAW) == BS_OWNERDRAW, c.skinned) << "a skinned check box draws itself";
        ClickChild(box, IDOK);
        EXPECT_EQ(Result(), DWORD(IDOK));
    }
}

// ---- The karaoke source choice ---------------------------------------------------------------------

TEST_F(Notices, TheStoredSourceReadsBackAsMicrophoneUnlessStereoMix) {
    struct Case {
        const char *stored;
        int source;
    };
    for (const Case &c : {Case{nullptr, 2001}, Case{"0", 2001}, Case{"5", 2001}, Case{"2003", 2001},
                          Case{"2001", 2001}, Case{"2002", 2002}}) {
        SCOPED_TRACE(c.stored ? c.stored : "<none>");
        SetSetting("CUSTOMER", "KARAOAKE_CHOOSE_MIC_STEREO_ID", c.stored);
        EXPECT_EQ(CNoticeDlgChooseMicStereo::GetChosenSource(), c.source);
    }
}

TEST_F(Notices, TheChoiceBoxRemembersTheSourceOnOkOnly) {
    struct Case {
        const char *name;
        int board;
        int end;
        const char *source;
        const char *show;
    };
    const Case cases[] = {
        {"OkPlain", 101, IDOK, "2002", "0"},
        {"CancelPlain", 101, IDCANCEL, "2001", "1"},
        {"OkSorva", 109, IDOK, "2002", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetPCIDeviceType(c.board);
        SetSetting("CUSTOMER", "KARAOAKE_CHOOSE_MIC_STEREO_ID", "2001");
        SetSetting("CUSTOMER", "SHOW_KARAOAKE_CHOOSE_MIC_STEREO_NOTICE", nullptr);
        HWND box = Open(
            []() {
                CNoticeDlgChooseMicStereo dlg;
                dlg.SetButtonStyle(1);
                return int(dlg.DoModal());
            },
            kKaraokeSourceStereoMix);
        ASSERT_NE(box, nullptr);
        Desktop(std::string("notice_choice_") + c.name + ".png");
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(::GetWindowRgn(box, shape), ERROR) << "the plain background in every skin";
        DeleteObject(shape);
        HWND mic = ::GetDlgItem(box, kKaraokeSourceMic), stereo = ::GetDlgItem(box, kKaraokeSourceStereoMix);
        ASSERT_NE(mic, nullptr);
        ASSERT_NE(stereo, nullptr);
        EXPECT_EQ(::SendMessageA(mic, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(::SendMessageA(stereo, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        ClickChild(box, kKaraokeSourceStereoMix);
        RunFor(10);
        EXPECT_EQ(::SendMessageA(mic, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        EXPECT_EQ(::SendMessageA(stereo, BM_GETCHECK, 0, 0), BST_CHECKED);
        ClickChild(box, IDC_CHOOSE_REMIND);
        RunFor(10);
        EXPECT_EQ(Setting("CUSTOMER", "SHOW_KARAOAKE_CHOOSE_MIC_STEREO_NOTICE"), "0");
        ClickChild(box, c.end);
        EXPECT_EQ(Result(), DWORD(c.end));
        EXPECT_EQ(Setting("CUSTOMER", "KARAOAKE_CHOOSE_MIC_STEREO_ID"), c.source);
        EXPECT_EQ(Setting("CUSTOMER", "SHOW_KARAOAKE_CHOOSE_MIC_STEREO_NOTICE"), c.show);
    }
}

}  // namespace
