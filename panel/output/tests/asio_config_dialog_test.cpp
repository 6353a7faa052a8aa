// The tray's ASIO entry: the control panel, a 32-bit program, opens the board's ASIO driver for
// 32-bit programs through the ASIO host interface, has it make its per-user settings the first
// time, shows the driver's panel and leaves nothing of its own on the screen.
#include <afxwin.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "asio_config_dialog.h"
#include "board_identification.h"
#include "outside.h"
#include "program_state.h"
#include "tonvale_machine.h"
#include "user/host.h"
#include "vt_log.h"

namespace {

using Events = std::vector<std::string>;

const char kLogFile[] = "C:\\Windows\\asio.log";
const CLSID kDriverA = {0x1A2B3C4D, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 1}};
const CLSID kDriverZ = {0x1A2B3C4D, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 2}};
const char kHdmiBoardKey[] = "SOFTWARE\\VANTREL\\{DE476C9B-EE12-4015-8159-8BCD5F382813}\\Params";
const char kBoardKey[] = "SOFTWARE\\VANTREL\\{71E563BB-2BEB-4AF6-9F4B-2629AC49314F}\\Params";

Events Opened(const std::string &name) {
    return {name + ": create", name + ": controlPanel", name + ": release"};
}
Events InitialisedThenOpened(const std::string &name) {
    return {name + ": create", name + ": init",         name + ": release",
            name + ": create", name + ": controlPanel", name + ": release"};
}

class AsioLauncher : public paneltest::TonvaleMachineTest {
protected:
    void SetUp() override {
        paneltest::TonvaleMachineTest::SetUp();
        if (HasFatalFailure()) return;
        EnableDriverIniLog();
        win32::ProcessTraits traits;
        traits.is_32bit = true;
        program_ = std::make_unique<win32::ProcessContext>(paneltest::kTonvalePath, "", traits);
        CoInitialize(NULL);
        ASSERT_TRUE(VtLog::GetInstance()->Open(kLogFile));
        outside::ResetOutsideAsioDrivers();
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
        ASSERT_TRUE(main_.CreateEx(0, cls, "Main window", WS_POPUP | WS_VISIBLE, 300, 300, 200, 100, nullptr, nullptr));
    }
    void TearDown() override {
        if (main_.GetSafeHwnd()) main_.DestroyWindow();
        SetPCIDeviceType(kBoardUnknown);
        outside::ResetOutsideAsioDrivers();
        paneltest::ResetProgramStateForNewProcess();
        CoUninitialize();
        program_.reset();
        paneltest::TonvaleMachineTest::TearDown();
    }

    // The tray command as the main window runs it, then the window thread's messages.
    void TrayCommand() {
        if (CAsioConfigDialog::GetExistingInstance() == NULL) {
            CAsioConfigDialog *dialog = CAsioConfigDialog::GetInstance(&main_);
            ASSERT_TRUE(dialog->Create());
            dialog_ = dialog->GetSafeHwnd();
            EXPECT_FALSE(::IsWindowVisible(dialog_)) << "the launcher is never shown";
            dialog->ShowDriverPanel();
        }
        RunFor(50);
    }
    static std::string LoggedLines(const std::string &text, const std::string &line) {
        size_t count = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
        return std::to_string(count);
    }
    static DWORD BitDepthSupport(const char *key) {
        DWORD value = 0, size = sizeof value;
        HKEY k;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return 0;
        if (RegQueryValueExA(k, "BitDepthSupport", NULL, NULL, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS)
            value = 0;
        RegCloseKey(k);
        return value;
    }
    static HWND DriverPanel(const std::string &name) {
        return FindWindowA(NULL, outside::OutsideAsioPanelTitle(name).c_str());
    }

    std::unique_ptr<win32::ProcessContext> program_;
    CWnd main_;
    HWND dialog_ = NULL;
};

struct BoardCase {
    const char *name;
    int code;
    const char *key;  // the per-user key of the board's class id
};

class AsioLauncherOnBoards : public AsioLauncher, public ::testing::WithParamInterface<BoardCase> {};

// The first opening has the driver make its settings (init, exit, load again) before its panel;
// the second finds them and opens the panel at once. The launcher leaves no window of its own.
TEST_P(AsioLauncherOnBoards, TheFirstOpeningInitialisesTheDriverAndTheSecondDoesNot) {
    const BoardCase &c = GetParam();
    SetPCIDeviceType(c.code);
    outside::InstallBoardAsioDriver(c.code);
    const std::string name = outside::kBoardAsioName;
    EXPECT_EQ(CAsioConfigDialog::IsBitDepthSupportRegExist(), 0);

    TrayCommand();
    EXPECT_EQ(outside::OutsideAsioEvents(), InitialisedThenOpened(name));
    EXPECT_NE(BitDepthSupport(c.key), 0u) << "made by the driver's init under the board's class id";
    EXPECT_EQ(CAsioConfigDialog::IsBitDepthSupportRegExist(), 1);
    EXPECT_EQ(CAsioConfigDialog::GetExistingInstance(), nullptr);
    EXPECT_FALSE(::IsWindow(dialog_)) << "the launcher destroyed itself";
    HWND panel = DriverPanel(name);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(::IsWindowVisible(panel));
    // The driver's panel is what the user sees.
    RECT client{};
    ::GetClientRect(panel, &client);
    POINT centre = {client.right / 2, client.bottom / 2};
    ::ClientToScreen(panel, &centre);
    user::RunUntilIdle();
    EXPECT_EQ(user::CaptureDesktop().Pixel(centre.x, centre.y), RGB(192, 192, 192));
    ::DestroyWindow(panel);

    outside::ResetOutsideAsioDrivers();
    TrayCommand();
    EXPECT_EQ(outside::OutsideAsioEvents(), Opened(name)) << "no init the second time";
    EXPECT_NE(DriverPanel(name), nullptr);

    // Each close of a loaded driver is in the log: after the exit, then at each destruction.
    EXPECT_EQ(LoggedLines(ReadFile(kLogFile), "### AsioDrivers::asioCloseDriver() ENTER"), "3");
    EXPECT_EQ(LoggedLines(ReadFile(kLogFile), "CAsioConfigDialog::IsBitDepthSupportRegExist() "), "4");
}

const BoardCase kBoards[] = {
    {"Q7", kBoardQ7, kBoardKey},
    {"P5VZ", kBoardP5VZ, kBoardKey},
    {"Kesso", kBoardKesso, kHdmiBoardKey},
    {"KessoNurel", kBoardKessoNurel, kHdmiBoardKey},
};
INSTANTIATE_TEST_SUITE_P(Boards, AsioLauncherOnBoards, ::testing::ValuesIn(kBoards),
                         [](const auto &info) { return std::string(info.param.name); });

// The first name after "Brenta" in a case-blind comparison is opened, else the first name.
TEST_F(AsioLauncher, TheTargetIsTheFirstNameThatSortsAfterTheProductLineWord) {
    struct Case {
        std::vector<std::pair<std::string, CLSID>> drivers;
        std::string opened;
    };
    const CLSID board = outside::BoardAsioClsid(kBoardQ7);
    const Case kCases[] = {
        {{{"A-Driver", kDriverA}, {"Brenta HD", board}, {"Z-Driver", kDriverZ}}, "Brenta HD"},
        {{{"A-Driver", kDriverA}, {"Z-Driver", kDriverZ}}, "Z-Driver"},
        {{{"A-Driver", kDriverA}, {"Brenta", board}}, "A-Driver"},
        {{{"BRENTAX", board}, {"Z-Driver", kDriverZ}}, "BRENTAX"},
    };
    SetPCIDeviceType(kBoardQ7);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.opened);
        for (const auto &[name, clsid] : c.drivers) outside::InstallOutsideAsioDriver(name, clsid);
        outside::ResetOutsideAsioDrivers();
        TrayCommand();
        const Events events = outside::OutsideAsioEvents();
        ASSERT_EQ(events.size() >= 3, true);
        EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()), Opened(c.opened));
        for (const auto &[name, clsid] : c.drivers) {
            if (name == c.opened) continue;
            EXPECT_EQ(std::count(events.begin(), events.end(), name + ": create"), 0) << name;
        }
        if (HWND panel = DriverPanel(c.opened)) ::DestroyWindow(panel);
        for (const auto &[name, clsid] : c.drivers)
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\ASIO\\" + name).c_str(), KEY_WOW64_32KEY, 0);
    }
}

