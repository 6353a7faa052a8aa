// GDI+: images, graphics, fonts, strings, brushes and pens, drawn with Cairo.
#pragma once
#include "gdiplustypes.h"
#include "wingdi.h"

struct _cairo;
struct _cairo_surface;
namespace gdi {
class TextFont;
}

#ifndef LANG_NEUTRAL
#define LANG_NEUTRAL 0x00
#endif
typedef WORD LANGID;

namespace Gdiplus {

class Graphics;
class FontCollection;

// ---- Start-up ----
struct GdiplusStartupInput {
    GdiplusStartupInput() : GdiplusVersion(1), DebugEventCallback(nullptr), SuppressBackgroundThread(FALSE),
                            SuppressExternalCodecs(FALSE) {}
    UINT32 GdiplusVersion;
    void *DebugEventCallback;
    BOOL SuppressBackgroundThread;
    BOOL SuppressExternalCodecs;
};

struct GdiplusStartupOutput {
    void *NotificationHook;
    void *NotificationUnhook;
};

// Objects of this library work only between a GdiplusStartup and its GdiplusShutdown.
Status WINAPI GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input, GdiplusStartupOutput *output);
VOID WINAPI GdiplusShutdown(ULONG_PTR token);

// ---- Images ----
class Image {
public:
    explicit Image(const WCHAR *filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image *FromFile(const WCHAR *filename, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;

    UINT GetWidth();
    UINT GetHeight();
    PixelFormat GetPixelFormat();
    Status GetLastStatus() const;

protected:
    Image();
    Status SetStatus(Status status) const;
    void LoadFile(const WCHAR *filename);

    struct _cairo_surface *surface_ = nullptr;  // premultiplied ARGB32; none after a failed load
    PixelFormat format_ = PixelFormatUndefined;
    mutable Status lastStatus_ = Ok;

    friend class Graphics;
};

class Bitmap : public Image {
public:
    explicit Bitmap(const WCHAR *filename, BOOL useIcm = FALSE);
    Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
    static Bitmap *FromFile(const WCHAR *filename, BOOL useIcm = FALSE);

    Status GetPixel(INT x, INT y, Color *color);
    Status SetPixel(INT x, INT y, const Color &color);
    Bitmap *Clone(INT x, INT y, INT width, INT height, PixelFormat format);
    // A 32-bit DIB section of the image composed over the background colour (caller deletes it).
    Status GetHBITMAP(const Color &colorBackground, HBITMAP *hbmReturn);
};

class ImageAttributes {
public:
    ImageAttributes();
    ~ImageAttributes();
    Status SetColorMatrix(const ColorMatrix *colorMatrix, ColorMatrixFlags mode = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
    Status GetLastStatus() const { return lastStatus_; }

private:
    friend class Graphics;
    bool hasMatrix_ = false;
    ColorMatrix matrix_{};
    ColorMatrixFlags flags_ = ColorMatrixFlagsDefault;
    mutable Status lastStatus_ = Ok;
};

// ---- Brushes and pens ----
class Brush {
public:
    virtual ~Brush() = default;
    Status GetLastStatus() const { return lastStatus_; }

protected:
    Brush() = default;
    friend class Graphics;
    virtual Color BrushColor() const = 0;
    mutable Status lastStatus_ = Ok;
};

class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color &color) : color_(color) {}
    Status GetColor(Color *color) const;
    Status SetColor(const Color &color);

protected:
    Color BrushColor() const override { return color_; }

private:
    Color color_;
};

class Pen {
public:
    explicit Pen(const Color &color, REAL width = 1.0f) : color_(color), width_(width) {}
    Status GetColor(Color *color) const;
    Status SetColor(const Color &color);
    REAL GetWidth() const { return width_; }
    Status SetWidth(REAL width);
    Status GetLastStatus() const { return lastStatus_; }

private:
    friend class Graphics;
    Color color_;
    REAL width_;
    mutable Status lastStatus_ = Ok;
};

// ---- Fonts and strings ----
class FontFamily {
public:
    FontFamily();
    explicit FontFamily(const WCHAR *name, const FontCollection *fontCollection = nullptr);
    Status GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language = LANG_NEUTRAL) const;
    BOOL IsAvailable() const { return lastStatus_ == Ok; }
    Status GetLastStatus() const { return lastStatus_; }

private:
    friend class Font;
    WCHAR name_[LF_FACESIZE];
    mutable Status lastStatus_ = Ok;
};

