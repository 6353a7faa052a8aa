// Dialogs with a dialog procedure from a DLL's template: a program runs the DLL's dialog modally,
// the user works it with clicks and keys, the program gets the result; and a modeless one.
#include <atomic>

#include "user_fixture.h"

namespace {

const char kFolder[] = "C:\\Program Files\\PanelHost\\";

std::atomic<INT_PTR> g_result{0};
std::atomic<int> g_bits{-2}, g_latency{-2};
std::atomic<DWORD> g_widths{0};

// The program: loads the DLL, runs its dialog, keeps what came back.
int PanelHost(HINSTANCE, LPSTR, int) {
    HMODULE module = LoadLibraryA("dialog_module.dll");
    if (!module) return 1;
    auto run = reinterpret_cast<INT_PTR (*)(DWORD)>(GetProcAddress(module, "RunPanel"));
    auto choice = reinterpret_cast<void (*)(int *, int *)>(GetProcAddress(module, "LastChoice"));
    if (!run || !choice) return 2;
    g_result = run(g_widths);
    int bits, latency;
    choice(&bits, &latency);
    g_bits = bits;
    g_latency = latency;
    FreeLibrary(module);
    return 0;
}

class DialogBoxTest : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        auto target = Host(std::string(kFolder) + "dialog_module.dll");
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(DIALOG_MODULE, target);
        win32::RegisterProgram(std::string(kFolder) + "PanelHost.exe", PanelHost);
        g_result = 0;
        g_bits = g_latency = -2;
    }

    // Starts the program; its dialog, once up.
    HWND Start(DWORD widths) {
        g_widths = widths;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        char line[] = "PanelHost.exe";
        EXPECT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &process_));
        user::RunUntilIdle();
        return FindWindowA("#32770", "Panel");
    }
    // The program's end and its exit code.
    DWORD Finish() {
        EXPECT_EQ(WaitForSingleObject(process_.hProcess, 5000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeProcess(process_.hProcess, &code);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        return code;
    }
    static RECT ClientRectOf(HWND control, HWND dialog) {
        RECT r;
        GetWindowRect(control, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
        return r;
    }

    PROCESS_INFORMATION process_{};
};

// 110 x 140 dialog units of "MS Sans Serif" 8 (6 x 13 base units) make a client area of 165 x 228
// pixels, and the OK button at 15,121 35x14 lies at 23,197 with 53 x 23.
TEST_F(DialogBoxTest, DllDialogHasTheSizeWindowsGivesItsTemplate) {
    HWND dialog = Start(1);
    ASSERT_NE(dialog, nullptr);
    RECT client;
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, 165);
    EXPECT_EQ(client.bottom, 228);
    RECT ok = ClientRectOf(GetDlgItem(dialog, IDOK), dialog);
    EXPECT_EQ(ok.left, 23);
    EXPECT_EQ(ok.top, 197);
    EXPECT_EQ(ok.right - ok.left, 53);
    EXPECT_EQ(ok.bottom - ok.top, 23);
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    EXPECT_EQ(units.right, 6);
    EXPECT_EQ(units.bottom, 13);
    // The frame a modal frame with a caption takes goes around the client area.
    RECT window;
    GetWindowRect(dialog, &window);
    RECT framed = client;
    AdjustWindowRectEx(&framed, DWORD(GetWindowLongA(dialog, GWL_STYLE)), FALSE, DWORD(GetWindowLongA(dialog, GWL_EXSTYLE)));
    EXPECT_EQ(window.right - window.left, framed.right - framed.left);
    EXPECT_EQ(window.bottom - window.top, framed.bottom - framed.top);
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    user::KeyPress(VK_ESCAPE);
    EXPECT_EQ(Finish(), 0u);
}

TEST_F(DialogBoxTest, ProcedureGetsTheCallersParameterAndAnswersThroughMsgResult) {
    HWND dialog = Start(2 | 4);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // WM_INITDIALOG's lParam chose the widths offered.
    HWND bits = GetDlgItem(dialog, 1001);
    ASSERT_EQ(SendMessageA(bits, CB_GETCOUNT, 0, 0), 3);
    char text[16] = {};
    SendMessageA(bits, CB_GETLBTEXT, 2, LPARAM(text));
    EXPECT_STREQ(text, "32-bit");
    EXPECT_EQ(SendMessageA(dialog, WM_USER + 7, 5, 0), 0x1205);
    // A message the procedure leaves goes to the dialog's default handling.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), LRESULT(MAKELONG(IDOK, DC_HASDEFID)));
    user::KeyPress(VK_ESCAPE);
    EXPECT_EQ(Finish(), 0u);
    EXPECT_EQ(g_result.load(), IDCANCEL);
}

// Each way of ending it, after the user picked a latency on the dialog's own thread.
TEST_F(DialogBoxTest, UserEndsTheDialogByKeyOrButtonAndTheProgramGetsTheResult) {
    struct Case {
        const char *how;
        int end;  // a key, or the id of the button clicked
        bool key;
        INT_PTR result;
        int latency;  // as OK kept it, -1 when not kept
    };
    const Case cases[] = {
        {"Enter", VK_RETURN, true, IDOK, 3},
        {"Escape", VK_ESCAPE, true, IDCANCEL, -1},
        {"OK clicked", IDOK, false, IDOK, 3},
        {"CANCEL clicked", IDCANCEL, false, IDCANCEL, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        HWND dialog = Start(1);
        ASSERT_NE(dialog, nullptr);
        HWND latency = GetDlgItem(dialog, 1002);
        ASSERT_TRUE(user::ChooseComboItem(latency, 3));
        EXPECT_EQ(SendMessageA(latency, CB_GETCURSEL, 0, 0), 3);
        EXPECT_FALSE(user::ChooseComboItem(latency, 4));  // no such item
        if (c.key) {
            user::KeyPress(UINT(c.end));
        } else {
            RECT r = ClientRectOf(GetDlgItem(dialog, c.end), dialog);
            user::Click(dialog, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        }
        EXPECT_EQ(Finish(), 0u);
        EXPECT_EQ(g_result.load(), c.result);
        EXPECT_EQ(g_latency.load(), c.latency);
        EXPECT_EQ(g_bits.load(), c.latency < 0 ? -1 : 0);
        EXPECT_EQ(FindWindowA("#32770", "Panel"), nullptr);
    }
}

TEST_F(DialogBoxTest, ModelessDialogByWideNameIsShownAsItsTemplateSays) {
    HMODULE module = LoadLibraryA((std::string(kFolder) + "dialog_module.dll").c_str());
    ASSERT_NE(module, nullptr);
    auto open = reinterpret_cast<HWND (*)(HWND, DWORD)>(GetProcAddress(module, "OpenMini"));
    ASSERT_NE(open, nullptr);
    HWND owner = TopWindow(0, 0, 300, 200, RGB(0, 0, 255), WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND mini = open(owner, 1);
    ASSERT_NE(mini, nullptr);
    EXPECT_TRUE(IsWindowVisible(mini));  // WS_VISIBLE in the template
    EXPECT_EQ(GetWindow(mini, GW_OWNER), owner);
    EXPECT_EQ(SendDlgItemMessageA(mini, 1001, CB_GETCOUNT, 0, 0), 1);
    // No FONT statement: the system font's 8 x 16 units, placed from the owner's client origin.
    RECT client, window, owner_client{0, 0, 0, 0};
    GetClientRect(mini, &client);
    EXPECT_EQ(client.right, 80 * 8 / 4);
    EXPECT_EQ(client.bottom, 40 * 16 / 8);
    GetWindowRect(mini, &window);
    ClientToScreen(owner, reinterpret_cast<POINT *>(&owner_client));
    EXPECT_EQ(window.left, owner_client.left + 10 * 8 / 4);
    EXPECT_EQ(window.top, owner_client.top + 10 * 16 / 8);
    // The owner is no modal dialog's: it stays enabled.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_TRUE(DestroyWindow(mini));
    FreeLibrary(module);
}

}  // namespace
