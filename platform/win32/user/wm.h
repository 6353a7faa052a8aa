// Internals of the window manager: classes, windows, per-thread message queues.
//
// Locking: one recursive lock (Lock()) guards the window tree and every window's fields; queue
// state lives under the user-mode dispatcher lock so that a queue can be waited on like any other
// object. Order: the window lock first, then the dispatcher lock. Window procedures and waits run
// with neither held.
#pragma once
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "gdi/objects.h"
#include "gdi/region.h"
#include "machine/scheduler.h"
#include "win32/internal.h"

namespace user {

std::recursive_mutex &Lock();
using Guard = std::lock_guard<std::recursive_mutex>;

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int wnd_extra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON icon_small = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menu_name;
    ATOM atom = 0;
    bool system = false;  // built-in controls, registered for every process
    DWORD process_id = 0;  // the registering process's
};

// Per-control state hangs off the window; each control kind derives its own.
struct ControlState {
    virtual ~ControlState() = default;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD ex_style = 0;
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-level windows only
    std::vector<HWND> children;  // z-order, topmost first
    RECT rect{};    // window rectangle in the parent's client coordinates (screen for top-level)
    RECT client{};  // client rectangle relative to the window's top-left corner
    std::string text;
    LONG_PTR user_data = 0;
    LONG_PTR id = 0;  // control id of children
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;
    std::vector<unsigned char> extra;  // cbWndExtra bytes (dialogs: result, procedure, user)
    bool message_only = false;
    INT_PTR dialog_result = 0;
    bool dialog_ended = false;
    DWORD thread_id = 0;
    DWORD process_id = 0;
    HFONT font = nullptr;
    HICON icon_big = nullptr, icon_small = nullptr;
    bool destroying = false;
    // WM_DESTROY has gone to it, or DestroyWindow was called on it: a further DestroyWindow fails.
    bool destroy_sent = false;
    bool created = false;  // WM_CREATE done

    // Painting: the invalid part of the client area (client coordinates).
    gdi::Region update;
    bool erase = false;
    HBITMAP backing = nullptr;  // the client area's pixels
    int backing_w = 0, backing_h = 0;
    std::optional<gdi::Region> shape;  // SetWindowRgn, window coordinates
    HRGN shape_handle = nullptr;       // owned by the system from SetWindowRgn on

    bool minimized = false, maximized = false;
    RECT normal{};  // restore position
    std::map<std::string, HANDLE> props;
    std::unique_ptr<ControlState> control;
    bool track_leave = false;  // TrackMouseEvent(TME_LEAVE) pending

    bool IsChild() const { return (style & WS_CHILD) != 0; }
    int Width() const { return rect.right - rect.left; }
    int Height() const { return rect.bottom - rect.top; }
};

// ---- Windows (with Lock() held) ----------------------------------------------------------------
Window *Find(HWND hwnd);  // nullptr for a stale or foreign handle
Window *FindAlive(HWND hwnd);
std::vector<HWND> TopLevel();  // z-order, topmost first
// The window's top-left corner in screen coordinates (window and client).
POINT WindowOrigin(const Window *w);
POINT ClientOrigin(const Window *w);
bool ReallyVisible(const Window *w);  // it and every ancestor visible
std::shared_ptr<WindowClass> FindClass(const std::string &name, HINSTANCE instance);
void RegisterSystemClass(const char *name, WNDPROC proc, UINT style, HBRUSH background, HCURSOR cursor);
void EnsureSystemClasses();
// The window under a screen point (visible, enabled or not), deepest child first; nullptr for
// the desktop.
HWND WindowAt(POINT screen);
// True when the window's thread or process has ended.
bool OwnerEnded(const Window *w);
// The parent of a child window; nullptr for top-level windows (whose GetParent is the owner).
HWND GetParentWindowOnly(HWND hwnd);
bool PumpOnce();
// Notifies the parent of a control (WM_COMMAND with the control's id and a code).
void NotifyParent(HWND control, WORD code);
LRESULT NotifyParentNm(HWND control, NMHDR *header);

// ---- Message queues --------------------------------------------------------------------------------
struct SentMessage {
    SentMessage(HWND h, UINT m, WPARAM w, LPARAM l) : hwnd(h), message(m), wparam(w), lparam(l) {}
    HWND hwnd;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT result = 0;
    bool want_reply = true;
    bool replied = false;
    std::shared_ptr<win32::EventObject> done = std::make_shared<win32::EventObject>(true, false);
    std::vector<unsigned char> copy;  // WM_COPYDATA's block, copied into the receiver
    COPYDATASTRUCT copy_header{};
    std::vector<unsigned char> block;  // what lParam points to, owned by the message (Notify)
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    machine::Nanoseconds period = 0;
    TIMERPROC proc = nullptr;
    bool ready = false;
    bool alive = true;
    machine::Scheduler::EventId event = 0;
};

