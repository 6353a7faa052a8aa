// Window classes, windows and their tree, positions, styles, text, finding and enumerating, and
// the default window procedure.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "user/dialog_template.h"
#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

std::map<HWND, std::unique_ptr<Window>> g_windows;
std::vector<HWND> g_top;  // top-level windows, topmost first
std::vector<std::shared_ptr<WindowClass>> g_classes;
uintptr_t g_next_handle = 0x10010;
ATOM g_next_atom = 0xC100;
bool g_system_ready = false;
HWND g_tray = nullptr;
std::atomic<bool> g_refuse_regions{false};

constexpr int kCaption = 22;

std::string LowerOf(const std::string &s) { return win32::Lower(s); }

// The non-client insets a style asks for.
RECT Insets(DWORD style, DWORD ex_style) {
    int frame = 0;
    if (style & WS_THICKFRAME)
        frame = 4;
    else if ((style & WS_DLGFRAME) || (ex_style & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (style & WS_BORDER)
        frame = 1;
    if (ex_style & WS_EX_CLIENTEDGE) frame += 2;
    if (ex_style & WS_EX_STATICEDGE) frame += 1;
    int caption = (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0;
    return RECT{frame, frame + caption, frame, frame};
}

void UpdateClient(Window *w) {
    RECT in = Insets(w->style, w->ex_style);
    w->client = RECT{in.left, in.top, std::max<LONG>(in.left, w->Width() - in.right),
                     std::max<LONG>(in.top, w->Height() - in.bottom)};
}

bool TopmostWindow(HWND h) {
    Window *w = Find(h);
    return w && (w->ex_style & WS_EX_TOPMOST);
}

// Whether `owner` owns hwnd, directly or through other owned windows.
bool OwnedBy(HWND hwnd, HWND owner) {
    for (Window *w = Find(hwnd); w && w->owner; w = Find(w->owner))
        if (w->owner == owner) return true;
    return false;
}

void InsertTopLevel(HWND hwnd, HWND after) {
    bool topmost = TopmostWindow(hwnd);
    auto band_start = std::find_if(g_top.begin(), g_top.end(), [](HWND h) { return !TopmostWindow(h); });
    if (after == HWND_BOTTOM) {
        g_top.insert(topmost ? band_start : g_top.end(), hwnd);
        return;
    }
    if (after && after != HWND_TOP && after != HWND_TOPMOST && after != HWND_NOTOPMOST) {
        auto it = std::find(g_top.begin(), g_top.end(), after);
        if (it != g_top.end()) {
            g_top.insert(it + 1, hwnd);
            return;
        }
    }
    g_top.insert(topmost ? g_top.begin() : band_start, hwnd);
    // Owned windows stay above their owner: raised with it, in their order.
    std::vector<HWND> owned;
    for (HWND h : g_top)
        if (Window *o = Find(h); o && o->owner == hwnd && TopmostWindow(h) == topmost) owned.push_back(h);
    for (HWND h : owned) {
        g_top.erase(std::remove(g_top.begin(), g_top.end(), h), g_top.end());
        g_top.insert(std::find(g_top.begin(), g_top.end(), hwnd), h);
    }
}

// Places a top-level window in the z-order: at the top of its band (topmost or not) or after
// another window. The windows it owns go with it, just above it in their order: an owned window
// is never covered by its owner.
void PlaceTopLevel(HWND hwnd, HWND after) {
    std::vector<HWND> owned;
    for (HWND h : g_top)
        if (OwnedBy(h, hwnd)) owned.push_back(h);
    g_top.erase(std::remove_if(g_top.begin(), g_top.end(),
                               [&](HWND h) { return h == hwnd || std::find(owned.begin(), owned.end(), h) != owned.end(); }),
                g_top.end());
    InsertTopLevel(hwnd, after);
    g_top.insert(std::find(g_top.begin(), g_top.end(), hwnd), owned.begin(), owned.end());
}

void PlaceChild(Window *parent, HWND hwnd, HWND after) {
    auto &c = parent->children;
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    if (after == HWND_BOTTOM) {
        c.push_back(hwnd);
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || after == nullptr) {
        c.insert(c.begin(), hwnd);
    } else {
        auto it = std::find(c.begin(), c.end(), after);
        c.insert(it == c.end() ? c.end() : it + 1, hwnd);
    }
}

bool ThreadEnded(DWORD process_id, DWORD thread_id) {
    if (process_id == 0) return false;  // the system's own windows
    auto record = win32::FindProcessRecord(process_id);
    if (!record) return false;  // a process the user-mode layer does not track (the test's own)
    std::lock_guard<std::mutex> g(win32::DispatcherLock());
    if (record->ended) return true;
    for (auto &t : record->threads)
        if (t->id == thread_id) return t->done->StateLocked();
    return false;
}

// Drops a window and its children from the tree without messages (their thread is gone, or a
// reset).
void Forget(HWND hwnd) {
    Window *w = Find(hwnd);
    if (!w) return;
    for (HWND c : std::vector<HWND>(w->children)) Forget(c);
    KillWindowTimers(hwnd);
    ForgetWindowInput(hwnd);
    MarkDirty(w, false);
    ReleaseBacking(w);
    if (w->shape_handle) DeleteObject(w->shape_handle);
    if (w->parent) {
        if (Window *p = Find(w->parent)) p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
    } else {
        g_top.erase(std::remove(g_top.begin(), g_top.end(), hwnd), g_top.end());
    }
    g_windows.erase(hwnd);
}

// Windows whose thread has ended go with it.
void PurgeEnded() {
    for (HWND h : std::vector<HWND>(g_top)) {
        Window *w = Find(h);
        if (w && OwnerEnded(w)) Forget(h);
    }
}

bool InShape(const Window *w, POINT screen) {
    POINT o = WindowOrigin(w);
    LONG x = screen.x - o.x, y = screen.y - o.y;
    if (x < 0 || y < 0 || x >= w->Width() || y >= w->Height()) return false;
    return !w->shape || w->shape->Contains(x, y);
}

// A group box answers HTTRANSPARENT, so the point goes to the sibling beneath it, as Windows
// looks on below a transparent window of the same thread.
bool IsGroupBox(const Window *w) {
    return w->cls && win32::EqualNoCase(w->cls->name, "Button") && (w->style & BS_TYPEMASK) == BS_GROUPBOX;
}

HWND ChildAt(Window *w, POINT screen) {
    POINT co = ClientOrigin(w);
    RECT client{co.x, co.y, co.x + (w->client.right - w->client.left), co.y + (w->client.bottom - w->client.top)};
    if (!PtInRect(&client, screen)) return w->handle;
    for (HWND h : w->children) {
        Window *c = Find(h);
        if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED) || IsGroupBox(c)) continue;
        if (InShape(c, screen)) return ChildAt(c, screen);
    }
    return w->handle;
}

void SetText(Window *w, const char *text) { w->text = text ? text : ""; }

LRESULT DefaultHitTest(HWND hwnd, LPARAM lparam) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return HTNOWHERE;
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    if (!InShape(w, p)) return HTNOWHERE;
    POINT o = WindowOrigin(w);
    LONG x = p.x - o.x, y = p.y - o.y;
    if (x >= w->client.left && x < w->client.right && y >= w->client.top && y < w->client.bottom) return HTCLIENT;
    RECT in = Insets(w->style, w->ex_style);
    RECT close = CaptionCloseBox(w);
    if (x >= close.left && x < close.right && y >= close.top && y < close.bottom) return HTCLOSE;
    if ((w->style & WS_CAPTION) == WS_CAPTION && y >= in.left && y < in.top) return HTCAPTION;
    return HTBORDER;
}

