// Dialogs from templates with a dialog procedure: the dialog manager's creation of the window and
// its controls, modeless dialogs, and DialogBox's modal loop.
#include "user/dialog_template.h"
#include "user/wm.h"

namespace user {
namespace {

// The font a template named, made for its dialog and deleted with it.
constexpr char kFontProp[] = "KlevraDialogFont";

HWND CreateFromTemplate(HINSTANCE instance, const void *data, size_t size, HWND owner, DLGPROC proc, LPARAM param,
                        DWORD *style) {
    DialogTemplate t;
    if (!ParseDialogTemplate(data, size, &t)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HFONT made = TemplateFont(t);
    PlacedDialog d;
    if (!PlaceDialog(t, instance, owner, made, &d)) {
        if (made) DeleteObject(made);
        if (d.menu) DestroyMenu(d.menu);
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    *style = d.style;
    HWND hwnd = CreateWindowExA(d.ex_style, d.cls.c_str(), d.caption.c_str(), d.style & ~WS_VISIBLE, d.x, d.y, d.cx,
                                d.cy, owner, d.menu, instance, nullptr);
    if (!hwnd) {
        if (made) DeleteObject(made);
        if (d.menu) DestroyMenu(d.menu);
        return nullptr;
    }
    if (made) SetPropA(hwnd, kFontProp, HANDLE(made));
    SetWindowLongPtrA(hwnd, DWLP_DLGPROC, LONG_PTR(proc));
    SendMessageA(hwnd, WM_SETFONT, WPARAM(d.font), FALSE);
    for (const PlacedItem &item : d.items) {
        HWND control = CreateWindowExA(item.ex_style, item.cls.c_str(), item.text.c_str(), item.style, item.x, item.y,
                                       item.cx, item.cy, hwnd, reinterpret_cast<HMENU>(UINT_PTR(item.id)), instance,
                                       nullptr);
        if (!control) {
            DestroyWindow(hwnd);
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        SendMessageA(control, WM_SETFONT, WPARAM(d.font), FALSE);
        if (item.image_id && win32::EqualNoCase(item.cls, "Static")) {
            DWORD type = item.style & SS_TYPEMASK;
            if (type == SS_ICON)
                SendMessageA(control, STM_SETICON, WPARAM(LoadIconA(instance, MAKEINTRESOURCE(item.image_id))), 0);
            else if (type == SS_BITMAP) {
                // The control loaded this bitmap itself and deletes it when it goes.
                SetPropA(control, "TemplateImage", HANDLE(1));
                SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP,
                             LPARAM(LoadBitmapA(instance, MAKEINTRESOURCE(item.image_id))));
            }
        }
    }
    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    if (SendMessageA(hwnd, WM_INITDIALOG, WPARAM(first), param) && first && IsWindow(first)) SetFocus(first);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

// The template resource of a module, as FindResource names it.
bool FindTemplate(HINSTANCE instance, LPCSTR name, const void **data, size_t *size) {
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    if (!found) return false;
    *data = LockResource(LoadResource(instance, found));
    *size = SizeofResource(instance, found);
    return *data != nullptr;
}

// A template given in memory: its size is not known, the parser stops where the template does.
constexpr size_t kMemoryTemplateLimit = 0x10000;

HWND CreateModeless(HINSTANCE instance, const void *data, size_t size, HWND parent, DLGPROC proc, LPARAM param) {
    DWORD style = 0;
    HWND hwnd = CreateFromTemplate(instance, data, size, parent, proc, param, &style);
    if (hwnd && (style & WS_VISIBLE)) ShowWindow(hwnd, SW_SHOWNORMAL);
    return hwnd;
}

bool Ended(HWND hwnd, INT_PTR *result) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !w->dialog_ended) return false;
    *result = w->dialog_result;
    return true;
}

INT_PTR RunModal(HINSTANCE instance, const void *data, size_t size, HWND parent, DLGPROC proc, LPARAM param) {
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    DWORD style = 0;
    HWND hwnd = CreateFromTemplate(instance, data, size, owner, proc, param, &style);
    if (!hwnd) return -1;
    const bool enable_owner = owner && IsWindowEnabled(owner);
    if (enable_owner) EnableWindow(owner, FALSE);
    INT_PTR result = -1;
    if (!Ended(hwnd, &result)) ShowWindow(hwnd, SW_SHOWNORMAL);
    MSG msg;
    while (IsWindow(hwnd) && !Ended(hwnd, &result)) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WAIT_FAILED: the machine says no message can ever come.
            if (MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT) == WAIT_FAILED) break;
            continue;
        }
        if (msg.message == WM_QUIT) {
            // The loop above this one gets the request too.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        if (!IsDialogMessageA(hwnd, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (enable_owner) EnableWindow(owner, TRUE);
    if (owner && GetActiveWindow() == hwnd) SetActiveWindow(owner);
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    return result;
}

std::string NarrowName(LPCWSTR name, LPCSTR *out) {
    if (IS_INTRESOURCE(name)) {
        *out = reinterpret_cast<LPCSTR>(name);
        return "";
    }
    std::u16string wide;
    for (const WCHAR *p = name; *p; ++p) wide.push_back(char16_t(*p));
    return win32::WideToAnsi(wide);
}

}  // namespace

void DropDialogFont(HWND hwnd) {
    if (HANDLE font = RemovePropA(hwnd, kFontProp)) DeleteObject(HGDIOBJ(font));
}

}  // namespace user

using namespace user;

HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const void *data = nullptr;
    size_t size = 0;
    if (!FindTemplate(instance, name, &data, &size)) return nullptr;
    return CreateModeless(instance, data, size, parent, proc, param);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    LPCSTR narrow = nullptr;
    std::string text = NarrowName(name, &narrow);
    return CreateDialogParamA(instance, narrow ? narrow : text.c_str(), parent, proc, param);
}

HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog, HWND parent, DLGPROC proc, LPARAM param) {
    if (!dialog) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateModeless(instance, dialog, kMemoryTemplateLimit, parent, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    const void *data = nullptr;
    size_t size = 0;
    if (!FindTemplate(instance, name, &data, &size)) return -1;
    return RunModal(instance, data, size, parent, proc, param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
    LPCSTR narrow = nullptr;
    std::string text = NarrowName(name, &narrow);
    return DialogBoxParamA(instance, narrow ? narrow : text.c_str(), parent, proc, param);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialog, HWND parent, DLGPROC proc, LPARAM param) {
    if (!dialog) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return RunModal(instance, dialog, kMemoryTemplateLimit, parent, proc, param);
}