class Font {
public:
    Font(const WCHAR *familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
         const FontCollection *fontCollection = nullptr);
    Font(const FontFamily *family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
    Font(HDC hdc, const LOGFONTA *logfont);
    Font(HDC hdc, const LOGFONTW *logfont);
    Font(HDC hdc, HFONT hfont);
    ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    REAL GetSize() const { return size_; }
    INT GetStyle() const { return style_; }
    Unit GetUnit() const { return unit_; }
    Status GetFamily(FontFamily *family) const;
    // Line spacing in pixels.
    REAL GetHeight(const Graphics *graphics) const;
    REAL GetHeight(REAL dpi) const;
    BOOL IsAvailable() const { return text_ != nullptr; }
    Status GetLastStatus() const { return lastStatus_; }

private:
    friend class Graphics;
    void Init(const WCHAR *family, REAL emPixels, INT style);
    void InitFromLogfont(const LOGFONTW &lf);
    gdi::TextFont *text_ = nullptr;
    WCHAR family_[LF_FACESIZE] = {};
    REAL size_ = 0;
    INT style_ = FontStyleRegular;
    Unit unit_ = UnitPoint;
    mutable Status lastStatus_ = Ok;
};

class StringFormat {
public:
    explicit StringFormat(INT formatFlags = 0, LANGID language = LANG_NEUTRAL);
    explicit StringFormat(const StringFormat *format);
    // The default format pads each line by a sixth of the em on both sides; the typographic one does not.
    static const StringFormat *GenericDefault();
    static const StringFormat *GenericTypographic();

    Status SetFormatFlags(INT flags);
    INT GetFormatFlags() const { return flags_; }
    Status SetAlignment(StringAlignment align);
    StringAlignment GetAlignment() const { return align_; }
    Status SetLineAlignment(StringAlignment align);
    StringAlignment GetLineAlignment() const { return lineAlign_; }
    Status SetTrimming(StringTrimming trimming);
    StringTrimming GetTrimming() const { return trimming_; }
    Status GetLastStatus() const { return lastStatus_; }

private:
    friend class Graphics;
    INT flags_ = 0;
    StringAlignment align_ = StringAlignmentNear;
    StringAlignment lineAlign_ = StringAlignmentNear;
    StringTrimming trimming_ = StringTrimmingCharacter;
    bool typographic_ = false;
    mutable Status lastStatus_ = Ok;
};

// ---- Graphics ----
class Graphics {
public:
    explicit Graphics(HDC hdc);
    explicit Graphics(Image *image);
    static Graphics *FromHDC(HDC hdc);
    static Graphics *FromImage(Image *image);
    ~Graphics();
    Graphics(const Graphics &) = delete;
    Graphics &operator=(const Graphics &) = delete;

    Status GetLastStatus() const { return lastStatus_; }
    Status SetInterpolationMode(InterpolationMode mode);
    InterpolationMode GetInterpolationMode() const { return interpolation_; }
    Status SetSmoothingMode(SmoothingMode mode);
    SmoothingMode GetSmoothingMode() const { return smoothing_; }
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const { return textHint_; }
    REAL GetDpiX() const;
    REAL GetDpiY() const;
    Status Clear(const Color &color);

    Status DrawImage(Image *image, INT x, INT y);
    Status DrawImage(Image *image, REAL x, REAL y);
    Status DrawImage(Image *image, const Point &point);
    Status DrawImage(Image *image, const PointF &point);
    Status DrawImage(Image *image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image *image, REAL x, REAL y, REAL width, REAL height);
    Status DrawImage(Image *image, const Rect &rect);
    Status DrawImage(Image *image, const RectF &rect);
    Status DrawImage(Image *image, INT x, INT y, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit);
    Status DrawImage(Image *image, const Rect &destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight,
                     Unit srcUnit, const ImageAttributes *imageAttributes = nullptr,
                     DrawImageAbort callback = nullptr, VOID *callbackData = nullptr);
    Status DrawImage(Image *image, const RectF &destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                     Unit srcUnit, const ImageAttributes *imageAttributes = nullptr,
                     DrawImageAbort callback = nullptr, VOID *callbackData = nullptr);