void Activate(HWND top, bool activate);

}  // namespace

RECT CaptionCloseBox(const Window *w) {
    if ((w->style & WS_CAPTION) != WS_CAPTION || !(w->style & WS_SYSMENU) || w->IsChild()) return RECT{0, 0, 0, 0};
    RECT in = Insets(w->style, w->ex_style);
    int h = in.top - in.left - 4;
    int right = w->Width() - in.right - 2;
    return RECT{right - h - 2, in.left + 2, right, in.left + 2 + h};
}

std::recursive_mutex &Lock() {
    static std::recursive_mutex lock;
    return lock;
}

Window *Find(HWND hwnd) {
    auto it = g_windows.find(hwnd);
    return it == g_windows.end() ? nullptr : it->second.get();
}

Window *FindAlive(HWND hwnd) {
    Window *w = Find(hwnd);
    return w && !w->destroying ? w : nullptr;
}

std::vector<HWND> TopLevel() { return g_top; }

bool OwnerEnded(const Window *w) { return ThreadEnded(w->process_id, w->thread_id); }

POINT WindowOrigin(const Window *w) {
    if (!w->parent) return POINT{w->rect.left, w->rect.top};
    Window *p = Find(w->parent);
    POINT o = p ? ClientOrigin(p) : POINT{0, 0};
    return POINT{o.x + w->rect.left, o.y + w->rect.top};
}

POINT ClientOrigin(const Window *w) {
    POINT o = WindowOrigin(w);
    return POINT{o.x + w->client.left, o.y + w->client.top};
}

bool ReallyVisible(const Window *w) {
    for (; w; w = w->parent ? Find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE) || w->minimized) return false;
    }
    return true;
}

std::shared_ptr<WindowClass> FindClass(const std::string &name, HINSTANCE) {
    std::string key = LowerOf(name);
    for (auto &c : g_classes)
        if (LowerOf(c->name) == key) return c;
    return nullptr;
}

}  // namespace user

void win32::RemoveClassesOfProcess(DWORD process) {
    user::Guard g(user::Lock());
    auto &classes = user::g_classes;
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [&](const auto &c) { return !c->system && c->process_id == process; }),
                  classes.end());
}

