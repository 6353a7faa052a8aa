// Graphics: targets, modes, images and shapes.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "gdi/host.h"
#include "gdiplus.h"
#include "startup.h"

namespace Gdiplus {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Radians(REAL degrees) { return degrees * kPi / 180.0; }

void SetSource(cairo_t *cr, const Color &c) {
    cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
}

cairo_filter_t Filter(InterpolationMode mode) {
    switch (mode) {
    case InterpolationModeNearestNeighbor: return CAIRO_FILTER_NEAREST;
    case InterpolationModeHighQuality:
    case InterpolationModeBicubic:
    case InterpolationModeHighQualityBicubic: return CAIRO_FILTER_BEST;
    default: return CAIRO_FILTER_GOOD;
    }
}

// A copy of [x, x + w) x [y, y + h) of a premultiplied surface with the colour matrix applied.
cairo_surface_t *Recolour(cairo_surface_t *source, int x, int y, int w, int h, const ColorMatrix &m,
                          ColorMatrixFlags flags) {
    cairo_surface_t *out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(source);
    cairo_surface_flush(out);
    const int stride = cairo_image_surface_get_stride(source), outStride = cairo_image_surface_get_stride(out);
    const uint8_t *in = cairo_image_surface_get_data(source);
    uint8_t *dst = cairo_image_surface_get_data(out);
    for (int row = 0; row < h; ++row) {
        const auto *s = reinterpret_cast<const uint32_t *>(in + static_cast<size_t>(y + row) * stride) + x;
        auto *d = reinterpret_cast<uint32_t *>(dst + static_cast<size_t>(row) * outStride);
        for (int col = 0; col < w; ++col) {
            const uint32_t p = s[col];
            const double a = (p >> 24) / 255.0;
            double v[4] = {0, 0, 0, a};
            if (a > 0) {
                v[0] = ((p >> 16) & 0xFF) / 255.0 / a;
                v[1] = ((p >> 8) & 0xFF) / 255.0 / a;
                v[2] = (p & 0xFF) / 255.0 / a;
            }
            const bool grey = (p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p >> 8 & 0xFF) == (p & 0xFF);
            double r[4];
            for (int c = 0; c < 4; ++c) {
                if (flags == ColorMatrixFlagsSkipGrays && grey && c < 3) {
                    r[c] = v[c];
                    continue;
                }
                r[c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c] + m.m[4][c];
                r[c] = std::clamp(r[c], 0.0, 1.0);
            }
            const uint32_t oa = static_cast<uint32_t>(std::lround(r[3] * 255));
            auto ch = [&](double value) { return static_cast<uint32_t>(std::lround(value * oa)); };
            d[col] = (oa << 24) | (ch(r[0]) << 16) | (ch(r[1]) << 8) | ch(r[2]);
        }
    }
    cairo_surface_mark_dirty(out);
    return out;
}

}  // namespace

// ---- Targets ----

Graphics::Graphics(HDC hdc) {
    if (!IsStarted()) {
        SetStatus(GdiplusNotInitialized);
        return;
    }
    gdi::DcTarget target;
    if (!gdi::GetDcTarget(hdc, &target) || !target.surface.Valid()) {
        SetStatus(InvalidParameter);
        return;
    }
    Open(target.surface.image, target.surface.bottomUp, target.surface.height);
    gdi::ApplyClip(cr_, target);
}

Graphics::Graphics(Image *image) {
    if (!IsStarted()) {
        SetStatus(GdiplusNotInitialized);
        return;
    }
    if (image == nullptr || image->surface_ == nullptr) {
        SetStatus(InvalidParameter);
        return;
    }
    Open(image->surface_, false, cairo_image_surface_get_height(image->surface_));
}

Graphics *Graphics::FromHDC(HDC hdc) { return new Graphics(hdc); }
Graphics *Graphics::FromImage(Image *image) { return new Graphics(image); }

Graphics::~Graphics() {
    if (cr_ != nullptr) {
        cairo_surface_flush(cairo_get_target(cr_));
        cairo_destroy(cr_);
    }
}

void Graphics::Open(cairo_surface_t *surface, bool bottomUp, int height) {
    cr_ = cairo_create(surface);
    if (bottomUp) {
        cairo_matrix_t flip;
        cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
        cairo_transform(cr_, &flip);
    }
}

Status Graphics::SetStatus(Status status) const {
    if (status != Ok) lastStatus_ = status;
    return status;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic)
        return SetStatus(InvalidParameter);
    interpolation_ = mode == InterpolationModeDefault ? InterpolationModeBilinear : mode;
    return Ok;
}

Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias8x8) return SetStatus(InvalidParameter);
    smoothing_ = mode;
    return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit)
        return SetStatus(InvalidParameter);
    textHint_ = hint;
    return Ok;
}

