// Bitmaps (compatible and DIB sections), block transfers and single pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/painter.h"

using namespace gdi;

namespace {

HBITMAP NewBitmap(int width, int height) {
    HBITMAP__ *b = new HBITMAP__();
    b->surface.image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    b->surface.width = width;
    b->surface.height = height;
    return Register(b);
}

// The pixel under logical (x, y) of a DC, respecting its clip; false outside.
uint32_t *DcPixel(const DcTarget &t, HDC__ *dc, int x, int y) {
    if (x < 0 || y < 0 || x >= t.surface.width || y >= t.surface.height) return nullptr;
    if (dc->clip && !dc->clip->Contains(x, y)) return nullptr;
    return t.surface.Pixel(x, y);
}

// A raster operation applied pixel by pixel: bit i of the operation's middle byte is the result
// for pattern, source and destination bits (P << 2 | S << 1 | D).
uint32_t Rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
    const uint32_t table = (rop >> 16) & 0xFFu;
    uint32_t result = 0;
    for (uint32_t i = 0; i < 8; ++i) {
        if (((table >> i) & 1u) == 0) continue;
        result |= ((i & 4u) ? p : ~p) & ((i & 2u) ? s : ~s) & ((i & 1u) ? d : ~d);
    }
    return result & 0x00FFFFFFu;
}

bool RopUsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x330000u) != 0; }
bool RopUsesPattern(DWORD rop) { return (((rop >> 4) ^ rop) & 0x0F0000u) != 0; }

bool Transfer(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
              int hSrc, DWORD rop) {
    DcPainter dst(hdcDest);
    if (!dst.Ok()) return false;
    DcTarget src;
    const bool needSource = RopUsesSource(rop);
    if (needSource && !GetDcTarget(hdcSrc, &src)) return false;
    if (wDest == 0 || hDest == 0) return true;

    if (rop == SRCCOPY) {
        cairo_surface_t *source = src.surface.image;
        cairo_surface_t *copy = nullptr;
        if (source == dst.Target().surface.image) {
            // Overlapping copy within one surface: read from a snapshot.
            copy = cairo_surface_create_similar_image(source, cairo_image_surface_get_format(source),
                                                      src.surface.width, src.surface.height);
            cairo_t *c = cairo_create(copy);
            cairo_set_source_surface(c, source, 0, 0);
            cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
            cairo_paint(c);
            cairo_destroy(c);
            source = copy;
        }
        cairo_pattern_t *pattern = cairo_pattern_create_for_surface(source);
        cairo_matrix_t scale, flip = src.surface.LogicalToMemory(), m;
        const double sx = static_cast<double>(wSrc) / wDest, sy = static_cast<double>(hSrc) / hDest;
        cairo_matrix_init(&scale, sx, 0, 0, sy, xSrc - xDest * sx, ySrc - yDest * sy);
        cairo_matrix_multiply(&m, &scale, &flip);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        cairo_t *cr = dst.Cr();
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source(cr, pattern);
        cairo_new_path(cr);
        cairo_rectangle(cr, xDest, yDest, wDest, hDest);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
        if (copy != nullptr) cairo_surface_destroy(copy);
        return true;
    }

    // Every other operation pixel by pixel (pattern = the DC's solid brush).
    HDC__ *dc = dst.Dc();
    HBRUSH__ *brush = LookupAs<HBRUSH__>(dc->brush, Kind::Brush);
    const uint32_t p = (brush != nullptr && !brush->null) ? ColorToPixel(brush->color) : 0;
    if (RopUsesPattern(rop) && brush == nullptr) return false;
    const DcTarget &t = dst.Target();
    cairo_surface_flush(t.surface.image);
    if (needSource) cairo_surface_flush(src.surface.image);
    // A layer's pixels become opaque where an operation writes them.
    const uint32_t opaque = cairo_image_surface_get_format(t.surface.image) == CAIRO_FORMAT_ARGB32 ? 0xFF000000u : 0;
    const int x0 = std::min(xDest, xDest + wDest), x1 = std::max(xDest, xDest + wDest);
    const int y0 = std::min(yDest, yDest + hDest), y1 = std::max(yDest, yDest + hDest);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint32_t *d = DcPixel(t, dc, x, y);
            if (d == nullptr) continue;
            uint32_t s = 0;
            if (needSource) {
                const int fx = xSrc + static_cast<int>(std::floor((x - xDest + 0.5) * wSrc / wDest));
                const int fy = ySrc + static_cast<int>(std::floor((y - yDest + 0.5) * hSrc / hDest));
                if (fx >= 0 && fy >= 0 && fx < src.surface.width && fy < src.surface.height) {
                    s = *src.surface.Pixel(fx, fy);
                }
            }
            *d = Rop3(rop, p, s, *d) | opaque;
        }
    }
    cairo_surface_mark_dirty(t.surface.image);
    return true;
}

}  // namespace

