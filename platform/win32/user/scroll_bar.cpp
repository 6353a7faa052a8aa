// The scroll bar control: two arrows, the trough and the thumb. A click tells the parent what the
// user asked for (WM_HSCROLL / WM_VSCROLL with an SB_ code); the parent moves the thumb.
#include <algorithm>

#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

enum class Part { kNone, kArrowBack, kArrowForward, kPageBack, kPageForward, kThumb };

struct ScrollBarState : ControlState {
    int min = 0, max = 0;  // a control's range starts empty
    UINT page = 0;
    int pos = 0;
    Part pressed = Part::kNone;
    int drag_offset = 0;  // pointer to thumb start, along the bar
    int track = 0;        // the position the dragged thumb stands for
};

// Positions along the bar, in client pixels.
struct Layout {
    bool vertical = false;
    int arrow = 0;                     // each arrow's length
    int trough_start = 0, trough_end = 0;
    int thumb_start = 0, thumb_len = 0;  // no thumb: 0
};

bool Vertical(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT) != 0; }

int MaxPos(const ScrollBarState *st) {
    return std::max(st->min, st->max - std::max(int(st->page) - 1, 0));
}

Layout LayoutOf(HWND hwnd, const ScrollBarState *st, int pos) {
    RECT r;
    GetClientRect(hwnd, &r);
    Layout l;
    l.vertical = Vertical(hwnd);
    int length = l.vertical ? r.bottom : r.right;
    int thickness = l.vertical ? r.right : r.bottom;
    l.arrow = std::min(thickness, length / 2);
    l.trough_start = l.arrow;
    l.trough_end = length - l.arrow;
    int trough = l.trough_end - l.trough_start;
    int span = MaxPos(st) - st->min;
    if (span <= 0 || trough <= 0) return l;
    int thumb = st->page ? int(int64_t(trough) * st->page / (st->max - st->min + 1)) : thickness;
    thumb = std::max(thumb, std::min(8, trough));
    if (thumb >= trough) return l;
    l.thumb_len = thumb;
    l.thumb_start = l.trough_start + int(int64_t(pos - st->min) * (trough - thumb) / span);
    return l;
}

int Along(const Layout &l, LPARAM lparam) { return l.vertical ? GET_Y_LPARAM(lparam) : GET_X_LPARAM(lparam); }

Part PartAt(const Layout &l, int at) {
    if (at < l.trough_start) return Part::kArrowBack;
    if (at >= l.trough_end) return Part::kArrowForward;
    if (!l.thumb_len) return Part::kNone;
    if (at < l.thumb_start) return Part::kPageBack;
    if (at >= l.thumb_start + l.thumb_len) return Part::kPageForward;
    return Part::kThumb;
}

void Notify(HWND hwnd, WORD code, int pos = 0) {
    HWND parent = GetParentWindowOnly(hwnd);
    if (!parent) return;
    Send(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, WORD(pos)), LPARAM(hwnd));
}

// Sets the position within the range; the previous one comes back.
int SetPos(HWND hwnd, ScrollBarState *st, int pos, bool redraw) {
    int previous = st->pos;
    st->pos = std::clamp(pos, st->min, MaxPos(st));
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
    return previous;
}

void Arrow(HDC dc, RECT box, bool vertical, bool forward, bool enabled) {
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    int s = std::max(2, std::min<int>(box.right - box.left, box.bottom - box.top) / 4);
    POINT glyph[3];
    if (vertical) {
        int d = forward ? s / 2 : -s / 2;
        glyph[0] = {cx - s, cy - d};
        glyph[1] = {cx + s, cy - d};
        glyph[2] = {cx, cy + d};
    } else {
        int d = forward ? s / 2 : -s / 2;
        glyph[0] = {cx - d, cy - s};
        glyph[1] = {cx - d, cy + s};
        glyph[2] = {cx + d, cy};
    }
    COLORREF c = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    HBRUSH brush = CreateSolidBrush(c);
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    HGDIOBJ old_brush = SelectObject(dc, brush);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Polygon(dc, glyph, 3);
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    DeleteObject(brush);
}