REAL Graphics::GetDpiX() const { return static_cast<REAL>(gdi::LogPixels()); }
REAL Graphics::GetDpiY() const { return static_cast<REAL>(gdi::LogPixels()); }

Status Graphics::Clear(const Color &color) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    cairo_save(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetSource(cr_, color);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_flush(cairo_get_target(cr_));
    return Ok;
}

// ---- Images ----

Status Graphics::DrawImageCore(Image *image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx, REAL sy, REAL sw, REAL sh,
                               const ImageAttributes *attributes) {
    if (cr_ == nullptr || image == nullptr || image->surface_ == nullptr) return SetStatus(InvalidParameter);
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0) return Ok;
    // A negative source extent mirrors: draw the positive extent into the mirrored destination.
    if (sw < 0) { sx += sw; sw = -sw; dx += dw; dw = -dw; }
    if (sh < 0) { sy += sh; sh = -sh; dy += dh; dh = -dh; }
    cairo_surface_t *source = image->surface_;
    cairo_surface_t *recoloured = nullptr;
    if (attributes != nullptr && attributes->hasMatrix_) {
        const int iw = cairo_image_surface_get_width(source), ih = cairo_image_surface_get_height(source);
        const int x0 = std::clamp(static_cast<int>(std::floor(sx)), 0, iw);
        const int y0 = std::clamp(static_cast<int>(std::floor(sy)), 0, ih);
        const int x1 = std::clamp(static_cast<int>(std::ceil(sx + sw)), 0, iw);
        const int y1 = std::clamp(static_cast<int>(std::ceil(sy + sh)), 0, ih);
        if (x1 <= x0 || y1 <= y0) return Ok;
        recoloured = Recolour(source, x0, y0, x1 - x0, y1 - y0, attributes->matrix_, attributes->flags_);
        source = recoloured;
        sx -= x0;
        sy -= y0;
    }
    // Sampling stays inside the source rectangle: its edge pixels repeat outward.
    cairo_surface_t *part = cairo_surface_create_for_rectangle(source, sx, sy, sw, sh);
    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(part);
    cairo_matrix_t m;
    cairo_matrix_init(&m, sw / dw, 0, 0, sh / dh, -dx * sw / dw, -dy * sh / dh);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, Filter(interpolation_));
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, dx, dy, dw, dh);
    cairo_set_source(cr_, pattern);
    cairo_fill(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
    if (recoloured != nullptr) cairo_surface_destroy(recoloured);
    cairo_surface_flush(cairo_get_target(cr_));
    return Ok;
}

Status Graphics::DrawImage(Image *image, INT x, INT y) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y));
}

Status Graphics::DrawImage(Image *image, REAL x, REAL y) {
    if (image == nullptr || image->surface_ == nullptr) return SetStatus(InvalidParameter);
    const REAL w = static_cast<REAL>(image->GetWidth()), h = static_cast<REAL>(image->GetHeight());
    return DrawImageCore(image, x, y, w, h, 0, 0, w, h, nullptr);
}

Status Graphics::DrawImage(Image *image, const Point &point) { return DrawImage(image, point.X, point.Y); }
Status Graphics::DrawImage(Image *image, const PointF &point) { return DrawImage(image, point.X, point.Y); }

Status Graphics::DrawImage(Image *image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                     static_cast<REAL>(height));
}

Status Graphics::DrawImage(Image *image, REAL x, REAL y, REAL width, REAL height) {
    if (image == nullptr || image->surface_ == nullptr) return SetStatus(InvalidParameter);
    return DrawImageCore(image, x, y, width, height, 0, 0, static_cast<REAL>(image->GetWidth()),
                         static_cast<REAL>(image->GetHeight()), nullptr);
}

