// Standard controls: button, static, edit, combo box, hot-key control, and the dialog class
// (list box and scroll bar: list_box.cpp, scroll_bar.cpp).
#include <algorithm>
#include <cctype>
#include <cstring>

#include <commctrl.h>

#include "gdi/host.h"
#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

DWORD StyleOf(HWND hwnd) { return DWORD(GetWindowLongA(hwnd, GWL_STYLE)); }
HWND ParentOf(HWND hwnd) { return GetParentWindowOnly(hwnd); }
HFONT FontOf(HWND hwnd) { return HFONT(SendMessageA(hwnd, WM_GETFONT, 0, 0)); }

std::string TextOf(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    return w ? w->text : std::string();
}

void SetTextDirect(HWND hwnd, const std::string &text) {
    Guard g(Lock());
    if (Window *w = Find(hwnd)) w->text = text;
}

}  // namespace

HBRUSH ControlBrush(HWND hwnd, HDC dc, UINT message) {
    HWND parent = GetParentWindowOnly(hwnd);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    LRESULT r = parent ? Send(parent, message, WPARAM(dc), LPARAM(hwnd)) : 0;
    if (r) return HBRUSH(r);
    return HBRUSH(DefWindowProcA(hwnd, message, WPARAM(dc), LPARAM(hwnd)));
}

namespace {

int CiCompare(const std::string &a, const std::string &b) {
    return win32::Lower(a).compare(win32::Lower(b));
}

// ---- Button ---------------------------------------------------------------------------------------
struct ButtonState : ControlState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    bool tracking = false;
    bool focus = false;
    HANDLE image = nullptr;
};

bool IsCheckType(DWORD type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_3STATE ||
           type == BS_AUTO3STATE || type == BS_AUTORADIOBUTTON;
}

