// Painting: backing bitmaps, invalidation, BeginPaint/EndPaint, window DCs, the composed desktop;
// rectangles, edges, icons and cursors, system metrics.
#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "user/host.h"
#include "user/wm.h"

namespace user {
namespace {

SIZE g_screen{1280, 1024};
constexpr int kTaskbar = 30;

gdi::Region ClientBounds(const Window *w) {
    return gdi::Region::FromRect(0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top);
}

gdi::Region RegionOf(HRGN h) {
    auto *r = gdi::LookupAs<HRGN__>(h, gdi::Kind::Region);
    return r ? r->region : gdi::Region();
}

HRGN HandleOf(const gdi::Region &region) {
    HRGN h = CreateRectRgn(0, 0, 0, 0);
    if (auto *r = gdi::LookupAs<HRGN__>(h, gdi::Kind::Region)) r->region = region;
    return h;
}

void ClipTo(cairo_t *cr, const gdi::Region &region) {
    cairo_new_path(cr);
    for (const RECT &r : region.Rects())
        cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(cr);
}

void FillRegion(cairo_t *cr, const gdi::Region &region, COLORREF color) {
    cairo_save(cr);
    ClipTo(cr, region);
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The title in the caption bar and, with a system menu, the close box at its right end.
void DrawCaption(cairo_t *cr, const Window *w, POINT o, const gdi::Region &bar) {
    RECT box = CaptionCloseBox(w);
    cairo_save(cr);
    ClipTo(cr, bar);
    COLORREF text = GetSysColor(COLOR_CAPTIONTEXT);
    cairo_set_source_rgb(cr, GetRValue(text) / 255.0, GetGValue(text) / 255.0, GetBValue(text) / 255.0);
    gdi::TextFont font(12, true, false);
    int left = o.x + w->client.left + 4;
    int right = box.right > box.left ? o.x + box.left - 4 : o.x + w->client.right - 4;
    std::u32string title = gdi::EllipsizeToWidth(font, gdi::AnsiToText(w->text.c_str(), -1), right - left);
    double baseline = o.y + (w->client.top + font.Ascent() - font.Descent()) / 2.0;
    font.Draw(cr, left, baseline, title, true);
    if (box.right > box.left) {
        double x = o.x + box.left, y = o.y + box.top, bw = box.right - box.left, bh = box.bottom - box.top;
        COLORREF face = GetSysColor(COLOR_BTNFACE), dark = GetSysColor(COLOR_BTNSHADOW);
        cairo_set_source_rgb(cr, GetRValue(face) / 255.0, GetGValue(face) / 255.0, GetBValue(face) / 255.0);
        cairo_rectangle(cr, x, y, bw, bh);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, GetRValue(dark) / 255.0, GetGValue(dark) / 255.0, GetBValue(dark) / 255.0);
        cairo_set_line_width(cr, 1);
        cairo_rectangle(cr, x + 0.5, y + 0.5, bw - 1, bh - 1);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 1.6);
        cairo_move_to(cr, x + 4.5, y + 3.5);
        cairo_line_to(cr, x + bw - 4.5, y + bh - 3.5);
        cairo_move_to(cr, x + bw - 4.5, y + 3.5);
        cairo_line_to(cr, x + 4.5, y + bh - 3.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// Draws a window, its frame and its children onto the screen, inside `clip` (screen coordinates).
// With `stop`, drawing ends where that window would come: what is left is what lies below it.
// Children are layers: what they did not paint shows their parent.
void Compose(cairo_t *cr, const Window *w, const gdi::Region &clip, const Window *stop = nullptr,
             bool *stopped = nullptr) {
    if (stopped && *stopped) return;
    if (w == stop) {
        *stopped = true;
        return;
    }
    if (!(w->style & WS_VISIBLE) || w->minimized) return;
    POINT o = WindowOrigin(w);
    gdi::Region area = gdi::Region::FromRect(o.x, o.y, o.x + w->Width(), o.y + w->Height());
    if (w->shape) {
        gdi::Region shape = *w->shape;
        shape.Offset(o.x, o.y);
        area = gdi::Region::Combine(area, shape, gdi::Region::Op::And);
    }
    area = gdi::Region::Combine(area, clip, gdi::Region::Op::And);
    if (area.Empty()) return;
    gdi::Region client = gdi::Region::FromRect(o.x + w->client.left, o.y + w->client.top, o.x + w->client.right,
                                               o.y + w->client.bottom);
    client = gdi::Region::Combine(client, area, gdi::Region::Op::And);
    gdi::Region frame = gdi::Region::Combine(area, client, gdi::Region::Op::Diff);
    if (!frame.Empty()) {
        FillRegion(cr, frame, GetSysColor(COLOR_ACTIVEBORDER));
        if ((w->style & WS_CAPTION) == WS_CAPTION) {
            gdi::Region caption = gdi::Region::FromRect(o.x, o.y, o.x + w->Width(), o.y + w->client.top);
            gdi::Region bar = gdi::Region::Combine(caption, frame, gdi::Region::Op::And);
            FillRegion(cr, bar, GetSysColor(COLOR_ACTIVECAPTION));
            DrawCaption(cr, w, o, bar);
        }
    }
    gdi::Surface surface;
    if (!client.Empty() && w->backing && gdi::GetBitmapSurface(w->backing, &surface) && surface.Valid()) {
        cairo_save(cr);
        ClipTo(cr, client);
        cairo_surface_flush(surface.image);
        cairo_pattern_t *pattern = cairo_pattern_create_for_surface(surface.image);
        cairo_matrix_t to_logical, to_memory = surface.LogicalToMemory(), m;
        cairo_matrix_init_translate(&to_logical, -(o.x + w->client.left), -(o.y + w->client.top));
        cairo_matrix_multiply(&m, &to_logical, &to_memory);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_pattern_destroy(pattern);
        cairo_restore(cr);
    }
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (const Window *c = Find(*it)) Compose(cr, c, client, stop, stopped);
}

// Puts what lies below a child window on the screen under the pixels it painted, so that its
// backing holds its current screen content (a window DC reads the screen).
void FlattenOnScreen(Window *w) {
    gdi::Surface backing;
    if (!w->IsChild() || !w->backing || !gdi::GetBitmapSurface(w->backing, &backing) || !backing.Valid()) return;
    const Window *root = w;
    while (root->parent)
        if (const Window *p = Find(root->parent)) root = p;
        else return;
    POINT o = ClientOrigin(w);
    cairo_surface_t *below = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, backing.width, backing.height);
    cairo_t *cr = cairo_create(below);
    cairo_translate(cr, -o.x, -o.y);
    bool stopped = false;
    Compose(cr, root, gdi::Region::FromRect(o.x, o.y, o.x + backing.width, o.y + backing.height), w, &stopped);
    cairo_destroy(cr);
    cairo_surface_flush(backing.image);
    cr = backing.NewContext();
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    cairo_set_source_surface(cr, below, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(backing.image);
    cairo_surface_destroy(below);
}

// ---- Icons and cursors --------------------------------------------------------------------------
struct IconObject {
    HBITMAP color = nullptr;
    HBITMAP mask = nullptr;
    int width = 32, height = 32;
    POINT hotspot{};
    bool icon = true;
    bool shared = false;  // system icons and cursors are never destroyed
};
std::vector<std::unique_ptr<IconObject>> g_icons;
std::map<uintptr_t, HICON> g_system_icons;  // resource id (icons) or id | 1 << 20 (cursors)
std::map<const void *, HICON> g_resource_icons;  // by the resource image they were made of
HCURSOR g_cursor = nullptr;
int g_cursor_count = 0;
HBITMAP g_screen_bitmap = nullptr;

IconObject *IconOf(HICON h) {
    for (auto &i : g_icons)
        if (reinterpret_cast<HICON>(i.get()) == h) return i.get();
    return nullptr;
}

HICON SystemIcon(uintptr_t key, bool icon) {
    Guard g(Lock());
    auto it = g_system_icons.find(key);
    if (it != g_system_icons.end()) return it->second;
    auto o = std::make_unique<IconObject>();
    o->icon = icon;
    o->shared = true;
    HICON h = reinterpret_cast<HICON>(o.get());
    g_icons.push_back(std::move(o));
    g_system_icons[key] = h;
    return h;
}

}  // namespace

HICON SharedIcon(const void *key, const ICONINFO &info) {
    {
        Guard g(Lock());
        auto it = g_resource_icons.find(key);
        if (it != g_resource_icons.end()) return it->second;
    }
    HICON h = CreateIconIndirect(const_cast<PICONINFO>(&info));
    Guard g(Lock());
    if (IconObject *o = IconOf(h)) o->shared = true;
    g_resource_icons[key] = h;
    return h;
}

SIZE ScreenSize() { return g_screen; }

void SetScreenSize(int width, int height) { g_screen = SIZE{width, height}; }

void ResizeBacking(Window *w) {
    int width = std::max<int>(1, w->client.right - w->client.left);
    int height = std::max<int>(1, w->client.bottom - w->client.top);
    if (w->backing && width == w->backing_w && height == w->backing_h) return;
    HBITMAP fresh = w->IsChild() ? gdi::CreateLayerBitmap(width, height) : CreateCompatibleBitmap(nullptr, width, height);
    if (w->backing) {
        // Keep what was drawn; the newly exposed part is invalid anyway.
        HDC to = gdi::CreateBitmapDC(fresh);
        HDC from = gdi::CreateBitmapDC(w->backing);
        BitBlt(to, 0, 0, std::min(width, w->backing_w), std::min(height, w->backing_h), from, 0, 0, SRCCOPY);
        DeleteDC(from);
        DeleteDC(to);
        DeleteObject(w->backing);
    }
    w->backing = fresh;
    w->backing_w = width;
    w->backing_h = height;
}

void ReleaseBacking(Window *w) {
    if (w->backing) DeleteObject(w->backing);
    w->backing = nullptr;
}

void InvalidateWindow(Window *w, const gdi::Region *area, bool erase, bool children) {
    gdi::Region bounds = ClientBounds(w);
    gdi::Region add = area ? gdi::Region::Combine(*area, bounds, gdi::Region::Op::And) : bounds;
    if (!add.Empty()) {
        w->update = gdi::Region::Combine(w->update, add, gdi::Region::Op::Or);
        w->erase = w->erase || erase;
        MarkDirty(w, ReallyVisible(w));
    } else if (!area && w->Width() > 0 && w->Height() > 0) {
        // A window all frame (no client area left) is still painted: its WM_PAINT comes too.
        MarkDirty(w, ReallyVisible(w));
    }
    if (!children) return;
    for (HWND h : w->children) {
        Window *c = Find(h);
        if (!c) continue;
        if (!area) {
            InvalidateWindow(c, nullptr, erase, true);
            continue;
        }
        gdi::Region part = *area;
        part.Offset(-(c->rect.left + c->client.left), -(c->rect.top + c->client.top));
        InvalidateWindow(c, &part, erase, true);
    }
}

HDC ClientDC(HWND hwnd) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w || !w->backing) return nullptr;
    FlattenOnScreen(w);
    return gdi::CreateBitmapDC(w->backing);
}

void DrawButtonFrame(HDC dc, RECT r, bool pushed) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void DrawTextIn(HDC dc, const std::string &text, RECT r, UINT format, COLORREF color, HFONT font) {
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    DrawTextA(dc, text.c_str(), int(text.size()), &r, format);
    if (old) SelectObject(dc, old);
}

Screenshot CaptureDesktop() {
    Screenshot shot;
    shot.width = g_screen.cx;
    shot.height = g_screen.cy;
    cairo_surface_t *screen = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
    cairo_t *cr = cairo_create(screen);
    COLORREF desktop = GetSysColor(COLOR_BACKGROUND);
    cairo_set_source_rgb(cr, GetRValue(desktop) / 255.0, GetGValue(desktop) / 255.0, GetBValue(desktop) / 255.0);
    cairo_paint(cr);
    {
        EnsureSystemClasses();
        Guard g(Lock());
        gdi::Region all = gdi::Region::FromRect(0, 0, shot.width, shot.height);
        auto top = TopLevel();
        for (auto it = top.rbegin(); it != top.rend(); ++it) {
            const Window *w = Find(*it);
            if (w && !w->message_only && !OwnerEnded(w)) Compose(cr, w, all);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(screen);
    shot.pixels.resize(size_t(shot.width) * size_t(shot.height));
    const unsigned char *data = cairo_image_surface_get_data(screen);
    int stride = cairo_image_surface_get_stride(screen);
    for (int y = 0; y < shot.height; ++y)
        memcpy(&shot.pixels[size_t(y) * size_t(shot.width)], data + size_t(y) * size_t(stride), size_t(shot.width) * 4);
    cairo_surface_destroy(screen);
    for (auto &p : shot.pixels) p &= 0xFFFFFF;
    return shot;
}

COLORREF Screenshot::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
    uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

bool Screenshot::SavePng(const std::string &host_path) const {
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    std::vector<unsigned char> data(size_t(stride) * size_t(height));
    for (int y = 0; y < height; ++y)
        memcpy(data.data() + size_t(y) * size_t(stride), &pixels[size_t(y) * size_t(width)], size_t(width) * 4);
    cairo_surface_t *s = cairo_image_surface_create_for_data(data.data(), CAIRO_FORMAT_RGB24, width, height, stride);
    bool ok = cairo_surface_write_to_png(s, host_path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

void ResetPaint() {
    Guard g(Lock());
    for (auto &i : g_icons) {
        if (i->color) DeleteObject(i->color);
        if (i->mask) DeleteObject(i->mask);
    }
    g_icons.clear();
    g_system_icons.clear();
    g_resource_icons.clear();
    if (g_screen_bitmap) DeleteObject(g_screen_bitmap);
    g_screen_bitmap = nullptr;
    g_cursor = nullptr;
    g_cursor_count = 0;
    g_screen = SIZE{1280, 1024};
}

}  // namespace user

using namespace user;

// ---- Invalidation and painting ------------------------------------------------------------------

BOOL InvalidateRect(HWND hwnd, const RECT *rect, BOOL erase) {
    Guard g(Lock());
    Window *w = FindAlive(hwnd);
    if (!w) return FALSE;
    if (rect) {
        gdi::Region area = gdi::Region::FromRect(rect->left, rect->top, rect->right, rect->bottom);
        InvalidateWindow(w, &area, erase != 0, false);
    } else {
        InvalidateWindow(w, nullptr, erase != 0, false);
    }
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    Guard g(Lock());
    Window *w = FindAlive(hwnd);
    if (!w) return FALSE;
    if (!region) {
        InvalidateWindow(w, nullptr, erase != 0, false);
        return TRUE;
    }
    gdi::Region area = RegionOf(region);
    InvalidateWindow(w, &area, erase != 0, false);
    return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN region) {
    Guard g(Lock());
    Window *w = FindAlive(hwnd);
    if (!w) return FALSE;
    w->update = region ? gdi::Region::Combine(w->update, RegionOf(region), gdi::Region::Op::Diff) : gdi::Region();
    if (w->update.Empty()) {
        w->erase = false;
        MarkDirty(w, false);
    }
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT *rect) {
    if (!rect) return ValidateRgn(hwnd, nullptr);
    HRGN r = CreateRectRgnIndirect(rect);
    BOOL ok = ValidateRgn(hwnd, r);
    DeleteObject(r);
    return ok;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->update.Empty() ? RECT{0, 0, 0, 0} : w->update.Box();
    return !w->update.Empty();
}

int GetUpdateRgn(HWND hwnd, HRGN region, BOOL) {
    Guard g(Lock());
    Window *w = Find(hwnd);
    auto *r = gdi::LookupAs<HRGN__>(region, gdi::Kind::Region);
    if (!w || !r) return ERROR;
    r->region = w->update;
    return r->region.Complexity();
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
    if (!ps) return nullptr;
    *ps = PAINTSTRUCT{};
    bool erase;
    gdi::Region update;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w || !w->backing) return nullptr;
        update = w->update;
        erase = w->erase;
        w->update = gdi::Region();
        w->erase = false;
        MarkDirty(w, false);
        ps->hdc = gdi::CreateBitmapDC(w->backing);
        // A child's invalid part shows its parent until the child paints it again.
        gdi::Surface surface;
        if (w->IsChild() && !update.Empty() && gdi::GetBitmapSurface(w->backing, &surface) && surface.Valid()) {
            cairo_t *cr = surface.NewContext();
            ClipTo(cr, update);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_destroy(cr);
            cairo_surface_flush(surface.image);
        }
    }
    ps->rcPaint = update.Empty() ? RECT{0, 0, 0, 0} : update.Box();
    if (!update.Empty()) {
        HRGN clip = HandleOf(update);
        SelectClipRgn(ps->hdc, clip);
        DeleteObject(clip);
    }
    ps->fErase = FALSE;
    if (erase) ps->fErase = Send(hwnd, WM_ERASEBKGND, WPARAM(ps->hdc), 0) ? FALSE : TRUE;
    return ps->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT *ps) {
    if (ps && ps->hdc) DeleteDC(ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) {
        // The screen: a snapshot of the desktop nobody sees drawn on.
        Guard g(Lock());
        if (!g_screen_bitmap) g_screen_bitmap = CreateCompatibleBitmap(nullptr, ScreenSize().cx, ScreenSize().cy);
        return gdi::CreateBitmapDC(g_screen_bitmap);
    }
    return ClientDC(hwnd);
}

HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    HDC dc = GetDC(hwnd);
    if (dc && clip && (flags & DCX_INTERSECTRGN)) SelectClipRgn(dc, clip);
    return dc;
}

int ReleaseDC(HWND, HDC dc) { return dc && DeleteDC(dc) ? 1 : 0; }

BOOL UpdateWindow(HWND hwnd) {
    bool dirty;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return FALSE;
        dirty = !w->update.Empty() && ReallyVisible(w);
    }
    if (dirty) Send(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT *rect, HRGN region, UINT flags) {
    std::vector<HWND> update;
    {
        Guard g(Lock());
        Window *w = FindAlive(hwnd);
        if (!w) return FALSE;
        bool children = (flags & RDW_ALLCHILDREN) != 0;
        if (flags & RDW_INVALIDATE) {
            std::optional<gdi::Region> area;
            if (region) area = RegionOf(region);
            else if (rect) area = gdi::Region::FromRect(rect->left, rect->top, rect->right, rect->bottom);
            InvalidateWindow(w, area ? &*area : nullptr, (flags & RDW_ERASE) != 0, children);
        }
        if (flags & RDW_VALIDATE) {
            w->update = gdi::Region();
            w->erase = false;
            MarkDirty(w, false);
        }
        if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
            update.push_back(hwnd);
            if (children) {
                std::vector<HWND> stack(w->children);
                while (!stack.empty()) {
                    HWND h = stack.back();
                    stack.pop_back();
                    update.push_back(h);
                    if (Window *c = Find(h)) stack.insert(stack.end(), c->children.begin(), c->children.end());
                }
            }
        }
    }
    for (HWND h : update) UpdateWindow(h);
    return TRUE;
}