namespace user {

void RegisterSystemClass(const char *name, WNDPROC proc, UINT style, HBRUSH background, HCURSOR cursor) {
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->proc = proc;
    c->style = style;
    c->background = background;
    c->cursor = cursor;
    c->system = true;
    c->atom = g_next_atom++;
    if (c->name == "#32770") c->wnd_extra = DWLP_USER + sizeof(LONG_PTR);
    g_classes.push_back(c);
}

void EnsureSystemClasses() {
    Guard g(Lock());
    if (g_system_ready) return;
    g_system_ready = true;
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    RegisterSystemClass("Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC, nullptr, arrow);
    RegisterSystemClass("Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, nullptr, arrow);
    RegisterSystemClass("Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, nullptr, LoadCursorA(nullptr, IDC_IBEAM));
    RegisterSystemClass("ComboBox", ComboProc, CS_DBLCLKS | CS_PARENTDC, nullptr, arrow);
    RegisterSystemClass("ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS, nullptr, arrow);
    RegisterSystemClass("ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, nullptr, arrow);
    RegisterSystemClass("ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC, nullptr, arrow);
    RegisterSystemClass("SysListView32", ListViewProc, CS_DBLCLKS, nullptr, arrow);
    RegisterSystemClass("tooltips_class32", TooltipProc, CS_SAVEBITS, nullptr, arrow);
    RegisterSystemClass("msctls_hotkey32", HotKeyProc, 0, nullptr, arrow);
    RegisterSystemClass("#32770", DialogProc, CS_DBLCLKS | CS_SAVEBITS, GetSysColorBrush(COLOR_BTNFACE), arrow);
    RegisterSystemClass("Shell_TrayWnd", DefWindowProcA, 0, GetSysColorBrush(COLOR_BTNFACE), arrow);
    RegisterSystemClass("TrayNotifyWnd", DefWindowProcA, 0, GetSysColorBrush(COLOR_BTNFACE), arrow);
    // The taskbar along the bottom of the screen, with the notification area at its right end.
    SIZE screen = ScreenSize();
    g_tray = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "Shell_TrayWnd", "", WS_POPUP | WS_VISIBLE, 0,
                             screen.cy - 30, screen.cx, 30, nullptr, nullptr, nullptr, nullptr);
    CreateWindowExA(0, "TrayNotifyWnd", "", WS_CHILD | WS_VISIBLE, screen.cx - 150, 0, 150, 30, g_tray, nullptr,
                    nullptr, nullptr);
}

void NotifyParent(HWND control, WORD code) {
    HWND parent;
    LONG_PTR id;
    {
        Guard g(Lock());
        Window *w = Find(control);
        if (!w || !w->parent) return;
        parent = w->parent;
        id = w->id;
    }
    Send(parent, WM_COMMAND, MAKEWPARAM(WORD(id), code), LPARAM(control));
}

LRESULT NotifyParentNm(HWND control, NMHDR *header) {
    HWND parent;
    {
        Guard g(Lock());
        Window *w = Find(control);
        if (!w || !w->parent) return 0;
        parent = w->parent;
        header->hwndFrom = control;
        header->idFrom = UINT_PTR(w->id);
    }
    return Send(parent, WM_NOTIFY, header->idFrom, LPARAM(header));
}

HWND WindowAt(POINT screen) {
    Guard g(Lock());
    PurgeEnded();
    for (HWND h : g_top) {
        Window *w = Find(h);
        if (!w || w->message_only || !ReallyVisible(w)) continue;
        if (InShape(w, screen)) return ChildAt(w, screen);
    }
    return nullptr;
}

void RefuseWindowRegions(bool on) { g_refuse_regions = on; }

void ResetWindows() {
    Guard g(Lock());
    g_refuse_regions = false;
    for (HWND h : std::vector<HWND>(g_top)) Forget(h);
    g_windows.clear();
    g_top.clear();
    g_classes.clear();
    g_system_ready = false;
    g_tray = nullptr;
    ResetHooks();
}

namespace {

// Activation messages go out with no lock held: the windows may belong to other threads.
void Activate(HWND top, bool activate) {
    HWND old = nullptr;
    {
        Guard g(Lock());
        Window *w = Find(top);
        if (!w) return;
        InputState &in = InputOf(w->thread_id);
        if (activate) {
            if (in.active == top) return;
            old = in.active;
            in.active = top;
        } else {
            if (in.active != top) return;
            in.active = nullptr;
        }
    }
    if (activate) {
        if (old) {
            Send(old, WM_NCACTIVATE, FALSE, 0);
            Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), LPARAM(top));
        }
        Send(top, WM_NCACTIVATE, TRUE, 0);
        Send(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), LPARAM(old));
    } else {
        Send(top, WM_NCACTIVATE, FALSE, 0);
        Send(top, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    }
}

}  // namespace
}  // namespace user

using namespace user;

// ---- Classes ------------------------------------------------------------------------------------

ATOM RegisterClassExA(const WNDCLASSEXA *wc) {
    EnsureSystemClasses();
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Guard g(Lock());
    if (auto existing = FindClass(wc->lpszClassName, wc->hInstance); existing && !existing->system) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->wnd_extra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->icon_small = wc->hIconSm;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menu_name = wc->lpszMenuName;
    c->atom = g_next_atom++;
    c->process_id = GetCurrentProcessId();
    // A program's class of the same name as a system class hides it.
    g_classes.insert(g_classes.begin(), c);
    return c->atom;
}

ATOM RegisterClassA(const WNDCLASSA *wc) {
    if (!wc) return 0;
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                   wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR name, HINSTANCE) {
    Guard g(Lock());
    if (!name) return FALSE;
    for (auto it = g_classes.begin(); it != g_classes.end(); ++it) {
        bool match = IS_INTRESOURCE(name) ? (*it)->atom == ATOM(uintptr_t(name)) : win32::EqualNoCase((*it)->name, name);
        if (!match || (*it)->system) continue;
        for (auto &[h, w] : g_windows)
            if (w->cls == *it) {
                SetLastError(ERROR_CLASS_HAS_WINDOWS);
                return FALSE;
            }
        g_classes.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

namespace {
std::shared_ptr<WindowClass> ClassByNameOrAtom(LPCSTR name) {
    EnsureSystemClasses();
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = ATOM(uintptr_t(name));
        if (atom == 0x8002) return FindClass("#32770", nullptr);
        for (auto &c : g_classes)
            if (c->atom == atom) return c;
        return nullptr;
    }
    return FindClass(name, nullptr);
}
}  // namespace

BOOL GetClassInfoExA(HINSTANCE, LPCSTR name, LPWNDCLASSEXA wc) {
    Guard g(Lock());
    auto c = ClassByNameOrAtom(name);
    if (!c || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = 0;
    wc->cbWndExtra = c->wnd_extra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hIconSm = c->icon_small;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = nullptr;
    wc->lpszClassName = c->name.c_str();
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA wc) {
    WNDCLASSEXA ex{};
    if (!wc || !GetClassInfoExA(instance, name, &ex)) return FALSE;
    *wc = WNDCLASSA{ex.style, ex.lpfnWndProc, 0, ex.cbWndExtra, ex.hInstance, ex.hIcon, ex.hCursor, ex.hbrBackground,
                    ex.lpszMenuName, ex.lpszClassName};
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !buffer || size <= 0) return 0;
    int n = std::min<int>(int(w->cls->name.size()), size - 1);
    memcpy(buffer, w->cls->name.data(), size_t(n));
    buffer[n] = 0;
    return n;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
    case GCLP_HCURSOR: return ULONG_PTR(w->cls->cursor);
    case GCLP_HICON: return ULONG_PTR(w->cls->icon);
    case GCLP_HBRBACKGROUND: return ULONG_PTR(w->cls->background);
    case GCLP_WNDPROC: return ULONG_PTR(w->cls->proc);
    case GCL_STYLE: return w->cls->style;
    default: return 0;
    }
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return 0;
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
    case GCLP_HCURSOR: w->cls->cursor = HCURSOR(value); break;
    case GCLP_HICON: w->cls->icon = HICON(value); break;
    case GCLP_HBRBACKGROUND: w->cls->background = HBRUSH(value); break;
    case GCLP_WNDPROC: w->cls->proc = WNDPROC(value); break;
    case GCL_STYLE: w->cls->style = UINT(value); break;
    default: return 0;
    }
    return old;
}

DWORD GetClassLongA(HWND hwnd, int index) { return DWORD(GetClassLongPtrA(hwnd, index)); }
DWORD SetClassLongA(HWND hwnd, int index, LONG value) { return DWORD(SetClassLongPtrA(hwnd, index, value)); }

// ---- Creation and destruction -------------------------------------------------------------------

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    EnsureSystemClasses();
    HWND hwnd;
    CREATESTRUCTA cs{};
    {
        Guard g(Lock());
        auto cls = ClassByNameOrAtom(class_name);
        if (!cls) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        bool message_only = parent == HWND_MESSAGE;
        if (message_only) parent = nullptr;
        Window *parent_window = parent ? FindAlive(parent) : nullptr;
        if (parent && !parent_window) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if ((style & WS_CHILD) && !parent_window) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        if (!(style & WS_CHILD) && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;
        auto w = std::make_unique<Window>();
        hwnd = reinterpret_cast<HWND>(g_next_handle);
        g_next_handle += 4;
        w->handle = hwnd;
        w->cls = cls;
        w->proc = cls->proc;
        w->style = style & ~WS_VISIBLE;
        w->ex_style = ex_style;
        w->message_only = message_only;
        w->instance = instance;
        w->thread_id = GetCurrentThreadId();
        w->process_id = GetCurrentProcessId();
        w->extra.assign(size_t(std::max(cls->wnd_extra, 0)), 0);
        if (x == CW_USEDEFAULT) x = y = 60;
        if (width == CW_USEDEFAULT) width = 400, height = 300;
        w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
        w->normal = w->rect;
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = LONG_PTR(menu);
            parent_window->children.push_back(hwnd);
        } else {
            w->owner = parent_window ? GetAncestor(parent, GA_ROOT) : nullptr;
            w->menu = menu;
            g_windows[hwnd] = std::move(w);
            PlaceTopLevel(hwnd, HWND_TOP);
        }
        if (!g_windows.count(hwnd)) g_windows[hwnd] = std::move(w);
        Window *made = Find(hwnd);
        UpdateClient(made);
        SetText(made, title && !IS_INTRESOURCE(title) ? title : "");
        ResizeBacking(made);
        cs = CREATESTRUCTA{param, instance, menu, parent, height, width, y, x, LONG(style), made->text.c_str(),
                           class_name, ex_style};
    }
    std::string name_copy = cs.lpszName;
    cs.lpszName = name_copy.c_str();
    CBT_CREATEWNDA cbt{&cs, HWND_TOP};
    if (CallCbtHooks(HCBT_CREATEWND, WPARAM(hwnd), LPARAM(&cbt))) {
        Guard g(Lock());
        Forget(hwnd);
        return nullptr;
    }
    if (!CallProc(hwnd, WM_NCCREATE, 0, LPARAM(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (CallProc(hwnd, WM_CREATE, 0, LPARAM(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w) return nullptr;
        w->created = true;
    }
    RECT r;
    GetClientRect(hwnd, &r);
    CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w) return nullptr;
        CallProc(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
    }
    if (style & WS_VISIBLE) ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {
void SendDestroy(HWND hwnd) {
    {
        Guard g(Lock());
        if (Window *w = Find(hwnd)) w->destroy_sent = true;
    }
    CallProc(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        Guard g(Lock());
        if (Window *w = Find(hwnd)) children = w->children;
    }
    for (HWND c : children) SendDestroy(c);
}
void SendNcDestroy(HWND hwnd) {
    std::vector<HWND> children;
    {
        Guard g(Lock());
        if (Window *w = Find(hwnd)) children = w->children;
    }
    for (HWND c : children) SendNcDestroy(c);
    CallProc(hwnd, WM_NCDESTROY, 0, 0);
}
void MarkDestroying(HWND hwnd) {
    Window *w = Find(hwnd);
    if (!w) return;
    w->destroying = true;
    for (HWND c : w->children) MarkDestroying(c);
}
}  // namespace

BOOL DestroyWindow(HWND hwnd) {
    std::vector<HWND> owned;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        // A child whose parent is being destroyed may still be destroyed on its own (from the
        // parent's WM_DESTROY, as Windows allows) until its own WM_DESTROY has gone out.
        if (!w || w->destroy_sent) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->thread_id != GetCurrentThreadId() && w->thread_id != 0) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        for (auto &[h, o] : g_windows)
            if (o->owner == hwnd && !o->destroying) owned.push_back(h);
    }
    for (HWND h : owned) DestroyWindow(h);
    bool was_active = false;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w) return TRUE;
        MarkDestroying(hwnd);
        w->destroy_sent = true;
        was_active = !w->parent && InputOf(w->thread_id).active == hwnd;
        w->style &= ~WS_VISIBLE;
    }
    if (was_active) Activate(hwnd, false);
    SendDestroy(hwnd);
    SendNcDestroy(hwnd);
    Guard g(Lock());
    Forget(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w && !OwnerEnded(w);
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Guard g(Lock());
    for (Window *w = Find(hwnd); w && w->parent; w = Find(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

HWND GetParent(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return nullptr;
    return w->parent ? w->parent : w->owner;
}

HWND SetParent(HWND child, HWND new_parent) {
    Guard g(Lock());
    Window *w = Find(child);
    Window *p = new_parent ? Find(new_parent) : nullptr;
    if (!w || (new_parent && !p)) return nullptr;
    HWND old = w->parent ? w->parent : GetDesktopWindow();
    if (w->parent) {
        Window *op = Find(w->parent);
        op->children.erase(std::remove(op->children.begin(), op->children.end(), child), op->children.end());
    } else {
        g_top.erase(std::remove(g_top.begin(), g_top.end(), child), g_top.end());
    }
    if (p) {
        w->parent = new_parent;
        w->style |= WS_CHILD;
        w->style &= ~WS_POPUP;
        PlaceChild(p, child, HWND_TOP);
    } else {
        w->parent = nullptr;
        w->style &= ~WS_CHILD;
        PlaceTopLevel(child, HWND_TOP);
    }
    return old;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent ? w->parent : GetDesktopWindow();
    case GA_ROOT:
        while (w->parent) w = Find(w->parent);
        return w->handle;
    case GA_ROOTOWNER:
        while (w->parent || w->owner) w = Find(w->parent ? w->parent : w->owner);
        return w->handle;
    default: return nullptr;
    }
}

HWND GetDesktopWindow(void) { return reinterpret_cast<HWND>(uintptr_t(0x10010 - 4)); }

HWND GetWindow(HWND hwnd, UINT cmd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return w->owner;
    const std::vector<HWND> &list = w->parent ? Find(w->parent)->children : g_top;
    auto it = std::find(list.begin(), list.end(), hwnd);
    switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return it + 1 < list.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it != list.begin() ? *(it - 1) : nullptr;
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    Guard g(Lock());
    if (!hwnd || hwnd == GetDesktopWindow()) return g_top.empty() ? nullptr : g_top.front();
    return GetWindow(hwnd, GW_CHILD);
}

// ---- Show state and position --------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
    bool was_visible, top_level;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return FALSE;
        was_visible = (w->style & WS_VISIBLE) != 0;
        top_level = !w->parent;
    }
    switch (cmd) {
    case SW_HIDE:
        if (!was_visible) return FALSE;
        CallProc(hwnd, WM_SHOWWINDOW, FALSE, 0);
        {
            Guard g(Lock());
            Window *w = Find(hwnd);
            if (!w) return TRUE;
            w->style &= ~WS_VISIBLE;
            InputState &in = InputOf(w->thread_id);
            if (in.focus == hwnd || IsChild(hwnd, in.focus)) in.focus = nullptr;
        }
        if (top_level) Activate(hwnd, false);
        return TRUE;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE: {
        {
            Guard g(Lock());
            Window *w = Find(hwnd);
            if (w->minimized) return was_visible;
            w->minimized = true;
            w->style |= WS_MINIMIZE | WS_VISIBLE;
        }
        if (top_level) Activate(hwnd, false);
        if (!was_visible) CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        CallProc(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        return was_visible;
    }
    case SW_MAXIMIZE: {
        SIZE screen = ScreenSize();
        {
            Guard g(Lock());
            Window *w = Find(hwnd);
            if (!w->maximized && !w->minimized) w->normal = w->rect;
            w->minimized = false;
            w->maximized = true;
            w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
        }
        if (!was_visible) CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        SetWindowPos(hwnd, HWND_TOP, 0, 0, screen.cx, screen.cy - 30, SWP_SHOWWINDOW);
        RECT r;
        GetClientRect(hwnd, &r);
        CallProc(hwnd, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(r.right, r.bottom));
        if (top_level) SetActiveWindow(hwnd);
        return was_visible;
    }
    default: {
        bool restore = false;
        RECT normal{};
        {
            Guard g(Lock());
            Window *w = Find(hwnd);
            if ((cmd == SW_RESTORE || cmd == SW_SHOWNORMAL || cmd == SW_SHOWDEFAULT) && (w->minimized || w->maximized)) {
                restore = true;
                normal = w->maximized ? w->normal : w->rect;
                w->minimized = w->maximized = false;
                w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
            }
        }
        if (!was_visible) CallProc(hwnd, WM_SHOWWINDOW, TRUE, 0);
        {
            Guard g(Lock());
            Window *w = Find(hwnd);
            if (!w) return was_visible;
            w->style |= WS_VISIBLE;
            InvalidateWindow(w, nullptr, true, true);
        }
        if (restore) {
            SetWindowPos(hwnd, nullptr, normal.left, normal.top, normal.right - normal.left, normal.bottom - normal.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            RECT r;
            GetClientRect(hwnd, &r);
            CallProc(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
        }
        if (top_level && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE) SetActiveWindow(hwnd);
        return was_visible;
    }
    }
}

BOOL IsWindowVisible(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return FALSE;
    for (; w; w = w->parent ? Find(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE)) return FALSE;
    return TRUE;
}

BOOL IsIconic(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w && w->minimized;
}

BOOL IsZoomed(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w && w->maximized;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    bool was_disabled;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return FALSE;
        was_disabled = (w->style & WS_DISABLED) != 0;
        if (was_disabled == !enable) return was_disabled;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
        InputState &in = InputOf(w->thread_id);
        if (!enable && in.focus == hwnd) in.focus = nullptr;
        if (!enable && in.capture == hwnd) in.capture = nullptr;
    }
    Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    InvalidateRect(hwnd, nullptr, TRUE);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS pos{};
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        pos = WINDOWPOS{hwnd, after, (flags & SWP_NOMOVE) ? w->rect.left : x, (flags & SWP_NOMOVE) ? w->rect.top : y,
                        (flags & SWP_NOSIZE) ? w->Width() : cx, (flags & SWP_NOSIZE) ? w->Height() : cy, flags};
    }
    if (!(flags & SWP_NOSENDCHANGING)) Send(hwnd, WM_WINDOWPOSCHANGING, 0, LPARAM(&pos));
    bool show = false, hide = false;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return FALSE;
        bool sized = pos.cx != w->Width() || pos.cy != w->Height();
        const bool moved = pos.x != w->rect.left || pos.y != w->rect.top;
        w->rect = RECT{pos.x, pos.y, pos.x + std::max(pos.cx, 0), pos.y + std::max(pos.cy, 0)};
        if (!w->minimized && !w->maximized) w->normal = w->rect;
        if (flags & SWP_FRAMECHANGED) sized = true;
        UpdateClient(w);
        if (sized) {
            ResizeBacking(w);
            InvalidateWindow(w, nullptr, true, false);
        }
        if (!(flags & SWP_NOZORDER)) {
            if (!w->parent) {
                if (after == HWND_TOPMOST) w->ex_style |= WS_EX_TOPMOST;
                if (after == HWND_NOTOPMOST) w->ex_style &= ~WS_EX_TOPMOST;
                PlaceTopLevel(hwnd, after);
            } else {
                PlaceChild(Find(w->parent), hwnd, after);
            }
        }
        show = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
        hide = (flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
        if (show) {
            w->style |= WS_VISIBLE;
            InvalidateWindow(w, nullptr, true, true);
        }
        if (hide) w->style &= ~WS_VISIBLE;
        // As the system does: a place that did not change is reported as not changed, so that no
        // WM_MOVE follows (windows that move each other would otherwise never stop).
        pos.flags = flags | (moved ? 0 : SWP_NOMOVE);
    }
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, LPARAM(&pos));
    if (show && !(flags & SWP_NOACTIVATE) && !GetParentWindowOnly(hwnd)) SetActiveWindow(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!rect) return FALSE;
    if (hwnd == GetDesktopWindow()) {
        SIZE s = ScreenSize();
        *rect = RECT{0, 0, s.cx, s.cy};
        return TRUE;
    }
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    POINT o = WindowOrigin(w);
    *rect = RECT{o.x, o.y, o.x + w->Width(), o.y + w->Height()};
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!rect) return FALSE;
    if (hwnd == GetDesktopWindow()) return GetWindowRect(hwnd, rect);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
    return TRUE;
}

namespace {
bool Origin(HWND hwnd, POINT *o) {
    if (!hwnd || hwnd == GetDesktopWindow()) {
        *o = POINT{0, 0};
        return true;
    }
    Window *w = Find(hwnd);
    if (!w) return false;
    *o = ClientOrigin(w);
    return true;
}
}  // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT p) {
    Guard g(Lock());
    POINT o;
    if (!p || !Origin(hwnd, &o)) return FALSE;
    p->x += o.x;
    p->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT p) {
    Guard g(Lock());
    POINT o;
    if (!p || !Origin(hwnd, &o)) return FALSE;
    p->x -= o.x;
    p->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
    Guard g(Lock());
    POINT a, b;
    if (!Origin(from, &a) || !Origin(to, &b)) return 0;
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return MAKELONG(WORD(SHORT(dx)), WORD(SHORT(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD ex_style) {
    if (!rect) return FALSE;
    RECT in = Insets(style, ex_style);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *wp) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !wp) return FALSE;
    wp->flags = 0;
    wp->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    wp->rcNormalPosition = w->normal;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT *wp) {
    if (!wp) return FALSE;
    const RECT &r = wp->rcNormalPosition;
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, int(wp->showCmd));
    return TRUE;
}

