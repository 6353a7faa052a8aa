// A message box as a window: the system's dialog (class "#32770", the caption as its title) with
// the text and its buttons, modal to its owner, centred on the screen, until the user clicks a
// button, presses Enter (the default button) or Escape, or closes it. No icon is drawn. Unscripted
// boxes are shown this way once tests ask for boxes on the desktop (ShowMessageBoxWindows).
#include <algorithm>

#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kCaptionHeight = 22;  // what the frame adds above the client area, with its borders
constexpr int kCaptionExtra = 60;   // the caption's margins and the close box

const char *ButtonText(int id) {
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "";
    }
}

struct BoxState {
    std::vector<int> buttons;
    int default_button = 0;
    int answer = 0;
    bool done = false;
};

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM) {
    auto *state = reinterpret_cast<BoxState *>(GetWindowLongPtrA(hwnd, DWLP_USER));
    if (!state) return FALSE;
    if (message == DM_GETDEFID) {
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, MAKELONG(state->default_button, DC_HASDEFID));
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    int id = LOWORD(wparam);
    // Escape and the close box answer Cancel only where there is one (or the box's one button).
    if (id == IDCANCEL && std::find(state->buttons.begin(), state->buttons.end(), IDCANCEL) == state->buttons.end()) {
        if (state->buttons.size() != 1) return TRUE;
        id = state->buttons[0];
    }
    if (std::find(state->buttons.begin(), state->buttons.end(), id) == state->buttons.end()) return FALSE;
    state->answer = id;
    state->done = true;
    return TRUE;
}

SIZE TextSize(HFONT font, const std::string &text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT r = {0, 0, 400, 0};
    DrawTextA(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

int RunMessageBoxWindow(HWND owner, const std::string &text, const std::string &caption,
                        const std::vector<int> &buttons, int default_button) {
    HFONT font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    SIZE text_size = TextSize(font, text);
    int text_left = kMargin;
    int buttons_width = int(buttons.size()) * kButtonWidth + int(buttons.size() - 1) * kButtonGap;
    // Wide enough for the caption too, beside the close box.
    int caption_width = int(TextSize(font, caption).cx) + kCaptionExtra;
    int client_width = std::max({text_left + int(text_size.cx) + kMargin, buttons_width + 2 * kMargin, caption_width});
    int body_height = int(text_size.cy);
    int client_height = kMargin + body_height + kMargin + kButtonHeight + kMargin;
    SIZE screen = ScreenSize();
    int width = client_width + 2, height = client_height + kCaptionHeight;

    HWND box = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, "#32770", caption.c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, (screen.cx - width) / 2, (screen.cy - height) / 2,
                               width, height, owner, nullptr, nullptr, nullptr);
    if (!box) return 0;
    BoxState state;
    state.buttons = buttons;
    state.default_button = default_button;
    SetWindowLongPtrA(box, DWLP_USER, LONG_PTR(&state));
    SetWindowLongPtrA(box, DWLP_DLGPROC, LONG_PTR(&BoxProc));
    HWND label = CreateWindowExA(0, "Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, text_left,
                                 kMargin, text_size.cx, text_size.cy, box, nullptr, nullptr, nullptr);
    SendMessageA(label, WM_SETFONT, WPARAM(font), FALSE);
    int x = (client_width - buttons_width) / 2, y = client_height - kMargin - kButtonHeight;
    HWND focus = nullptr;
    for (int id : buttons) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == default_button ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        HWND button = CreateWindowExA(0, "Button", ButtonText(id), style, x, y, kButtonWidth, kButtonHeight, box,
                                      HMENU(INT_PTR(id)), nullptr, nullptr);
        SendMessageA(button, WM_SETFONT, WPARAM(font), FALSE);
        if (id == default_button) focus = button;
        x += kButtonWidth + kButtonGap;
    }

    bool owner_was_enabled = owner && IsWindowEnabled(owner);
    if (owner_was_enabled) EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    SetForegroundWindow(box);
    if (focus) SetFocus(focus);
    MSG msg;
    while (!state.done && IsWindow(box)) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // A quit ends the box as Windows ends it, and stays for the caller's own loop.
            if (got == 0) PostQuitMessage(int(msg.wParam));
            break;
        }
        if (IsDialogMessageA(box, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (owner_was_enabled) EnableWindow(owner, TRUE);
    if (IsWindow(box)) DestroyWindow(box);
    return state.done ? state.answer : 0;
}

}  // namespace user
