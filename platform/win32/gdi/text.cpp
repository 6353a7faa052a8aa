// GDI fonts and text: CreateFont*, TextOut, ExtTextOut, DrawText, extents and metrics.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/painter.h"

using namespace gdi;

namespace {

HFONT__ *FontOf(HDC__ *dc) {
    HFONT__ *font = LookupAs<HFONT__>(dc->font, Kind::Font);
    return font != nullptr ? font : static_cast<HFONT__ *>(StockFont(SYSTEM_FONT));
}

bool Antialiased(const HFONT__ *font) { return font->logfont.lfQuality != NONANTIALIASED_QUALITY; }

// Text at (x, top of the cell) in the DC's text colour, the cell filled first when opaque.
void DrawLine(const DcPainter &p, const HFONT__ *font, int x, int top, const std::u32string &text, bool opaque) {
    const TextFont &tf = *font->text;
    if (opaque) {
        p.FillBox(x, top, x + static_cast<LONG>(std::ceil(tf.Width(text))), top + tf.Height(), p.Dc()->bkColor);
    }
    p.SetColor(p.Dc()->textColor);
    tf.Draw(p.Cr(), x, top + tf.Ascent(), text, Antialiased(font));
}

// Removes the mnemonic markers: "&x" shows x, "&&" shows "&".
std::u32string StripPrefixes(const std::u32string &text) {
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'&') {
            if (i + 1 < text.size()) out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

BOOL ExtTextOutImpl(HDC hdc, int x, int y, UINT options, const RECT *rect, const std::u32string &text) {
    DcPainter p(hdc);
    if (!p.Ok()) return FALSE;
    HFONT__ *font = FontOf(p.Dc());
    if (rect != nullptr && (options & ETO_OPAQUE) != 0) {
        p.FillBox(rect->left, rect->top, rect->right, rect->bottom, p.Dc()->bkColor);
    }
    if (rect != nullptr && (options & ETO_CLIPPED) != 0) {
        cairo_new_path(p.Cr());
        cairo_rectangle(p.Cr(), rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        cairo_clip(p.Cr());
    }
    DrawLine(p, font, x, y, text, p.Dc()->bkMode == OPAQUE);
    return TRUE;
}

int DrawTextImpl(HDC hdc, std::u32string text, LPRECT rc, UINT format) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr || rc == nullptr) return 0;
    HFONT__ *font = FontOf(dc);
    const TextFont &tf = *font->text;
    if ((format & DT_NOPREFIX) == 0) text = StripPrefixes(text);
    const bool single = (format & DT_SINGLELINE) != 0;
    const LONG width = rc->right - rc->left;
    const double wrapWidth = (!single && (format & DT_WORDBREAK) != 0) ? std::max<LONG>(width, 1) : 0;
    std::vector<std::u32string> lines = BreakLines(tf, text, wrapWidth, single);
    if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0) {
        for (std::u32string &line : lines) line = EllipsizeToWidth(tf, line, width);
    }
    const int lineHeight = tf.Height();
    const int textHeight = lineHeight * static_cast<int>(lines.size());

    if ((format & DT_CALCRECT) != 0) {
        double widest = 0;
        for (const std::u32string &line : lines) widest = std::max(widest, tf.Width(line));
        rc->right = rc->left + static_cast<LONG>(std::ceil(widest));
        rc->bottom = rc->top + textHeight;
        return textHeight;
    }