void ButtonClicked(HWND hwnd) {
    DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
    auto *st = StateOf<ButtonState>(hwnd);
    if (type == BS_AUTOCHECKBOX) {
        SendMessageA(hwnd, BM_SETCHECK, st->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    } else if (type == BS_AUTO3STATE) {
        SendMessageA(hwnd, BM_SETCHECK, (st->check + 1) % 3, 0);
    } else if (type == BS_AUTORADIOBUTTON) {
        // The other automatic radio buttons of the group go off.
        HWND parent = ParentOf(hwnd);
        HWND h = hwnd;
        for (int guard = 0; guard < 256; ++guard) {
            h = GetNextDlgGroupItem(parent, h, FALSE);
            if (!h || h == hwnd) break;
            if ((StyleOf(h) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        SendMessageA(hwnd, BM_SETCHECK, BST_CHECKED, 0);
    }
    NotifyParent(hwnd, BN_CLICKED);
}

void SetSource(cairo_t *cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The face of a check box (a square with a tick) or a radio button (a circle with a dot).
void DrawCheckFace(HDC dc, RECT b, bool radio, UINT check, bool pushed, bool enabled) {
    gdi::DcTarget target;
    if (!gdi::GetDcTarget(dc, &target)) return;
    cairo_t *cr = target.surface.NewContext();
    gdi::ApplyClip(cr, target);
    double x = b.left, y = b.top, size = b.right - b.left;
    COLORREF field = GetSysColor(pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    COLORREF edge = GetSysColor(COLOR_BTNSHADOW);
    COLORREF mark = GetSysColor(check == BST_INDETERMINATE || !enabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    cairo_set_line_width(cr, 1);
    if (radio) {
        cairo_arc(cr, x + size / 2, y + size / 2, size / 2 - 0.5, 0, 2 * 3.14159265358979);
        SetSource(cr, field);
        cairo_fill_preserve(cr);
        SetSource(cr, edge);
        cairo_stroke(cr);
        if (check != BST_UNCHECKED) {
            cairo_arc(cr, x + size / 2, y + size / 2, size / 4.5, 0, 2 * 3.14159265358979);
            SetSource(cr, mark);
            cairo_fill(cr);
        }
    } else {
        cairo_rectangle(cr, x + 0.5, y + 0.5, size - 1, size - 1);
        SetSource(cr, field);
        cairo_fill_preserve(cr);
        SetSource(cr, edge);
        cairo_stroke(cr);
        if (check != BST_UNCHECKED) {
            cairo_set_line_width(cr, 2);
            cairo_move_to(cr, x + size * 0.22, y + size * 0.52);
            cairo_line_to(cr, x + size * 0.42, y + size * 0.72);
            cairo_line_to(cr, x + size * 0.78, y + size * 0.28);
            SetSource(cr, mark);
            cairo_stroke(cr);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(target.surface.image);
}

void PaintButton(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    auto *st = StateOf<ButtonState>(hwnd);
    DWORD style = StyleOf(hwnd);
    DWORD type = style & BS_TYPEMASK;
    RECT r;
    GetClientRect(hwnd, &r);
    bool enabled = IsWindowEnabled(hwnd);
    if (type == BS_OWNERDRAW) {
        UINT state = (st->pushed ? ODS_SELECTED : 0) | (st->focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        DRAWITEMSTRUCT dis{ODT_BUTTON, UINT(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, state, hwnd, dc, r, 0};
        Send(ParentOf(hwnd), WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
        EndPaint(hwnd, &ps);
        return;
    }
    std::string text = TextOf(hwnd);
    HFONT font = FontOf(hwnd);
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE)) {
        ControlBrush(hwnd, dc, WM_CTLCOLORBTN);
        DrawButtonFrame(dc, r, st->pushed || (IsCheckType(type) && st->check == BST_CHECKED));
        SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
        RECT t = r;
        if (st->pushed) OffsetRect(&t, 1, 1);
        UINT fmt = DT_CENTER | ((style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER);
        if (style & BS_TOP) fmt = (fmt & ~UINT(DT_VCENTER)) | DT_TOP;
        DrawTextA(dc, text.c_str(), -1, &t, fmt);
        if (st->focus) {
            RECT f = r;
            InflateRect(&f, -4, -4);
            DrawFocusRect(dc, &f);
        }
    } else if (type == BS_GROUPBOX) {
        HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC);
        SIZE ext{};
        GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &ext);
        RECT frame{r.left, r.top + ext.cy / 2, r.right, r.bottom};
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        RECT label{r.left + 8, r.top, r.left + 8 + ext.cx + 4, r.top + ext.cy};
        if (brush) FillRect(dc, &label, brush);
        TextOutA(dc, label.left + 2, label.top, text.c_str(), int(text.size()));
    } else {
        HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC);
        if (brush) FillRect(dc, &r, brush);
        int box = 13;
        int top = (style & BS_TOP) ? r.top : (r.top + r.bottom - box) / 2;
        RECT b{r.left, top, r.left + box, top + box};
        DrawCheckFace(dc, b, type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON, st->check, st->pushed, enabled);
        RECT t{b.right + 4, r.top, r.right, r.bottom};
        UINT fmt = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
        DrawTextA(dc, text.c_str(), -1, &t, fmt);
    }
    if (old_font) SelectObject(dc, old_font);
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
    auto *st = StateOf<ButtonState>(hwnd);
    if (!st) return 0;
    switch (message) {
    case WM_GETDLGCODE:
        if (type == BS_GROUPBOX) return DLGC_STATIC;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        return DLGC_BUTTON | (type == BS_PUSHBUTTON ? DLGC_UNDEFPUSHBUTTON : 0);
    case WM_NCHITTEST:
        if (type == BS_GROUPBOX) return HTTRANSPARENT;
        return DefWindowProcA(hwnd, message, wparam, lparam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (type == BS_GROUPBOX) return 0;
        st->pushed = true;
        st->tracking = true;
        SetCapture(hwnd);
        SetFocus(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_MOUSEMOVE:
        if (st->tracking) {
            RECT r;
            GetClientRect(hwnd, &r);
            bool inside = PtInRect(&r, POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}) != 0;
            if (inside != st->pushed) {
                st->pushed = inside;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (st->tracking) {
            bool inside = st->pushed;
            st->tracking = false;
            st->pushed = false;
            ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            if (inside) ButtonClicked(hwnd);
        }
        return 0;
    case WM_CAPTURECHANGED:
        if (st->tracking && HWND(lparam) != hwnd) {
            st->tracking = false;
            st->pushed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_KEYDOWN:
        if (wparam == VK_SPACE && type != BS_GROUPBOX) {
            st->pushed = true;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_KEYUP:
        if (wparam == VK_SPACE && st->pushed) {
            st->pushed = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            ButtonClicked(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        st->focus = message == WM_SETFOCUS;
        InvalidateRect(hwnd, nullptr, FALSE);
        if (StyleOf(hwnd) & BS_NOTIFY) NotifyParent(hwnd, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        return 0;
    case BM_CLICK: ButtonClicked(hwnd); return 0;
    case BM_GETCHECK: return IsCheckType(type) ? st->check : BST_UNCHECKED;
    case BM_SETCHECK:
        if (IsCheckType(type) && st->check != UINT(wparam)) {
            st->check = UINT(wparam) & 3;
            InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case BM_GETSTATE:
        return (IsCheckType(type) ? st->check : 0) | (st->pushed ? BST_PUSHED : 0) | (st->focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
        st->pushed = wparam != 0;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case BM_SETSTYLE:
        SetWindowLongA(hwnd, GWL_STYLE, LONG((StyleOf(hwnd) & ~DWORD(0xFFFF)) | DWORD(wparam & 0xFFFF)));
        if (lparam) InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case BM_SETIMAGE: {
        HANDLE old = st->image;
        st->image = HANDLE(lparam);
        InvalidateRect(hwnd, nullptr, FALSE);
        return LRESULT(old);
    }
    case BM_GETIMAGE: return LRESULT(st->image);
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, FALSE); return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintButton(hwnd); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

// ---- Static -----------------------------------------------------------------------------------------
namespace {
struct StaticState : ControlState {
    HANDLE image = nullptr;
    // A bitmap the control loaded from its dialog template: the control's own, deleted with it.
    bool owns_image = false;
};

void PaintStatic(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    if (type == SS_BLACKRECT || type == SS_WHITERECT) {
        FillRect(dc, &r, HBRUSH(GetStockObject(type == SS_BLACKRECT ? BLACK_BRUSH : WHITE_BRUSH)));
    } else if (type == SS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{ODT_STATIC, UINT(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, dc, r, 0};
        Send(ParentOf(hwnd), WM_DRAWITEM, WPARAM(dis.CtlID), LPARAM(&dis));
    } else if (type == SS_BITMAP) {
        if (brush) FillRect(dc, &r, brush);
        auto *st = StateOf<StaticState>(hwnd);
        BITMAP bm{};
        if (st->image && GetObjectA(st->image, sizeof bm, &bm)) {
            HDC src = CreateCompatibleDC(nullptr);
            HGDIOBJ old = SelectObject(src, st->image);
            int x = (style & SS_CENTERIMAGE) ? (r.right - bm.bmWidth) / 2 : 0;
            int y = (style & SS_CENTERIMAGE) ? (r.bottom - bm.bmHeight) / 2 : 0;
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
            SelectObject(src, old);
            DeleteDC(src);
        }
    } else if (type == SS_ICON) {
        if (brush) FillRect(dc, &r, brush);
        auto *st = StateOf<StaticState>(hwnd);
        if (st->image) DrawIcon(dc, 0, 0, HICON(st->image));
    } else if (type == SS_ETCHEDHORZ) {
        RECT line{r.left, r.top, r.right, r.top + 2};
        DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP | BF_BOTTOM);
    } else {
        if (brush) FillRect(dc, &r, brush);
        HFONT font = FontOf(hwnd);
        HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
        UINT fmt = 0;
        if (type == SS_CENTER) fmt |= DT_CENTER;
        if (type == SS_RIGHT) fmt |= DT_RIGHT;
        if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) fmt |= DT_SINGLELINE;
        else fmt |= DT_WORDBREAK;
        if (style & SS_CENTERIMAGE) fmt = (fmt & ~UINT(DT_WORDBREAK)) | DT_SINGLELINE | DT_VCENTER;
        if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
        if (style & SS_EDITCONTROL) fmt |= DT_EDITCONTROL;
        if (style & SS_ENDELLIPSIS) fmt |= DT_END_ELLIPSIS;
        std::string text = TextOf(hwnd);
        DrawTextA(dc, text.c_str(), -1, &r, fmt);
        if (old) SelectObject(dc, old);
    }
    EndPaint(hwnd, &ps);
}
}  // namespace

LRESULT CALLBACK StaticProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<StaticState>(hwnd);
    if (!st) return 0;
    switch (message) {
    case WM_NCHITTEST: return (StyleOf(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        HANDLE old = st->image;
        st->image = HANDLE(message == STM_SETICON ? HANDLE(wparam) : HANDLE(lparam));
        // The template's bitmap arrives through here once; the caller of a later set gets the old
        // image back and owns it.
        st->owns_image = message == STM_SETIMAGE && GetPropA(hwnd, "TemplateImage") != nullptr;
        RemovePropA(hwnd, "TemplateImage");
        InvalidateRect(hwnd, nullptr, TRUE);
        return LRESULT(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return LRESULT(st->image);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintStatic(hwnd); return 0;
    case WM_DESTROY:
        if (st->owns_image && st->image) DeleteObject(HGDIOBJ(st->image));
        st->image = nullptr;
        st->owns_image = false;
        return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

// ---- Edit -------------------------------------------------------------------------------------------
namespace {
struct EditState : ControlState {
    size_t sel_start = 0, sel_end = 0;
    bool modified = false;
    size_t limit = 30000;
};

void EditChanged(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
}

void EditReplace(HWND hwnd, EditState *st, const std::string &with, bool user) {
    std::string text = TextOf(hwnd);
    size_t a = std::min(std::min(st->sel_start, st->sel_end), text.size());
    size_t b = std::min(std::max(st->sel_start, st->sel_end), text.size());
    std::string insert = with;
    DWORD style = StyleOf(hwnd);
    if (style & ES_UPPERCASE)
        for (char &c : insert) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (style & ES_LOWERCASE)
        for (char &c : insert) c = char(std::tolower(static_cast<unsigned char>(c)));
    size_t room = st->limit > text.size() - (b - a) ? st->limit - (text.size() - (b - a)) : 0;
    if (insert.size() > room) {
        insert.resize(room);
        NotifyParent(hwnd, EN_MAXTEXT);
    }
    text.replace(a, b - a, insert);
    SetTextDirect(hwnd, text);
    st->sel_start = st->sel_end = a + insert.size();
    if (user) st->modified = true;
    EditChanged(hwnd);
}

void PaintEdit(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    DWORD style = StyleOf(hwnd);
    bool readonly = (style & ES_READONLY) || !IsWindowEnabled(hwnd);
    HBRUSH brush = ControlBrush(hwnd, dc, readonly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    RECT r;
    GetClientRect(hwnd, &r);
    if (brush) FillRect(dc, &r, brush);
    HFONT font = FontOf(hwnd);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    std::string text = TextOf(hwnd);
    if (style & ES_PASSWORD) text.assign(text.size(), '*');
    RECT t = r;
    InflateRect(&t, -1, -1);
    UINT fmt = (style & ES_MULTILINE) ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE;
    if (style & ES_CENTER) fmt |= DT_CENTER;
    if (style & ES_RIGHT) fmt |= DT_RIGHT;
    DrawTextA(dc, text.c_str(), -1, &t, fmt | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}
}  // namespace

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<EditState>(hwnd);
    if (!st) return 0;
    DWORD style = StyleOf(hwnd);
    switch (message) {
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
        st->sel_start = st->sel_end = 0;
        st->modified = false;
        EditChanged(hwnd);
        return r;
    }
    case WM_CHAR: {
        if (style & ES_READONLY) return 0;
        char c = char(wparam);
        if (c == '\b') {
            if (st->sel_start == st->sel_end && st->sel_start > 0) st->sel_start--;
            EditReplace(hwnd, st, "", true);
        } else if (c == '\r') {
            if ((style & ES_MULTILINE) && (style & ES_WANTRETURN)) EditReplace(hwnd, st, "\r\n", true);
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            if ((style & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) return 0;
            EditReplace(hwnd, st, std::string(1, c), true);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        size_t n = TextOf(hwnd).size();
        switch (wparam) {
        case VK_LEFT: st->sel_start = st->sel_end = st->sel_end > 0 ? st->sel_end - 1 : 0; break;
        case VK_RIGHT: st->sel_start = st->sel_end = std::min(st->sel_end + 1, n); break;
        case VK_HOME: st->sel_start = st->sel_end = 0; break;
        case VK_END: st->sel_start = st->sel_end = n; break;
        case VK_DELETE:
            if (style & ES_READONLY) break;
            if (st->sel_start == st->sel_end && st->sel_end < n) st->sel_end++;
            EditReplace(hwnd, st, "", true);
            break;
        default: break;
        }
        return 0;
    }
    case EM_GETSEL: {
        size_t a = std::min(st->sel_start, st->sel_end), b = std::max(st->sel_start, st->sel_end);
        if (wparam) *reinterpret_cast<DWORD *>(wparam) = DWORD(a);
        if (lparam) *reinterpret_cast<DWORD *>(lparam) = DWORD(b);
        return MAKELONG(WORD(a), WORD(b));
    }
    case EM_SETSEL: {
        size_t n = TextOf(hwnd).size();
        long a = long(LONG(wparam)), b = long(LONG(lparam));
        if (a == -1) {
            st->sel_start = st->sel_end = std::min(st->sel_end, n);
        } else {
            st->sel_start = std::min(size_t(a), n);
            st->sel_end = b == -1 ? n : std::min(size_t(b), n);
        }
        return 0;
    }
    case EM_REPLACESEL: EditReplace(hwnd, st, lparam ? reinterpret_cast<const char *>(lparam) : "", wparam != 0); return 0;
    case EM_SETREADONLY:
        SetWindowLongA(hwnd, GWL_STYLE, LONG(wparam ? style | ES_READONLY : style & ~DWORD(ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case EM_LIMITTEXT: st->limit = wparam ? size_t(wparam) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return LRESULT(st->limit);
    case EM_GETMODIFY: return st->modified;
    case EM_SETMODIFY: st->modified = wparam != 0; return 0;
    case EM_GETLINECOUNT: {
        if (!(style & ES_MULTILINE)) return 1;
        std::string text = TextOf(hwnd);
        return 1 + std::count(text.begin(), text.end(), '\n');
    }
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS: NotifyParent(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyParent(hwnd, EN_KILLFOCUS); return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintEdit(hwnd); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

// ---- Combo box ----------------------------------------------------------------------------------------
namespace {
struct ComboState : ControlState {
    std::vector<std::string> items;
    std::vector<LPARAM> data;
    int sel = CB_ERR;
    bool dropped = false;
    DWORD edit_start = 0, edit_end = 0;
    int item_height = 16;
    int field_height = 21;  // the window: the selection field
    int extent = 0;         // the height asked for: field and dropped list
    HWND list = nullptr;    // the dropped list, a pop-up over everything else
};

bool DropsDown(DWORD style) { return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_DROPDOWNLIST; }

bool Editable(DWORD style) { return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_SIMPLE; }

void ComboShowSelection(HWND hwnd, ComboState *st) {
    SetTextDirect(hwnd, st->sel >= 0 ? st->items[size_t(st->sel)] : std::string());
    InvalidateRect(hwnd, nullptr, TRUE);
}

int ComboFind(ComboState *st, int after, const char *text, bool exact) {
    if (!text) return CB_ERR;
    std::string key = win32::Lower(text);
    int n = int(st->items.size());
    for (int step = 1; step <= n; ++step) {
        int i = (after + step + n) % n;
        if (after < 0) i = step - 1;
        std::string item = win32::Lower(st->items[size_t(i)]);
        if (exact ? item == key : item.compare(0, key.size(), key) == 0) return i;
    }
    return CB_ERR;
}

void ComboDrop(HWND hwnd, ComboState *st, bool drop) {
    if (st->dropped == drop) return;
    st->dropped = drop;
    if (drop) NotifyParent(hwnd, CBN_DROPDOWN);
    if (drop && DropsDown(StyleOf(hwnd))) {
        RECT r;
        GetWindowRect(hwnd, &r);
        int rows = std::max<int>(1, int(st->items.size()));
        int room = std::max(st->extent - st->field_height, st->item_height + 2);
        int height = std::min(rows * st->item_height + 2, room);
        st->list = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP | WS_BORDER, r.left,
                                   r.bottom, r.right - r.left, height, hwnd, nullptr, nullptr, nullptr);
        if (st->list) {
            SetPropA(st->list, "Combo", HANDLE(hwnd));
            ShowWindow(st->list, SW_SHOWNA);
        }
    } else if (!drop && st->list) {
        HWND list = st->list;
        st->list = nullptr;
        DestroyWindow(list);
    }
    if (!drop) NotifyParent(hwnd, CBN_CLOSEUP);
}

void PaintCombo(HWND hwnd, ComboState *) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLOREDIT);
    if (brush) FillRect(dc, &r, brush);
    DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    RECT arrow{r.right - 18, r.top + 2, r.right - 2, r.bottom - 2};
    DrawButtonFrame(dc, arrow, false);
    // The drop-down arrow, grey on a disabled box as its text is (ControlBrush).
    const bool enabled = IsWindowEnabled(hwnd);
    int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
    POINT glyph[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    HBRUSH gray_brush = enabled ? nullptr : CreateSolidBrush(GetSysColor(COLOR_GRAYTEXT));
    HPEN gray_pen = enabled ? nullptr : CreatePen(PS_SOLID, 1, GetSysColor(COLOR_GRAYTEXT));
    HGDIOBJ old_brush = SelectObject(dc, enabled ? GetStockObject(BLACK_BRUSH) : gray_brush);
    HGDIOBJ old_pen = SelectObject(dc, enabled ? GetStockObject(BLACK_PEN) : gray_pen);
    Polygon(dc, glyph, 3);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    if (gray_brush) DeleteObject(gray_brush);
    if (gray_pen) DeleteObject(gray_pen);
    // A disabled box's text is grey whatever colour the parent chose.
    if (!enabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    HFONT font = FontOf(hwnd);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT t{r.left + 3, r.top, arrow.left - 2, r.bottom};
    std::string text = TextOf(hwnd);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
}

// The user's pick, on the combo box's own thread.
void PickComboItem(HWND combo, int index) {
    auto *st = StateOf<ComboState>(combo);
    if (!st || index < 0 || index >= int(st->items.size())) return;
    SetFocus(combo);
    ComboDrop(combo, st, true);
    if (st->sel != index) {
        st->sel = index;
        ComboShowSelection(combo, st);
        NotifyParent(combo, CBN_SELCHANGE);
    }
    NotifyParent(combo, CBN_SELENDOK);
    ComboDrop(combo, st, false);
}

// The message that carries a pick to a combo box of another thread.
UINT PickMessage() { return RegisterWindowMessageA("KlevraComboPick"); }

}  // namespace

LRESULT CALLBACK ComboProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<ComboState>(hwnd);
    if (!st) return 0;
    DWORD style = StyleOf(hwnd);
    int count = int(st->items.size());
    auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < count; };
    switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        if (!lparam) return CB_ERR;
        std::string s = reinterpret_cast<const char *>(lparam);
        int at = count;
        if (message == CB_INSERTSTRING && int(wparam) >= 0) {
            if (int(wparam) > count) return CB_ERR;
            at = int(wparam);
        } else if (message == CB_ADDSTRING && (style & CBS_SORT)) {
            at = 0;
            while (at < count && CiCompare(st->items[size_t(at)], s) <= 0) ++at;
        }
        st->items.insert(st->items.begin() + at, s);
        st->data.insert(st->data.begin() + at, 0);
        if (st->sel >= at) st->sel++;
        return at;
    }
    case CB_DELETESTRING:
        if (!valid(wparam)) return CB_ERR;
        st->items.erase(st->items.begin() + int(wparam));
        st->data.erase(st->data.begin() + int(wparam));
        if (st->sel == int(wparam)) {
            st->sel = CB_ERR;
            if (!Editable(style)) ComboShowSelection(hwnd, st);
        } else if (st->sel > int(wparam)) {
            st->sel--;
        }
        return count - 1;
    case CB_RESETCONTENT:
        st->items.clear();
        st->data.clear();
        st->sel = CB_ERR;
        if (!Editable(style)) ComboShowSelection(hwnd, st);
        return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return st->sel;
    case CB_SETCURSEL:
        if (int(wparam) == -1 || !valid(wparam)) {
            st->sel = CB_ERR;
            ComboShowSelection(hwnd, st);
            return CB_ERR;
        }
        st->sel = int(wparam);
        ComboShowSelection(hwnd, st);
        return st->sel;
    case CB_GETLBTEXT:
        if (!valid(wparam) || !lparam) return CB_ERR;
        strcpy(reinterpret_cast<char *>(lparam), st->items[wparam].c_str());
        return LRESULT(st->items[wparam].size());
    case CB_GETLBTEXTLEN: return valid(wparam) ? LRESULT(st->items[wparam].size()) : CB_ERR;
    case CB_FINDSTRING: return ComboFind(st, int(wparam), reinterpret_cast<const char *>(lparam), false);
    case CB_FINDSTRINGEXACT: return ComboFind(st, int(wparam), reinterpret_cast<const char *>(lparam), true);
    case CB_SELECTSTRING: {
        int i = ComboFind(st, int(wparam), reinterpret_cast<const char *>(lparam), false);
        if (i == CB_ERR) return CB_ERR;
        st->sel = i;
        ComboShowSelection(hwnd, st);
        return i;
    }
    case CB_GETITEMDATA: return valid(wparam) ? st->data[wparam] : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid(wparam)) return CB_ERR;
        st->data[wparam] = lparam;
        return TRUE;
    case CB_GETEDITSEL:
        if (!Editable(style)) return CB_ERR;
        if (wparam) *reinterpret_cast<DWORD *>(wparam) = st->edit_start;
        if (lparam) *reinterpret_cast<DWORD *>(lparam) = st->edit_end;
        return MAKELONG(WORD(st->edit_start), WORD(st->edit_end));
    case CB_SETEDITSEL: {
        if (!Editable(style)) return CB_ERR;
        DWORD n = DWORD(TextOf(hwnd).size());
        SHORT a = SHORT(LOWORD(lparam)), b = SHORT(HIWORD(lparam));
        st->edit_start = a < 0 ? n : std::min<DWORD>(DWORD(a), n);
        st->edit_end = b < 0 ? n : std::min<DWORD>(DWORD(b), n);
        return TRUE;
    }
    case CB_SHOWDROPDOWN: ComboDrop(hwnd, st, wparam != 0); return TRUE;
    case CB_GETDROPPEDSTATE: return st->dropped;
    case CB_SETITEMHEIGHT: st->item_height = int(lparam); return 0;
    case CB_GETITEMHEIGHT: return st->item_height;
    case CB_SETDROPPEDWIDTH:
    case CB_LIMITTEXT: return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        ComboDrop(hwnd, st, !st->dropped);
        return 0;
    case WM_KEYDOWN:
        if (wparam == VK_DOWN || wparam == VK_UP) {
            int next = st->sel + (wparam == VK_DOWN ? 1 : -1);
            if (st->sel == CB_ERR) next = 0;
            if (next >= 0 && next < count && next != st->sel) {
                st->sel = next;
                ComboShowSelection(hwnd, st);
                NotifyParent(hwnd, CBN_SELCHANGE);
            }
        } else if (wparam == VK_RETURN && st->dropped) {
            NotifyParent(hwnd, CBN_SELENDOK);
            ComboDrop(hwnd, st, false);
        } else if (wparam == VK_ESCAPE && st->dropped) {
            NotifyParent(hwnd, CBN_SELENDCANCEL);
            ComboDrop(hwnd, st, false);
        }
        return 0;
    case WM_CHAR: {
        if (!Editable(style)) return 0;
        std::string text = TextOf(hwnd);
        size_t a = std::min<size_t>(std::min(st->edit_start, st->edit_end), text.size());
        size_t b = std::min<size_t>(std::max(st->edit_start, st->edit_end), text.size());
        char c = char(wparam);
        if (c == '\b') {
            if (a == b && a > 0) --a;
            text.erase(a, b - a);
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            text.replace(a, b - a, 1, c);
            ++a;
        } else {
            return 0;
        }
        st->edit_start = st->edit_end = DWORD(a);
        NotifyParent(hwnd, CBN_EDITUPDATE);
        SetTextDirect(hwnd, text);
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, CBN_EDITCHANGE);
        return 0;
    }
    case WM_SETTEXT: {
        LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
        if (!Editable(style)) {
            // A drop-down list shows its selection: the text must name an item.
            int i = ComboFind(st, -1, reinterpret_cast<const char *>(lparam), true);
            st->sel = i;
            ComboShowSelection(hwnd, st);
            return i == CB_ERR ? CB_ERR : TRUE;
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_SETFOCUS: NotifyParent(hwnd, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
        ComboDrop(hwnd, st, false);
        NotifyParent(hwnd, CBN_KILLFOCUS);
        return 0;
    case WM_CREATE:
        if (DropsDown(style)) {
            // The height given is the field's and the dropped list's together; the window is the field.
            const CREATESTRUCTA *cs = reinterpret_cast<const CREATESTRUCTA *>(lparam);
            SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, cs->cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_SETFONT: {
        LRESULT r = DefWindowProcA(hwnd, message, wparam, lparam);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, wparam ? HGDIOBJ(wparam) : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
        st->item_height = tm.tmHeight + 2;
        if (DropsDown(style)) {
            st->field_height = tm.tmHeight + 8;
            RECT wr;
            GetWindowRect(hwnd, &wr);
            SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, st->extent, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return r;
    }
    case WM_WINDOWPOSCHANGING: {
        auto *pos = reinterpret_cast<WINDOWPOS *>(lparam);
        if (DropsDown(style) && !(pos->flags & SWP_NOSIZE) && pos->cy != st->field_height) {
            st->extent = pos->cy;
            pos->cy = st->field_height;
        }
        return 0;
    }
    case CB_GETDROPPEDCONTROLRECT: {
        RECT *r = reinterpret_cast<RECT *>(lparam);
        if (!r) return CB_ERR;
        GetWindowRect(hwnd, r);
        r->bottom = r->top + std::max(st->extent, st->field_height);
        return CB_OKAY;
    }
    case WM_DESTROY:
        if (st->list) {
            HWND list = st->list;
            st->list = nullptr;
            st->dropped = false;
            DestroyWindow(list);
        }
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintCombo(hwnd, st); return 0;
    default:
        if (message == PickMessage()) {
            PickComboItem(hwnd, int(wparam));
            return 0;
        }
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

// The dropped list of a combo box: its items, the selection highlighted; a click picks one.
LRESULT CALLBACK ComboListProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    HWND combo = HWND(GetPropA(hwnd, "Combo"));
    auto *st = combo ? StateOf<ComboState>(combo) : nullptr;
    switch (message) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (!dc) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
        if (st) {
            HFONT font = FontOf(combo);
            HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
            SetBkMode(dc, TRANSPARENT);
            for (size_t i = 0; i < st->items.size(); ++i) {
                RECT row{r.left, r.top + int(i) * st->item_height, r.right, r.top + int(i + 1) * st->item_height};
                bool selected = int(i) == st->sel;
                if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
                SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
                RECT t{row.left + 3, row.top, row.right, row.bottom};
                DrawTextA(dc, st->items[i].c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
            }
            if (old) SelectObject(dc, old);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONUP:
        if (st) {
            int index = GET_Y_LPARAM(lparam) / std::max(1, st->item_height);
            if (index >= 0 && index < int(st->items.size())) {
                if (st->sel != index) {
                    st->sel = index;
                    ComboShowSelection(combo, st);
                    NotifyParent(combo, CBN_SELCHANGE);
                }
                NotifyParent(combo, CBN_SELENDOK);
            }
            ComboDrop(combo, st, false);
        }
        return 0;
    case WM_NCDESTROY: RemovePropA(hwnd, "Combo"); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}


bool ChooseComboItem(HWND combo, int index) {
    DWORD thread;
    {
        Guard g(Lock());
        Window *w = Find(combo);
        if (!w || !StateOf<ComboState>(combo)) return false;
        thread = w->thread_id;
    }
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    if (index < 0 || index >= count) return false;
    if (thread == GetCurrentThreadId())
        PickComboItem(combo, index);
    else
        PostMessageA(combo, PickMessage(), WPARAM(index), 0);
    RunUntilIdle();
    return true;
}

// ---- Hot-key control -----------------------------------------------------------------------------------
namespace {
struct HotKeyState : ControlState {
    WORD key = 0;  // MAKEWORD(virtual key, HOTKEYF_ modifiers)
    WORD invalid = 0;
    WORD fallback = 0;
};
BYTE CurrentModifiers() {
    BYTE m = 0;
    if (GetKeyState(VK_SHIFT) & 0x8000) m |= HOTKEYF_SHIFT;
    if (GetKeyState(VK_CONTROL) & 0x8000) m |= HOTKEYF_CONTROL;
    if (GetKeyState(VK_MENU) & 0x8000) m |= HOTKEYF_ALT;
    return m;
}
}  // namespace

LRESULT CALLBACK HotKeyProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<HotKeyState>(hwnd);
    if (!st) return 0;
    switch (message) {
    case HKM_SETHOTKEY: st->key = WORD(wparam); InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case HKM_GETHOTKEY: return st->key;
    case HKM_SETRULES:
        st->invalid = WORD(wparam);
        st->fallback = WORD(lparam);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        if (wparam == VK_SHIFT || wparam == VK_CONTROL || wparam == VK_MENU) return 0;
        BYTE mods = CurrentModifiers();
        if ((st->invalid & HKCOMB_NONE) && mods == 0) mods = BYTE(st->fallback);
        st->key = MAKEWORD(BYTE(wparam), mods);
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, EN_CHANGE);
        return 0;
    }
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}


}  // namespace user

using namespace user;

// ---- Dialog class ---------------------------------------------------------------------------------

LRESULT CALLBACK user::DialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefDlgProcA(hwnd, message, wparam, lparam);
}

LRESULT DefDlgProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCDESTROY) DropDialogFont(hwnd);
    DLGPROC proc = DLGPROC(GetWindowLongPtrA(hwnd, DWLP_DLGPROC));
    if (proc) {
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(hwnd, message, wparam, lparam);
        if (handled) {
            if ((message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_INITDIALOG)
                return handled;
            return GetWindowLongPtrA(hwnd, DWLP_MSGRESULT);
        }
    }
    switch (message) {
    case WM_CLOSE: PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0); return 0;
    case DM_GETDEFID: return MAKELONG(IDOK, DC_HASDEFID);
    case WM_ACTIVATE: {
        // An activated dialog gives the focus to a control: the one that has it, or the first tab stop.
        if (LOWORD(wparam) == WA_INACTIVE || IsIconic(hwnd)) return 0;
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) return 0;
        HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
        SetFocus(first ? first : hwnd);
        return 0;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH brush = HBRUSH(Send(hwnd, WM_CTLCOLORDLG, wparam, LPARAM(hwnd)));
        FillRect(HDC(wparam), &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

BOOL EndDialog(HWND hwnd, INT_PTR result) {
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return FALSE;
        w->dialog_result = result;
        w->dialog_ended = true;
    }
    ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        LRESULT code = SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam, LPARAM(msg));
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            switch (msg->wParam) {
            case VK_TAB:
                if (!(code & DLGC_WANTTAB)) {
                    HWND next = GetNextDlgTabItem(dialog, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
                    if (next) SetFocus(next);
                    return TRUE;
                }
                break;
            case VK_RETURN: {
                LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
                WORD id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : WORD(IDOK);
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
                return TRUE;
            }
            case VK_ESCAPE:
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDCANCEL)));
                return TRUE;
            default: break;
            }
        }
    }
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

void InitCommonControls(void) { EnsureSystemClasses(); }
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX *icc) {
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
    EnsureSystemClasses();
    return TRUE;
}
