// Menus and popup tracking with scripted choices, message boxes and the open-file dialog with
// scripted answers, and the string helpers of user32.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>

#include <commdlg.h>

#include "machine/fault_log.h"
#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

struct MenuItem {
    UINT flags = 0;  // MF_ type and state bits
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    HBITMAP bitmap = nullptr, checked_bitmap = nullptr, unchecked_bitmap = nullptr;
    ULONG_PTR data = 0;
};
struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
};

std::mutex g_lock;  // menus, scripts and records
std::vector<std::unique_ptr<Menu>> g_menus;
std::deque<int> g_box_answers;
bool g_box_windows = false;  // unscripted boxes are windows that wait for the user
std::vector<MessageBoxRecord> g_boxes;
struct MenuChoice {
    UINT id;
    std::string text;
};
std::deque<MenuChoice> g_menu_choices;
std::vector<PopupMenuRecord> g_popups;
std::deque<std::optional<std::string>> g_file_answers;
std::vector<FileDialogRecord> g_file_dialogs;
DWORD g_dialog_error = 0;


Menu *MenuOf(HMENU h) {
    for (auto &m : g_menus)
        if (reinterpret_cast<HMENU>(m.get()) == h) return m.get();
    return nullptr;
}

HMENU NewMenu(bool popup) {
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    HMENU h = reinterpret_cast<HMENU>(m.get());
    g_menus.push_back(std::move(m));
    return h;
}

// The item a position or command names; by command the submenus are searched too.
MenuItem *ItemOf(HMENU h, UINT which, UINT flags, Menu **owner = nullptr, size_t *index = nullptr) {
    Menu *m = MenuOf(h);
    if (!m) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (which >= m->items.size()) return nullptr;
        if (owner) *owner = m;
        if (index) *index = which;
        return &m->items[which];
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem &item = m->items[i];
        if (!(item.flags & MF_POPUP) && item.id == which) {
            if (owner) *owner = m;
            if (index) *index = i;
            return &item;
        }
        if (item.sub)
            if (MenuItem *found = ItemOf(item.sub, which, flags, owner, index)) return found;
    }
    return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR id, LPCSTR text) {
    MenuItem item;
    item.flags = flags & ~(MF_BYPOSITION | MF_CHANGE | MF_APPEND | MF_DELETE | MF_REMOVE);
    if (flags & MF_POPUP)
        item.sub = HMENU(id);
    else
        item.id = UINT(id);
    if (flags & MF_BITMAP)
        item.bitmap = HBITMAP(const_cast<char *>(text));
    else if (!(flags & (MF_SEPARATOR | MF_OWNERDRAW)) && text)
        item.text = text;
    else if (flags & MF_OWNERDRAW)
        item.data = ULONG_PTR(text);
    return item;
}

std::string Plain(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\t') break;  // the accelerator part
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

void Describe(HMENU h, std::vector<std::string> *out, const std::string &prefix) {
    Menu *m = MenuOf(h);
    if (!m) return;
    for (const MenuItem &item : m->items) {
        if (item.flags & MF_SEPARATOR) {
            out->push_back(prefix + "-");
        } else if (item.flags & MF_POPUP) {
            out->push_back(prefix + Plain(item.text) + " >");
            Describe(item.sub, out, prefix + "  ");
        } else {
            out->push_back(prefix + Plain(item.text));
        }
    }
}

bool Enabled(const MenuItem &item) { return !(item.flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP)); }

UINT FindChoice(HMENU h, const MenuChoice &choice) {
    Menu *m = MenuOf(h);
    if (!m) return 0;
    for (const MenuItem &item : m->items) {
        if (item.sub) {
            if (UINT id = FindChoice(item.sub, choice)) return id;
            continue;
        }
        if (!Enabled(item)) continue;
        if (choice.text.empty() ? item.id == choice.id : Plain(item.text) == choice.text || item.text == choice.text)
            return item.id;
    }
    return 0;
}

