// Common controls: the list view in report mode and tooltips.
#include <algorithm>
#include <cstring>

#include <commctrl.h>

#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

// ---- List view --------------------------------------------------------------------------------------
struct Column {
    std::string text;
    int width = 60;
    int format = LVCFMT_LEFT;
};
struct Item {
    std::vector<std::string> texts;  // by subitem
    UINT state = 0;
    LPARAM param = 0;
};
struct ListState : ControlState {
    std::vector<Column> columns;
    std::vector<Item> items;
    int mark = -1;
    DWORD ex_style = 0;
    COLORREF bk = CLR_INVALID, text = CLR_INVALID, text_bk = CLR_INVALID;
};

constexpr int kRowHeight = 16;

int HeaderHeight(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & LVS_NOCOLUMNHEADER) ? 0 : 18; }

void CopyText(const std::string &text, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return;
    size_t n = std::min(text.size(), size_t(size) - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

// Changes an item's state with LVN_ITEMCHANGED to the parent.
void SetState(HWND hwnd, ListState *st, int index, UINT state, UINT mask) {
    Item &item = st->items[size_t(index)];
    UINT old = item.state;
    UINT now = (old & ~mask) | (state & mask);
    if (now == old) return;
    item.state = now;
    NMLISTVIEW nm{};
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = index;
    nm.uNewState = now;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = item.param;
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParentNm(hwnd, &nm.hdr);
}

void Select(HWND hwnd, ListState *st, int index) {
    // A plain click selects one item whatever the selection mode.
    for (int i = 0; i < int(st->items.size()); ++i)
        if (i != index) SetState(hwnd, st, i, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (index >= 0) {
        SetState(hwnd, st, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        st->mark = index;
    }
}

int RowAt(HWND hwnd, ListState *st, int y) {
    int row = (y - HeaderHeight(hwnd)) / kRowHeight;
    if (y < HeaderHeight(hwnd) || row >= int(st->items.size())) return -1;
    return row;
}

void Activate(HWND hwnd, ListState *st, UINT code, LPARAM lparam) {
    NMITEMACTIVATE nm{};
    nm.hdr.code = code;
    nm.iItem = RowAt(hwnd, st, GET_Y_LPARAM(lparam));
    nm.ptAction = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    NotifyParentNm(hwnd, &nm.hdr);
}

void PaintList(HWND hwnd, ListState *st) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    COLORREF bk = st->bk == CLR_INVALID ? GetSysColor(COLOR_WINDOW) : st->bk;
    HBRUSH brush = CreateSolidBrush(bk);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    HFONT font = HFONT(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    int header = HeaderHeight(hwnd);
    int x = 0;
    for (const Column &c : st->columns) {
        if (header) {
            RECT h{x, 0, x + c.width, header};
            DrawButtonFrame(dc, h, false);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            InflateRect(&h, -3, 0);
            DrawTextA(dc, c.text.c_str(), -1, &h, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        }
        x += c.width;
    }
    for (size_t i = 0; i < st->items.size(); ++i) {
        const Item &item = st->items[i];
        int top = header + int(i) * kRowHeight;
        if (top > r.bottom) break;
        bool selected = (item.state & LVIS_SELECTED) &&
                        (GetFocus() == hwnd || (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SHOWSELALWAYS));
        if (selected) {
            RECT row{0, top, std::max<LONG>(x, r.right), top + kRowHeight};
            FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        }
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                  : (st->text == CLR_INVALID ? GetSysColor(COLOR_WINDOWTEXT) : st->text));
        int cx = 0;
        for (size_t c = 0; c < st->columns.size(); ++c) {
            RECT cell{cx + 3, top, cx + st->columns[c].width - 3, top + kRowHeight};
            if (c < item.texts.size())
                DrawTextA(dc, item.texts[c].c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
            cx += st->columns[c].width;
        }
    }
    if (old) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<ListState>(hwnd);
    if (!st) return 0;
    int count = int(st->items.size());
    auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count; };
    switch (message) {
    case LVM_INSERTCOLUMNA: {
        auto *col = reinterpret_cast<const LVCOLUMNA *>(lparam);
        if (!col) return -1;
        Column c;
        if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
        if (col->mask & LVCF_WIDTH) c.width = col->cx;
        if (col->mask & LVCF_FMT) c.format = col->fmt;
        int at = std::clamp(int(wparam), 0, int(st->columns.size()));
        st->columns.insert(st->columns.begin() + at, c);
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case LVM_DELETECOLUMN:
        if (int(wparam) < 0 || int(wparam) >= int(st->columns.size())) return FALSE;
        st->columns.erase(st->columns.begin() + int(wparam));
        return TRUE;
    case LVM_GETCOLUMNWIDTH:
        return int(wparam) >= 0 && int(wparam) < int(st->columns.size()) ? st->columns[wparam].width : 0;
    case LVM_SETCOLUMNWIDTH: {
        if (int(wparam) < 0 || int(wparam) >= int(st->columns.size())) return FALSE;
        int width = int(SHORT(LOWORD(lparam)));
        if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
            RECT r;
            GetClientRect(hwnd, &r);
            int others = 0;
            for (size_t i = 0; i < st->columns.size(); ++i)
                if (i != wparam) others += st->columns[i].width;
            width = std::max<int>(r.right - others, 20);
        }
        st->columns[wparam].width = width;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_INSERTITEMA: {
        auto *it = reinterpret_cast<const LVITEMA *>(lparam);
        if (!it || it->iSubItem != 0) return -1;
        Item item;
        item.texts.push_back((it->mask & LVIF_TEXT) && it->pszText && it->pszText != LPSTR_TEXTCALLBACKA ? it->pszText : "");
        if (it->mask & LVIF_PARAM) item.param = it->lParam;
        if (it->mask & LVIF_STATE) item.state = it->state & it->stateMask;
        int at = std::clamp(it->iItem, 0, count);
        if (GetWindowLongA(hwnd, GWL_STYLE) & LVS_SORTASCENDING) {
            at = 0;
            while (at < count && win32::Lower(st->items[size_t(at)].texts[0]) <= win32::Lower(item.texts[0])) ++at;
        }
        st->items.insert(st->items.begin() + at, item);
        if (st->mark >= at) st->mark++;
        InvalidateRect(hwnd, nullptr, TRUE);
        return at;
    }
    case LVM_SETITEMA:
    case LVM_SETITEMTEXTA: {
        auto *it = reinterpret_cast<const LVITEMA *>(lparam);
        int index = message == LVM_SETITEMA ? (it ? it->iItem : -1) : int(wparam);
        if (!it || !valid(WPARAM(index)) || it->iSubItem < 0) return FALSE;
        Item &item = st->items[size_t(index)];
        if (message == LVM_SETITEMTEXTA || (it->mask & LVIF_TEXT)) {
            if (item.texts.size() <= size_t(it->iSubItem)) item.texts.resize(size_t(it->iSubItem) + 1);
            item.texts[size_t(it->iSubItem)] = it->pszText && it->pszText != LPSTR_TEXTCALLBACKA ? it->pszText : "";
        }
        if (message == LVM_SETITEMA && (it->mask & LVIF_PARAM)) item.param = it->lParam;
        if (message == LVM_SETITEMA && (it->mask & LVIF_STATE)) SetState(hwnd, st, index, it->state, it->stateMask);
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMA: {
        auto *it = reinterpret_cast<LVITEMA *>(lparam);
        if (!it || !valid(WPARAM(it->iItem))) return FALSE;
        const Item &item = st->items[size_t(it->iItem)];
        if (it->mask & LVIF_TEXT)
            CopyText(size_t(it->iSubItem) < item.texts.size() ? item.texts[size_t(it->iSubItem)] : "", it->pszText,
                     it->cchTextMax);
        if (it->mask & LVIF_PARAM) it->lParam = item.param;
        if (it->mask & LVIF_STATE) it->state = item.state & it->stateMask;
        return TRUE;
    }
    case LVM_GETITEMTEXTA: {
        auto *it = reinterpret_cast<LVITEMA *>(lparam);
        if (!it || !valid(wparam)) return 0;
        const Item &item = st->items[wparam];
        std::string text = size_t(it->iSubItem) < item.texts.size() ? item.texts[size_t(it->iSubItem)] : "";
        CopyText(text, it->pszText, it->cchTextMax);
        return LRESULT(std::min<size_t>(text.size(), it->cchTextMax > 0 ? size_t(it->cchTextMax) - 1 : 0));
    }
    case LVM_DELETEITEM: {
        if (!valid(wparam)) return FALSE;
        NMLISTVIEW nm{};
        nm.hdr.code = LVN_DELETEITEM;
        nm.iItem = int(wparam);
        nm.lParam = st->items[wparam].param;
        NotifyParentNm(hwnd, &nm.hdr);
        st->items.erase(st->items.begin() + int(wparam));
        if (st->mark == int(wparam)) st->mark = -1;
        else if (st->mark > int(wparam)) st->mark--;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_DELETEALLITEMS: {
        NMLISTVIEW nm{};
        nm.hdr.code = LVN_DELETEALLITEMS;
        nm.iItem = -1;
        NotifyParentNm(hwnd, &nm.hdr);
        st->items.clear();
        st->mark = -1;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case LVM_GETITEMCOUNT: return count;
    case LVM_GETNEXTITEM: {
        UINT want = UINT(LOWORD(lparam)) & (LVNI_SELECTED | LVNI_FOCUSED);
        for (int i = int(wparam) + 1; i < count; ++i) {
            UINT s = st->items[size_t(i)].state;
            if ((!(want & LVNI_SELECTED) || (s & LVIS_SELECTED)) && (!(want & LVNI_FOCUSED) || (s & LVIS_FOCUSED)))
                return i;
        }
        return -1;
    }
    case LVM_SETITEMSTATE: {
        auto *it = reinterpret_cast<const LVITEMA *>(lparam);
        if (!it) return FALSE;
        if (int(wparam) == -1) {
            for (int i = 0; i < count; ++i) SetState(hwnd, st, i, it->state, it->stateMask);
            return TRUE;
        }
        if (!valid(wparam)) return FALSE;
        SetState(hwnd, st, int(wparam), it->state, it->stateMask);
        if ((it->stateMask & LVIS_SELECTED) && (it->state & LVIS_SELECTED)) st->mark = int(wparam);
        return TRUE;
    }
    case LVM_GETITEMSTATE: return valid(wparam) ? LRESULT(st->items[wparam].state & UINT(lparam)) : 0;
    case LVM_GETSELECTEDCOUNT:
        return std::count_if(st->items.begin(), st->items.end(), [](const Item &i) { return i.state & LVIS_SELECTED; });
    case LVM_GETSELECTIONMARK: return st->mark;
    case LVM_SETSELECTIONMARK: {
        int old = st->mark;
        st->mark = int(lparam);
        return old;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = st->ex_style;
        DWORD mask = wparam ? DWORD(wparam) : 0xFFFFFFFF;
        st->ex_style = (old & ~mask) | (DWORD(lparam) & mask);
        return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return st->ex_style;
    case LVM_SETBKCOLOR: st->bk = COLORREF(lparam); return TRUE;
    case LVM_SETTEXTCOLOR: st->text = COLORREF(lparam); return TRUE;
    case LVM_SETTEXTBKCOLOR: st->text_bk = COLORREF(lparam); return TRUE;
    case LVM_ENSUREVISIBLE: return valid(wparam);
    case LVM_GETTOPINDEX: return 0;
    case LVM_GETITEMRECT: {
        auto *r = reinterpret_cast<RECT *>(lparam);
        if (!r || !valid(wparam)) return FALSE;
        RECT client;
        GetClientRect(hwnd, &client);
        int top = HeaderHeight(hwnd) + int(wparam) * kRowHeight;
        *r = RECT{0, top, client.right, top + kRowHeight};
        return TRUE;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        int row = RowAt(hwnd, st, GET_Y_LPARAM(lparam));
        Select(hwnd, st, row);
        Activate(hwnd, st, NM_CLICK, lparam);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        Activate(hwnd, st, NM_DBLCLK, lparam);
        return 0;
    }
    case WM_RBUTTONDOWN: {
        SetFocus(hwnd);
        int row = RowAt(hwnd, st, GET_Y_LPARAM(lparam));
        if (row >= 0) Select(hwnd, st, row);
        Activate(hwnd, st, NM_RCLICK, lparam);
        return 0;
    }
    case WM_KEYDOWN: {
        int current = -1;
        for (int i = 0; i < count; ++i)
            if (st->items[size_t(i)].state & LVIS_FOCUSED) current = i;
        int next = current;
        if (wparam == VK_DOWN) next = std::min(current + 1, count - 1);
        if (wparam == VK_UP) next = std::max(current - 1, 0);
        if (next != current && next >= 0) Select(hwnd, st, next);
        if (wparam == VK_RETURN) {
            NMHDR nm{};
            nm.code = NM_RETURN;
            NotifyParentNm(hwnd, &nm);
        }
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        NMHDR nm{};
        nm.code = message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParentNm(hwnd, &nm);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintList(hwnd, st); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

// ---- Tooltips ---------------------------------------------------------------------------------------
namespace {
struct Tool {
    UINT flags;
    HWND hwnd;
    UINT_PTR id;
    RECT rect;
    std::string text;
    bool callback;
    LPARAM param;
};
struct TipState : ControlState {
    std::vector<Tool> tools;
    bool active = true;
    int initial_ms = 500;
    int max_width = -1;
    int pending = -1;  // tool waiting for the initial delay
    int shown = -1;
};
constexpr UINT_PTR kShowTimer = 1;

bool ToolContains(const Tool &t, HWND hwnd, POINT client) {
    if (t.flags & TTF_IDISHWND) return HWND(t.id) == hwnd;
    return t.hwnd == hwnd && PtInRect(&t.rect, client);
}

int FindTool(TipState *st, const TOOLINFOA *ti) {
    for (size_t i = 0; i < st->tools.size(); ++i)
        if (st->tools[i].hwnd == ti->hwnd && st->tools[i].id == ti->uId) return int(i);
    return -1;
}

std::string ToolText(HWND tip, const Tool &t) {
    if (!t.callback) return t.text;
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = tip;
    info.hdr.idFrom = t.id;
    info.hdr.code = TTN_NEEDTEXTA;
    info.uFlags = t.flags;
    info.lParam = t.param;
    HWND owner = (t.flags & TTF_IDISHWND) ? GetParentWindowOnly(HWND(t.id)) : t.hwnd;
    if (!owner) owner = t.hwnd;
    Send(owner, WM_NOTIFY, t.id, LPARAM(&info));
    if (info.lpszText && !IS_INTRESOURCE(info.lpszText)) return info.lpszText;
    return info.szText;
}

void Pop(HWND tip, TipState *st) {
    KillTimer(tip, kShowTimer);
    st->pending = -1;
    if (st->shown >= 0) {
        st->shown = -1;
        ShowWindow(tip, SW_HIDE);
    }
}

void Show(HWND tip, TipState *st) {
    if (st->pending < 0 || st->pending >= int(st->tools.size())) return;
    const Tool &t = st->tools[size_t(st->pending)];
    std::string text = ToolText(tip, t);
    st->pending = -1;
    if (text.empty()) return;
    SetWindowTextA(tip, text.c_str());
    HDC dc = GetDC(tip);
    SIZE ext{};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &ext);
    ReleaseDC(tip, dc);
    POINT cursor;
    GetCursorPos(&cursor);
    SetWindowPos(tip, HWND_TOPMOST, cursor.x, cursor.y + 20, ext.cx + 8, ext.cy + 4, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    st->shown = int(&t - st->tools.data());
    InvalidateRect(tip, nullptr, TRUE);
}
}  // namespace

LRESULT CALLBACK TooltipProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<TipState>(hwnd);
    if (!st) return 0;
    switch (message) {
    case TTM_ADDTOOLA: {
        auto *ti = reinterpret_cast<const TOOLINFOA *>(lparam);
        if (!ti) return FALSE;
        Tool t{ti->uFlags, ti->hwnd, ti->uId, ti->rect, "", ti->lpszText == LPSTR_TEXTCALLBACKA, ti->lParam};
        if (!t.callback && ti->lpszText && !IS_INTRESOURCE(ti->lpszText)) t.text = ti->lpszText;
        st->tools.push_back(t);
        return TRUE;
    }
    case TTM_DELTOOLA: {
        auto *ti = reinterpret_cast<const TOOLINFOA *>(lparam);
        int i = ti ? FindTool(st, ti) : -1;
        if (i >= 0) {
            Pop(hwnd, st);
            st->tools.erase(st->tools.begin() + i);
        }
        return 0;
    }
    case TTM_NEWTOOLRECTA: {
        auto *ti = reinterpret_cast<const TOOLINFOA *>(lparam);
        int i = ti ? FindTool(st, ti) : -1;
        if (i >= 0) st->tools[size_t(i)].rect = ti->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTA: {
        auto *ti = reinterpret_cast<const TOOLINFOA *>(lparam);
        int i = ti ? FindTool(st, ti) : -1;
        if (i < 0) return 0;
        Tool &t = st->tools[size_t(i)];
        t.callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
        t.text = !t.callback && ti->lpszText && !IS_INTRESOURCE(ti->lpszText) ? ti->lpszText : "";
        if (st->shown == i) SetWindowTextA(hwnd, ToolText(hwnd, t).c_str());
        return 0;
    }
    case TTM_GETTOOLCOUNT: return LRESULT(st->tools.size());
    case TTM_ACTIVATE:
        st->active = wparam != 0;
        if (!st->active) Pop(hwnd, st);
        return 0;
    case TTM_SETDELAYTIME:
        if (wparam == TTDT_INITIAL || wparam == TTDT_AUTOMATIC) st->initial_ms = int(SHORT(LOWORD(lparam)));
        if (st->initial_ms < 0) st->initial_ms = 500;
        return 0;
    case TTM_SETMAXTIPWIDTH: {
        int old = st->max_width;
        st->max_width = int(lparam);
        return old;
    }
    case TTM_POP: Pop(hwnd, st); return 0;
    case TTM_RELAYEVENT: {
        auto *msg = reinterpret_cast<const MSG *>(lparam);
        if (!msg || !st->active) return 0;
        if (msg->message != WM_MOUSEMOVE) {
            if (msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST) Pop(hwnd, st);
            return 0;
        }
        POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        int hit = -1;
        for (size_t i = 0; i < st->tools.size(); ++i)
            if (ToolContains(st->tools[i], msg->hwnd, p)) hit = int(i);
        if (hit < 0) {
            Pop(hwnd, st);
        } else if (hit != st->shown && hit != st->pending) {
            Pop(hwnd, st);
            st->pending = hit;
            SetTimer(hwnd, kShowTimer, UINT(st->initial_ms), nullptr);
        }
        return 0;
    }
    case WM_TIMER:
        if (wparam == kShowTimer) {
            KillTimer(hwnd, kShowTimer);
            Show(hwnd, st);
        }
        return 0;
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
        FrameRect(dc, &r, GetSysColorBrush(COLOR_INFOTEXT));
        char text[512];
        GetWindowTextA(hwnd, text, sizeof text);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
        InflateRect(&r, -4, -2);
        DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace user