    Status DrawString(const WCHAR *string, INT length, const Font *font, const RectF &layoutRect,
                      const StringFormat *stringFormat, const Brush *brush);
    Status DrawString(const WCHAR *string, INT length, const Font *font, const PointF &origin, const Brush *brush);
    Status DrawString(const WCHAR *string, INT length, const Font *font, const PointF &origin,
                      const StringFormat *stringFormat, const Brush *brush);
    Status MeasureString(const WCHAR *string, INT length, const Font *font, const RectF &layoutRect,
                         const StringFormat *stringFormat, RectF *boundingBox, INT *codepointsFitted = nullptr,
                         INT *linesFilled = nullptr) const;
    Status MeasureString(const WCHAR *string, INT length, const Font *font, const PointF &origin,
                         RectF *boundingBox) const;
    Status MeasureString(const WCHAR *string, INT length, const Font *font, const PointF &origin,
                         const StringFormat *stringFormat, RectF *boundingBox) const;

    Status FillRectangle(const Brush *brush, const Rect &rect);
    Status FillRectangle(const Brush *brush, const RectF &rect);
    Status FillRectangle(const Brush *brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush *brush, REAL x, REAL y, REAL width, REAL height);
    Status DrawRectangle(const Pen *pen, const Rect &rect);
    Status DrawRectangle(const Pen *pen, const RectF &rect);
    Status DrawRectangle(const Pen *pen, INT x, INT y, INT width, INT height);
    Status DrawRectangle(const Pen *pen, REAL x, REAL y, REAL width, REAL height);
    Status FillEllipse(const Brush *brush, const Rect &rect);
    Status FillEllipse(const Brush *brush, const RectF &rect);
    Status FillEllipse(const Brush *brush, INT x, INT y, INT width, INT height);
    Status FillEllipse(const Brush *brush, REAL x, REAL y, REAL width, REAL height);
    Status DrawEllipse(const Pen *pen, const Rect &rect);
    Status DrawEllipse(const Pen *pen, const RectF &rect);
    Status DrawEllipse(const Pen *pen, INT x, INT y, INT width, INT height);
    Status DrawEllipse(const Pen *pen, REAL x, REAL y, REAL width, REAL height);
    Status FillPie(const Brush *brush, const Rect &rect, REAL startAngle, REAL sweepAngle);
    Status FillPie(const Brush *brush, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
    Status FillPie(const Brush *brush, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status DrawArc(const Pen *pen, const Rect &rect, REAL startAngle, REAL sweepAngle);
    Status DrawArc(const Pen *pen, INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle);
    Status DrawArc(const Pen *pen, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
    Status DrawLine(const Pen *pen, INT x1, INT y1, INT x2, INT y2);
    Status DrawLine(const Pen *pen, REAL x1, REAL y1, REAL x2, REAL y2);
    Status DrawLine(const Pen *pen, const Point &pt1, const Point &pt2);
    Status DrawLine(const Pen *pen, const PointF &pt1, const PointF &pt2);
    Status FillPolygon(const Brush *brush, const Point *points, INT count);
    Status FillPolygon(const Brush *brush, const PointF *points, INT count);

private:
    struct TextLayout;
    Status SetStatus(Status status) const;
    void Open(struct _cairo_surface *surface, bool bottomUp, int height);
    Status DrawImageCore(Image *image, REAL dx, REAL dy, REAL dw, REAL dh, REAL sx, REAL sy, REAL sw, REAL sh,
                         const ImageAttributes *attributes);
    Status LayoutString(const WCHAR *string, INT length, const Font *font, const RectF &layoutRect,
                        const StringFormat *format, TextLayout *layout) const;
    Status FillShape(const Brush *brush);
    Status StrokeShape(const Pen *pen);
    void EllipsePath(REAL x, REAL y, REAL width, REAL height, bool pie, REAL startAngle, REAL sweepAngle,
                     bool arcOnly, bool stroke);

    struct _cairo *cr_ = nullptr;
    InterpolationMode interpolation_ = InterpolationModeBilinear;
    SmoothingMode smoothing_ = SmoothingModeNone;
    TextRenderingHint textHint_ = TextRenderingHintSystemDefault;
    mutable Status lastStatus_ = Ok;
};

}  // namespace Gdiplus
