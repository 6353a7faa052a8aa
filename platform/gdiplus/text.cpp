// Fonts, string formats, brushes, pens, and Graphics::DrawString / MeasureString.
#include <cairo.h>

#include <cmath>
#include <cstring>

#include "gdi/host.h"
#include "gdiplus.h"
#include "startup.h"

namespace Gdiplus {

namespace {

void CopyName(WCHAR *to, const WCHAR *from) {
    int i = 0;
    for (; from != nullptr && from[i] != 0 && i < LF_FACESIZE - 1; ++i) to[i] = from[i];
    for (; i < LF_FACESIZE; ++i) to[i] = 0;
}

double EmPixels(REAL size, Unit unit) {
    const double dpi = gdi::LogPixels();
    switch (unit) {
    case UnitPoint: return size * dpi / 72.0;
    case UnitInch: return size * dpi;
    case UnitDocument: return size * dpi / 300.0;
    case UnitMillimeter: return size * dpi / 25.4;
    default: return size;  // world, display and pixel units are pixels here
    }
}

}  // namespace

// ---- Brushes and pens ----

Status SolidBrush::GetColor(Color *color) const {
    if (color == nullptr) return lastStatus_ = InvalidParameter;
    *color = color_;
    return Ok;
}

Status SolidBrush::SetColor(const Color &color) {
    color_ = color;
    return Ok;
}

Status Pen::GetColor(Color *color) const {
    if (color == nullptr) return lastStatus_ = InvalidParameter;
    *color = color_;
    return Ok;
}

Status Pen::SetColor(const Color &color) {
    color_ = color;
    return Ok;
}

Status Pen::SetWidth(REAL width) {
    width_ = width;
    return Ok;
}

// ---- Font families and fonts ----

FontFamily::FontFamily() { CopyName(name_, nullptr); }

FontFamily::FontFamily(const WCHAR *name, const FontCollection *fontCollection) {
    (void)fontCollection;
    CopyName(name_, name);
    // Every family name is served by the bundled face; only a missing name fails.
    if (name == nullptr || name[0] == 0) lastStatus_ = FontFamilyNotFound;
}

Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], LANGID language) const {
    (void)language;
    if (name == nullptr) return lastStatus_ = InvalidParameter;
    CopyName(name, name_);
    return Ok;
}

void Font::Init(const WCHAR *family, REAL emPixels, INT style) {
    if (!IsStarted()) {
        lastStatus_ = GdiplusNotInitialized;
        return;
    }
    if (family == nullptr || family[0] == 0) {
        lastStatus_ = FontFamilyNotFound;
        return;
    }
    if (!(emPixels > 0)) {
        lastStatus_ = InvalidParameter;
        return;
    }
    CopyName(family_, family);
    style_ = style;
    text_ = new gdi::TextFont(emPixels, (style & FontStyleBold) != 0, (style & FontStyleItalic) != 0,
                              (style & FontStyleUnderline) != 0, (style & FontStyleStrikeout) != 0);
}

Font::Font(const WCHAR *familyName, REAL emSize, INT style, Unit unit, const FontCollection *fontCollection) {
    (void)fontCollection;
    size_ = emSize;
    unit_ = unit;
    Init(familyName, static_cast<REAL>(EmPixels(emSize, unit)), style);
}

Font::Font(const FontFamily *family, REAL emSize, INT style, Unit unit) {
    size_ = emSize;
    unit_ = unit;
    if (family == nullptr) {
        lastStatus_ = InvalidParameter;
        return;
    }
    Init(family->name_, static_cast<REAL>(EmPixels(emSize, unit)), style);
}

void Font::InitFromLogfont(const LOGFONTW &lf) {
    const bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
    double em = 12;
    if (lf.lfHeight < 0) {
        em = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        em = gdi::TextFont::EmForCellHeight(lf.lfHeight, bold, italic);
    }
    INT style = (bold ? FontStyleBold : 0) | (italic ? FontStyleItalic : 0) |
                (lf.lfUnderline ? FontStyleUnderline : 0) | (lf.lfStrikeOut ? FontStyleStrikeout : 0);
    unit_ = UnitWorld;
    size_ = static_cast<REAL>(em);
    // An empty face name still gives a font: the DC's default face.
    Init(lf.lfFaceName[0] != 0 ? lf.lfFaceName : L"MS Shell Dlg", static_cast<REAL>(em), style);
}

Font::Font(HDC hdc, const LOGFONTW *logfont) {
    (void)hdc;
    if (logfont == nullptr) {
        lastStatus_ = InvalidParameter;
        return;
    }
    InitFromLogfont(*logfont);
}