    int top = rc->top;
    if (single && (format & DT_VCENTER) != 0) {
        top = rc->top + (rc->bottom - rc->top - lineHeight) / 2;
    } else if (single && (format & DT_BOTTOM) != 0) {
        top = rc->bottom - lineHeight;
    }
    DcPainter p(hdc);
    if (!p.Ok()) return 0;
    if ((format & DT_NOCLIP) == 0) {
        cairo_new_path(p.Cr());
        cairo_rectangle(p.Cr(), rc->left, rc->top, width, rc->bottom - rc->top);
        cairo_clip(p.Cr());
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        const LONG lw = static_cast<LONG>(std::ceil(tf.Width(lines[i])));
        LONG x = rc->left;
        if ((format & DT_CENTER) != 0) {
            x = rc->left + (width - lw) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            x = rc->right - lw;
        }
        DrawLine(p, font, x, top + static_cast<int>(i) * lineHeight, lines[i], dc->bkMode == OPAQUE);
    }
    if ((format & (DT_VCENTER | DT_BOTTOM)) != 0 && single) return top - rc->top + textHeight;
    return textHeight;
}

void FillMetrics(HDC hdc, TEXTMETRICW *tm) {
    std::memset(tm, 0, sizeof(*tm));
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    const HFONT__ *font = FontOf(dc);
    const TextFont &tf = *font->text;
    tm->tmHeight = tf.Height();
    tm->tmAscent = tf.Ascent();
    tm->tmDescent = tf.Descent();
    tm->tmInternalLeading = std::max<LONG>(0, tf.Height() - static_cast<LONG>(std::lround(tf.Em())));
    tm->tmExternalLeading = std::max(0, tf.LineSpacing() - tf.Height());
    tm->tmAveCharWidth = static_cast<LONG>(std::lround(tf.AverageWidth()));
    tm->tmMaxCharWidth = static_cast<LONG>(std::lround(tf.MaxWidth()));
    tm->tmWeight = tf.Bold() ? FW_BOLD : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = LogPixels();
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = tf.Italic() ? 1 : 0;
    tm->tmUnderlined = font->logfont.lfUnderline;
    tm->tmStruckOut = font->logfont.lfStrikeOut;
    tm->tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS | 0x04;  // TrueType
    tm->tmCharSet = font->logfont.lfCharSet;
}

}  // namespace

HFONT WINAPI CreateFontIndirectW(const LOGFONTW *lplf) {
    if (lplf == nullptr) return nullptr;
    HFONT__ *font = new HFONT__();
    font->logfont = *lplf;
    const bool bold = lplf->lfWeight >= FW_SEMIBOLD;
    const bool italic = lplf->lfItalic != 0;
    double em = 12;
    if (lplf->lfHeight < 0) {
        em = -static_cast<double>(lplf->lfHeight);
    } else if (lplf->lfHeight > 0) {
        em = TextFont::EmForCellHeight(lplf->lfHeight, bold, italic);  // a positive height is the cell
    }
    font->text = std::make_unique<TextFont>(em, bold, italic, lplf->lfUnderline != 0, lplf->lfStrikeOut != 0);
    return Register(font);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA *lplf) {
    if (lplf == nullptr) return nullptr;
    LOGFONTW w{};
    std::memcpy(&w, lplf, offsetof(LOGFONTA, lfFaceName));
    for (int i = 0; i < LF_FACESIZE; ++i) {
        w.lfFaceName[i] = static_cast<WCHAR>(static_cast<uint8_t>(lplf->lfFaceName[i]));
    }
    w.lfFaceName[LF_FACESIZE - 1] = 0;
    return CreateFontIndirectW(&w);
}

HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName) {
    LOGFONTW lf{cHeight, cWidth, cEscapement, cOrientation, cWeight, static_cast<BYTE>(bItalic),
                static_cast<BYTE>(bUnderline), static_cast<BYTE>(bStrikeOut), static_cast<BYTE>(iCharSet),
                static_cast<BYTE>(iOutPrecision), static_cast<BYTE>(iClipPrecision), static_cast<BYTE>(iQuality),
                static_cast<BYTE>(iPitchAndFamily), {}};
    for (int i = 0; pszFaceName != nullptr && pszFaceName[i] != 0 && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = pszFaceName[i];
    return CreateFontIndirectW(&lf);
}

HFONT WINAPI CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                         DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision,
                         DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    WCHAR face[LF_FACESIZE] = {};
    for (int i = 0; pszFaceName != nullptr && pszFaceName[i] != 0 && i < LF_FACESIZE - 1; ++i)
        face[i] = static_cast<WCHAR>(static_cast<uint8_t>(pszFaceName[i]));
    return CreateFontW(cHeight, cWidth, cEscapement, cOrientation, cWeight, bItalic, bUnderline, bStrikeOut, iCharSet,
                       iOutPrecision, iClipPrecision, iQuality, iPitchAndFamily, face);
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    if (lpString == nullptr || c < 0) return FALSE;
    return ExtTextOutImpl(hdc, x, y, 0, nullptr, AnsiToText(lpString, c));
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    if (lpString == nullptr || c < 0) return FALSE;
    return ExtTextOutImpl(hdc, x, y, 0, nullptr, WideToText(lpString, c));
}

BOOL WINAPI ExtTextOutA(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCSTR lpString, UINT c,
                        const INT *lpDx) {
    (void)lpDx;
    const std::u32string text = lpString != nullptr ? AnsiToText(lpString, static_cast<int>(c)) : std::u32string();
    return ExtTextOutImpl(hdc, x, y, options, lprect, text);
}

BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT *lprect, LPCWSTR lpString, UINT c,
                        const INT *lpDx) {
    (void)lpDx;
    const std::u32string text = lpString != nullptr ? WideToText(lpString, static_cast<int>(c)) : std::u32string();
    return ExtTextOutImpl(hdc, x, y, options, lprect, text);
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, LPSIZE psizl) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr || psizl == nullptr || (lpString == nullptr && c != 0) || c < 0) return FALSE;
    const TextFont &tf = *FontOf(dc)->text;
    psizl->cx = static_cast<LONG>(std::ceil(tf.Width(AnsiToText(lpString, c))));
    psizl->cy = tf.Height();
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    HDC__ *dc = LookupAs<HDC__>(hdc, Kind::Dc);
    if (dc == nullptr || psizl == nullptr || (lpString == nullptr && c != 0) || c < 0) return FALSE;
    const TextFont &tf = *FontOf(dc)->text;
    psizl->cx = static_cast<LONG>(std::ceil(tf.Width(WideToText(lpString, c))));
    psizl->cy = tf.Height();
    return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    if (LookupAs<HDC__>(hdc, Kind::Dc) == nullptr || lptm == nullptr) return FALSE;
    FillMetrics(hdc, lptm);
    return TRUE;
}

BOOL WINAPI GetTextMetricsA(HDC hdc, LPTEXTMETRICA lptm) {
    if (LookupAs<HDC__>(hdc, Kind::Dc) == nullptr || lptm == nullptr) return FALSE;
    TEXTMETRICW w;
    FillMetrics(hdc, &w);
    std::memcpy(lptm, &w, offsetof(TEXTMETRICA, tmFirstChar));
    lptm->tmFirstChar = 0x1E;
    lptm->tmLastChar = 0xFF;
    lptm->tmDefaultChar = 0x1F;
    lptm->tmBreakChar = 0x20;
    lptm->tmItalic = w.tmItalic;
    lptm->tmUnderlined = w.tmUnderlined;
    lptm->tmStruckOut = w.tmStruckOut;
    lptm->tmPitchAndFamily = w.tmPitchAndFamily;
    lptm->tmCharSet = w.tmCharSet;
    return TRUE;
}

int WINAPI DrawTextA(HDC hdc, LPCSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    if (lpchText == nullptr) return 0;
    return DrawTextImpl(hdc, AnsiToText(lpchText, cchText < 0 ? -1 : cchText), lprc, format);
}

int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    if (lpchText == nullptr) return 0;
    return DrawTextImpl(hdc, WideToText(lpchText, cchText < 0 ? -1 : cchText), lprc, format);
}
