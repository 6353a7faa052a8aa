// The list box: a column of strings (sorted with LBS_SORT), one of them selected; clicks and keys
// move the selection and, with LBS_NOTIFY, tell the parent.
#include <algorithm>
#include <cstring>

#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

struct ListBoxState : ControlState {
    std::vector<std::string> items;
    std::vector<LPARAM> data;
    int sel = LB_ERR;
    int top = 0;
    int item_height = 0;  // from the font on first use
};

DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }

int FontHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    return tm.tmHeight + 2;
}

int ItemHeight(HWND hwnd, ListBoxState *st) {
    if (st->item_height <= 0) st->item_height = FontHeight(HFONT(SendMessageA(hwnd, WM_GETFONT, 0, 0)));
    return st->item_height;
}

int VisibleRows(HWND hwnd, ListBoxState *st) {
    RECT r;
    GetClientRect(hwnd, &r);
    return std::max(1, int(r.bottom - r.top) / ItemHeight(hwnd, st));
}

void ScrollIntoView(HWND hwnd, ListBoxState *st, int index) {
    int rows = VisibleRows(hwnd, st);
    if (index < st->top) st->top = index;
    if (index >= st->top + rows) st->top = index - rows + 1;
}

// Searches after `after` (-1: from the start), wrapping round: by prefix or whole text, any case.
int Find(ListBoxState *st, int after, const char *text, bool exact) {
    if (!text) return LB_ERR;
    std::string key = win32::Lower(text);
    int n = int(st->items.size());
    for (int step = 1; step <= n; ++step) {
        int i = after < 0 ? step - 1 : (after + step) % n;
        std::string item = win32::Lower(st->items[size_t(i)]);
        if (exact ? item == key : item.compare(0, key.size(), key) == 0) return i;
    }
    return LB_ERR;
}

