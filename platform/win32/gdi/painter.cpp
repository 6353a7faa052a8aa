#include "gdi/painter.h"

namespace gdi {

DcPainter::DcPainter(HDC hdc) {
    dc_ = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc_ == nullptr || !GetDcTarget(hdc, &target_) || !target_.surface.Valid()) return;
    cr_ = target_.surface.NewContext();
    ApplyClip(cr_, target_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
}

DcPainter::~DcPainter() {
    if (cr_ != nullptr) {
        cairo_destroy(cr_);
        cairo_surface_flush(target_.surface.image);
    }
}

void DcPainter::SetColor(COLORREF color) const {
    cairo_set_source_rgb(cr_, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

void DcPainter::FillBox(LONG left, LONG top, LONG right, LONG bottom, COLORREF color) const {
    if (right <= left || bottom <= top) return;
    SetColor(color);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, left, top, right - left, bottom - top);
    cairo_fill(cr_);
}

}  // namespace gdi
