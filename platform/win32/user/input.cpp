// Input: per-thread focus, activation and capture, the foreground window, mouse and keyboard
// injection routed as the system routes them, key state, mouse tracking, and the reset.
#include <algorithm>
#include <cctype>

#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

std::map<DWORD, InputState> g_input;
HWND g_foreground = nullptr;
POINT g_cursor{0, 0};
BYTE g_keys[256] = {};
HWND g_hover = nullptr;  // the window the mouse is over, for WM_MOUSELEAVE

// The system's move loop: the window follows the mouse from where the drag began until the
// button goes up.
struct MoveLoop {
    HWND hwnd = nullptr;
    POINT anchor{};
    RECT start{};
};
MoveLoop g_move;

// Handles an event during a move loop; false when no loop is running.
bool MoveLoopEvent(POINT screen, bool up) {
    MoveLoop loop;
    {
        Guard g(Lock());
        if (g_move.hwnd && !FindAlive(g_move.hwnd)) g_move = MoveLoop{};
        loop = g_move;
        if (!loop.hwnd) return false;
        if (up) g_move = MoveLoop{};
    }
    RECT r = loop.start;
    OffsetRect(&r, screen.x - loop.anchor.x, screen.y - loop.anchor.y);
    Send(loop.hwnd, WM_MOVING, 0, LPARAM(&r));
    RECT now;
    GetWindowRect(loop.hwnd, &now);
    if (r.left != now.left || r.top != now.top)
        SetWindowPos(loop.hwnd, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (up) {
        DWORD thread;
        {
            Guard g(Lock());
            Window *w = Find(loop.hwnd);
            thread = w ? w->thread_id : 0;
            InputState &in = InputOf(thread);
            if (in.capture == loop.hwnd) in.capture = nullptr;
        }
        Send(loop.hwnd, WM_CAPTURECHANGED, 0, 0);
        Send(loop.hwnd, WM_EXITSIZEMOVE, 0, 0);
        Post(loop.hwnd, WM_NCLBUTTONUP, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
    RunUntilIdle();
    return true;
}

struct CharKey {
    char c;
    UINT vk;
    bool shift;
};
// The US keyboard layout for the characters tests type.
const CharKey kPunctuation[] = {
    {' ', VK_SPACE, false}, {'\r', VK_RETURN, false}, {'\b', VK_BACK, false}, {'\t', VK_TAB, false},
    {'\x1b', VK_ESCAPE, false}, {'.', 0xBE, false}, {'>', 0xBE, true}, {',', 0xBC, false}, {'<', 0xBC, true},
    {'-', 0xBD, false}, {'_', 0xBD, true}, {'=', 0xBB, false}, {'+', 0xBB, true}, {'/', 0xBF, false},
    {'?', 0xBF, true}, {';', 0xBA, false}, {':', 0xBA, true}, {'\'', 0xDE, false}, {'"', 0xDE, true},
    {'[', 0xDB, false}, {'{', 0xDB, true}, {']', 0xDD, false}, {'}', 0xDD, true}, {'\\', 0xDC, false},
    {'|', 0xDC, true}, {'`', 0xC0, false}, {'~', 0xC0, true}, {')', '0', true}, {'!', '1', true},
    {'@', '2', true}, {'#', '3', true}, {'$', '4', true}, {'%', '5', true}, {'^', '6', true},
    {'&', '7', true}, {'*', '8', true}, {'(', '9', true},
};

bool KeyFor(char c, UINT *vk, bool *shift) {
    if (c >= 'a' && c <= 'z') {
        *vk = UINT(std::toupper(static_cast<unsigned char>(c)));
        *shift = false;
        return true;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        *vk = UINT(c);
        *shift = c >= 'A';
        return true;
    }
    for (const auto &k : kPunctuation)
        if (k.c == c) {
            *vk = k.vk;
            *shift = k.shift;
            return true;
        }
    return false;
}

int CharFor(UINT vk, bool shift) {
    if (vk >= 'A' && vk <= 'Z') return shift ? int(vk) : std::tolower(int(vk));
    for (const auto &k : kPunctuation)
        if (k.vk == vk && k.shift == shift) return static_cast<unsigned char>(k.c);
    if (vk >= '0' && vk <= '9' && !shift) return int(vk);
    return -1;
}

bool Down(UINT vk) { return (g_keys[vk & 0xFF] & 0x80) != 0; }

WPARAM MouseKeys() {
    WPARAM k = 0;
    if (Down(VK_LBUTTON)) k |= MK_LBUTTON;
    if (Down(VK_RBUTTON)) k |= MK_RBUTTON;
    if (Down(VK_SHIFT)) k |= MK_SHIFT;
    if (Down(VK_CONTROL)) k |= MK_CONTROL;
    return k;
}

HWND CaptureWindow() {
    Guard g(Lock());
    for (auto &[thread, in] : g_input)
        if (in.capture && FindAlive(in.capture)) return in.capture;
    return nullptr;
}

enum class Kind { kMove, kDown, kUp, kDouble };

UINT MessageFor(Kind kind, Button button) {
    bool left = button == Button::kLeft;
    switch (kind) {
    case Kind::kMove: return WM_MOUSEMOVE;
    case Kind::kDown: return left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    case Kind::kUp: return left ? WM_LBUTTONUP : WM_RBUTTONUP;
    case Kind::kDouble: return left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    }
    return WM_MOUSEMOVE;
}

void LeaveIfElsewhere(HWND now) {
    HWND left = nullptr;
    {
        Guard g(Lock());
        if (g_hover && g_hover != now) {
            Window *w = Find(g_hover);
            if (w && w->track_leave) {
                w->track_leave = false;
                left = g_hover;
            }
        }
        g_hover = now;
    }
    if (left) Post(left, WM_MOUSELEAVE, 0, 0);
}

void RouteMouse(POINT screen, Kind kind, Button button) {
    {
        Guard g(Lock());
        g_cursor = screen;
        BYTE &state = g_keys[button == Button::kLeft ? VK_LBUTTON : VK_RBUTTON];
        if (kind == Kind::kDown || kind == Kind::kDouble) state = 0x80;
        if (kind == Kind::kUp) state = 0;
    }
    if (button == Button::kLeft && (kind == Kind::kMove || kind == Kind::kUp) && MoveLoopEvent(screen, kind == Kind::kUp))
        return;
    UINT message = MessageFor(kind, button);
    HWND target = CaptureWindow();
    LRESULT hit = HTCLIENT;
    if (!target) {
        target = WindowAt(screen);
        while (target) {
            hit = Send(target, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
            if (hit != HTTRANSPARENT) break;
            target = GetParentWindowOnly(target);
        }
        if (target) Send(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(hit, message));
    }
    LeaveIfElsewhere(target);
    if (!target || hit == HTNOWHERE || hit == HTERROR) {
        RunUntilIdle();
        return;
    }
    if (kind == Kind::kDown || kind == Kind::kDouble) {
        HWND top = GetAncestor(target, GA_ROOT);
        if (top != GetForegroundWindow()) {
            LRESULT r = Send(target, WM_MOUSEACTIVATE, WPARAM(top), MAKELPARAM(hit, message));
            if (r != MA_NOACTIVATE && r != MA_NOACTIVATEANDEAT) SetForegroundWindow(top);
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) {
                RunUntilIdle();
                return;
            }
        }
    }
    if (hit == HTCLIENT) {
        POINT p = screen;
        ScreenToClient(target, &p);
        Post(target, message, MouseKeys(), MAKELPARAM(p.x, p.y));
    } else {
        Post(target, message - WM_MOUSEMOVE + WM_NCMOUSEMOVE, WPARAM(hit), MAKELPARAM(screen.x, screen.y));
    }
    RunUntilIdle();
}

POINT ToScreen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

HWND KeyTarget() {
    Guard g(Lock());
    HWND fg = g_foreground && FindAlive(g_foreground) ? g_foreground : nullptr;
    if (!fg) return nullptr;
    InputState &in = InputOf(Find(fg)->thread_id);
    return in.focus && FindAlive(in.focus) ? in.focus : fg;
}

void PostKey(UINT message, UINT vk) {
    HWND target = KeyTarget();
    LPARAM lparam = 1 | (LPARAM(vk & 0xFF) << 16);
    if (message == WM_KEYUP || message == WM_SYSKEYUP) lparam |= (LPARAM(3) << 30);
    if (target) Post(target, message, vk, lparam);
}

}  // namespace

InputState &InputOf(DWORD thread_id) { return g_input[thread_id]; }

void StartMoveLoop(HWND hwnd) {
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w || w->IsChild()) return;
        g_move = MoveLoop{hwnd, g_cursor, w->rect};
    }
    SetCapture(hwnd);
    Send(hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

void ForgetWindowInput(HWND hwnd) {
    for (auto &[thread, in] : g_input) {
        if (in.focus == hwnd) in.focus = nullptr;
        if (in.active == hwnd) in.active = nullptr;
        if (in.capture == hwnd) in.capture = nullptr;
    }
    if (g_foreground == hwnd) g_foreground = nullptr;
    if (g_hover == hwnd) g_hover = nullptr;
}

HWND ForegroundLocked() { return g_foreground && Find(g_foreground) ? g_foreground : nullptr; }
void SetForegroundLocked(HWND hwnd) { g_foreground = hwnd; }

HWND GetParentWindowOnly(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w ? w->parent : nullptr;
}

void ResetInput() {
    Guard g(Lock());
    g_input.clear();
    g_foreground = nullptr;
    g_cursor = POINT{0, 0};
    std::fill(std::begin(g_keys), std::end(g_keys), BYTE(0));
    g_hover = nullptr;
    g_move = MoveLoop{};
}

void MoveMouseScreen(POINT screen) { RouteMouse(screen, Kind::kMove, Button::kLeft); }
void MoveMouse(HWND hwnd, int x, int y) { MoveMouseScreen(ToScreen(hwnd, x, y)); }

void ButtonDown(HWND hwnd, int x, int y, Button button) {
    POINT p = ToScreen(hwnd, x, y);
    RouteMouse(p, Kind::kMove, button);
    RouteMouse(p, Kind::kDown, button);
}

void ButtonUp(HWND hwnd, int x, int y, Button button) { RouteMouse(ToScreen(hwnd, x, y), Kind::kUp, button); }

void ClickScreen(POINT screen, Button button) {
    RouteMouse(screen, Kind::kMove, button);
    RouteMouse(screen, Kind::kDown, button);
    RouteMouse(screen, Kind::kUp, button);
}

void Click(HWND hwnd, int x, int y, Button button) { ClickScreen(ToScreen(hwnd, x, y), button); }

void DoubleClick(HWND hwnd, int x, int y) {
    POINT p = ToScreen(hwnd, x, y);
    ClickScreen(p, Button::kLeft);
    HWND target = WindowAt(p);
    bool dblclks = target && (GetClassLongA(target, GCL_STYLE) & CS_DBLCLKS);
    RouteMouse(p, dblclks ? Kind::kDouble : Kind::kDown, Button::kLeft);
    RouteMouse(p, Kind::kUp, Button::kLeft);
}

void Drag(HWND hwnd, POINT from, POINT to, int steps) {
    POINT a = ToScreen(hwnd, from.x, from.y), b = ToScreen(hwnd, to.x, to.y);
    RouteMouse(a, Kind::kMove, Button::kLeft);
    RouteMouse(a, Kind::kDown, Button::kLeft);
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        POINT p{a.x + (b.x - a.x) * i / steps, a.y + (b.y - a.y) * i / steps};
        RouteMouse(p, Kind::kMove, Button::kLeft);
    }
    RouteMouse(b, Kind::kUp, Button::kLeft);
}

void KeyDown(UINT vk) {
    bool alt;
    {
        Guard g(Lock());
        g_keys[vk & 0xFF] = 0x80 | (g_keys[vk & 0xFF] & 1);
        alt = Down(VK_MENU);
    }
    PostKey(alt && vk != VK_MENU ? WM_SYSKEYDOWN : (vk == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN), vk);
    RunUntilIdle();
}

void KeyUp(UINT vk) {
    bool alt;
    {
        Guard g(Lock());
        alt = Down(VK_MENU);
        g_keys[vk & 0xFF] = BYTE((g_keys[vk & 0xFF] & 1) ^ 1);  // the toggle bit flips per press
    }
    PostKey(alt || vk == VK_MENU ? WM_SYSKEYUP : WM_KEYUP, vk);
    RunUntilIdle();
}

void KeyPress(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}

void TypeText(const std::string &text) {
    for (char c : text) {
        UINT vk;
        bool shift;
        if (!KeyFor(c, &vk, &shift)) continue;
        if (shift) KeyDown(VK_SHIFT);
        KeyPress(vk);
        if (shift) KeyUp(VK_SHIFT);
    }
}

bool NotifyIconEvent(HWND hwnd, UINT id, UINT mouse_message) {
    for (const auto &icon : win32::NotifyIcons()) {
        if (icon.window != hwnd || icon.id != id || !icon.callback_message) continue;
        bool ok = Post(hwnd, icon.callback_message, id, mouse_message);
        RunUntilIdle();
        return ok;
    }
    return false;
}

void ResetWindowing() {
    ResetMenus();
    ResetDevices();
    ResetWindows();
    ResetQueues();
    ResetInput();
    ResetPaint();
}

}  // namespace user

