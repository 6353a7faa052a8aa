// Message boxes shown as windows: the system dialog on the desktop with the caption as its title,
// modal until the user answers with a button, Enter or Escape, and recorded with that answer.
#include <atomic>

#include "user_fixture.h"

namespace {

using MessageBoxWindowTest = UserTest;

std::atomic<int> g_answer{-1};

// A program that shows one box and ends with its answer.
HANDLE StartAsking(UINT type) {
    g_answer = -1;
    win32::RegisterProgram("C:\\Apps\\Asker.exe", [type](HINSTANCE, LPSTR, int) {
        g_answer = MessageBoxA(NULL, "Replace the preset?", "Presets", type);
        return 0;
    });
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    char line[] = "Asker.exe";
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) return NULL;
    if (info.hThread) CloseHandle(info.hThread);
    user::RunUntilIdle();
    return info.hProcess;
}

TEST_F(MessageBoxWindowTest, WaitsOnTheDesktopUntilAButtonIsClicked) {
    user::ShowMessageBoxWindows(true);
    HANDLE asker = StartAsking(MB_YESNO | MB_DEFBUTTON2);
    HWND box = FindWindowA("#32770", "Presets");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_TRUE(user::MessageBoxes().empty()) << "recorded when it ends";
    HWND text = FindWindowExA(box, NULL, "Static", "Replace the preset?");
    HWND yes = FindWindowExA(box, NULL, "Button", "Yes");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(FindWindowExA(box, NULL, "Button", "No"), nullptr);

    // The box is on the desktop: its face where its text stands, in the middle of the screen.
    RECT r;
    GetWindowRect(box, &r);
    SIZE screen = user::ScreenSize();
    EXPECT_NEAR((r.left + r.right) / 2, screen.cx / 2, 1);
    user::Screenshot desktop = user::CaptureDesktop();
    EXPECT_EQ(desktop.Pixel(r.right - 4, r.bottom - 4), GetSysColor(COLOR_BTNFACE));

    user::Click(yes, 5, 5);
    EXPECT_EQ(WaitForSingleObject(asker, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(g_answer.load(), IDYES);
    EXPECT_EQ(FindWindowA("#32770", "Presets"), nullptr);
    auto boxes = user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, IDYES);
    EXPECT_EQ(boxes[0].caption, "Presets");
    CloseHandle(asker);
}

struct KeyCase {
    const char *name;
    UINT type;
    UINT key;
    int answer;
};

class MessageBoxKeys : public UserTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MessageBoxKeys, EnterTakesTheDefaultButtonAndEscapeCancels) {
    user::ShowMessageBoxWindows(true);
    HANDLE asker = StartAsking(GetParam().type);
    HWND box = FindWindowA("#32770", "Presets");
    ASSERT_NE(box, nullptr);
    SetForegroundWindow(box);
    user::KeyPress(GetParam().key);
    EXPECT_EQ(WaitForSingleObject(asker, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(g_answer.load(), GetParam().answer);
    CloseHandle(asker);
}

const KeyCase kKeys[] = {
    {"EnterOnOk", MB_OK, VK_RETURN, IDOK},
    {"EscapeOnOk", MB_OK, VK_ESCAPE, IDOK},
    {"EnterOnSecondDefault", MB_YESNO | MB_DEFBUTTON2, VK_RETURN, IDNO},
    {"EscapeOnOkCancel", MB_OKCANCEL, VK_ESCAPE, IDCANCEL},
};
INSTANTIATE_TEST_SUITE_P(Keys, MessageBoxKeys, ::testing::ValuesIn(kKeys),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MessageBoxWindowTest, AScriptedAnswerStillAnswersAtOnce) {
    user::ShowMessageBoxWindows(true);
    user::ScriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(MessageBoxA(NULL, "Replace the preset?", "Presets", MB_YESNO), IDNO);
    EXPECT_EQ(FindWindowA("#32770", "Presets"), nullptr);
}

}  // namespace
