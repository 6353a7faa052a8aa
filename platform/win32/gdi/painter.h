// One drawing call on a device context: a Cairo context on the DC's surface in logical
// coordinates, clipped to the DC's clip region, without anti-aliasing (GDI draws whole pixels).
#pragma once
#include "gdi/objects.h"

namespace gdi {

class DcPainter {
public:
    explicit DcPainter(HDC hdc);
    ~DcPainter();
    DcPainter(const DcPainter &) = delete;
    DcPainter &operator=(const DcPainter &) = delete;

    bool Ok() const { return cr_ != nullptr; }
    cairo_t *Cr() const { return cr_; }
    HDC__ *Dc() const { return dc_; }
    const DcTarget &Target() const { return target_; }
    void SetColor(COLORREF color) const;
    // Fills [left, right) x [top, bottom) with a colour.
    void FillBox(LONG left, LONG top, LONG right, LONG bottom, COLORREF color) const;

private:
    HDC__ *dc_ = nullptr;
    DcTarget target_;
    cairo_t *cr_ = nullptr;
};

// COLORREF (red low) to the pixel word of a 32-bit surface (blue low).
inline uint32_t ColorToPixel(COLORREF c) {
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
inline COLORREF PixelToColor(uint32_t p) {
    return ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16);
}

}  // namespace gdi
