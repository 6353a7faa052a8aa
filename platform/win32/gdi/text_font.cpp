// Text measurement and drawing with Cairo over fontconfig, shared by GDI and GDI+.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <mutex>

#include "gdi/host.h"
#include "machine/wide_text.h"

namespace gdi {

namespace {

// The one free face standing in for every face the programs name.
constexpr const char *kFamily = "DejaVu Sans";

cairo_font_face_t *Face(bool bold, bool italic) {
    static cairo_font_face_t *faces[4] = {};
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    cairo_font_face_t *&face = faces[(bold ? 1 : 0) + (italic ? 2 : 0)];
    if (face == nullptr) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(kFamily));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern *match = FcFontMatch(nullptr, pattern, &result);
        face = cairo_ft_font_face_create_for_pattern(match != nullptr ? match : pattern);
        if (match != nullptr) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    return face;
}

cairo_font_options_t *Options(bool antialias) {
    cairo_font_options_t *options = cairo_font_options_create();
    // Whole-pixel advances keep measured and drawn widths identical.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    return options;
}

std::vector<cairo_glyph_t> Glyphs(cairo_scaled_font_t *font, double x, double y, const std::u32string &text) {
    const std::string utf8 = TextToUtf8(text);
    cairo_glyph_t *glyphs = nullptr;
    int count = 0;
    std::vector<cairo_glyph_t> out;
    if (cairo_scaled_font_text_to_glyphs(font, x, y, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count,
                                         nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
        out.assign(glyphs, glyphs + count);
    }
    cairo_glyph_free(glyphs);
    return out;
}

}  // namespace

TextFont::TextFont(double emPixels, bool bold, bool italic, bool underline, bool strikeOut)
    : em_(emPixels > 0 ? emPixels : 12), bold_(bold), italic_(italic), underline_(underline), strikeOut_(strikeOut) {
    face_ = cairo_font_face_reference(Face(bold, italic));
    cairo_matrix_t size, ctm;
    cairo_matrix_init_scale(&size, em_, em_);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t *options = Options(true);
    scaled_ = cairo_scaled_font_create(face_, &size, &ctm, options);
    cairo_font_options_destroy(options);
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(scaled_, &fe);
    ascent_ = static_cast<int>(std::lround(fe.ascent));
    descent_ = static_cast<int>(std::lround(fe.descent));
    lineSpacing_ = std::max(static_cast<int>(std::lround(fe.height)), ascent_ + descent_);
    averageWidth_ = Width(U"x");
    maxWidth_ = fe.max_x_advance;
}

TextFont::~TextFont() {
    cairo_scaled_font_destroy(scaled_);
    cairo_font_face_destroy(face_);
}

double TextFont::Width(const std::u32string &text) const {
    if (text.empty()) return 0;
    const std::vector<cairo_glyph_t> glyphs = Glyphs(scaled_, 0, 0, text);
    cairo_text_extents_t te;
    cairo_scaled_font_glyph_extents(scaled_, glyphs.data(), static_cast<int>(glyphs.size()), &te);
    return te.x_advance;
}

void TextFont::Draw(cairo_t *cr, double x, double baseline, const std::u32string &text, bool antialias) const {
    if (text.empty()) return;
    // Glyphs are rendered into a coverage mask in plain top-down pixels, then painted through it.
    // A bottom-up surface (flipped transform) thus shows exactly the pixels of a top-down one.
    const double width = Width(text);
    const int left = static_cast<int>(std::floor(x)) - static_cast<int>(std::ceil(em_ / 2)) - 2;
    const int top = static_cast<int>(std::floor(baseline)) - ascent_ - static_cast<int>(std::ceil(em_ / 2)) - 2;
    const int maskWidth = static_cast<int>(std::ceil(width + em_)) + 6;
    const int maskHeight = ascent_ + descent_ + static_cast<int>(std::ceil(em_)) + 6;
    cairo_surface_t *mask = cairo_image_surface_create(CAIRO_FORMAT_A8, maskWidth, maskHeight);
    cairo_t *m = cairo_create(mask);
    cairo_translate(m, -left, -top);
    const std::vector<cairo_glyph_t> glyphs = Glyphs(scaled_, x, baseline, text);
    cairo_set_font_face(m, face_);
    cairo_set_font_size(m, em_);
    cairo_font_options_t *options = Options(antialias);
    cairo_set_font_options(m, options);
    cairo_font_options_destroy(options);
    cairo_show_glyphs(m, glyphs.data(), static_cast<int>(glyphs.size()));
    if (underline_ || strikeOut_) {
        const double thickness = std::max(1.0, std::round(em_ / 14));
        cairo_new_path(m);
        const double lineLeft = std::round(x), lineWidth = std::round(width);
        if (underline_) {
            cairo_rectangle(m, lineLeft, std::round(baseline + std::max(1.0, em_ / 10)), lineWidth, thickness);
        }
        if (strikeOut_) cairo_rectangle(m, lineLeft, std::round(baseline - ascent_ * 0.3), lineWidth, thickness);
        cairo_fill(m);
    }
    cairo_destroy(m);
    cairo_surface_flush(mask);

    cairo_pattern_t *pattern = cairo_pattern_create_for_surface(mask);
    cairo_matrix_t shift;
    cairo_matrix_init_translate(&shift, -left, -top);
    cairo_pattern_set_matrix(pattern, &shift);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_mask(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(mask);
}

double TextFont::EmForCellHeight(double cellPixels, bool bold, bool italic) {
    cairo_matrix_t size, ctm;
    cairo_matrix_init_scale(&size, 1000, 1000);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_scaled_font_t *font = cairo_scaled_font_create(Face(bold, italic), &size, &ctm, options);
    cairo_font_extents_t fe;
    cairo_scaled_font_extents(font, &fe);
    cairo_scaled_font_destroy(font);
    cairo_font_options_destroy(options);
    const double cellPerEm = (fe.ascent + fe.descent) / 1000;
    return cellPerEm > 0 ? cellPixels / cellPerEm : cellPixels;
}

std::vector<std::u32string> BreakLines(const TextFont &font, const std::u32string &text, double maxWidth,
                                       bool singleLine) {
    std::vector<std::u32string> paragraphs;
    if (singleLine) {
        std::u32string line;
        for (char32_t c : text) {
            if (c != U'\r' && c != U'\n') line += c;
        }
        paragraphs.push_back(line);
    } else {
        std::u32string line;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r') continue;
            if (text[i] == U'\n') {
                paragraphs.push_back(line);
                line.clear();
            } else {
                line += text[i];
            }
        }
        paragraphs.push_back(line);
    }
    if (maxWidth <= 0) return paragraphs;

    std::vector<std::u32string> lines;
    for (const std::u32string &p : paragraphs) {
        size_t start = 0;
        if (p.empty()) {
            lines.push_back(p);
            continue;
        }
        while (start < p.size()) {
            // Longest run of whole words from start that fits; at least one word.
            size_t end = start, fit = std::u32string::npos;
            while (end < p.size()) {
                size_t wordEnd = end;
                while (wordEnd < p.size() && p[wordEnd] == U' ') ++wordEnd;
                while (wordEnd < p.size() && p[wordEnd] != U' ') ++wordEnd;
                if (font.Width(p.substr(start, wordEnd - start)) > maxWidth && fit != std::u32string::npos) break;
                fit = wordEnd;
                end = wordEnd;
            }
            lines.push_back(p.substr(start, fit - start));
            start = fit;
            while (start < p.size() && p[start] == U' ') ++start;  // blanks at a break vanish
        }
    }
    return lines;
}

std::u32string EllipsizeToWidth(const TextFont &font, const std::u32string &line, double maxWidth) {
    if (font.Width(line) <= maxWidth) return line;
    for (size_t keep = line.size(); keep-- > 0;) {
        std::u32string candidate = line.substr(0, keep) + U"...";
        if (font.Width(candidate) <= maxWidth) return candidate;
    }
    return U"...";
}

std::u32string AnsiToText(const char *text, int count) {
    std::u32string out;
    if (text == nullptr) return out;
    for (int i = 0; count < 0 ? text[i] != 0 : i < count; ++i) {
        out += static_cast<char32_t>(static_cast<uint8_t>(text[i]));  // bytes 0-255 map one to one
    }
    return out;
}

std::u32string WideToText(const WCHAR *text, int count) {
    std::u32string out;
    if (text == nullptr) return out;
    for (int i = 0; count < 0 ? text[i] != 0 : i < count; ++i) {
        const char32_t c = static_cast<char16_t>(text[i]);
        const bool more = count < 0 ? text[i + 1] != 0 : i + 1 < count;
        if (c >= 0xD800 && c < 0xDC00 && more) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                out += 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
                continue;
            }
        }
        out += (c >= 0xD800 && c < 0xE000) ? U'\uFFFD' : c;
    }
    return out;
}

std::string TextToUtf8(const std::u32string &text) {
    std::string out;
    for (char32_t c : text) {
        machine::AppendUtf8(out, c);
    }
    return out;
}

}  // namespace gdi

// Fontconfig keeps a few blocks of its parsed configuration for the life of the process; the leak
// checker of sanitized builds is told so (the hook is unused otherwise).
extern "C" __attribute__((weak)) const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
