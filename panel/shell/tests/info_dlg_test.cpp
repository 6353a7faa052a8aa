// The information page of the running program, opened as a user does (About in the tray icon's
// menu): the versions read from the machine's modules (the hook DLL's two builds compared, the
// ASIO driver, the program's own resource or its folder's stamp), the driver's texts, the logo
// column and buttons per board, the DSP and legal information it opens, the video agent's version
// dialog, and Exit from the tray ending the page with its open child first.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "outside.h"
#include "gdiplus.h"
#include "info_dlg.h"
#include "skin_draw.h"
#include "tonvale_machine.h"
#include "user/host.h"
#include "vtdevice.h"
#include "win32/user_mode.h"

namespace {

using paneltest::kGenericTitle;
using paneltest::kTrayExitCommand;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

const UINT kTrayAboutCommand = 32771;
// The page's fields and buttons.
const int kEngineField = 5052;
const int kDriverField = 5046;
const int kControllerField = 5048;
const int kDirectXField = 5047;
const int kHookField = 5049;
const int kAsioField = 5050;
const int kProductLine = 5051;
const int kHookLabel = 5152;
const int kCloseButton = 1001;
const int kLumarButton = 1304;
const int kDspButton = 5201;
const int kLegalButton = 5202;
const int kLinkButton = 5062;
const int kMadeText = 0xFFFF;

class InfoPage : public TonvaleMachineTest {
protected:
    virtual std::string Board() const { return "A"; }
    virtual machine::OsVersion Os() const { return machine::OsVersion::kSeven; }
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = Board();
        options.os = Os();
        return options;
    }
    void TearDown() override {
        win32::Config().is_64bit = true;
        TonvaleMachineTest::TearDown();
    }

    // The main window's title: the product title of the board.
    std::string ProductTitle() const {
        const std::pair<const char *, const char *> kTitles[] = {
            {"B", "Brenta Q7R Audio Center"},       {"C", "Brenta K4 Audio Center"},
            {"E", "Brenta K2 Audio Center"},        {"F", "Brenta Corvel Trusk Audio Center"},
            {"G", "Brenta Corvel Trova Audio Center"}, {"H", "Brenta M3 Audio Center"},
            {"J", "Brenta Pavik Audio Center"},     {"K", "Brenta P5 Audio Center"},
            {"L", "Brenta P5W Audio Center"}};
        for (const auto &[board, title] : kTitles)
            if (Board() == board) return title;
        return kGenericTitle;
    }
    void Start() {
        tonvale_ = StartTonvale();
        main_ = WaitForMainWindow(ProductTitle());
        ASSERT_NE(main_, nullptr);
    }
    // About from the tray icon's menu; the page once its modal loop shows it.
    HWND OpenPage() {
        const DWORD id = GetProcessId(tonvale_);
        for (const win32::NotifyIcon &icon : win32::NotifyIcons()) {
            DWORD owner = 0;
            GetWindowThreadProcessId(icon.window, &owner);
            if (owner != id) continue;
            user::ScriptMenuChoices({kTrayAboutCommand});
            user::NotifyIconEvent(icon.window, icon.id, WM_RBUTTONUP);
            return WaitShown("Information");
        }
        ADD_FAILURE() << "no tray icon";
        return nullptr;
    }
    HWND WaitShown(const char *title) {
        HWND dialog = WaitForWindow("#32770", title, 5000);
        for (int waited = 0; dialog && !::IsWindowVisible(dialog) && waited < 5000; waited += 10) RunFor(10);
        RunFor(50);
        return dialog;
    }
    static std::string Text(HWND window) {
        char text[1024] = {};
        ::GetWindowTextA(window, text, sizeof text);
        return text;
    }
    static std::string Field(HWND dialog, int id) { return Text(::GetDlgItem(dialog, id)); }
    static bool Shown(HWND dialog, int id) {
        HWND child = ::GetDlgItem(dialog, id);
        return child && ::IsWindowVisible(child);
    }
    void ClickChild(HWND dialog, int id) {
        HWND child = ::GetDlgItem(dialog, id);
        ASSERT_NE(child, nullptr) << id;
        RECT r{};
        ::GetClientRect(child, &r);
        user::Click(child, r.right / 2, r.bottom / 2);
        RunFor(50);
    }
    void ClosePage(HWND page) {
        ClickChild(page, kCloseButton);
        for (int waited = 0; ::IsWindow(page) && waited < 2000; waited += 10) RunFor(10);
        EXPECT_FALSE(::IsWindow(page));
    }
    // A child dialog opened by a button of the page; its window once shown.
    HWND OpenChild(HWND page, int button, const char *title) {
        ClickChild(page, button);
        return WaitShown(title);
    }
    void Remove(const std::string &windows_name) {
        std::error_code ec;
        std::filesystem::remove(Host(windows_name), ec);
    }
    void Copy(const char *built, const std::string &windows_name) {
        auto to = Host(windows_name);
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(built, to, std::filesystem::copy_options::overwrite_existing);
    }
    static void Register(const std::string &windows_name, std::vector<uint16_t> version) {
        win32::VersionResource resource;
        std::copy(version.begin(), version.end(), resource.file_version);
        win32::RegisterVersionResource(windows_name, resource);
    }
    // A pixel of the dialog's client area on the desktop.
    static COLORREF At(const user::Screenshot &shot, HWND dialog, int x, int y) {
        POINT p{x, y};
        ::ClientToScreen(dialog, &p);
        return shot.Pixel(p.x, p.y);
    }