BOOL LockWindowUpdate(HWND) { return TRUE; }

// ---- Rectangles -------------------------------------------------------------------------------------

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
    if (!r) return FALSE;
    *r = RECT{left, top, right, bottom};
    return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT to, const RECT *from) {
    if (!to || !from) return FALSE;
    *to = *from;
    return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left -= dx;
    r->right += dx;
    r->top -= dy;
    r->bottom += dy;
    return TRUE;
}
BOOL OffsetRect(LPRECT r, int dx, int dy) {
    if (!r) return FALSE;
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
    return TRUE;
}
BOOL IsRectEmpty(const RECT *r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL EqualRect(const RECT *a, const RECT *b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL PtInRect(const RECT *r, POINT p) { return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom; }
BOOL IntersectRect(LPRECT to, const RECT *a, const RECT *b) {
    if (!to || !a || !b) return FALSE;
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(to);
        return FALSE;
    }
    *to = r;
    return TRUE;
}
BOOL UnionRect(LPRECT to, const RECT *a, const RECT *b) {
    if (!to || !a || !b) return FALSE;
    if (IsRectEmpty(a)) return IsRectEmpty(b) ? SetRectEmpty(to) && FALSE : CopyRect(to, b);
    if (IsRectEmpty(b)) return CopyRect(to, a);
    *to = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
               std::max(a->bottom, b->bottom)};
    return TRUE;
}
BOOL SubtractRect(LPRECT to, const RECT *a, const RECT *b) {
    if (!to || !a || !b) return FALSE;
    *to = *a;
    RECT i;
    if (!IntersectRect(&i, a, b)) return !IsRectEmpty(to);
    // Only a cut that leaves a rectangle changes the result.
    if (i.top == a->top && i.bottom == a->bottom) {
        if (i.left == a->left) to->left = i.right;
        else if (i.right == a->right) to->right = i.left;
    } else if (i.left == a->left && i.right == a->right) {
        if (i.top == a->top) to->top = i.bottom;
        else if (i.bottom == a->bottom) to->bottom = i.top;
    }
    return !IsRectEmpty(to);
}

