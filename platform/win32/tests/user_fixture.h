// Windows tests: a machine of their own, the test thread running as a program, a recording window
// class, and the window manager reset after each test.
#pragma once
#include <commctrl.h>

#include <memory>
#include <mutex>
#include <vector>

#include "user/host.h"
#include "user_mode_fixture.h"

struct Logged {
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;  // WM_NOTIFY: the notification code
    uint64_t at_ms;  // virtual time
    DWORD thread;
};

// Messages that every recording window logs (the rest only go to DefWindowProc).
inline bool Interesting(UINT m) {
    return m == WM_COMMAND || m == WM_NOTIFY || m == WM_TIMER || m == WM_DRAWITEM || m == WM_COPYDATA ||
           m == WM_MOUSELEAVE || m == WM_CAPTURECHANGED || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
           m == WM_DEVICECHANGE || m == WM_CHAR || m >= WM_USER;
}

class UserTest : public UserModeTest {
protected:
    static constexpr const char *kProgram = "C:\\Program Files\\Vantrel\\Tonvale.exe";

    void SetUp() override {
        UserModeTest::SetUp();
        Log().clear();
        Fill() = RGB(0, 0, 255);
        context_ = std::make_unique<win32::ProcessContext>(kProgram);
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "Recorder";
        wc.style = CS_DBLCLKS;
        wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        context_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        UserModeTest::TearDown();
    }

    static std::mutex &LogLock() {
        static std::mutex lock;
        return lock;
    }
    static std::vector<Logged> &Log() {
        static std::vector<Logged> log;
        return log;
    }
    static COLORREF &Fill() {
        static COLORREF fill;
        return fill;
    }
    static std::vector<Logged> Messages(HWND hwnd, UINT message) {
        std::lock_guard<std::mutex> g(LogLock());
        std::vector<Logged> out;
        for (auto &l : Log())
            if (l.hwnd == hwnd && l.message == message) out.push_back(l);
        return out;
    }
    static std::vector<UINT> Sequence(HWND hwnd) {
        std::lock_guard<std::mutex> g(LogLock());
        std::vector<UINT> out;
        for (auto &l : Log())
            if (l.hwnd == hwnd) out.push_back(l.message);
        return out;
    }

    // Logs what matters, paints its client area in Fill(), and takes the capture while the left
    // button is down.
    static LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (Interesting(message)) {
            std::lock_guard<std::mutex> g(LogLock());
            // A notification's header lives only during the send: keep its code instead.
            if (message == WM_NOTIFY) lparam = LPARAM(reinterpret_cast<const NMHDR *>(lparam)->code);
            Log().push_back({hwnd, message, wparam, lparam,
                             machine::Scheduler::Current().Now() / machine::kMillisecond, GetCurrentThreadId()});
        }
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r;
            GetClientRect(hwnd, &r);
            LONG_PTR own = GetWindowLongPtrA(hwnd, GWLP_USERDATA);
            HBRUSH brush = CreateSolidBrush(own ? COLORREF(own) : Fill());
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN: SetCapture(hwnd); return 0;
        case WM_LBUTTONUP: ReleaseCapture(); return 0;
        default: return DefWindowProcA(hwnd, message, wparam, lparam);
        }
    }

    HWND TopWindow(int x, int y, int w, int h, COLORREF fill = 0, DWORD style = WS_POPUP | WS_VISIBLE) {
        HWND hwnd = CreateWindowExA(0, "Recorder", "Top", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
        if (fill) SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(fill));
        return hwnd;
    }

    std::unique_ptr<win32::ProcessContext> context_;
};