    HANDLE tonvale_ = nullptr;
    HWND main_ = nullptr;
};

// ---- Versions of the machine's modules ---------------------------------------------------------------

struct Module {
    std::string path;
    std::vector<uint16_t> version;  // empty: the built DLL itself
};

struct VersionCase {
    const char *name;
    bool wow64;
    std::vector<Module> modules;
    const char *hook;
    const char *asio;
};

const std::string kSystem = "C:\\Windows\\system\\";
const std::string kSystem32 = "C:\\Windows\\system32\\";
const std::string kWow64 = "C:\\Windows\\syswow64\\";

const VersionCase kVersionCases[] = {
    {"BothBuiltHookDllsAndTheDriverWithoutWow64",
     false,
     {{kSystem + "Brisko.dll", {}}, {kSystem + "Brisko2.dll", {}}, {kSystem32 + "pelvox.dll", {}}},
     "6.1.0.03",
     "2.0.1.12"},
    {"TheSecondComponentDecides",
     false,
     {{kSystem + "Brisko.dll", {6, 0, 10, 2}}, {kSystem + "Brisko2.dll", {6, 1, 0, 0}}},
     "6.1.0.00",
     "N/A"},
    {"TheFirstComponentDecides",
     false,
     {{kSystem + "Brisko.dll", {7, 0, 0, 1}}, {kSystem + "Brisko2.dll", {6, 9, 9, 9}}},
     "7.0.0.01",
     "N/A"},
    {"OnlyOneHookDll", false, {{kSystem + "Brisko.dll", {6, 1, 0, 3}}}, "N/A", "N/A"},
    {"TheSecondBuildAlone", false, {{kSystem + "Brisko2.dll", {6, 1, 0, 3}}}, "N/A", "N/A"},
    {"NotFromSystem32",
     false,
     {{kSystem32 + "Brisko.dll", {6, 1, 0, 3}}, {kSystem32 + "Brisko2.dll", {6, 1, 0, 3}}},
     "N/A",
     "N/A"},
    {"UnderWow64FromSysWow64",
     true,
     {{kWow64 + "Brisko.dll", {5, 2, 0, 1}},
      {kWow64 + "Brisko2.dll", {5, 10, 0, 0}},
      {kSystem + "Brisko.dll", {9, 0, 0, 0}},
      {kSystem + "Brisko2.dll", {9, 0, 0, 0}},
      {kWow64 + "pelvox.dll", {2, 0, 1, 40}},
      {kSystem32 + "pelvox.dll", {3, 0, 0, 0}}},
     "5.10.0.00",
     "2.0.1.40"},
    {"UnderWow64NotFromTheOtherFolders",
     true,
     {{kSystem + "Brisko.dll", {9, 0, 0, 0}}, {kSystem + "Brisko2.dll", {9, 0, 0, 0}}, {kSystem32 + "pelvox.dll", {}}},
     "N/A",
     "N/A"},
};

