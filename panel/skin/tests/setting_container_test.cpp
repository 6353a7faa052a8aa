// The settings container in a main window on the machine with each board's card: the tab strip
// the card and driver offer (titles, one or two rows, the Sorva board's wide buttons), pages made
// on first choice with their child ids and kept, the tab remembered in the settings file for the
// next start, stored tabs that are not offered, and the refresh rules of the current and the mixer
// page.
#include <gtest/gtest.h>
#include <objbase.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board_identification.h"
#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "setting_container.h"
#include "setting_pages.h"
#include "skin_draw.h"
#include "skin_install.h"
#include "tonvale_app.h"
#include "user/host.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const std::string kProgramFolder = "C:\\Program Files\\Vantrel\\Brenta Audio\\";
const std::string kSettingsFile = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\Tonvale.dll";
const int kMainW = 600, kMainH = 300;
const RECT kPageRect{10, 40, 449, 237};
const int kPageIds[9] = {10007, 10006, 10002, 10001, 10005, 10008, 10009, 11000, 10080};

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 3 && std::abs(GetGValue(a) - GetGValue(b)) <= 3 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 3;
}

user::Screenshot Desktop(const std::string &png_name) {
    user::RunUntilIdle();
    user::Screenshot shot = user::CaptureDesktop();
    shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/" + png_name);
    return shot;
}

// The main window: the skin's main background, tab commands to the container.
class CMainProbe : public CWnd {
public:
    CSettingContainer *container = nullptr;
    CDC background;
    CBitmap bitmap;

    BOOL CreateAt(int x, int y) {
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW), nullptr);
        if (!CreateEx(0, cls, "MainProbe", WS_POPUP | WS_VISIBLE, x, y, kMainW, kMainH, nullptr, nullptr))
            return FALSE;
        CDC *dc = GetDC();
        background.CreateCompatibleDC(dc);
        bitmap.CreateCompatibleBitmap(dc, kMainW, kMainH);
        old_ = ::SelectObject(background.GetSafeHdc(), bitmap.GetSafeHandle());
        ReleaseDC(dc);
        Gdiplus::Bitmap *image = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "main.jpg"));
        if (image) {
            Gdiplus::Graphics g(background.GetSafeHdc());
            g.DrawImage(image, 0, 0, int(image->GetWidth()), int(image->GetHeight()));
            delete image;
        }
        return TRUE;
    }
    void Release() {
        if (old_) ::SelectObject(background.GetSafeHdc(), old_);
        old_ = nullptr;
        bitmap.DeleteObject();
        background.DeleteDC();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && container && LOWORD(wParam) >= IDC_TAB_FIRST && LOWORD(wParam) <= IDC_TAB_LAST) {
            container->OnCommand(LOWORD(wParam));
            return 0;
        }
        if (message == WM_ERASEBKGND) {
            ::BitBlt(HDC(wParam), 0, 0, kMainW, kMainH, background.GetSafeHdc(), 0, 0, SRCCOPY);
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    HGDIOBJ old_ = nullptr;
};