std::vector<int> Buttons(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

bool HostFileExists(const std::string &windows_path) {
    auto host = win32::HostPathOf(windows_path);
    std::error_code ec;
    return host && std::filesystem::is_regular_file(*host, ec);
}

BOOL FileDialog(LPOPENFILENAMEA ofn, bool open) {
    g_dialog_error = 0;
    if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEA, pvReserved) || !ofn->lpstrFile) {
        g_dialog_error = 0xFFFF;  // CDERR_DIALOGFAILURE
        return FALSE;
    }
    FileDialogRecord record{ofn->hwndOwner, "", ofn->lpstrInitialDir ? ofn->lpstrInitialDir : "",
                            ofn->lpstrDefExt ? ofn->lpstrDefExt : "", ofn->Flags, ""};
    for (const char *p = ofn->lpstrFilter; p && *p; p += strlen(p) + 1) {
        if (!record.filter.empty()) record.filter += '|';
        record.filter += p;
    }
    // The scripted answer, when there is one and the dialog would close with it.
    std::string answer;
    bool answered = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_file_answers.empty()) {
            // A scripted cancel is an empty answer.
            if (g_file_answers.front()) {
                answer = *g_file_answers.front();
                answered = true;
            }
            g_file_answers.pop_front();
        }
    }
    if (answered && !record.default_ext.empty()) {
        size_t slash = answer.find_last_of('\\');
        if (answer.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos)
            answer += "." + record.default_ext;
    }
    // The dialog does not close on a missing file when the program asks for an existing one.
    if (answered && open && (ofn->Flags & OFN_FILEMUSTEXIST) && !HostFileExists(answer)) answered = false;
    if (answered && answer.size() + 1 > ofn->nMaxFile) {
        g_dialog_error = FNERR_BUFFERTOOSMALL;
        answered = false;
    }
    if (answered) {
        record.answer = answer;
        memcpy(ofn->lpstrFile, answer.c_str(), answer.size() + 1);
        size_t slash = answer.find_last_of('\\');
        size_t name = slash == std::string::npos ? 0 : slash + 1;
        size_t dot = answer.find_last_of('.');
        ofn->nFileOffset = WORD(name);
        ofn->nFileExtension = WORD(dot == std::string::npos || dot < name ? answer.size() : dot + 1);
        if (ofn->lpstrFileTitle && ofn->nMaxFileTitle) {
            std::string title = answer.substr(name);
            size_t n = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
            memcpy(ofn->lpstrFileTitle, title.data(), n);
            ofn->lpstrFileTitle[n] = 0;
        }
    }
    std::lock_guard<std::mutex> g(g_lock);
    g_file_dialogs.push_back(record);
    return answered ? TRUE : FALSE;
}

}  // namespace

void ShowMessageBoxWindows(bool on) {
    std::lock_guard<std::mutex> g(g_lock);
    g_box_windows = on;
}

void ScriptMessageBoxAnswers(std::vector<int> answers) {
    std::lock_guard<std::mutex> g(g_lock);
    g_box_answers.insert(g_box_answers.end(), answers.begin(), answers.end());
}

std::vector<MessageBoxRecord> MessageBoxes() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_boxes;
}

void ScriptMenuChoices(std::vector<UINT> commands) {
    std::lock_guard<std::mutex> g(g_lock);
    for (UINT c : commands) g_menu_choices.push_back({c, ""});
}

void ScriptMenuChoiceByText(const std::string &text) {
    std::lock_guard<std::mutex> g(g_lock);
    g_menu_choices.push_back({0, text});
}

std::vector<PopupMenuRecord> PopupMenus() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_popups;
}

void ScriptOpenFileNames(std::vector<std::optional<std::string>> paths) {
    std::lock_guard<std::mutex> g(g_lock);
    g_file_answers.insert(g_file_answers.end(), paths.begin(), paths.end());
}

std::vector<FileDialogRecord> FileDialogs() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_file_dialogs;
}

void ResetMenus() {
    std::lock_guard<std::mutex> g(g_lock);
    g_menus.clear();
    g_box_answers.clear();
    g_boxes.clear();
    g_box_windows = false;
    g_menu_choices.clear();
    g_popups.clear();
    g_file_answers.clear();
    g_file_dialogs.clear();
    g_dialog_error = 0;
}

}  // namespace user

using namespace user;

// ---- Menus ----------------------------------------------------------------------------------------

HMENU CreateMenu(void) {
    std::lock_guard<std::mutex> g(g_lock);
    return NewMenu(false);
}

HMENU CreatePopupMenu(void) {
    std::lock_guard<std::mutex> g(g_lock);
    return NewMenu(true);
}