TEST_F(InfoPage, TheHookAndAsioVersionsAreReadFromTheirFolders) {
    Start();
    for (const VersionCase &c : kVersionCases) {
        SCOPED_TRACE(c.name);
        // A removed file has no version, whatever the machine keeps for its path.
        for (const std::string &folder : {kSystem, kSystem32, kWow64})
            for (const char *file : {"Brisko.dll", "Brisko2.dll", "pelvox.dll"}) Remove(folder + file);
        win32::Config().is_64bit = c.wow64;
        for (const Module &m : c.modules) {
            if (!m.version.empty()) Register(m.path, m.version);
            else Copy(m.path.find("pelvox") != std::string::npos ? PELVOX_DLL : BRISKO_DLL, m.path);
        }
        HWND page = OpenPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Field(page, kHookField), c.hook);
        EXPECT_EQ(Field(page, kAsioField), c.asio);
        ClosePage(page);
    }
}

// The program's own version resource, the stamp of its folder's settings file over it, and the
// built-in text when neither reads.
TEST_F(InfoPage, TheProgramVersionIsItsResourceOrItsFoldersStamp) {
    Start();
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Field(page, kProductLine), "ORLANT Brenta Kesso Center (1.4.2.07)");
    ClosePage(page);

    // Only the program folder's file counts, not the user's settings file of the same name.
    WritePrivateProfileStringA("Exe", "Version", "8.8.8", (DataFolder(kGenericTitle) + "Tonvale.dll").c_str());
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Field(page, kProductLine), "ORLANT Brenta Kesso Center (1.4.2.07)");
    ClosePage(page);

    WriteFile(paneltest::kProgramFolder + "Tonvale.dll", "[Exe]\r\nVersion=2.1.0 build 77\r\n");
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Field(page, kProductLine), "ORLANT Brenta Kesso Center (2.1.0 build 77)");
    ClosePage(page);

    WriteFile(paneltest::kProgramFolder + "Tonvale.dll", "[Exe]\r\nVersion=\r\n");
    Remove(paneltest::kTonvalePath);
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Field(page, kProductLine), "ORLANT Brenta Kesso Center (0.2.3.27)");
    ClosePage(page);
}

// ---- What the page shows per board --------------------------------------------------------------------

struct BoardCase {
    const char *name;
    const char *board;
    machine::OsVersion os;
    bool directXFails;  // the device server cannot tell the DirectX version
    const char *directX;
    bool lumar;  // the video agent's button
    const char *lumarCaption;
    bool legal;
};

class InfoPageBoards : public InfoPage, public ::testing::WithParamInterface<BoardCase> {
protected:
    std::string Board() const override { return GetParam().board; }
    machine::OsVersion Os() const override { return GetParam().os; }
};

TEST_P(InfoPageBoards, FieldsAndButtons) {
    const BoardCase &c = GetParam();
    if (c.directXFails) outside::SetVtMethodFailure(IID_IVtDeviceServer, 5, E_FAIL);
    Start();
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page), "Information");
    EXPECT_EQ(Field(page, kEngineField), "Vantrel Wexal 3D");
    EXPECT_EQ(Field(page, kControllerField), "Brenta Audio Processing Unit");
    EXPECT_FALSE(Field(page, kDriverField).empty());
    EXPECT_EQ(Field(page, kDirectXField), c.directX);
    EXPECT_EQ(Field(page, kHookLabel), "VORN :");
    EXPECT_EQ(Field(page, 5147), "Audio driver version :");
    EXPECT_TRUE(Shown(page, kDspButton));
    EXPECT_EQ(Shown(page, kLumarButton), c.lumar);
    EXPECT_EQ(Field(page, kLumarButton), c.lumarCaption);
    EXPECT_EQ(Shown(page, kLegalButton), c.legal);
    ClosePage(page);
}