HWND WindowFromPoint(POINT p) { return WindowAt(p); }

HWND ChildWindowFromPointEx(HWND parent, POINT p, UINT flags) {
    Guard g(Lock());
    Window *w = Find(parent);
    if (!w) return nullptr;
    if (p.x < 0 || p.y < 0 || p.x >= w->client.right - w->client.left || p.y >= w->client.bottom - w->client.top)
        return nullptr;
    for (HWND h : w->children) {
        Window *c = Find(h);
        if ((flags & CWP_SKIPINVISIBLE) && !(c->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (c->style & WS_DISABLED)) continue;
        if (PtInRect(&c->rect, p)) return h;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) { return ChildWindowFromPointEx(parent, p, CWP_ALL); }

// ---- Long values, regions, text, properties ---------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_STYLE: return LONG(w->style);
    case GWL_EXSTYLE: return LONG(w->ex_style);
    case GWLP_WNDPROC: return LONG_PTR(w->proc);
    case GWLP_USERDATA: return w->user_data;
    case GWLP_ID: return w->id;
    case GWLP_HINSTANCE: return LONG_PTR(w->instance);
    case GWLP_HWNDPARENT: return LONG_PTR(w->parent ? w->parent : w->owner);
    default:
        if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extra.size()) {
            LONG v;
            memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    LONG_PTR old;
    DWORD old_style = 0;
    bool style_change = false;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        old = GetWindowLongPtrA(hwnd, index);
        switch (index) {
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            DWORD &field = index == GWL_STYLE ? w->style : w->ex_style;
            old_style = field;
            field = DWORD(value);
            style_change = true;
            UpdateClient(w);
            ResizeBacking(w);
            break;
        }
        case GWLP_WNDPROC: w->proc = WNDPROC(value); break;
        case GWLP_USERDATA: w->user_data = value; break;
        case GWLP_ID: w->id = value; break;
        case GWLP_HINSTANCE: w->instance = HINSTANCE(value); break;
        case GWLP_HWNDPARENT:
            if (!w->parent) w->owner = HWND(value);
            break;
        default:
            if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
                memcpy(w->extra.data() + index, &value, sizeof value);
            } else if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extra.size()) {
                LONG v = LONG(value);
                memcpy(w->extra.data() + index, &v, sizeof v);
            } else {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
        }
    }
    if (style_change) {
        STYLESTRUCT ss{old_style, DWORD(value)};
        Send(hwnd, WM_STYLECHANGED, WPARAM(index), LPARAM(&ss));
    }
    return old;
}