BOOL DestroyMenu(HMENU h) {
    std::vector<HMENU> subs;
    {
        std::lock_guard<std::mutex> g(g_lock);
        Menu *m = MenuOf(h);
        if (!m) {
            SetLastError(ERROR_INVALID_MENU_HANDLE);
            return FALSE;
        }
        for (auto &item : m->items)
            if (item.sub) subs.push_back(item.sub);
        g_menus.erase(std::remove_if(g_menus.begin(), g_menus.end(), [&](auto &p) { return p.get() == m; }),
                      g_menus.end());
    }
    for (HMENU s : subs) DestroyMenu(s);
    return TRUE;
}

BOOL IsMenu(HMENU h) {
    std::lock_guard<std::mutex> g(g_lock);
    return MenuOf(h) != nullptr;
}

BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::mutex> g(g_lock);
    Menu *m = MenuOf(h);
    if (!m) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return FALSE;
    }
    m->items.push_back(MakeItem(flags, id, text));
    return TRUE;
}

BOOL InsertMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::mutex> g(g_lock);
    Menu *owner = MenuOf(h);
    if (!owner) return FALSE;
    size_t index = owner->items.size();
    if (position != UINT(-1)) {
        Menu *found_owner = nullptr;
        if (ItemOf(h, position, flags, &found_owner, &index)) owner = found_owner;
        else if (flags & MF_BYPOSITION) index = owner->items.size();
        else return FALSE;
    }
    owner->items.insert(owner->items.begin() + long(index), MakeItem(flags, id, text));
    return TRUE;
}

BOOL ModifyMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, position, flags);
    if (!item) return FALSE;
    *item = MakeItem(flags, id, text);
    return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT position, UINT flags) {
    HMENU sub = nullptr;
    {
        std::lock_guard<std::mutex> g(g_lock);
        Menu *owner;
        size_t index;
        MenuItem *item = ItemOf(h, position, flags, &owner, &index);
        if (!item) return FALSE;
        sub = item->sub;
        owner->items.erase(owner->items.begin() + long(index));
    }
    if (sub) DestroyMenu(sub);
    return TRUE;
}

BOOL RemoveMenu(HMENU h, UINT position, UINT flags) {
    std::lock_guard<std::mutex> g(g_lock);
    Menu *owner;
    size_t index;
    if (!ItemOf(h, position, flags, &owner, &index)) return FALSE;
    owner->items.erase(owner->items.begin() + long(index));
    return TRUE;
}

HMENU GetSubMenu(HMENU h, int position) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, UINT(position), MF_BYPOSITION);
    return item ? item->sub : nullptr;
}

int GetMenuItemCount(HMENU h) {
    std::lock_guard<std::mutex> g(g_lock);
    Menu *m = MenuOf(h);
    return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, UINT(position), MF_BYPOSITION);
    return item && !item->sub ? item->id : UINT(-1);
}

UINT GetMenuState(HMENU h, UINT which, UINT flags) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, which, flags);
    if (!item) return UINT(-1);
    UINT state = item->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP | MF_DEFAULT);
    if (item->sub) state |= UINT(GetMenuItemCount(item->sub)) << 8;
    return state;
}

int GetMenuStringA(HMENU h, UINT which, LPSTR buffer, int size, UINT flags) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, which, flags);
    if (!item) return 0;
    if (!buffer || size <= 0) return int(item->text.size());
    int n = std::min<int>(int(item->text.size()), size - 1);
    memcpy(buffer, item->text.data(), size_t(n));
    buffer[n] = 0;
    return n;
}

DWORD CheckMenuItem(HMENU h, UINT which, UINT check) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, which, check);
    if (!item) return DWORD(-1);
    DWORD old = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~UINT(MF_CHECKED)) | (check & MF_CHECKED);
    return old;
}

BOOL EnableMenuItem(HMENU h, UINT which, UINT enable) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, which, enable);
    if (!item) return -1;
    BOOL old = BOOL(item->flags & (MF_GRAYED | MF_DISABLED));
    item->flags = (item->flags & ~UINT(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return old;
}

BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
    std::lock_guard<std::mutex> g(g_lock);
    bool found = false;
    for (UINT i = first; i <= last; ++i) {
        MenuItem *item = ItemOf(h, i, flags);
        if (!item) continue;
        found = found || i == check;
        item->flags = (item->flags & ~UINT(MF_CHECKED)) | (i == check ? MF_CHECKED : 0);
    }
    return found;
}