using namespace user;

BOOL TranslateMessage(const MSG *msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    bool shift;
    {
        Guard g(Lock());
        shift = Down(VK_SHIFT);
    }
    int c = CharFor(UINT(msg->wParam), shift);
    if (c < 0) return FALSE;
    PostMessageA(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, WPARAM(c), msg->lParam);
    return TRUE;
}

SHORT GetKeyState(int vk) {
    Guard g(Lock());
    BYTE s = g_keys[vk & 0xFF];
    return SHORT(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

SHORT GetAsyncKeyState(int vk) {
    Guard g(Lock());
    return (g_keys[vk & 0xFF] & 0x80) ? SHORT(0x8000) : 0;
}

BOOL GetCursorPos(LPPOINT p) {
    if (!p) return FALSE;
    Guard g(Lock());
    *p = g_cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    Guard g(Lock());
    g_cursor = POINT{x, y};
    return TRUE;
}

UINT GetDoubleClickTime(void) { return 500; }

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT e) {
    if (!e || e->cbSize < sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool leave_now = false;
    {
        Guard g(Lock());
        if (e->dwFlags & TME_QUERY) {
            HWND tracked = nullptr;
            for (HWND h = g_hover; h; h = nullptr)
                if (Window *w = Find(h); w && w->track_leave) tracked = h;
            e->dwFlags = tracked ? TME_LEAVE : 0;
            e->hwndTrack = tracked;
            return TRUE;
        }
        Window *w = FindAlive(e->hwndTrack);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (!(e->dwFlags & TME_LEAVE)) return TRUE;
        if (e->dwFlags & TME_CANCEL) {
            w->track_leave = false;
            return TRUE;
        }
        // The mouse is not over the window any more: the leave comes at once.
        leave_now = g_hover != e->hwndTrack;
        w->track_leave = !leave_now;
    }
    if (leave_now) Post(e->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT e) { return TrackMouseEvent(e); }