LONG GetWindowLongA(HWND hwnd, int index) { return LONG(GetWindowLongPtrA(hwnd, index)); }
LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    // Style values are 32-bit unsigned; keep the bits as they are.
    LONG_PTR v = (index == GWL_STYLE || index == GWL_EXSTYLE) ? LONG_PTR(DWORD(value)) : LONG_PTR(value);
    return LONG(SetWindowLongPtrA(hwnd, index, v));
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    Guard g(Lock());
    Window *w = FindAlive(hwnd);
    if (!w || g_refuse_regions) return 0;
    std::optional<gdi::Region> shape;
    if (region) {
        auto *r = gdi::LookupAs<HRGN__>(region, gdi::Kind::Region);
        if (!r) return 0;
        shape = r->region;
    }
    // The system owns the region from now on: the previous one goes.
    if (w->shape_handle && w->shape_handle != region) DeleteObject(w->shape_handle);
    w->shape_handle = region;
    w->shape = shape;
    if (redraw) InvalidateWindow(w, nullptr, true, true);
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    auto *r = gdi::LookupAs<HRGN__>(region, gdi::Kind::Region);
    if (!w || !r || !w->shape) return ERROR;
    r->region = *w->shape;
    return r->region.Complexity();
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) { return BOOL(Send(hwnd, WM_SETTEXT, 0, LPARAM(text ? text : ""))); }

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    bool own_process;
    {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w) {
            buffer[0] = 0;
            return 0;
        }
        own_process = w->process_id == GetCurrentProcessId();
        if (!own_process) {
            // Another process's window: its caption as the system keeps it.
            int n = std::min<int>(int(w->text.size()), size - 1);
            memcpy(buffer, w->text.data(), size_t(n));
            buffer[n] = 0;
            return n;
        }
    }
    return int(Send(hwnd, WM_GETTEXT, WPARAM(size), LPARAM(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return int(Send(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

namespace {
std::string PropKey(LPCSTR name) {
    return IS_INTRESOURCE(name) ? "#" + std::to_string(uintptr_t(name)) : win32::Lower(name);
}
}  // namespace

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !name) return FALSE;
    w->props[PropKey(name)] = data;
    return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->props.find(PropKey(name));
    return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !name) return nullptr;
    auto it = w->props.find(PropKey(name));
    if (it == w->props.end()) return nullptr;
    HANDLE h = it->second;
    w->props.erase(it);
    return h;
}

// ---- Finding and enumerating ------------------------------------------------------------------

namespace {
bool Matches(Window *w, LPCSTR class_name, LPCSTR title) {
    if (class_name) {
        if (IS_INTRESOURCE(class_name)) {
            ATOM atom = ATOM(uintptr_t(class_name));
            if (w->cls->atom != atom && !(atom == 0x8002 && w->cls->name == "#32770")) return false;
        } else if (!win32::EqualNoCase(w->cls->name, class_name)) {
            return false;
        }
    }
    return !title || win32::EqualNoCase(w->text, title);
}
}  // namespace

HWND FindWindowExA(HWND parent, HWND after, LPCSTR class_name, LPCSTR title) {
    EnsureSystemClasses();  // the taskbar is there from the start of the desktop
    Guard g(Lock());
    PurgeEnded();
    std::vector<HWND> list;
    bool message_only = parent == HWND_MESSAGE;
    if (parent && parent != HWND_MESSAGE && parent != GetDesktopWindow()) {
        Window *p = Find(parent);
        if (!p) return nullptr;
        list = p->children;
    } else {
        for (HWND h : g_top)
            if (Find(h)->message_only == message_only) list.push_back(h);
    }
    auto it = list.begin();
    if (after) {
        it = std::find(list.begin(), list.end(), after);
        if (it == list.end()) return nullptr;
        ++it;
    }
    for (; it != list.end(); ++it)
        if (Matches(Find(*it), class_name, title)) return *it;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HWND FindWindowA(LPCSTR class_name, LPCSTR title) { return FindWindowExA(nullptr, nullptr, class_name, title); }

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
    EnsureSystemClasses();
    std::vector<HWND> list;
    {
        Guard g(Lock());
        PurgeEnded();
        for (HWND h : g_top)
            if (!Find(h)->message_only) list.push_back(h);
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lparam)) return FALSE;
    return TRUE;
}

namespace {
void Descendants(HWND hwnd, std::vector<HWND> *out) {
    Window *w = Find(hwnd);
    if (!w) return;
    for (HWND c : w->children) {
        out->push_back(c);
        Descendants(c, out);
    }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
    std::vector<HWND> list;
    {
        Guard g(Lock());
        Descendants(parent, &list);
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lparam)) return FALSE;
    return TRUE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM lparam) {
    std::vector<HWND> list;
    {
        Guard g(Lock());
        for (HWND h : g_top)
            if (Find(h)->thread_id == thread_id) list.push_back(h);
    }
    for (HWND h : list)
        if (IsWindow(h) && !proc(h, lparam)) return FALSE;
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD process_id) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (process_id) *process_id = w->process_id;
    return w->thread_id;
}