class SettingContainerTest : public CardMachineTest {
protected:
    void SetUp() override {
        CardMachineTest::SetUp();
        program_ = std::make_unique<win32::ProcessContext>(kProgramFolder + "Tonvale.exe");
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr), Gdiplus::Ok);
        ASSERT_TRUE(paneltest::InstallSkin(Host(kProgramFolder + "Skin")));
        theApp.m_strSkinRoot = (kProgramFolder + "Skin\\").c_str();
        theApp.m_strDefaultSkinRoot = theApp.m_strSkinRoot;
        theApp.m_strSettingsFile = kSettingsFile.c_str();
        theApp.m_dScaleX = theApp.m_dScaleY = 1.0;
        theApp.m_nDpi = 96;
        theApp.m_pTextMap = new CMapStringToString;
        for (const char *key : {"IDS_MENU_MAIN", "IDS_MENU_MIXER", "IDS_MENU_EFFECT", "IDS_MENU_KARAOKE",
                                "IDS_MENU_VISTA_KARAOKE"})
            theApp.m_pTextMap->SetAt(key, CString("T:") + key);
        WriteFile(kSettingsFile, "[CUSTOMER]\r\n");
        CoInitialize(NULL);
        ASSERT_NE(CDriverInstance2::GetInstance()->CheckConnection(), nullptr);
        ASSERT_TRUE(theApp.IdentifyBoard());
        CxSkinButton::LoadSharedImages();
    }
    void TearDown() override {
        container_.reset();
        if (main_) {
            main_->DestroyWindow();
            main_->Release();
            main_.reset();
        }
        CxSkinButton::ReleaseSharedImages();
        CDriverInstance2::Release();
        CoUninitialize();
        delete theApp.m_pTextMap;
        theApp.m_pTextMap = nullptr;
        SetPCIDeviceType(kBoardUnknown);
        Gdiplus::GdiplusShutdown(gdiplus_);
        program_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        CardMachineTest::TearDown();
    }

    // A main window with a started container.
    void StartContainer() {
        if (!main_) {
            main_ = std::make_unique<CMainProbe>();
            ASSERT_TRUE(main_->CreateAt(50, 50));
        }
        container_ = std::make_unique<CSettingContainer>();
        main_->container = container_.get();
        container_->Create(main_.get(), kPageRect.left, kPageRect.top, kPageRect.right, kPageRect.bottom,
                           &main_->background, &main_->background);
        user::RunUntilIdle();
    }
    void StopContainer() {
        main_->container = nullptr;
        container_.reset();
    }
    HWND Tab(int key) const { return ::GetDlgItem(main_->m_hWnd, IDC_TAB_FIRST + key); }
    HWND Page(int key) const { return ::GetDlgItem(main_->m_hWnd, kPageIds[key]); }
    void ClickTab(int key) {
        RECT r{};
        ::GetClientRect(Tab(key), &r);
        user::Click(Tab(key), r.right / 2, r.bottom / 2);
        user::RunUntilIdle();
    }
    RECT ChildRect(HWND child) const {
        RECT r{}, m{};
        ::GetWindowRect(child, &r);
        ::GetWindowRect(main_->m_hWnd, &m);
        return RECT{r.left - m.left, r.top - m.top, r.right - m.left, r.bottom - m.top};
    }
    std::string SettingIndex() const {
        char value[64] = {0};
        ::GetPrivateProfileStringA("CUSTOMER", "SETTING_INDEX", "<missing>", value, sizeof value, kSettingsFile.c_str());
        return value;
    }
    // The visible pages' keys.
    std::vector<int> VisiblePages() const {
        std::vector<int> keys;
        for (int key = 0; key < 9; ++key)
            if (Page(key) && ::IsWindowVisible(Page(key))) keys.push_back(key);
        return keys;
    }
    CTabPlaceholderPage *PageObject(int key) const {
        return dynamic_cast<CTabPlaceholderPage *>(container_->GetPage(key));
    }

    std::unique_ptr<win32::ProcessContext> program_;
    ULONG_PTR gdiplus_ = 0;
    std::unique_ptr<CMainProbe> main_;
    std::unique_ptr<CSettingContainer> container_;
};

// ---- The strip on every board ----------------------------------------------------------------------

class TabStripOnBoard : public SettingContainerTest, public ::testing::WithParamInterface<std::string> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = GetParam();
        return options;
    }
};

TEST_P(TabStripOnBoard, OffersTheTabsTheCardAndDriverAnswerFor) {
    // What the driver answers, through the device server.
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int v = 0;
    const bool pavik = GetPCIDeviceType() == kBoardPavik;
    const bool karaoke = !pavik && driver->VTSUP_W_GetKaraokeEnable(&v);
    const bool durmond = driver->VTSUP_W_GetDurmondEnable(&v) != FALSE;
    const bool micArray = driver->GetMicrophoneArrayEnable(&v) != FALSE;
    const bool aec = driver->GetAECEnable(&v) != FALSE;
    const bool melbrin = !pavik && CDSPFuncSDK::IsTarquelSupported();

    StartContainer();
    Desktop("setting_container_" + GetParam() + ".png");
    std::map<int, std::string> expected = {{0, "T:IDS_MENU_MAIN"}, {1, "T:IDS_MENU_MIXER"}, {2, "T:IDS_MENU_EFFECT"}};
    if (karaoke) expected[3] = "T:IDS_MENU_VISTA_KARAOKE";  // the machine runs Windows 7
    if (durmond) expected[4] = "Durmond";
    if (micArray || aec) expected[5] = micArray && aec ? "VOIP" : (micArray ? "Array Mic" : "AEC");
    if (melbrin) expected[6] = "Melbrin";
    for (int key = 0; key < 9; ++key) {
        HWND tab = Tab(key);
        auto it = expected.find(key);
        ASSERT_EQ(tab != nullptr, it != expected.end()) << key;
        if (!tab) continue;
        char text[64] = {0};
        ::GetWindowTextA(tab, text, sizeof text);
        EXPECT_EQ(std::string(text), it->second);
    }

    // Layout: buttons from x = 40, one row at the bottom - 35 or two rows from bottom - 54.
    const int n = int(expected.size());
    const int top = n < 6 ? kMainH - 35 : kMainH - (2 * 24 + 6);
    int i = 0, left = 40, width = pavik ? 90 : 70;
    const std::map<int, int> adjust = {{0, 0}, {1, 10}, {2, -10}, {3, 10}, {4, -15}, {5, 0}, {6, 0}};
    for (const auto &[key, title] : expected) {
        if (i == 5) {
            left = 40;
            width = 70;
        }
        if (!pavik) width += adjust.at(key);
        RECT r = ChildRect(Tab(key));
        EXPECT_EQ(r.left, left) << key;
        EXPECT_EQ(r.right - r.left, width) << key;
        EXPECT_EQ(r.top, i < 5 ? top : top + 26) << key;
        EXPECT_EQ(r.bottom - r.top, 24) << key;
        left += width + (pavik ? 16 : 8);
        ++i;
    }
    // The page rectangle moves up by 10 with two rows.
    RECT page = ChildRect(Page(1));
    EXPECT_EQ(page.top, kPageRect.top - (n >= 6 ? 10 : 0));
    EXPECT_EQ(page.bottom - page.top, kPageRect.bottom - kPageRect.top);
}