BOOL SetMenuDefaultItem(HMENU h, UINT which, UINT by_position) {
    std::lock_guard<std::mutex> g(g_lock);
    Menu *m = MenuOf(h);
    if (!m) return FALSE;
    for (auto &item : m->items) item.flags &= ~UINT(MF_DEFAULT);
    if (which == UINT(-1)) return TRUE;
    MenuItem *item = ItemOf(h, which, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!item) return FALSE;
    item->flags |= MF_DEFAULT;
    return TRUE;
}

UINT GetMenuDefaultItem(HMENU h, UINT by_position, UINT) {
    std::lock_guard<std::mutex> g(g_lock);
    Menu *m = MenuOf(h);
    if (!m) return UINT(-1);
    for (size_t i = 0; i < m->items.size(); ++i)
        if (m->items[i].flags & MF_DEFAULT) return by_position ? UINT(i) : m->items[i].id;
    return UINT(-1);
}

BOOL SetMenuItemBitmaps(HMENU h, UINT which, UINT flags, HBITMAP unchecked, HBITMAP checked) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, which, flags);
    if (!item) return FALSE;
    item->unchecked_bitmap = unchecked;
    item->checked_bitmap = checked;
    return TRUE;
}

BOOL GetMenuItemInfoA(HMENU h, UINT which, BOOL by_position, LPMENUITEMINFOA info) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, which, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!item || !info) return FALSE;
    if (info->fMask & MIIM_ID) info->wID = item->id;
    if (info->fMask & MIIM_SUBMENU) info->hSubMenu = item->sub;
    if (info->fMask & MIIM_STATE) info->fState = item->flags & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT);
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = item->flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW);
    if (info->fMask & MIIM_DATA) info->dwItemData = item->data;
    if (info->fMask & MIIM_BITMAP) info->hbmpItem = item->bitmap;
    if (info->fMask & (MIIM_STRING | MIIM_TYPE)) {
        if (info->dwTypeData && info->cch) {
            size_t n = std::min<size_t>(item->text.size(), info->cch - 1);
            memcpy(info->dwTypeData, item->text.data(), n);
            info->dwTypeData[n] = 0;
        }
        info->cch = UINT(item->text.size());
    }
    return TRUE;
}

BOOL SetMenuItemInfoA(HMENU h, UINT which, BOOL by_position, LPCMENUITEMINFOA info) {
    std::lock_guard<std::mutex> g(g_lock);
    MenuItem *item = ItemOf(h, which, by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!item || !info) return FALSE;
    if (info->fMask & MIIM_ID) item->id = info->wID;
    if (info->fMask & MIIM_SUBMENU) {
        item->sub = info->hSubMenu;
        item->flags = info->hSubMenu ? item->flags | MF_POPUP : item->flags & ~UINT(MF_POPUP);
    }
    if (info->fMask & MIIM_STATE)
        item->flags = (item->flags & ~UINT(MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT)) |
                      (info->fState & (MFS_GRAYED | MFS_CHECKED | MFS_DEFAULT));
    if (info->fMask & (MIIM_FTYPE | MIIM_TYPE))
        item->flags = (item->flags & ~UINT(MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) |
                      (info->fType & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW));
    if (info->fMask & MIIM_DATA) item->data = info->dwItemData;
    if (info->fMask & MIIM_BITMAP) item->bitmap = info->hbmpItem;
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) && info->dwTypeData && !(item->flags & MF_SEPARATOR))
        item->text = info->dwTypeData;
    return TRUE;
}

BOOL InsertMenuItemA(HMENU h, UINT which, BOOL by_position, LPCMENUITEMINFOA info) {
    if (!info) return FALSE;
    UINT flags = (by_position ? MF_BYPOSITION : MF_BYCOMMAND);
    if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) && (info->fType & MF_SEPARATOR)) flags |= MF_SEPARATOR;
    if (!InsertMenuA(h, which, flags, 0, nullptr)) return FALSE;
    UINT position = which;
    if (!by_position) {
        // The new item sits where the named one was.
        std::lock_guard<std::mutex> g(g_lock);
        Menu *m = MenuOf(h);
        position = 0;
        for (size_t i = 0; i < m->items.size(); ++i)
            if (m->items[i].id == 0 && !(m->items[i].flags & MF_POPUP) && m->items[i].text.empty()) position = UINT(i);
    } else if (which == UINT(-1) || which >= UINT(GetMenuItemCount(h))) {
        position = UINT(GetMenuItemCount(h) - 1);
    }
    return SetMenuItemInfoA(h, position, TRUE, info);
}