Status Graphics::DrawImage(Image *image, const Rect &rect) {
    return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawImage(Image *image, const RectF &rect) {
    return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawImage(Image *image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit) {
    if (srcUnit != UnitPixel) return SetStatus(NotImplemented);
    return DrawImageCore(image, x, y, srcwidth, srcheight, srcx, srcy, srcwidth, srcheight, nullptr);
}

Status Graphics::DrawImage(Image *image, const Rect &destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                           Unit srcUnit, const ImageAttributes *imageAttributes, DrawImageAbort callback,
                           VOID *callbackData) {
    return DrawImage(image,
                     RectF(static_cast<REAL>(destRect.X), static_cast<REAL>(destRect.Y),
                           static_cast<REAL>(destRect.Width), static_cast<REAL>(destRect.Height)),
                     static_cast<REAL>(srcx), static_cast<REAL>(srcy), static_cast<REAL>(srcwidth),
                     static_cast<REAL>(srcheight), srcUnit, imageAttributes, callback, callbackData);
}

Status Graphics::DrawImage(Image *image, const RectF &destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                           Unit srcUnit, const ImageAttributes *imageAttributes, DrawImageAbort callback,
                           VOID *callbackData) {
    // Drawing is immediate here, so there is never a moment to abort.
    (void)callback;
    (void)callbackData;
    if (srcUnit != UnitPixel) return SetStatus(NotImplemented);
    return DrawImageCore(image, destRect.X, destRect.Y, destRect.Width, destRect.Height, srcx, srcy, srcwidth,
                         srcheight, imageAttributes);
}

// ---- Shapes ----
// Fills cover [x, x + w): their edges fall on pixel boundaries. Strokes run through pixel centres
// (half a pixel on), so that a one-pixel pen covers exactly the pixels of its coordinates.

Status Graphics::FillShape(const Brush *brush) {
    if (brush == nullptr) {
        cairo_new_path(cr_);
        return SetStatus(InvalidParameter);
    }
    const bool smooth = smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality ||
                        smoothing_ == SmoothingModeAntiAlias8x8;
    cairo_set_antialias(cr_, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    SetSource(cr_, brush->BrushColor());
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
    cairo_surface_flush(cairo_get_target(cr_));
    return Ok;
}

Status Graphics::StrokeShape(const Pen *pen) {
    if (pen == nullptr) {
        cairo_new_path(cr_);
        return SetStatus(InvalidParameter);
    }
    const bool smooth = smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality ||
                        smoothing_ == SmoothingModeAntiAlias8x8;
    cairo_set_antialias(cr_, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_cap(cr_, smooth ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_width(cr_, pen->width_ > 0 ? pen->width_ : 1);
    SetSource(cr_, pen->color_);
    cairo_stroke(cr_);
    cairo_surface_flush(cairo_get_target(cr_));
    return Ok;
}

void Graphics::EllipsePath(REAL x, REAL y, REAL width, REAL height, bool pie, REAL startAngle, REAL sweepAngle,
                           bool arcOnly, bool stroke) {
    cairo_new_path(cr_);
    cairo_save(cr_);
    const double offset = stroke ? 0.5 : 0.0;
    cairo_translate(cr_, x + width / 2.0 + offset, y + height / 2.0 + offset);
    cairo_scale(cr_, std::max(width / 2.0, 1e-6), std::max(height / 2.0, 1e-6));
    if (!pie && !arcOnly) {
        cairo_arc(cr_, 0, 0, 1, 0, 2 * kPi);
        cairo_close_path(cr_);
    } else {
        if (pie) cairo_move_to(cr_, 0, 0);
        const double a0 = Radians(startAngle), a1 = Radians(startAngle + sweepAngle);
        if (sweepAngle >= 0) {
            cairo_arc(cr_, 0, 0, 1, a0, a1);
        } else {
            cairo_arc_negative(cr_, 0, 0, 1, a0, a1);
        }
        if (pie) cairo_close_path(cr_);
    }
    cairo_restore(cr_);
}

Status Graphics::FillRectangle(const Brush *brush, const Rect &rect) {
    return FillRectangle(brush, static_cast<REAL>(rect.X), static_cast<REAL>(rect.Y), static_cast<REAL>(rect.Width),
                         static_cast<REAL>(rect.Height));
}
Status Graphics::FillRectangle(const Brush *brush, const RectF &rect) {
    return FillRectangle(brush, rect.X, rect.Y, rect.Width, rect.Height);
}
Status Graphics::FillRectangle(const Brush *brush, INT x, INT y, INT width, INT height) {
    return FillRectangle(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}
Status Graphics::FillRectangle(const Brush *brush, REAL x, REAL y, REAL width, REAL height) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x, y, width, height);
    return FillShape(brush);
}

Status Graphics::DrawRectangle(const Pen *pen, const Rect &rect) {
    return DrawRectangle(pen, static_cast<REAL>(rect.X), static_cast<REAL>(rect.Y), static_cast<REAL>(rect.Width),
                         static_cast<REAL>(rect.Height));
}
Status Graphics::DrawRectangle(const Pen *pen, const RectF &rect) {
    return DrawRectangle(pen, rect.X, rect.Y, rect.Width, rect.Height);
}
Status Graphics::DrawRectangle(const Pen *pen, INT x, INT y, INT width, INT height) {
    return DrawRectangle(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}
Status Graphics::DrawRectangle(const Pen *pen, REAL x, REAL y, REAL width, REAL height) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, x + 0.5, y + 0.5, width, height);
    return StrokeShape(pen);
}

Status Graphics::FillEllipse(const Brush *brush, const Rect &rect) {
    return FillEllipse(brush, static_cast<REAL>(rect.X), static_cast<REAL>(rect.Y), static_cast<REAL>(rect.Width),
                       static_cast<REAL>(rect.Height));
}
Status Graphics::FillEllipse(const Brush *brush, const RectF &rect) {
    return FillEllipse(brush, rect.X, rect.Y, rect.Width, rect.Height);
}
Status Graphics::FillEllipse(const Brush *brush, INT x, INT y, INT width, INT height) {
    return FillEllipse(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                       static_cast<REAL>(height));
}
Status Graphics::FillEllipse(const Brush *brush, REAL x, REAL y, REAL width, REAL height) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    EllipsePath(x, y, width, height, false, 0, 0, false, false);
    return FillShape(brush);
}

Status Graphics::DrawEllipse(const Pen *pen, const Rect &rect) {
    return DrawEllipse(pen, static_cast<REAL>(rect.X), static_cast<REAL>(rect.Y), static_cast<REAL>(rect.Width),
                       static_cast<REAL>(rect.Height));
}
Status Graphics::DrawEllipse(const Pen *pen, const RectF &rect) {
    return DrawEllipse(pen, rect.X, rect.Y, rect.Width, rect.Height);
}
Status Graphics::DrawEllipse(const Pen *pen, INT x, INT y, INT width, INT height) {
    return DrawEllipse(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                       static_cast<REAL>(height));
}
Status Graphics::DrawEllipse(const Pen *pen, REAL x, REAL y, REAL width, REAL height) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    EllipsePath(x, y, width, height, false, 0, 0, false, true);
    return StrokeShape(pen);
}

Status Graphics::FillPie(const Brush *brush, const Rect &rect, REAL startAngle, REAL sweepAngle) {
    return FillPie(brush, rect.X, rect.Y, rect.Width, rect.Height, startAngle, sweepAngle);
}
Status Graphics::FillPie(const Brush *brush, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
    return FillPie(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                   static_cast<REAL>(height), startAngle, sweepAngle);
}
Status Graphics::FillPie(const Brush *brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                         REAL sweepAngle) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    EllipsePath(x, y, width, height, true, startAngle, sweepAngle, false, false);
    return FillShape(brush);
}