// ---- Activation, focus, capture -------------------------------------------------------------------

HWND SetActiveWindow(HWND hwnd) {
    HWND top, old;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return nullptr;
        top = GetAncestor(hwnd, GA_ROOT);
        old = InputOf(Find(top)->thread_id).active;
        SetForegroundLocked(top);
    }
    Activate(top, true);
    return old;
}

HWND GetActiveWindow(void) {
    Guard g(Lock());
    return InputOf(GetCurrentThreadId()).active;
}

BOOL SetForegroundWindow(HWND hwnd) {
    HWND top;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return FALSE;
        top = GetAncestor(hwnd, GA_ROOT);
        SetForegroundLocked(top);
        PlaceTopLevel(top, HWND_TOP);
    }
    Activate(top, true);
    return TRUE;
}

HWND GetForegroundWindow(void) {
    Guard g(Lock());
    return ForegroundLocked();
}

HWND SetFocus(HWND hwnd) {
    if (hwnd) {
        {
            Guard g(Lock());
            Window *w = FindAlive(hwnd);
            if (!w || w->thread_id != GetCurrentThreadId() || (w->style & WS_DISABLED)) return nullptr;
        }
        // Activation first: the activated window may move the focus itself (WM_ACTIVATE), and the
        // window asked for must end up with it.
        Activate(GetAncestor(hwnd, GA_ROOT), true);
        if (!IsWindow(hwnd)) return nullptr;
    }
    HWND old;
    {
        Guard g(Lock());
        InputState &in = InputOf(GetCurrentThreadId());
        old = in.focus;
        if (hwnd && old == hwnd) return old;
        in.focus = hwnd;
    }
    if (old && IsWindow(old)) Send(old, WM_KILLFOCUS, WPARAM(hwnd), 0);
    if (hwnd) Send(hwnd, WM_SETFOCUS, WPARAM(old), 0);
    return old;
}