void Paint(HWND hwnd, ScrollBarState *st) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT r;
    GetClientRect(hwnd, &r);
    Layout l = LayoutOf(hwnd, st, st->pressed == Part::kThumb ? st->track : st->pos);
    auto span = [&](int from, int to) {
        return l.vertical ? RECT{r.left, from, r.right, to} : RECT{from, r.top, to, r.bottom};
    };
    HBRUSH trough = ControlBrush(hwnd, dc, WM_CTLCOLORSCROLLBAR);
    RECT t = span(l.trough_start, l.trough_end);
    if (trough) FillRect(dc, &t, trough);
    bool enabled = IsWindowEnabled(hwnd) && l.thumb_len;
    RECT back = span(0, l.arrow), forward = span(l.trough_end, l.trough_end + l.arrow);
    DrawButtonFrame(dc, back, st->pressed == Part::kArrowBack);
    DrawButtonFrame(dc, forward, st->pressed == Part::kArrowForward);
    Arrow(dc, back, l.vertical, false, enabled);
    Arrow(dc, forward, l.vertical, true, enabled);
    if (l.thumb_len && IsWindowEnabled(hwnd)) DrawButtonFrame(dc, span(l.thumb_start, l.thumb_start + l.thumb_len), false);
    EndPaint(hwnd, &ps);
}

constexpr WORD kCodes[] = {0, SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN};

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *st = StateOf<ScrollBarState>(hwnd);
    if (!st) return 0;
    switch (message) {
    case SBM_SETPOS: return SetPos(hwnd, st, int(wparam), lparam != 0);
    case SBM_GETPOS: return st->pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
        st->min = int(wparam);
        st->max = int(lparam);
        int previous = SetPos(hwnd, st, st->pos, message == SBM_SETRANGEREDRAW);
        return previous != st->pos ? previous : 0;
    }
    case SBM_GETRANGE:
        if (wparam) *reinterpret_cast<LPINT>(wparam) = st->min;
        if (lparam) *reinterpret_cast<LPINT>(lparam) = st->max;
        return 0;
    case SBM_SETSCROLLINFO: {
        auto *si = reinterpret_cast<const SCROLLINFO *>(lparam);
        if (!si) return st->pos;
        if (si->fMask & SIF_RANGE) {
            st->min = si->nMin;
            st->max = si->nMax;
        }
        if (si->fMask & SIF_PAGE) st->page = std::min<UINT>(si->nPage, UINT(std::max(st->max - st->min + 1, 0)));
        SetPos(hwnd, st, (si->fMask & SIF_POS) ? si->nPos : st->pos, wparam != 0);
        return st->pos;
    }
    case SBM_GETSCROLLINFO: {
        auto *si = reinterpret_cast<SCROLLINFO *>(lparam);
        if (!si) return FALSE;
        if (si->fMask & SIF_RANGE) {
            si->nMin = st->min;
            si->nMax = st->max;
        }
        if (si->fMask & SIF_PAGE) si->nPage = st->page;
        if (si->fMask & SIF_POS) si->nPos = st->pos;
        if (si->fMask & SIF_TRACKPOS) si->nTrackPos = st->pressed == Part::kThumb ? st->track : st->pos;
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        Layout l = LayoutOf(hwnd, st, st->pos);
        Part part = l.thumb_len ? PartAt(l, Along(l, lparam)) : Part::kNone;  // an empty range takes no clicks
        if (part == Part::kNone) return 0;
        SetCapture(hwnd);
        st->pressed = part;
        InvalidateRect(hwnd, nullptr, TRUE);
        if (part == Part::kThumb) {
            st->drag_offset = Along(l, lparam) - l.thumb_start;
            st->track = st->pos;
        } else {
            Notify(hwnd, kCodes[int(part)]);
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (st->pressed != Part::kThumb) return 0;
        Layout l = LayoutOf(hwnd, st, st->pos);
        int room = l.trough_end - l.trough_start - l.thumb_len;
        int start = std::clamp(Along(l, lparam) - st->drag_offset - l.trough_start, 0, room);
        int track = st->min + (room ? int((int64_t(start) * (MaxPos(st) - st->min) + room / 2) / room) : 0);
        if (track != st->track) {
            st->track = track;
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, SB_THUMBTRACK, track);
        }
        return 0;
    }
    case WM_LBUTTONUP:
        if (st->pressed == Part::kNone) return 0;
        if (st->pressed == Part::kThumb) Notify(hwnd, SB_THUMBPOSITION, st->track);
        st->pressed = Part::kNone;
        Notify(hwnd, SB_ENDSCROLL);
        InvalidateRect(hwnd, nullptr, TRUE);
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
    case WM_CAPTURECHANGED:
        if (st->pressed != Part::kNone) {
            st->pressed = Part::kNone;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(hwnd, st); return 0;
    default: return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

}  // namespace user