// With no driver registered nothing is loaded or shown, and the launcher still ends.
TEST_F(AsioLauncher, WithoutDriversTheLauncherEndsWithoutShowingAnything) {
    SetPCIDeviceType(kBoardQ7);
    TrayCommand();
    EXPECT_TRUE(outside::OutsideAsioEvents().empty());
    EXPECT_EQ(CAsioConfigDialog::GetExistingInstance(), nullptr);
    EXPECT_FALSE(::IsWindow(dialog_));
    EXPECT_EQ(FindWindowA(NULL, outside::OutsideAsioPanelTitle(outside::kBoardAsioName).c_str()), nullptr);
}

// A second tray command while the launcher exists does nothing: one panel is opened.
TEST_F(AsioLauncher, ASecondCommandWhileTheLauncherExistsDoesNothing) {
    SetPCIDeviceType(kBoardKesso);
    outside::InstallBoardAsioDriver(kBoardKesso);
    CAsioConfigDialog *dialog = CAsioConfigDialog::GetInstance(&main_);
    ASSERT_TRUE(dialog->Create());
    dialog->ShowDriverPanel();
    TrayCommand();
    EXPECT_EQ(outside::OutsideAsioEvents(), InitialisedThenOpened(outside::kBoardAsioName));
    EXPECT_EQ(CAsioConfigDialog::GetExistingInstance(), nullptr);
}

// A driver whose init fails is not exited, is loaded again and its panel opened; it made no
// settings, so the next opening tries its init again.
TEST_F(AsioLauncher, AFailedInitIsNotExitedAndIsTriedAgainNextTime) {
    SetPCIDeviceType(kBoardQ7);
    outside::InstallBoardAsioDriver(kBoardQ7);
    outside::SetOutsideAsioInitFails(true);
    TrayCommand();
    const std::string name = outside::kBoardAsioName;
    EXPECT_EQ(outside::OutsideAsioEvents(), InitialisedThenOpened(name));
    EXPECT_EQ(BitDepthSupport(kBoardKey), 0u);
    EXPECT_EQ(LoggedLines(ReadFile(kLogFile), "### AsioDrivers::asioCloseDriver() ENTER"), "2")
        << "closed when the list was deleted, not by an exit";
    if (HWND panel = DriverPanel(name)) ::DestroyWindow(panel);

    outside::SetOutsideAsioInitFails(false);
    outside::ResetOutsideAsioDrivers();
    TrayCommand();
    EXPECT_EQ(outside::OutsideAsioEvents(), InitialisedThenOpened(name));
    EXPECT_NE(BitDepthSupport(kBoardKey), 0u);
}

}  // namespace