Status Graphics::DrawArc(const Pen *pen, const Rect &rect, REAL startAngle, REAL sweepAngle) {
    return DrawArc(pen, rect.X, rect.Y, rect.Width, rect.Height, startAngle, sweepAngle);
}
Status Graphics::DrawArc(const Pen *pen, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
    return DrawArc(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                   static_cast<REAL>(height), startAngle, sweepAngle);
}
Status Graphics::DrawArc(const Pen *pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                         REAL sweepAngle) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    EllipsePath(x, y, width, height, false, startAngle, sweepAngle, true, true);
    return StrokeShape(pen);
}

Status Graphics::DrawLine(const Pen *pen, INT x1, INT y1, INT x2, INT y2) {
    return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}
Status Graphics::DrawLine(const Pen *pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    if (cr_ == nullptr) return SetStatus(InvalidParameter);
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1 + 0.5, y1 + 0.5);
    cairo_line_to(cr_, x2 + 0.5, y2 + 0.5);
    return StrokeShape(pen);
}
Status Graphics::DrawLine(const Pen *pen, const Point &pt1, const Point &pt2) {
    return DrawLine(pen, pt1.X, pt1.Y, pt2.X, pt2.Y);
}
Status Graphics::DrawLine(const Pen *pen, const PointF &pt1, const PointF &pt2) {
    return DrawLine(pen, pt1.X, pt1.Y, pt2.X, pt2.Y);
}

Status Graphics::FillPolygon(const Brush *brush, const Point *points, INT count) {
    if (points == nullptr || count < 3) return SetStatus(InvalidParameter);
    std::vector<PointF> f;
    for (INT i = 0; i < count; ++i) f.emplace_back(static_cast<REAL>(points[i].X), static_cast<REAL>(points[i].Y));
    return FillPolygon(brush, f.data(), count);
}
Status Graphics::FillPolygon(const Brush *brush, const PointF *points, INT count) {
    if (cr_ == nullptr || points == nullptr || count < 3) return SetStatus(InvalidParameter);
    cairo_new_path(cr_);
    cairo_move_to(cr_, points[0].X, points[0].Y);
    for (INT i = 1; i < count; ++i) cairo_line_to(cr_, points[i].X, points[i].Y);
    cairo_close_path(cr_);
    return FillShape(brush);
}

}  // namespace Gdiplus
