// Pens, brushes, rectangles, lines, polygons and the system colours.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "gdi/painter.h"

using namespace gdi;

namespace {

constexpr int kSysColorCount = 31;

// Colours of the standard desktop scheme.
COLORREF SysColor(int index) {
    switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_MENU: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_MENUTEXT: return RGB(0, 0, 0);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_CAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_ACTIVEBORDER: return RGB(180, 180, 180);
    case COLOR_INACTIVEBORDER: return RGB(244, 247, 252);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_HIGHLIGHT: return RGB(51, 153, 255);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(105, 105, 105);
    case COLOR_3DLIGHT: return RGB(227, 227, 227);
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    default: return 0;
    }
}

// A brush argument may be a system colour index + 1, as window classes and FillRect allow.
HBRUSH__ *BrushOf(HBRUSH hbr) {
    const auto value = reinterpret_cast<uintptr_t>(hbr);
    if (value >= 1 && value <= kSysColorCount) hbr = GetSysColorBrush(static_cast<int>(value - 1));
    return LookupAs<HBRUSH__>(hbr, Kind::Brush);
}

// One-pixel line from (x0, y0) to (x1, y1), the last point excluded.
void PlotLine(const DcPainter &p, int x0, int y0, int x1, int y1) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    cairo_t *cr = p.Cr();
    cairo_new_path(cr);
    while (x0 != x1 || y0 != y1) {
        cairo_rectangle(cr, x0, y0, 1, 1);
        const int e2 = 2 * err;
        if (e2 >= dy) { err += dy; x0 += sx; }
        if (e2 <= dx) { err += dx; y0 += sy; }
    }
    cairo_fill(cr);
}

void DrawSegment(const DcPainter &p, const HPEN__ *pen, POINT a, POINT b) {
    if (pen == nullptr || pen->style == PS_NULL) return;
    p.SetColor(pen->color);
    if (pen->width <= 1) {
        PlotLine(p, a.x, a.y, b.x, b.y);
        return;
    }
    cairo_t *cr = p.Cr();
    cairo_new_path(cr);
    cairo_set_line_width(cr, pen->width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
    cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
    cairo_stroke(cr);
}

}  // namespace

HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color) {
    if (iStyle < PS_SOLID || iStyle > PS_INSIDEFRAME) return nullptr;
    HPEN__ *pen = new HPEN__();
    pen->style = iStyle;
    pen->width = std::max(cWidth, 1);
    pen->color = color & 0xFFFFFFu;
    return Register(pen);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    HBRUSH__ *brush = new HBRUSH__();
    brush->color = color & 0xFFFFFFu;
    return Register(brush);
}

DWORD WINAPI GetSysColor(int nIndex) { return SysColor(nIndex); }

HBRUSH WINAPI GetSysColorBrush(int nIndex) {
    static HBRUSH brushes[kSysColorCount] = {};
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kSysColorCount; ++i) {
            HBRUSH__ *b = new HBRUSH__();
            b->color = SysColor(i);
            brushes[i] = RegisterStock(b);  // system brushes are never deleted
        }
    });
    return (nIndex >= 0 && nIndex < kSysColorCount) ? brushes[nIndex] : nullptr;
}

int WINAPI FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr) {
    DcPainter p(hDC);
    HBRUSH__ *brush = BrushOf(hbr);
    if (!p.Ok() || lprc == nullptr || brush == nullptr) return 0;
    if (!brush->null) p.FillBox(lprc->left, lprc->top, lprc->right, lprc->bottom, brush->color);
    return 1;
}

int WINAPI FrameRect(HDC hDC, const RECT *lprc, HBRUSH hbr) {
    DcPainter p(hDC);
    HBRUSH__ *brush = BrushOf(hbr);
    if (!p.Ok() || lprc == nullptr || brush == nullptr) return 0;
    const RECT &r = *lprc;
    if (brush->null || r.right <= r.left || r.bottom <= r.top) return 1;
    p.FillBox(r.left, r.top, r.right, r.top + 1, brush->color);
    p.FillBox(r.left, r.bottom - 1, r.right, r.bottom, brush->color);
    p.FillBox(r.left, r.top, r.left + 1, r.bottom, brush->color);
    p.FillBox(r.right - 1, r.top, r.right, r.bottom, brush->color);
    return 1;
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    DcPainter p(hdc);
    if (!p.Ok()) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    HPEN__ *pen = LookupAs<HPEN__>(p.Dc()->pen, Kind::Pen);
    HBRUSH__ *brush = LookupAs<HBRUSH__>(p.Dc()->brush, Kind::Brush);
    const bool hasPen = pen != nullptr && pen->style != PS_NULL;
    if (!hasPen) {
        // Without an outline the filled area loses its right column and bottom row.
        if (brush != nullptr && !brush->null) p.FillBox(left, top, right - 1, bottom - 1, brush->color);
        return TRUE;
    }
    const int w = pen->width;
    if (brush != nullptr && !brush->null) p.FillBox(left + w, top + w, right - w, bottom - w, brush->color);
    p.FillBox(left, top, right, top + w, pen->color);
    p.FillBox(left, bottom - w, right, bottom, pen->color);
    p.FillBox(left, top, left + w, bottom, pen->color);
    p.FillBox(right - w, top, right, bottom, pen->color);
    return TRUE;
}

BOOL WINAPI Polygon(HDC hdc, const POINT *apt, int cpt) {
    DcPainter p(hdc);
    if (!p.Ok() || apt == nullptr || cpt < 2) return FALSE;
    HBRUSH__ *brush = LookupAs<HBRUSH__>(p.Dc()->brush, Kind::Brush);
    if (brush != nullptr && !brush->null) {
        cairo_t *cr = p.Cr();
        cairo_new_path(cr);
        cairo_move_to(cr, apt[0].x, apt[0].y);
        for (int i = 1; i < cpt; ++i) cairo_line_to(cr, apt[i].x, apt[i].y);
        cairo_close_path(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        p.SetColor(brush->color);
        cairo_fill(cr);
    }
    HPEN__ *pen = LookupAs<HPEN__>(p.Dc()->pen, Kind::Pen);
    for (int i = 0; i < cpt; ++i) DrawSegment(p, pen, apt[i], apt[(i + 1) % cpt]);
    return TRUE;
}

BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr) return FALSE;
    if (lppt != nullptr) *lppt = dc->position;
    dc->position = POINT{x, y};
    return TRUE;
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    DcPainter p(hdc);
    if (!p.Ok()) return FALSE;
    DrawSegment(p, LookupAs<HPEN__>(p.Dc()->pen, Kind::Pen), p.Dc()->position, POINT{x, y});
    p.Dc()->position = POINT{x, y};
    return TRUE;
}