// ---- Edges, focus rectangles, inversion ----------------------------------------------------------

namespace {
void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}
void Edge(HDC dc, RECT r, UINT flags, COLORREF top_left, COLORREF bottom_right) {
    if (flags & BF_TOP) Line(dc, r.left, r.top, r.right - 1, r.top, top_left);
    if (flags & BF_LEFT) Line(dc, r.left, r.top, r.left, r.bottom - 1, top_left);
    if (flags & BF_BOTTOM) Line(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, bottom_right);
    if (flags & BF_RIGHT) Line(dc, r.right - 1, r.top, r.right - 1, r.bottom, bottom_right);
}
void XorPixel(HDC dc, int x, int y) {
    COLORREF c = GetPixel(dc, x, y);
    if (c != CLR_INVALID) SetPixel(dc, x, y, c ^ 0xFFFFFF);
}
}  // namespace

BOOL DrawEdge(HDC dc, LPRECT rect, UINT edge, UINT flags) {
    if (!dc || !rect) return FALSE;
    RECT r = *rect;
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
    COLORREF dark = GetSysColor(COLOR_3DDKSHADOW), face = GetSysColor(COLOR_3DLIGHT);
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        bool raised = edge & BDR_RAISEDOUTER;
        Edge(dc, r, flags, raised ? face : shadow, raised ? dark : light);
        InflateRect(&r, -1, -1);
    }
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
        bool raised = edge & BDR_RAISEDINNER;
        Edge(dc, r, flags, raised ? light : dark, raised ? shadow : face);
        InflateRect(&r, -1, -1);
    }
    return TRUE;
}