Font::Font(HDC hdc, const LOGFONTA *logfont) {
    (void)hdc;
    if (logfont == nullptr) {
        lastStatus_ = InvalidParameter;
        return;
    }
    LOGFONTW w{};
    std::memcpy(&w, logfont, offsetof(LOGFONTA, lfFaceName));
    for (int i = 0; i < LF_FACESIZE; ++i) {
        w.lfFaceName[i] = static_cast<WCHAR>(static_cast<uint8_t>(logfont->lfFaceName[i]));
    }
    w.lfFaceName[LF_FACESIZE - 1] = 0;
    InitFromLogfont(w);
}

Font::Font(HDC hdc, HFONT hfont) {
    (void)hdc;
    LOGFONTW lf{};
    if (GetObjectW(hfont, sizeof(lf), &lf) != sizeof(lf)) {
        lastStatus_ = InvalidParameter;
        return;
    }
    InitFromLogfont(lf);
}

Font::~Font() { delete text_; }

Status Font::GetFamily(FontFamily *family) const {
    if (family == nullptr || text_ == nullptr) return lastStatus_ = InvalidParameter;
    CopyName(family->name_, family_);
    family->lastStatus_ = Ok;
    return Ok;
}

REAL Font::GetHeight(const Graphics *graphics) const {
    (void)graphics;
    return text_ != nullptr ? static_cast<REAL>(text_->LineSpacing()) : 0;
}

REAL Font::GetHeight(REAL dpi) const {
    return text_ != nullptr ? static_cast<REAL>(text_->LineSpacing() * dpi / gdi::LogPixels()) : 0;
}

// ---- String formats ----

StringFormat::StringFormat(INT formatFlags, LANGID language) : flags_(formatFlags) { (void)language; }

StringFormat::StringFormat(const StringFormat *format) {
    if (format != nullptr) *this = *format;
}

const StringFormat *StringFormat::GenericDefault() {
    static const StringFormat format;
    return &format;
}