std::vector<std::string> StartingBoards() {
    std::vector<std::string> boards;
    // Cards with another maker's subsystem id are not boards the program runs on.
    for (const std::string &b : paneltest::BoardNames())
        if (b != "generic" && b.find(':') == std::string::npos) boards.push_back(b);
    return boards;
}

INSTANTIATE_TEST_SUITE_P(Boards, TabStripOnBoard, ::testing::ValuesIn(StartingBoards()), [](const auto &info) {
    std::string name = info.param;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST_F(SettingContainerTest, TheSorvaBoardShowsWideButtonsWithoutKaraokeOrVocalEffects) {
    SetPCIDeviceType(kBoardPavik);
    StartContainer();
    Desktop("setting_container_sorva.png");
    EXPECT_EQ(Tab(3), nullptr);
    EXPECT_EQ(Tab(6), nullptr);
    int left = 40, count = 0;
    for (int key = 0; key < 7; ++key) {
        if (!Tab(key)) continue;
        RECT r = ChildRect(Tab(key));
        EXPECT_EQ(r.left, left) << key;
        EXPECT_EQ(r.right - r.left, 90) << key;
        EXPECT_EQ(r.top, kMainH - 35) << "one row";
        left += 90 + 16;
        ++count;
    }
    EXPECT_GE(count, 3);
    EXPECT_LE(count, 5);
}

class SettingContainerOnXp : public SettingContainerTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = machine::OsVersion::kXp;
        return options;
    }
};

TEST_F(SettingContainerOnXp, KaraokeKeepsItsTitleAndTheMixerListsNoEndpoints) {
    int v = 0;
    const bool karaoke = CDriverInstance2::GetInstance()->VTSUP_W_GetKaraokeEnable(&v) != FALSE;
    StartContainer();
    if (karaoke) {
        char text[64] = {0};
        ::GetWindowTextA(Tab(3), text, sizeof text);
        EXPECT_STREQ(text, "T:IDS_MENU_KARAOKE");
    }
    ClickTab(1);
    container_->RefreshMixerPage();
    EXPECT_EQ(PageObject(1)->GetDeviceRefreshCount(), 0);
}

// ---- Pages and the remembered tab -----------------------------------------------------------------