BOOL DrawFocusRect(HDC dc, const RECT *r) {
    if (!dc || !r || IsRectEmpty(r)) return FALSE;
    // Every other pixel of the border, inverted: drawing it twice takes it away.
    for (int x = r->left; x < r->right; x += 2) {
        XorPixel(dc, x, r->top);
        XorPixel(dc, x, r->bottom - 1);
    }
    for (int y = r->top + 2; y < r->bottom - 1; y += 2) {
        XorPixel(dc, r->left, y);
        XorPixel(dc, r->right - 1, y);
    }
    return TRUE;
}

BOOL InvertRect(HDC dc, const RECT *r) {
    if (!dc || !r) return FALSE;
    for (int y = r->top; y < r->bottom; ++y)
        for (int x = r->left; x < r->right; ++x) XorPixel(dc, x, y);
    return TRUE;
}

// ---- Icons and cursors ----------------------------------------------------------------------------

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    if (instance) return ResourceIcon(instance, name, true, 0, 0);
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return SystemIcon(uintptr_t(name) | (uintptr_t(1) << 20), false);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (instance) return ResourceIcon(instance, name, false, 0, 0);
    if (!IS_INTRESOURCE(name)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return SystemIcon(uintptr_t(name), true);
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flags & LR_LOADFROMFILE) {
        if (IS_INTRESOURCE(name) || type != IMAGE_BITMAP) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::string host = gdi::HostPath(name);
        HBITMAP bitmap = host.empty() ? nullptr : gdi::LoadBitmapFile(host);
        if (!bitmap) SetLastError(ERROR_FILE_NOT_FOUND);
        return bitmap;
    }
    switch (type) {
    case IMAGE_BITMAP: return LoadBitmapA(instance, name);
    case IMAGE_ICON:
    case IMAGE_CURSOR:
        if (!instance) return type == IMAGE_ICON ? LoadIconA(nullptr, name) : LoadCursorA(nullptr, name);
        return ResourceIcon(instance, name, type == IMAGE_CURSOR, cx, cy);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HICON CreateIconIndirect(PICONINFO info) {
    if (!info || !info->hbmColor) return nullptr;
    BITMAP bm{};
    if (!GetObjectA(info->hbmColor, sizeof bm, &bm)) return nullptr;
    auto o = std::make_unique<IconObject>();
    o->icon = info->fIcon != 0;
    o->width = bm.bmWidth;
    o->height = bm.bmHeight;
    o->hotspot = POINT{LONG(info->xHotspot), LONG(info->yHotspot)};
    // The icon keeps copies: the caller deletes its bitmaps.
    auto copy = [&](HBITMAP from) -> HBITMAP {
        if (!from) return nullptr;
        HBITMAP to = CreateCompatibleBitmap(nullptr, o->width, o->height);
        HDC a = gdi::CreateBitmapDC(to);
        HDC b = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(b, from);
        BitBlt(a, 0, 0, o->width, o->height, b, 0, 0, SRCCOPY);
        SelectObject(b, old);
        DeleteDC(b);
        DeleteDC(a);
        return to;
    };
    o->color = copy(info->hbmColor);
    o->mask = copy(info->hbmMask);
    Guard g(Lock());
    HICON h = reinterpret_cast<HICON>(o.get());
    g_icons.push_back(std::move(o));
    return h;
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
    Guard g(Lock());
    IconObject *o = IconOf(icon);
    if (!o || !info) return FALSE;
    *info = ICONINFO{o->icon, DWORD(o->hotspot.x), DWORD(o->hotspot.y), o->mask, o->color};
    return TRUE;
}

BOOL DestroyIcon(HICON icon) {
    Guard g(Lock());
    for (auto it = g_icons.begin(); it != g_icons.end(); ++it) {
        if (reinterpret_cast<HICON>(it->get()) != icon) continue;
        if ((*it)->shared) return TRUE;
        if ((*it)->color) DeleteObject((*it)->color);
        if ((*it)->mask) DeleteObject((*it)->mask);
        g_icons.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT) {
    IconObject o;
    {
        Guard g(Lock());
        IconObject *p = IconOf(icon);
        if (!p || !dc) return FALSE;
        o.color = p->color;
        o.mask = p->mask;
        o.width = p->width;
        o.height = p->height;
    }
    if (!o.color) return TRUE;  // system icons have no pixels here
    if (cx <= 0) cx = o.width;
    if (cy <= 0) cy = o.height;
    HDC color = CreateCompatibleDC(nullptr);
    HGDIOBJ old_color = SelectObject(color, o.color);
    HDC mask = o.mask ? CreateCompatibleDC(nullptr) : nullptr;
    HGDIOBJ old_mask = mask ? SelectObject(mask, o.mask) : nullptr;
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i) {
            int sx = i * o.width / cx, sy = j * o.height / cy;
            if (mask && GetPixel(mask, sx, sy) != RGB(0, 0, 0)) continue;  // transparent where the mask is set
            SetPixel(dc, x + i, y + j, GetPixel(color, sx, sy));
        }
    SelectObject(color, old_color);
    DeleteDC(color);
    if (mask) {
        SelectObject(mask, old_mask);
        DeleteDC(mask);
    }
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

HCURSOR SetCursor(HCURSOR cursor) {
    Guard g(Lock());
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    return old;
}

HCURSOR GetCursor(void) {
    Guard g(Lock());
    return g_cursor;
}

int ShowCursor(BOOL show) {
    Guard g(Lock());
    return show ? ++g_cursor_count : --g_cursor_count;
}

// ---- System metrics -------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
    SIZE s = ScreenSize();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN: return s.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return s.cy;
    case SM_CYFULLSCREEN: return s.cy - kTaskbar - 22;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CXHTHUMB: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

BOOL SystemParametersInfoA(UINT action, UINT, PVOID param, UINT) {
    if (action == SPI_GETWORKAREA && param) {
        SIZE s = ScreenSize();
        *static_cast<RECT *>(param) = RECT{0, 0, s.cx, s.cy - kTaskbar};
        return TRUE;
    }
    return FALSE;
}