const BoardCase kBoardCases[] = {
    {"Q7OnSeven", "A", machine::OsVersion::kSeven, false, "DirectX 11", false, "Lumar", true},
    {"Q7OnSevenWithoutTheServersDirectX", "A", machine::OsVersion::kSeven, true, "DirectX 11", false, "Lumar", true},
    {"Q7OnXp", "A", machine::OsVersion::kXp, false, "DirectX 9.0c", false, "Lumar", true},
    {"Q7OnVistaWithoutTheServersDirectX", "A", machine::OsVersion::kVista, true, "", false, "Lumar", true},
    {"K4", "C", machine::OsVersion::kSeven, false, "DirectX 11", false, "Lumar", false},
    {"K2", "E", machine::OsVersion::kSeven, false, "DirectX 11", false, "Lumar", false},
    {"CorvelTrusk", "F", machine::OsVersion::kSeven, false, "DirectX 11", false, "Lumar", false},
    {"Pavik", "J", machine::OsVersion::kSeven, false, "DirectX 11", false, "Lumar", false},
    {"KessoNurel", "I", machine::OsVersion::kSeven, false, "DirectX 11", true, "F/W ver.", true},
};
INSTANTIATE_TEST_SUITE_P(Boards, InfoPageBoards, ::testing::ValuesIn(kBoardCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The DSP information ------------------------------------------------------------------------------

struct DspCase {
    const char *name;
    const char *board;
    bool liveVersionFails;  // the device server cannot read the Dolby Digital Live version
    std::string text;
};

class DspInfoBoards : public InfoPage, public ::testing::WithParamInterface<DspCase> {
protected:
    std::string Board() const override { return GetParam().board; }
};

const std::string kDolbyNotices =
    "\n\nManufactured under license from Dolby Laboratories."
    "\nDolby and the double-D symbol are trademarks of Dolby Laboratories."
    "\nConfidential unpublished works.\nAll rights reserved.\nSee the license terms that came with the product.";
const std::string kLive = "\nDolby Digital Live Version 1.1.3";
const std::string kInteractive = "\nDTS Interactive Version 1.1.3";
const std::string kHeadphone = "\nDolby Headphone Version 1.1.4";
const std::string kVirtualSpeaker = "\nDolby Virtual Speaker Version 1.0.1";
const std::string kProLogic = "\nDolby Pro Logic IIx Version 1.0.2";
const std::string kNeo = "\nDTS Neo:PC Version 1.00.22";

TEST_P(DspInfoBoards, TheTextListsTheTechnologiesOfTheBoard) {
    if (GetParam().liveVersionFails) outside::SetVtMethodFailure(IID_IVtDriverControl, 10, E_FAIL);
    Start();
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    HWND dsp = OpenChild(page, kDspButton, "DSP Information");
    ASSERT_NE(dsp, nullptr);
    // Only the text made at initialisation shows; the template's holder stays hidden.
    EXPECT_EQ(Field(dsp, kMadeText), GetParam().text);
    EXPECT_FALSE(Shown(dsp, 5202));
    ClickChild(dsp, Shown(dsp, IDOK) ? IDOK : IDCANCEL);
    for (int waited = 0; ::IsWindow(dsp) && waited < 2000; waited += 10) RunFor(10);
    EXPECT_FALSE(::IsWindow(dsp));
    EXPECT_TRUE(::IsWindowVisible(page)) << "the page stays";
    ClosePage(page);
}

const DspCase kDspCases[] = {
    {"Q7", "A", false, kLive + kInteractive + kHeadphone + kVirtualSpeaker + kProLogic + kNeo + kDolbyNotices},
    {"Q7R", "B", false, kLive + kHeadphone + kProLogic + kDolbyNotices},
    {"K4WithoutDts", "C", false, kLive + kHeadphone + kVirtualSpeaker + kProLogic + kDolbyNotices},
    {"PavikDtsOnlyWithoutNotices", "J", false, kInteractive + kNeo},
    {"P5W", "L", false, kLive + kDolbyNotices},
    {"LiveVersionUnreadKeepsTheNotices", "L", true, kDolbyNotices},
};
INSTANTIATE_TEST_SUITE_P(Boards, DspInfoBoards, ::testing::ValuesIn(kDspCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Child dialogs, the link and what the page looks like ---------------------------------------------

struct ChildCase {
    const char *name;
    const char *board;
    int button;
    const char *title;
};

class InfoPageChildren : public InfoPage, public ::testing::WithParamInterface<ChildCase> {
protected:
    std::string Board() const override { return GetParam().board; }
};

// Exit from the tray while a child of the page is open: the child ends first, then the page, and
// the program exits after it.
TEST_P(InfoPageChildren, ExitFromTheTrayEndsTheOpenChildThenThePage) {
    const ChildCase &c = GetParam();
    EnableDriverIniLog();
    Start();
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    HWND child = OpenChild(page, c.button, c.title);
    ASSERT_NE(child, nullptr);
    const DWORD id = GetProcessId(tonvale_);
    for (const win32::NotifyIcon &icon : win32::NotifyIcons()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(icon.window, &owner);
        if (owner != id) continue;
        user::ScriptMenuChoices({kTrayExitCommand});
        user::NotifyIconEvent(icon.window, icon.id, WM_RBUTTONUP);
    }
    // Both end at once; the program ends 50 ms later.
    RunFor(20);
    EXPECT_FALSE(::IsWindow(child));
    EXPECT_FALSE(::IsWindow(page));
    EXPECT_TRUE(::IsWindow(main_));
    EXPECT_EQ(RunUntilEnded(tonvale_, 5000), 0u);
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CTonvaleDlg::OnStExit"), lines.end());
    EXPECT_EQ(Setting(ProductTitle(), "CUSTOMER", "CallTrayIconMenuExit"), "1");
}

const ChildCase kChildCases[] = {
    {"VideoAgentVersionsOnKessoNurel", "I", kLumarButton, "F/W ver."},
    {"DspInformation", "A", kDspButton, "DSP Information"},
    {"LegalInformation", "A", kLegalButton, "Legal Information"},
};
INSTANTIATE_TEST_SUITE_P(Children, InfoPageChildren, ::testing::ValuesIn(kChildCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(InfoPage, TheLinkShowsTheSettingsAddressAndOpensItWithItsScheme) {
    Start();
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Field(page, kLinkButton), "www.vantrel.com") << "the maker's address by default";
    EXPECT_FALSE(Shown(page, 5061)) << "the placeholder is hidden";
    ClosePage(page);

    WritePrivateProfileStringA("WEB", "Website", "http://support.brenta-audio.test/drivers",
                               (DataFolder(kGenericTitle) + "Tonvale.dll").c_str());
    page = OpenPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Field(page, kLinkButton), "support.brenta-audio.test/drivers");
    const size_t before = win32::Starts().size();
    ClickChild(page, kLinkButton);
    const std::vector<win32::StartRecord> starts = win32::Starts();
    ASSERT_EQ(starts.size(), before + 1);
    EXPECT_EQ(starts.back().how, "ShellExecute:open");
    EXPECT_EQ(starts.back().file, "http://support.brenta-audio.test/drivers");
    EXPECT_TRUE(::IsWindow(page)) << "the page stays open";
    ClosePage(page);
}

// A pixel of an image file of the machine.
COLORREF ImagePixel(const std::string &file, int x, int y) {
    std::unique_ptr<Gdiplus::Bitmap> image(LoadImageFile(file.c_str()));
    if (!image) return COLORREF(-1);
    Gdiplus::Color c;
    image->GetPixel(x, y, &c);
    return RGB(c.GetR(), c.GetG(), c.GetB());
}

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 12 && std::abs(GetGValue(a) - GetGValue(b)) <= 12 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 12;
}

TEST_F(InfoPage, ThePageDrawsItsTitleAndTheLogoColumnAndTheLegalPageItsLogos) {
    Start();
    HWND page = OpenPage();
    ASSERT_NE(page, nullptr);
    user::Screenshot shot = user::CaptureDesktop();
    shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/info_page.png");
    const std::string info = paneltest::kProgramFolder + "Skin\\Info\\";
    // The product logo (104 x 40) centred in the 108 px column from y 65, the 3-D logo below it.
    const int wexalTop = 65 + 40;
    EXPECT_TRUE(Near(At(shot, page, 6 + 4 + 8, wexalTop + 8), ImagePixel(info + "Wexal3D.png", 8, 8)));
    const int liveTop = wexalTop + 36;
    EXPECT_TRUE(Near(At(shot, page, 6 + 4 + 50, liveTop + 3), ImagePixel(info + "DB_Live.png", 50, 3)));
    // The title in white from (20, 3).
    int white = 0;
    for (int y = 3; y < 25; ++y)
        for (int x = 20; x < 120; ++x) white += Near(At(shot, page, x, y), RGB(255, 255, 255));
    EXPECT_GT(white, 20);

    HWND legal = OpenChild(page, kLegalButton, "Legal Information");
    ASSERT_NE(legal, nullptr);
    EXPECT_FALSE(Shown(legal, IDOK));
    EXPECT_TRUE(Shown(legal, IDCANCEL));
    shot = user::CaptureDesktop();
    shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/info_legal.png");
    RECT client{};
    ::GetClientRect(legal, &client);
    const int x = (client.right - 85) / 2, y = 75 + 5;
    const std::string strip = "C:\\Temp\\dts_logos.bmp";
    Copy(DTS_LOGOS_BMP, strip);
    // Each logo from its place in the strip: CONNECT at (x, y), INTERACTIVE left and NEO:PC right
    // of it one row lower.
    for (const auto &[dx, dy, sy] : {std::tuple{0, 0, 296}, std::tuple{-85, 50, 346}, std::tuple{85, 50, 398}}) {
        for (const auto &[px, py] : {std::pair{3, 3}, std::pair{42, 25}, std::pair{20, 40}}) {
            EXPECT_TRUE(Near(At(shot, legal, x + dx + px, y + dy + py), ImagePixel(strip, 8 + px, sy + py)))
                << dx << "," << dy << " at " << px << "," << py;
        }
    }
}

// ---- The 3-D engine's name ------------------------------------------------------------------------------

// A removed word takes what follows it up to the next blank; the blanks around it stay.
TEST(InfoPageEngineName, StripWordCutsTheWordUpToTheNextBlank) {
    const struct {
        const char *text;
        const char *word;
        const char *result;
        BOOL found;
    } cases[] = {
        {"Wexal CRL3D Engine", "CRL3D", "Wexal  Engine", TRUE},
        {"Wexal 3D A3D", "A3D", "Wexal 3D ", TRUE},
        {"Wexal A3Dplus Engine", "A3D", "Wexal  Engine", TRUE},
        {"CRL3D", "CRL3D", "", TRUE},
        {"Vantrel Wexal 3D", "A3D", "Vantrel Wexal 3D", FALSE},
    };
    for (const auto &c : cases) {
        CString text = c.text;
        EXPECT_EQ(CInfoDlg::StripWord(text, c.word), c.found) << c.text;
        EXPECT_EQ(std::string(text), c.result) << c.text;
    }
}

}  // namespace