namespace gdi {
HBITMAP CreateLayerBitmap(int width, int height) {
    HBITMAP__ *b = new HBITMAP__();
    b->surface.image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
    b->surface.width = std::max(width, 1);
    b->surface.height = std::max(height, 1);
    return Register(b);
}
}  // namespace gdi

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    if (hdc != nullptr && LookupAs<HDC__>(hdc, Kind::Dc) == nullptr) return nullptr;
    if (cx < 0 || cy < 0) return nullptr;
    // A zero size gives a 1 x 1 bitmap, as on the platform.
    return NewBitmap(std::max(cx, 1), std::max(cy, 1));
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, void **ppvBits, HANDLE hSection,
                                DWORD offset) {
    (void)hdc;
    (void)hSection;
    (void)offset;
    if (ppvBits != nullptr) *ppvBits = nullptr;
    if (pbmi == nullptr || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER &h = pbmi->bmiHeader;
    // 32 bits a pixel, B G R x in memory: the only form the programs create.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 32 || h.biPlanes != 1 ||
        (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS))
        return nullptr;
    if (h.biCompression == BI_BITFIELDS) {
        // Only the masks of the plain layout (red, green, blue in bytes 2, 1, 0).
        const auto *masks = reinterpret_cast<const DWORD *>(pbmi->bmiColors);
        if (masks[0] != 0x00FF0000u || masks[1] != 0x0000FF00u || masks[2] != 0x000000FFu) return nullptr;
    }
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32767 || std::abs(h.biHeight) > 32767) return nullptr;
    const int width = h.biWidth, height = std::abs(h.biHeight);
    const size_t stride = static_cast<size_t>(width) * 4;
    HBITMAP__ *b = new HBITMAP__();
    auto *bits = new uint8_t[stride * height]();
    b->dibBits = bits;
    b->isDib = true;
    b->surface.image = cairo_image_surface_create_for_data(bits, CAIRO_FORMAT_RGB24, width, height,
                                                           static_cast<int>(stride));
    // The memory lives as long as the surface, which a GDI+ Graphics may still hold.
    static cairo_user_data_key_t key;
    cairo_surface_set_user_data(b->surface.image, &key, bits, [](void *p) { delete[] static_cast<uint8_t *>(p); });
    b->surface.width = width;
    b->surface.height = height;
    b->surface.bottomUp = h.biHeight > 0;
    if (ppvBits != nullptr) *ppvBits = b->dibBits;
    return Register(b);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    return Transfer(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop) ? TRUE : FALSE;
}

BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                       int wSrc, int hSrc, DWORD rop) {
    return Transfer(hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop) ? TRUE : FALSE;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    DcTarget t;
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr || !GetDcTarget(hdc, &t)) return CLR_INVALID;
    cairo_surface_flush(t.surface.image);
    const uint32_t *p = DcPixel(t, dc, x, y);
    return p != nullptr ? PixelToColor(*p) : CLR_INVALID;
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    DcTarget t;
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr || !GetDcTarget(hdc, &t)) return CLR_INVALID;
    cairo_surface_flush(t.surface.image);
    uint32_t *p = DcPixel(t, dc, x, y);
    if (p == nullptr) return CLR_INVALID;
    *p = ColorToPixel(color & 0xFFFFFFu) |
         (cairo_image_surface_get_format(t.surface.image) == CAIRO_FORMAT_ARGB32 ? 0xFF000000u : 0);
    cairo_surface_mark_dirty(t.surface.image);
    return color & 0xFFFFFFu;
}