class Queue : public win32::Object {
public:
    const char *Kind() const override { return "MessageQueue"; }
    bool Waitable() const override { return true; }
    bool Signalled(uint64_t) const override { return changed; }
    void Satisfy(uint64_t) override { changed = false; }

    DWORD thread_id = 0;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    std::vector<std::shared_ptr<Timer>> timers;
    std::set<HWND> dirty;  // windows of the thread that need WM_PAINT
    bool quit = false;
    int quit_code = 0;
    bool changed = false;
    std::vector<std::shared_ptr<SentMessage>> handling;  // sent messages being handled, innermost last
    MSG last{};
};

// The calling thread's queue (created on first use), or another thread's (nullptr when it has none).
std::shared_ptr<Queue> MyQueue();
std::shared_ptr<Queue> QueueOf(DWORD thread_id, bool create);
// With the dispatcher lock held: something changed in the queue; wake its thread.
void WakeLocked(Queue &q);
void MarkDirty(Window *w, bool dirty);  // with Lock() held
LRESULT CallProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT Send(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// SendMessageTimeout's send: *ok false when the window went, its thread ended or the time ran out.
LRESULT SendTimeout(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT flags, DWORD timeout, bool *ok);
// A sent message that wants no answer, its lParam pointing to `block`, which the message keeps
// until it is handled; queued even for the calling thread, which handles it at its next look at
// its queue. False for a window that is gone.
bool Notify(HWND hwnd, UINT message, WPARAM wparam, std::vector<unsigned char> block);
bool Post(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
void KillWindowTimers(HWND hwnd);
uint64_t NowMs();

// The close box of a window's caption, window coordinates (empty without caption and system menu).
RECT CaptionCloseBox(const Window *w);

// ---- Painting ----------------------------------------------------------------------------------
void ResizeBacking(Window *w);  // with Lock() held
void ReleaseBacking(Window *w);
void InvalidateWindow(Window *w, const gdi::Region *area, bool erase, bool children);  // with Lock() held
HDC ClientDC(HWND hwnd);
void DrawButtonFrame(HDC dc, RECT r, bool pushed);
// The brush and colours the parent chooses for a control (WM_CTLCOLOR*), with the default's.
HBRUSH ControlBrush(HWND control, HDC dc, UINT message);
void DrawTextIn(HDC dc, const std::string &text, RECT r, UINT format, COLORREF color, HFONT font);
// An icon or cursor kept for the life of the desktop (LoadIcon's are never destroyed), one per key.
HICON SharedIcon(const void *key, const ICONINFO &info);
// An icon or cursor from a module's resources, of the size nearest cx x cy (0: the system size).
HICON ResourceIcon(HINSTANCE instance, LPCSTR name, bool cursor, int cx, int cy);

// ---- Input state -------------------------------------------------------------------------------
struct InputState {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};
InputState &InputOf(DWORD thread_id);  // with Lock() held
// WM_SYSCOMMAND SC_MOVE: the window follows the injected drag (WM_MOVING, WM_MOVE) until the
// button goes up (WM_EXITSIZEMOVE, WM_NCLBUTTONUP).
void StartMoveLoop(HWND hwnd);
void ForgetWindowInput(HWND hwnd);     // with Lock() held
HWND ForegroundLocked();
void SetForegroundLocked(HWND hwnd);

// ---- Controls ----------------------------------------------------------------------------------
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK HotKeyProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
// A dialog made from a template with a font of its own deletes the font as it goes.
void DropDialogFont(HWND hwnd);
// A message box as a modal window of the calling thread; the button the user chose (0 when the
// box could not be shown or a quit ended it).
int RunMessageBoxWindow(HWND owner, const std::string &text, const std::string &caption,
                        const std::vector<int> &buttons, int default_button);
template <typename T>
T *StateOf(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return nullptr;
    if (!w->control) w->control = std::make_unique<T>();
    return static_cast<T *>(w->control.get());
}

// ---- Hooks ---------------------------------------------------------------------------------------
// The calling thread's WH_CBT hooks, newest first; nonzero: the hooks refuse.
LRESULT CallCbtHooks(int code, WPARAM wparam, LPARAM lparam);
void ResetHooks();

// ---- Resets -------------------------------------------------------------------------------------
void ResetWindows();
void ResetQueues();
void ResetMenus();
void ResetInput();
void ResetDevices();
void ResetPaint();

}  // namespace user