TEST_F(SettingContainerTest, PagesAreMadeOnFirstChoiceKeptAndTheTabRemembered) {
    StartContainer();
    // Mixer and effect pages from the start, hidden; the main tab selected.
    EXPECT_NE(Page(1), nullptr);
    EXPECT_NE(Page(2), nullptr);
    EXPECT_EQ(VisiblePages(), std::vector<int>{0});
    EXPECT_EQ(PageObject(0)->GetRefreshCount(), 1) << "refreshed before it was shown";
    const HWND main = Page(0);

    ClickTab(2);
    EXPECT_EQ(VisiblePages(), std::vector<int>{2});
    EXPECT_EQ(SettingIndex(), "2");
    EXPECT_EQ(PageObject(2)->GetRefreshCount(), 1);
    ClickTab(2);
    EXPECT_EQ(PageObject(2)->GetRefreshCount(), 1) << "the selected tab again does not refresh";

    ClickTab(0);
    EXPECT_EQ(Page(0), main) << "the page was kept";
    EXPECT_EQ(VisiblePages(), std::vector<int>{0});
    ClickTab(1);
    EXPECT_EQ(VisiblePages(), std::vector<int>{1});
    EXPECT_EQ(SettingIndex(), "1");

    // The page shows its panel surface: the green one for the mixer, the black one elsewhere.
    Gdiplus::Bitmap *green = LoadImageFile(theApp.m_strSkinRoot + "subPanel_Green.png");
    Gdiplus::Bitmap *black = LoadImageFile(theApp.m_strSkinRoot + "subPanel_Black.png");
    ASSERT_NE(green, nullptr);
    ASSERT_NE(black, nullptr);
    Gdiplus::Color g, b;
    green->GetPixel(100, 100, &g);
    black->GetPixel(100, 100, &b);
    user::Screenshot shot = Desktop("setting_container_mixer.png");
    RECT page{};
    ::GetWindowRect(Page(1), &page);
    EXPECT_TRUE(Near(shot.Pixel(page.left + 100, page.top + 100), RGB(g.GetR(), g.GetG(), g.GetB())));
    ClickTab(0);
    shot = Desktop("setting_container_main.png");
    ::GetWindowRect(Page(0), &page);
    EXPECT_TRUE(Near(shot.Pixel(page.left + 100, page.top + 100), RGB(b.GetR(), b.GetG(), b.GetB())));
    delete green;
    delete black;

    // The next start shows the tab of the last one.
    ClickTab(2);
    StopContainer();
    EXPECT_EQ(SettingIndex(), "2") << "written again at the end";
    EXPECT_EQ(Page(2), nullptr) << "pages go with the container";
    EXPECT_EQ(Tab(0), nullptr);
    StartContainer();
    EXPECT_EQ(VisiblePages(), std::vector<int>{2});
}

TEST_F(SettingContainerTest, AStoredTabThatIsNotOfferedSelectsMainAndOneWithoutARecordNothing) {
    struct Case {
        const char *stored;
        std::vector<int> visible;
    };
    // Keys 7 and 8 never have a button.
    const Case cases[] = {{"7", {0}}, {"8", {0}}, {"100", {}}, {"-1", {}}, {"", {0}}, {"1", {1}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        ::WritePrivateProfileStringA("CUSTOMER", "SETTING_INDEX", c.stored, kSettingsFile.c_str());
        StartContainer();
        EXPECT_EQ(VisiblePages(), c.visible);
        StopContainer();
    }
}

TEST_F(SettingContainerTest, CommandsOutsideTheTabsWriteMinusOneAndChangeNothing) {
    StartContainer();
    ClickTab(2);
    container_->OnCommand(1019);
    EXPECT_EQ(SettingIndex(), "-1");
    EXPECT_EQ(VisiblePages(), std::vector<int>{2});
    container_->OnCommand(1017);
    EXPECT_EQ(VisiblePages(), std::vector<int>{0}) << "game audio has no button: the main tab";
    EXPECT_EQ(SettingIndex(), "7");
}

TEST_F(SettingContainerTest, TheCurrentPageRefreshesButTheMixerOnlyThroughItsOwnCall) {
    StartContainer();
    container_->RefreshCurrentPage();
    EXPECT_EQ(PageObject(0)->GetRefreshCount(), 2);
    ClickTab(1);
    const int mixerRefreshes = PageObject(1)->GetRefreshCount();
    container_->RefreshCurrentPage();
    EXPECT_EQ(PageObject(1)->GetRefreshCount(), mixerRefreshes);
    container_->RefreshMixerPage();
    EXPECT_EQ(PageObject(1)->GetDeviceRefreshCount(), 1) << "Windows 7 lists endpoints";
    ClickTab(0);
    container_->RefreshMixerPage();
    EXPECT_EQ(PageObject(1)->GetDeviceRefreshCount(), 1) << "only while the mixer is selected";
}

TEST_F(SettingContainerTest, ShowAndEnableReachTheButtonsAndTheSelectedPage) {
    StartContainer();
    container_->Show(FALSE);
    EXPECT_FALSE(::IsWindowVisible(Tab(0)));
    EXPECT_TRUE(VisiblePages().empty());
    container_->Show(TRUE);
    EXPECT_TRUE(::IsWindowVisible(Tab(2)));
    EXPECT_EQ(VisiblePages(), std::vector<int>{0});
    container_->EnableTabs(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(Tab(1)));
    ClickTab(1);
    EXPECT_EQ(VisiblePages(), std::vector<int>{0}) << "a disabled tab takes no click";
    container_->EnableTabs(TRUE);
    EXPECT_TRUE(::IsWindowEnabled(Tab(1)));
}

}  // namespace