HWND GetFocus(void) {
    Guard g(Lock());
    return InputOf(GetCurrentThreadId()).focus;
}

HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        Guard g(Lock());
        InputState &in = InputOf(GetCurrentThreadId());
        old = in.capture;
        if (!FindAlive(hwnd)) return old;
        in.capture = hwnd;
    }
    if (old && old != hwnd) Send(old, WM_CAPTURECHANGED, 0, LPARAM(hwnd));
    return old;
}

BOOL ReleaseCapture(void) {
    HWND old;
    {
        Guard g(Lock());
        InputState &in = InputOf(GetCurrentThreadId());
        old = in.capture;
        in.capture = nullptr;
    }
    if (old) Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture(void) {
    Guard g(Lock());
    return InputOf(GetCurrentThreadId()).capture;
}

BOOL FlashWindow(HWND hwnd, BOOL) { return IsWindow(hwnd); }

// ---- Default procedures -------------------------------------------------------------------------

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETTEXT: {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w) return FALSE;
        SetText(w, reinterpret_cast<LPCSTR>(lparam));
        return TRUE;
    }
    case WM_GETTEXT: {
        Guard g(Lock());
        Window *w = Find(hwnd);
        char *buffer = reinterpret_cast<char *>(lparam);
        if (!w || !buffer || wparam == 0) return 0;
        size_t n = std::min(w->text.size(), size_t(wparam) - 1);
        memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
        Guard g(Lock());
        Window *w = Find(hwnd);
        return w ? LRESULT(w->text.size()) : 0;
    }
    case WM_SETFONT: {
        Guard g(Lock());
        if (Window *w = Find(hwnd)) w->font = HFONT(wparam);
        if (lparam) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    case WM_GETFONT: {
        Guard g(Lock());
        Window *w = Find(hwnd);
        return w ? LRESULT(w->font) : 0;
    }
    case WM_SETICON: {
        Guard g(Lock());
        Window *w = Find(hwnd);
        if (!w) return 0;
        HICON &slot = wparam ? w->icon_big : w->icon_small;
        HICON old = slot;
        slot = HICON(lparam);
        return LRESULT(old);
    }
    case WM_GETICON: {
        Guard g(Lock());
        Window *w = Find(hwnd);
        return w ? LRESULT(wparam ? w->icon_big : w->icon_small) : 0;
    }
    case WM_ICONERASEBKGND:  // a minimised window's icon sits on its class background
    case WM_ERASEBKGND: {
        HBRUSH brush;
        RECT r;
        {
            Guard g(Lock());
            Window *w = Find(hwnd);
            if (!w || !w->cls->background) return 0;
            brush = w->cls->background;
        }
        // Class brushes may be system colour indices plus one.
        if (uintptr_t(brush) <= 31) brush = GetSysColorBrush(int(uintptr_t(brush)) - 1);
        GetClientRect(hwnd, &r);
        FillRect(HDC(wparam), &r, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCHITTEST: return DefaultHitTest(hwnd, lparam);
    case WM_SETCURSOR: {
        HWND parent = GetParentWindowOnly(hwnd);
        if (parent && Send(parent, WM_SETCURSOR, wparam, lparam)) return TRUE;
        if (LOWORD(lparam) == HTCLIENT) {
            HCURSOR cursor = HCURSOR(GetClassLongPtrA(hwnd, GCLP_HCURSOR));
            if (cursor) SetCursor(cursor);
            return cursor != nullptr;
        }
        return FALSE;
    }
    case WM_MOUSEACTIVATE: {
        HWND parent = GetParentWindowOnly(hwnd);
        if (parent) {
            LRESULT r = Send(parent, WM_MOUSEACTIVATE, wparam, lparam);
            if (r) return r;
        }
        return MA_ACTIVATE;
    }
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL: {
        HWND parent = GetParentWindowOnly(hwnd);
        return parent ? Send(parent, message, wparam, lparam) : 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wparam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
        return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_WINDOWPOSCHANGED: {
        const WINDOWPOS *pos = reinterpret_cast<const WINDOWPOS *>(lparam);
        RECT r;
        GetClientRect(hwnd, &r);
        POINT o{0, 0};
        {
            Guard g(Lock());
            if (Window *w = Find(hwnd)) o = POINT{w->rect.left + w->client.left, w->rect.top + w->client.top};
        }
        if (!(pos->flags & SWP_NOMOVE)) Send(hwnd, WM_MOVE, 0, MAKELPARAM(o.x, o.y));
        if (!(pos->flags & SWP_NOSIZE))
            Send(hwnd, WM_SIZE, IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
        return 0;
    }
    case WM_SYSCOMMAND:
        switch (wparam & 0xFFF0) {
        case SC_CLOSE: Send(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        case SC_MOVE: StartMoveLoop(hwnd); return 0;
        default: return 0;
        }
    case WM_NCLBUTTONDOWN:
        if (wparam == HTCAPTION) {
            // The system menu's move with the caption as its handle (SC_MOVE | HTCAPTION).
            Send(hwnd, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, lparam);
        } else if (wparam == HTCLOSE) {
            Send(hwnd, WM_SYSCOMMAND, SC_CLOSE, lparam);
        }
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORMSGBOX:
        SetTextColor(HDC(wparam), GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(HDC(wparam), GetSysColor(COLOR_BTNFACE));
        return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        SetTextColor(HDC(wparam), GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(HDC(wparam), GetSysColor(COLOR_WINDOW));
        return LRESULT(GetSysColorBrush(COLOR_WINDOW));
    case WM_CTLCOLORSCROLLBAR: return LRESULT(GetSysColorBrush(COLOR_SCROLLBAR));
    case WM_QUERYENDSESSION: return TRUE;
    case WM_DEVICECHANGE: return TRUE;
    case WM_POWERBROADCAST: return TRUE;
    case WM_NOTIFYFORMAT: return 1;  // NFR_ANSI
    default: return 0;
    }
}

// ---- Dialog helpers -------------------------------------------------------------------------------

HWND GetDlgItem(HWND dialog, int id) {
    Guard g(Lock());
    Window *w = Find(dialog);
    if (!w) return nullptr;
    for (HWND c : w->children)
        if (Find(c)->id == id) return c;
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w ? int(w->id) : 0;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wparam, lparam) : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) {
        if (buffer && size > 0) buffer[0] = 0;
        return 0;
    }
    return UINT(GetWindowTextA(item, buffer, size));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = GetDlgItem(dialog, id);
    if (!item) return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    return item ? UINT(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id) CheckDlgButton(dialog, id, id == check ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    Guard g(Lock());
    Window *d = Find(dialog);
    if (!d || d->children.empty()) return nullptr;
    const auto &c = d->children;
    auto it = std::find(c.begin(), c.end(), control);
    if (it == c.end()) return c.front();
    // The group: from the last WS_GROUP at or before the control up to the next WS_GROUP.
    auto start = it;
    while (start != c.begin() && !(Find(*start)->style & WS_GROUP)) --start;
    auto end = it + 1;
    while (end != c.end() && !(Find(*end)->style & WS_GROUP)) ++end;
    std::vector<HWND> group(start, end);
    auto pos = std::find(group.begin(), group.end(), control) - group.begin();
    size_t n = group.size();
    for (size_t step = 1; step <= n; ++step) {
        size_t i = previous ? (size_t(pos) + n - step) % n : (size_t(pos) + step) % n;
        Window *w = Find(group[i]);
        if ((w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return group[i];
    }
    return control;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Guard g(Lock());
    Window *d = Find(dialog);
    if (!d || d->children.empty()) return nullptr;
    const auto &c = d->children;
    auto it = std::find(c.begin(), c.end(), control);
    size_t n = c.size();
    size_t pos = it == c.end() ? (previous ? 0 : n - 1) : size_t(it - c.begin());
    for (size_t step = 1; step <= n; ++step) {
        size_t i = previous ? (pos + n - step) % n : (pos + step) % n;
        Window *w = Find(c[i]);
        if ((w->style & WS_TABSTOP) && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED)) return c[i];
    }
    return control;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    // Dialog units of the dialog's font: a quarter of its average character width, an eighth of its height.
    if (!rect) return FALSE;
    SIZE base = DialogBaseUnits(dialog ? HFONT(SendMessageA(dialog, WM_GETFONT, 0, 0)) : nullptr);
    rect->left = MulDiv(rect->left, base.cx, 4);
    rect->right = MulDiv(rect->right, base.cx, 4);
    rect->top = MulDiv(rect->top, base.cy, 8);
    rect->bottom = MulDiv(rect->bottom, base.cy, 8);
    return TRUE;
}

LONG GetDialogBaseUnits(void) {
    // The system font's.
    SIZE base = DialogBaseUnits(nullptr);
    return MAKELONG(base.cx, base.cy);
}