HMENU GetMenu(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w && !w->parent ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || w->parent) return FALSE;
    w->menu = menu;
    return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) { return IsWindow(hwnd); }

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND hwnd, LPTPMPARAMS) {
    if (!IsMenu(menu) || !IsWindow(hwnd)) {
        SetLastError(!IsMenu(menu) ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!(flags & TPM_NONOTIFY)) {
        Send(hwnd, WM_ENTERMENULOOP, TRUE, 0);
        Send(hwnd, WM_INITMENUPOPUP, WPARAM(menu), MAKELPARAM(0, FALSE));
    }
    PopupMenuRecord record{hwnd, POINT{x, y}, {}, 0};
    {
        std::lock_guard<std::mutex> g(g_lock);
        Describe(menu, &record.items, "");
        if (!g_menu_choices.empty()) {
            MenuChoice choice = g_menu_choices.front();
            g_menu_choices.pop_front();
            if (choice.id != 0 || !choice.text.empty()) {
                record.chosen = FindChoice(menu, choice);
                if (!record.chosen)
                    machine::FaultLog::Current().Record("scripted menu choice \"" + choice.text + "\" (" +
                                                        std::to_string(choice.id) + ") is not an enabled item");
            }
        }
        g_popups.push_back(record);
    }
    if (!(flags & TPM_NONOTIFY)) Send(hwnd, WM_EXITMENULOOP, TRUE, 0);
    if (flags & TPM_RETURNCMD) return BOOL(record.chosen);
    if (!record.chosen) return FALSE;
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(record.chosen, 0), 0);
    return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT *) {
    return TrackPopupMenuEx(menu, flags, x, y, hwnd, nullptr);
}

BOOL EndMenu(void) { return TRUE; }

HMENU GetSystemMenu(HWND hwnd, BOOL) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !(w->style & WS_SYSMENU)) return nullptr;
    // One system menu per window, built on first use.
    HANDLE existing = nullptr;
    auto it = w->props.find("#sysmenu");
    if (it != w->props.end()) existing = it->second;
    if (existing) return HMENU(existing);
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    w->props["#sysmenu"] = menu;
    return menu;
}

// ---- Message boxes and file dialogs ----------------------------------------------------------------

int MessageBoxA(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type) {
    std::vector<int> buttons = Buttons(type);
    size_t def = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    int answer = buttons[def];
    std::unique_lock<std::mutex> g(g_lock);
    if (g_box_answers.empty() && g_box_windows) {
        g.unlock();
        answer = RunMessageBoxWindow(hwnd, text ? text : "", caption ? caption : "Error", buttons, buttons[def]);
        g.lock();
    } else if (!g_box_answers.empty()) {
        int scripted = g_box_answers.front();
        g_box_answers.pop_front();
        if (std::find(buttons.begin(), buttons.end(), scripted) != buttons.end())
            answer = scripted;
        else
            machine::FaultLog::Current().Record("scripted message box answer " + std::to_string(scripted) +
                                                " is not a button of \"" + std::string(text ? text : "") + "\"");
    }
    g_boxes.push_back({hwnd, text ? text : "", caption ? caption : "Error", type, answer, GetCurrentProcessId()});
    return answer;
}

int MessageBoxExA(HWND hwnd, LPCSTR text, LPCSTR caption, UINT type, WORD) { return MessageBoxA(hwnd, text, caption, type); }

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return FileDialog(ofn, true); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return FileDialog(ofn, false); }
DWORD CommDlgExtendedError(void) { return g_dialog_error; }

// ---- Strings ----------------------------------------------------------------------------------------

int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    // The output is at most 1024 bytes, as the system limits it.
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 1024, format, args);
    va_end(args);
    return std::min(n, 1023);
}

LPSTR CharUpperA(LPSTR text) {
    if (IS_INTRESOURCE(text)) return LPSTR(uintptr_t(std::toupper(int(uintptr_t(text) & 0xFF))));
    for (char *p = text; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

LPSTR CharLowerA(LPSTR text) {
    if (IS_INTRESOURCE(text)) return LPSTR(uintptr_t(std::tolower(int(uintptr_t(text) & 0xFF))));
    for (char *p = text; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

LPSTR CharNextA(LPCSTR text) { return const_cast<LPSTR>(*text ? text + 1 : text); }
