// Image, Bitmap and ImageAttributes.
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "gdi/host.h"
#include "gdiplus.h"
#include "startup.h"

namespace Gdiplus {

namespace {

uint32_t *PixelAt(cairo_surface_t *s, int x, int y) {
    return reinterpret_cast<uint32_t *>(cairo_image_surface_get_data(s) +
                                        static_cast<size_t>(y) * cairo_image_surface_get_stride(s)) + x;
}

ARGB Unpremultiply(uint32_t p) {
    const uint32_t a = p >> 24;
    if (a == 0) return 0;
    if (a == 255) return p;
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

uint32_t Premultiply(ARGB c) {
    const uint32_t a = c >> 24;
    if (a == 255) return c;
    auto pm = [a](uint32_t v) { return (v * a + 127) / 255; };
    return (a << 24) | (pm((c >> 16) & 0xFF) << 16) | (pm((c >> 8) & 0xFF) << 8) | pm(c & 0xFF);
}

}  // namespace

// ---- Image ----

Image::Image() = default;

Image::Image(const WCHAR *filename, BOOL useEmbeddedColorManagement) {
    (void)useEmbeddedColorManagement;
    LoadFile(filename);
}

Image *Image::FromFile(const WCHAR *filename, BOOL useEmbeddedColorManagement) {
    return new Image(filename, useEmbeddedColorManagement);
}

Image::~Image() {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void Image::LoadFile(const WCHAR *filename) {
    if (!IsStarted()) {
        SetStatus(GdiplusNotInitialized);
        return;
    }
    if (filename == nullptr) {
        SetStatus(InvalidParameter);
        return;
    }
    const std::string path = gdi::HostPath(gdi::TextToUtf8(gdi::WideToText(filename, -1)));
    bool missing = false;
    surface_ = gdi::DecodeImageFile(path, &missing);
    if (surface_ == nullptr) {
        SetStatus(missing ? FileNotFound : UnknownImageFormat);
        return;
    }
    format_ = PixelFormat32bppARGB;
}

Status Image::SetStatus(Status status) const {
    if (status != Ok) lastStatus_ = status;
    return status;
}

// Reading the status clears it, so that it reports the most recent failure only once.
Status Image::GetLastStatus() const {
    const Status status = lastStatus_;
    lastStatus_ = Ok;
    return status;
}

UINT Image::GetWidth() {
    if (surface_ == nullptr) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(cairo_image_surface_get_width(surface_));
}

UINT Image::GetHeight() {
    if (surface_ == nullptr) {
        SetStatus(InvalidParameter);
        return 0;
    }
    return static_cast<UINT>(cairo_image_surface_get_height(surface_));
}

PixelFormat Image::GetPixelFormat() { return format_; }

// ---- Bitmap ----

Bitmap::Bitmap(const WCHAR *filename, BOOL useIcm) {
    (void)useIcm;
    LoadFile(filename);
}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    if (!IsStarted()) {
        SetStatus(GdiplusNotInitialized);
        return;
    }
    if (width <= 0 || height <= 0) {
        SetStatus(InvalidParameter);
        return;
    }
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        SetStatus(OutOfMemory);
        return;
    }
    format_ = format;  // every format is kept as premultiplied ARGB
    if ((format & PixelFormatAlpha) == 0) {
        // Formats without alpha start opaque black.
        cairo_t *cr = cairo_create(surface_);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    cairo_surface_flush(surface_);
}

Bitmap *Bitmap::FromFile(const WCHAR *filename, BOOL useIcm) { return new Bitmap(filename, useIcm); }

Status Bitmap::GetPixel(INT x, INT y, Color *color) {
    if (surface_ == nullptr || color == nullptr || x < 0 || y < 0 ||
        x >= cairo_image_surface_get_width(surface_) || y >= cairo_image_surface_get_height(surface_))
        return SetStatus(InvalidParameter);
    cairo_surface_flush(surface_);
    color->SetValue(Unpremultiply(*PixelAt(surface_, x, y)));
    return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color &color) {
    if (surface_ == nullptr || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface_) ||
        y >= cairo_image_surface_get_height(surface_))
        return SetStatus(InvalidParameter);
    cairo_surface_flush(surface_);
    *PixelAt(surface_, x, y) = Premultiply(color.GetValue());
    cairo_surface_mark_dirty(surface_);
    return Ok;
}

Bitmap *Bitmap::Clone(INT x, INT y, INT width, INT height, PixelFormat format) {
    if (surface_ == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x + width > cairo_image_surface_get_width(surface_) || y + height > cairo_image_surface_get_height(surface_)) {
        SetStatus(InvalidParameter);
        return nullptr;
    }
    Bitmap *copy = new Bitmap(width, height, format);
    if (copy->surface_ != nullptr) {
        cairo_t *cr = cairo_create(copy->surface_);
        cairo_set_source_surface(cr, surface_, -x, -y);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(copy->surface_);
    }
    return copy;
}

Status Bitmap::GetHBITMAP(const Color &colorBackground, HBITMAP *hbmReturn) {
    if (hbmReturn == nullptr) return SetStatus(InvalidParameter);
    *hbmReturn = nullptr;
    if (surface_ == nullptr) return SetStatus(InvalidParameter);
    const int width = cairo_image_surface_get_width(surface_), height = cairo_image_surface_get_height(surface_);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr) return SetStatus(OutOfMemory);
    // Premultiplied source over the background, alpha kept in the fourth byte.
    cairo_surface_flush(surface_);
    const uint32_t background = Premultiply(colorBackground.GetValue());
    auto *out = static_cast<uint32_t *>(bits);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t s = *PixelAt(surface_, x, y);
            const uint32_t inv = 255 - (s >> 24);
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                const uint32_t c = ((s >> shift) & 0xFF) + (((background >> shift) & 0xFF) * inv + 127) / 255;
                result |= std::min<uint32_t>(c, 255) << shift;
            }
            out[static_cast<size_t>(y) * width + x] = result;
        }
    }
    gdi::Surface target;
    if (gdi::GetBitmapSurface(bitmap, &target)) cairo_surface_mark_dirty(target.image);
    *hbmReturn = bitmap;
    return Ok;
}

// ---- ImageAttributes ----

ImageAttributes::ImageAttributes() = default;
ImageAttributes::~ImageAttributes() = default;

Status ImageAttributes::SetColorMatrix(const ColorMatrix *colorMatrix, ColorMatrixFlags mode, ColorAdjustType type) {
    if (colorMatrix == nullptr || (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap)) {
        lastStatus_ = InvalidParameter;
        return InvalidParameter;
    }
    matrix_ = *colorMatrix;
    flags_ = mode;
    hasMatrix_ = true;
    return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType type) {
    (void)type;
    hasMatrix_ = false;
    return Ok;
}

}  // namespace Gdiplus