const StringFormat *StringFormat::GenericTypographic() {
    static const StringFormat format = [] {
        StringFormat f(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
        f.trimming_ = StringTrimmingNone;
        f.typographic_ = true;
        return f;
    }();
    return &format;
}

Status StringFormat::SetFormatFlags(INT flags) {
    flags_ = flags;
    return Ok;
}

Status StringFormat::SetAlignment(StringAlignment align) {
    if (align < StringAlignmentNear || align > StringAlignmentFar) return lastStatus_ = InvalidParameter;
    align_ = align;
    return Ok;
}

Status StringFormat::SetLineAlignment(StringAlignment align) {
    if (align < StringAlignmentNear || align > StringAlignmentFar) return lastStatus_ = InvalidParameter;
    lineAlign_ = align;
    return Ok;
}

Status StringFormat::SetTrimming(StringTrimming trimming) {
    trimming_ = trimming;
    return Ok;
}

// ---- Strings on a Graphics ----

struct Graphics::TextLayout {
    const gdi::TextFont *font = nullptr;
    std::vector<std::u32string> lines;
    std::vector<double> xs;
    double top = 0;
    int lineHeight = 0;
    RectF box;
    bool clip = false;
    RectF clipRect;
    INT codepoints = 0;
};

// Lines broken to the layout width (less the padding), placed by the format's alignments. A zero
// width or height leaves that direction unbounded, the alignment then taken about the origin.
Status Graphics::LayoutString(const WCHAR *string, INT length, const Font *font, const RectF &layoutRect,
                              const StringFormat *format, TextLayout *layout) const {
    if (string == nullptr || font == nullptr || font->text_ == nullptr || layout == nullptr)
        return SetStatus(InvalidParameter);
    const StringFormat &f = format != nullptr ? *format : *StringFormat::GenericDefault();
    const gdi::TextFont &tf = *font->text_;
    const std::u32string text = gdi::WideToText(string, length < 0 ? -1 : length);
    const double pad = f.typographic_ ? 0 : tf.Em() / 6;
    const bool wrap = (f.flags_ & StringFormatFlagsNoWrap) == 0 && layoutRect.Width > 0;
    layout->font = &tf;
    layout->codepoints = static_cast<INT>(text.size());
    layout->lineHeight = tf.LineSpacing();
    if (!text.empty()) {
        const double width = wrap ? std::max(1.0, static_cast<double>(layoutRect.Width) - 2 * pad) : 0;
        layout->lines = gdi::BreakLines(tf, text, width, false);
    }
    if ((f.flags_ & StringFormatFlagsLineLimit) != 0 && layoutRect.Height > 0) {
        const double rows = std::floor(static_cast<double>(layoutRect.Height) / layout->lineHeight);
        const size_t fit = static_cast<size_t>(std::max(1.0, rows));
        if (layout->lines.size() > fit) layout->lines.resize(fit);
    }
    const double total = static_cast<double>(layout->lineHeight) * layout->lines.size();
    const double W = layoutRect.Width, H = layoutRect.Height;
    switch (f.lineAlign_) {
    case StringAlignmentCenter: layout->top = layoutRect.Y + (H > 0 ? (H - total) / 2 : -total / 2); break;
    case StringAlignmentFar: layout->top = layoutRect.Y + (H > 0 ? H - total : -total); break;
    default: layout->top = layoutRect.Y; break;
    }
    double left = 0, right = 0;
    for (size_t i = 0; i < layout->lines.size(); ++i) {
        const double w = tf.Width(layout->lines[i]);
        double x;
        switch (f.align_) {
        case StringAlignmentCenter: x = W > 0 ? layoutRect.X + (W - w) / 2 : layoutRect.X - w / 2; break;
        case StringAlignmentFar: x = (W > 0 ? layoutRect.X + W : layoutRect.X) - pad - w; break;
        default: x = layoutRect.X + pad; break;
        }
        layout->xs.push_back(x);
        left = i == 0 ? x : std::min(left, x);
        right = i == 0 ? x + w : std::max(right, x + w);
    }
    if (layout->lines.empty()) {
        layout->box = RectF(layoutRect.X, layoutRect.Y, 0, 0);
    } else {
        layout->box = RectF(static_cast<REAL>(left - pad), static_cast<REAL>(layout->top),
                            static_cast<REAL>(right - left + 2 * pad), static_cast<REAL>(total));
    }
    layout->clip = (f.flags_ & StringFormatFlagsNoClip) == 0 && W > 0 && H > 0;
    layout->clipRect = layoutRect;
    return Ok;
}

Status Graphics::DrawString(const WCHAR *string, INT length, const Font *font, const RectF &layoutRect,
                            const StringFormat *stringFormat, const Brush *brush) {
    if (cr_ == nullptr || brush == nullptr) return SetStatus(InvalidParameter);
    TextLayout layout;
    const Status status = LayoutString(string, length, font, layoutRect, stringFormat, &layout);
    if (status != Ok) return status;
    const bool antialias = textHint_ != TextRenderingHintSingleBitPerPixelGridFit &&
                           textHint_ != TextRenderingHintSingleBitPerPixel;
    cairo_save(cr_);
    if (layout.clip) {
        cairo_new_path(cr_);
        cairo_rectangle(cr_, layout.clipRect.X, layout.clipRect.Y, layout.clipRect.Width, layout.clipRect.Height);
        cairo_clip(cr_);
    }
    const Color c = brush->BrushColor();
    cairo_set_source_rgba(cr_, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        const double top = std::round(layout.top + static_cast<double>(i) * layout.lineHeight);
        layout.font->Draw(cr_, std::round(layout.xs[i]), top + layout.font->Ascent(), layout.lines[i], antialias);
    }
    cairo_restore(cr_);
    cairo_surface_flush(cairo_get_target(cr_));
    return Ok;
}

Status Graphics::DrawString(const WCHAR *string, INT length, const Font *font, const PointF &origin,
                            const Brush *brush) {
    return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::DrawString(const WCHAR *string, INT length, const Font *font, const PointF &origin,
                            const StringFormat *stringFormat, const Brush *brush) {
    return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), stringFormat, brush);
}

Status Graphics::MeasureString(const WCHAR *string, INT length, const Font *font, const RectF &layoutRect,
                               const StringFormat *stringFormat, RectF *boundingBox, INT *codepointsFitted,
                               INT *linesFilled) const {
    if (boundingBox == nullptr) return SetStatus(InvalidParameter);
    TextLayout layout;
    const Status status = LayoutString(string, length, font, layoutRect, stringFormat, &layout);
    if (status != Ok) return status;
    *boundingBox = layout.box;
    if (codepointsFitted != nullptr) *codepointsFitted = layout.codepoints;
    if (linesFilled != nullptr) *linesFilled = static_cast<INT>(layout.lines.size());
    return Ok;
}

Status Graphics::MeasureString(const WCHAR *string, INT length, const Font *font, const PointF &origin,
                               RectF *boundingBox) const {
    return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, boundingBox);
}

Status Graphics::MeasureString(const WCHAR *string, INT length, const Font *font, const PointF &origin,
                               const StringFormat *stringFormat, RectF *boundingBox) const {
    return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), stringFormat, boundingBox);
}

}  // namespace Gdiplus