void Select(HWND hwnd, ListBoxState *st, int index) {
    st->sel = index;
    if (index >= 0) ScrollIntoView(hwnd, st, index);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// A selection the user made: the parent hears of it when the box notifies.
void UserSelect(HWND hwnd, ListBoxState *st, int index) {
    DWORD style = StyleOf(hwnd);
    if ((style & LBS_NOSEL) || index < 0 || index >= int(st->items.size()) || index == st->sel) return;
    Select(hwnd, st, index);
    if (style & LBS_NOTIFY) NotifyParent(hwnd, LBN_SELCHANGE);
}

void Paint(HWND hwnd, ListBoxState *st) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORLISTBOX);
    COLORREF text = GetTextColor(dc);
    if (brush) FillRect(dc, &r, brush);
    HFONT font = HFONT(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    int h = ItemHeight(hwnd, st);
    for (int i = st->top; i < int(st->items.size()); ++i) {
        RECT row{r.left, r.top + (i - st->top) * h, r.right, r.top + (i - st->top + 1) * h};
        if (row.top >= r.bottom) break;
        bool selected = i == st->sel;
        if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        RECT t{row.left + 2, row.top, row.right, row.bottom};
        DrawTextA(dc, st->items[size_t(i)].c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        if (selected && GetFocus() == hwnd) DrawFocusRect(dc, &row);
    }
    if (old) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<ListBoxState>(hwnd);
    if (!st) return 0;
    DWORD style = StyleOf(hwnd);
    int count = int(st->items.size());
    auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count; };
    switch (message) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        if (!lparam) return LB_ERR;
        std::string s = reinterpret_cast<const char *>(lparam);
        int at = count;
        if (message == LB_INSERTSTRING && int(wparam) >= 0) {
            if (int(wparam) > count) return LB_ERR;
            at = int(wparam);
        } else if (message == LB_ADDSTRING && (style & LBS_SORT)) {
            at = 0;
            while (at < count && win32::Lower(st->items[size_t(at)]).compare(win32::Lower(s)) <= 0) ++at;
        }
        st->items.insert(st->items.begin() + at, s);
        st->data.insert(st->data.begin() + at, 0);
        if (st->sel >= at) st->sel++;
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case LB_DELETESTRING:
        if (!valid(wparam)) return LB_ERR;
        st->items.erase(st->items.begin() + int(wparam));
        st->data.erase(st->data.begin() + int(wparam));
        if (st->sel == int(wparam))
            st->sel = LB_ERR;
        else if (st->sel > int(wparam))
            st->sel--;
        st->top = std::max(0, std::min(st->top, count - 2));
        InvalidateRect(hwnd, nullptr, TRUE);
        return count - 1;
    case LB_RESETCONTENT:
        st->items.clear();
        st->data.clear();
        st->sel = LB_ERR;
        st->top = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_OKAY;
    case LB_GETCOUNT: return count;
    case LB_GETCURSEL: return st->sel;
    case LB_SETCURSEL:
        if (!valid(wparam) || (style & LBS_NOSEL)) {
            Select(hwnd, st, LB_ERR);
            return LB_ERR;
        }
        Select(hwnd, st, int(wparam));
        return st->sel;
    case LB_GETSEL: return valid(wparam) ? LRESULT(int(wparam) == st->sel) : LB_ERR;
    case LB_GETTEXT:
        if (!valid(wparam) || !lparam) return LB_ERR;
        strcpy(reinterpret_cast<char *>(lparam), st->items[wparam].c_str());
        return LRESULT(st->items[wparam].size());
    case LB_GETTEXTLEN: return valid(wparam) ? LRESULT(st->items[wparam].size()) : LB_ERR;
    case LB_FINDSTRING: return Find(st, int(wparam), reinterpret_cast<const char *>(lparam), false);
    case LB_FINDSTRINGEXACT: return Find(st, int(wparam), reinterpret_cast<const char *>(lparam), true);
    case LB_SELECTSTRING: {
        int i = Find(st, int(wparam), reinterpret_cast<const char *>(lparam), false);
        if (i != LB_ERR) Select(hwnd, st, i);
        return i;
    }
    case LB_GETITEMDATA: return valid(wparam) ? st->data[wparam] : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(wparam)) return LB_ERR;
        st->data[wparam] = lparam;
        return TRUE;
    case LB_GETTOPINDEX: return st->top;
    case LB_SETTOPINDEX:
        if (!valid(wparam) && !(count == 0 && wparam == 0)) return LB_ERR;
        st->top = int(wparam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_OKAY;
    case LB_GETITEMHEIGHT: return ItemHeight(hwnd, st);
    case LB_SETITEMHEIGHT:
        if (LOWORD(lparam) == 0 || LOWORD(lparam) > 255) return LB_ERR;
        st->item_height = LOWORD(lparam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return LB_OKAY;
    case LB_GETITEMRECT: {
        RECT *r = reinterpret_cast<RECT *>(lparam);
        if (!r || !(valid(wparam) || (count == 0 && wparam == 0))) return LB_ERR;
        GetClientRect(hwnd, r);
        int h = ItemHeight(hwnd, st);
        r->top += (int(wparam) - st->top) * h;
        r->bottom = r->top + h;
        return LB_OKAY;
    }
    case WM_SETFONT: {
        LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
        st->item_height = FontHeight(HFONT(wparam));
        return r;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        SetFocus(hwnd);
        UserSelect(hwnd, st, st->top + GET_Y_LPARAM(lparam) / ItemHeight(hwnd, st));
        if (message == WM_LBUTTONDBLCLK && (style & LBS_NOTIFY)) NotifyParent(hwnd, LBN_DBLCLK);
        return 0;
    case WM_KEYDOWN: {
        int rows = VisibleRows(hwnd, st);
        int from = st->sel == LB_ERR ? -1 : st->sel;
        switch (wparam) {
        case VK_UP: UserSelect(hwnd, st, std::max(0, from - 1)); break;
        case VK_DOWN: UserSelect(hwnd, st, std::min(count - 1, from + 1)); break;
        case VK_PRIOR: UserSelect(hwnd, st, std::max(0, from - rows + 1)); break;
        case VK_NEXT: UserSelect(hwnd, st, std::min(count - 1, std::max(0, from) + rows - 1)); break;
        case VK_HOME: UserSelect(hwnd, st, 0); break;
        case VK_END: UserSelect(hwnd, st, count - 1); break;
        default: break;
        }
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, TRUE);
        if (style & LBS_NOTIFY) NotifyParent(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, st); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace user
