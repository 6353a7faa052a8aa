// The host side of the window manager: what tests and the simulated machine use to drive windows
// (run the queues, inject input, answer message boxes, menus and file dialogs, deliver device and
// power events) and to look at them (the composed desktop). System code never includes this header.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "machine/scheduler.h"

namespace user {

// ---- Running the queues ---------------------------------------------------------------------------
// Handles the calling thread's messages (sent, posted, input, paint, timers), lets the program
// threads handle theirs, and runs the machine's events that are due, until nothing is left to do.
// Virtual time does not move.
void RunUntilIdle();
// The same while moving the virtual clock by `delta`: timers and other machine events fire at
// their times, and every queue is run to idle after each.
void RunFor(machine::Nanoseconds delta);
void RunUntil(machine::Nanoseconds when);
// Sends a message to every top-level window (as a system broadcast would) and returns the answers.
std::vector<LRESULT> SendToTopLevel(UINT message, WPARAM wparam, LPARAM lparam);

// ---- Input ----------------------------------------------------------------------------------------
// Points are in the window's client coordinates unless the name says Screen. Each event is routed
// as the system would (hit test, capture, WM_SETCURSOR, activation, focus) and the queues are run
// to idle before the next one, so a window that takes the capture on the button press gets the
// moves that follow.
enum class Button { kLeft, kRight };
void MoveMouse(HWND hwnd, int x, int y);
void MoveMouseScreen(POINT screen);
void ButtonDown(HWND hwnd, int x, int y, Button button = Button::kLeft);
void ButtonUp(HWND hwnd, int x, int y, Button button = Button::kLeft);
void Click(HWND hwnd, int x, int y, Button button = Button::kLeft);
void ClickScreen(POINT screen, Button button = Button::kLeft);
// Two clicks in quick succession: the second press arrives as WM_xBUTTONDBLCLK when the window's
// class has CS_DBLCLKS.
void DoubleClick(HWND hwnd, int x, int y);
// Press at `from`, `steps` moves along the line, release at `to`.
void Drag(HWND hwnd, POINT from, POINT to, int steps = 4);
// Keys go to the focus window of the foreground window's thread (or the foreground window).
void KeyDown(UINT vk);
void KeyUp(UINT vk);
void KeyPress(UINT vk);
void TypeText(const std::string &text);

// The user opens a combo box's list and picks an item (CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK,
// CBN_CLOSEUP to the parent).
bool ChooseComboItem(HWND combo, int index);

// ---- Scripts for modal user interface --------------------------------------------------------------
struct MessageBoxRecord {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
    DWORD process_id;
};
// The answers the next message boxes get, in order. A message box without a scripted answer gets
// its default button, or, once boxes are shown as windows, waits for the user.
void ScriptMessageBoxAnswers(std::vector<int> answers);
// Unscripted message boxes become windows on the desktop (the dialog class "#32770" titled with
// the caption, its text and buttons) that wait until the user clicks a button, presses Enter or
// Escape or closes them; recorded when they end.
void ShowMessageBoxWindows(bool on);
std::vector<MessageBoxRecord> MessageBoxes();

struct PopupMenuRecord {
    HWND owner;
    POINT at;
    std::vector<std::string> items;  // item texts in order ("-" for separators, "Text >" for submenus)
    UINT chosen;                     // 0: dismissed
};
// The next popup menus choose these command ids (0: dismiss). By text: the first enabled item of
// that text, in any submenu.
void ScriptMenuChoices(std::vector<UINT> commands);
void ScriptMenuChoiceByText(const std::string &text);
std::vector<PopupMenuRecord> PopupMenus();

struct FileDialogRecord {
    HWND owner;
    std::string filter;  // the filter pairs joined with '|'
    std::string initial_dir;
    std::string default_ext;
    DWORD flags;
    std::string answer;  // empty when cancelled
};
// The next open-file dialogs answer these Windows paths (std::nullopt: cancelled).
void ScriptOpenFileNames(std::vector<std::optional<std::string>> paths);
std::vector<FileDialogRecord> FileDialogs();

// ---- System events ----------------------------------------------------------------------------------
// WM_DEVICECHANGE to every window registered for the interface class (DBT_DEVICEARRIVAL,
// DBT_DEVICEREMOVECOMPLETE with a DEV_BROADCAST_DEVICEINTERFACE), and to every top-level window
// for DBT_DEVNODES_CHANGED-style events without a filter.
void DeviceInterfaceEvent(WPARAM event, const GUID &interface_class, const std::string &name);
// WM_DEVICECHANGE to the windows registered for a handle (DBT_DEVICEQUERYREMOVE,
// DBT_DEVICEREMOVECOMPLETE with a DEV_BROADCAST_HANDLE). Returns the answers.
std::vector<LRESULT> DeviceHandleEvent(WPARAM event, HANDLE device);
// A click on a notification-area icon: its callback message (wParam the icon id, lParam the mouse
// message) to its window.
bool NotifyIconEvent(HWND hwnd, UINT id, UINT mouse_message);

// A window manager that refuses every window region (SetWindowRgn fails), as a system short of
// resources would; until switched off or reset.
void RefuseWindowRegions(bool on);

// ---- The desktop ------------------------------------------------------------------------------------
SIZE ScreenSize();
void SetScreenSize(int width, int height);

// The visible top-level windows composed in z-order with their frames, children and regions.
struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top-down
    COLORREF Pixel(int x, int y) const;
    bool SavePng(const std::string &host_path) const;
};
Screenshot CaptureDesktop();

// ---- Reset ----------------------------------------------------------------------------------------
// Forgets every window, class, queue, timer, menu, script and record, without messages.
void ResetWindowing();

}  // namespace user
