#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "canvas.h"

using gdi_test::Box;
using gdi_test::Canvas;

namespace {

HFONT MakeFont(int height, const char *face, int weight = FW_NORMAL) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

// A canvas with a font selected, black text on white, transparent background.
struct TextCanvas : Canvas {
    TextCanvas(int w, int h, HFONT f) : Canvas(w, h), font(f) {
        old = SelectObject(Dc(), font);
        SetBkMode(Dc(), TRANSPARENT);
        SetTextColor(Dc(), RGB(0, 0, 0));
    }
    ~TextCanvas() {
        SelectObject(Dc(), old);
        DeleteObject(font);
    }
    HFONT font;
    HGDIOBJ old;
};

bool SamePixels(const Canvas &a, const Canvas &b) {
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.At(x, y) != b.At(x, y)) return false;
    return true;
}

}  // namespace

TEST(GdiText, ExtentAndMetricsMatchTheInk) {
    TextCanvas c(300, 60, MakeFont(-20, "Tahoma"));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.Dc(), &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GE(tm.tmHeight, 20);
    EXPECT_LE(tm.tmHeight, 26);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 20);
    SIZE size{};
    const char *text = "Volume Mixer";
    ASSERT_TRUE(GetTextExtentPoint32A(c.Dc(), text, static_cast<int>(std::strlen(text)), &size));
    EXPECT_EQ(size.cy, tm.tmHeight);
    ASSERT_TRUE(TextOutA(c.Dc(), 10, 5, text, static_cast<int>(std::strlen(text))));
    const Box ink = c.Ink();
    ASSERT_FALSE(ink.Empty());
    // The ink lies in the cell the extent describes, and spans nearly all of its width.
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 10 + size.cx + 1);
    EXPECT_GE(ink.Width(), size.cx - 4);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, 5 + size.cy);

    // A positive height is the cell height.
    HFONT cell = MakeFont(30, "Arial");
    HGDIOBJ old = SelectObject(c.Dc(), cell);
    GetTextMetricsA(c.Dc(), &tm);
    EXPECT_NEAR(tm.tmHeight, 30, 1);
    SelectObject(c.Dc(), old);
    DeleteObject(cell);
}

TEST(GdiText, EveryFaceNameMapsOntoTheBundledFace) {
    TextCanvas a(200, 40, MakeFont(-16, "Tahoma"));
    TextCanvas b(200, 40, MakeFont(-16, "MS Shell Dlg"));
    TextCanvas bold(200, 40, MakeFont(-16, "Tahoma", FW_BOLD));
    for (Canvas *c : {static_cast<Canvas *>(&a), static_cast<Canvas *>(&b), static_cast<Canvas *>(&bold)})
        TextOutA(c->Dc(), 2, 2, "Speaker 5.1", 11);
    EXPECT_TRUE(SamePixels(a, b));
    EXPECT_FALSE(SamePixels(a, bold));
    SIZE regular{}, heavy{};
    GetTextExtentPoint32A(a.Dc(), "Speaker 5.1", 11, &regular);
    GetTextExtentPoint32A(bold.Dc(), "Speaker 5.1", 11, &heavy);
    EXPECT_GT(heavy.cx, regular.cx);
}

TEST(GdiText, OpaqueBackgroundAndColourTopByteIgnored) {
    TextCanvas c(100, 30, MakeFont(-14, "Tahoma"));
    SetBkMode(c.Dc(), OPAQUE);
    SetBkColor(c.Dc(), RGB(0, 255, 0));
    EXPECT_EQ(SetTextColor(c.Dc(), 0xFF0000FFu), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(c.Dc()), RGB(255, 0, 0));
    TextOutA(c.Dc(), 0, 0, "Hi", 2);
    SIZE size{};
    GetTextExtentPoint32A(c.Dc(), "Hi", 2, &size);
    EXPECT_EQ(c.At(0, size.cy - 1), RGB(0, 255, 0));  // the cell is filled
    EXPECT_EQ(c.At(size.cx + 2, 0), RGB(255, 255, 255));
    bool red = false;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) red |= c.At(x, y) == RGB(255, 0, 0);
    EXPECT_TRUE(red);

    // The solid fill MFC builds from the background colour: ExtTextOut with ETO_OPAQUE and no text.
    SetBkColor(c.Dc(), RGB(10, 20, 30));
    RECT fill{50, 5, 60, 15};
    ASSERT_TRUE(ExtTextOutA(c.Dc(), 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr));
    EXPECT_EQ(c.At(50, 5), RGB(10, 20, 30));
    EXPECT_EQ(c.At(59, 14), RGB(10, 20, 30));
    EXPECT_EQ(c.At(60, 14), RGB(255, 255, 255));
}

TEST(GdiText, DrawTextCentresSingleLineInTheRectangle) {
    TextCanvas c(200, 80, MakeFont(-16, "Tahoma"));
    RECT rc{20, 10, 180, 70};
    const int height = DrawTextA(c.Dc(), "Centre", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    TEXTMETRICA tm{};
    GetTextMetricsA(c.Dc(), &tm);
    // The result is the offset from the top to the bottom of the drawn line.
    EXPECT_EQ(height, (60 - tm.tmHeight) / 2 + tm.tmHeight);
    const Box ink = c.Ink();
    ASSERT_FALSE(ink.Empty());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 2.0);
    const int cellTop = 10 + (60 - tm.tmHeight) / 2;
    EXPECT_GE(ink.top, cellTop);
    EXPECT_LE(ink.bottom, cellTop + tm.tmHeight);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 40, 4.0);

    RECT calc{20, 10, 180, 70};
    EXPECT_EQ(DrawTextA(c.Dc(), "Centre", -1, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    SIZE size{};
    GetTextExtentPoint32A(c.Dc(), "Centre", 6, &size);
    EXPECT_EQ(calc.right - calc.left, size.cx);
    EXPECT_EQ(calc.bottom - calc.top, tm.tmHeight);

    // Right alignment and "&" prefixes.
    c.Fill(RGB(255, 255, 255));
    DrawTextA(c.Dc(), "&Reset", -1, &rc, DT_RIGHT | DT_SINGLELINE);
    GetTextExtentPoint32A(c.Dc(), "Reset", 5, &size);
    EXPECT_LE(c.Ink().right, 180);
    EXPECT_GE(c.Ink().left, 180 - size.cx);
    c.Save("gdi_drawtext");
}

TEST(GdiText, EndEllipsisShortensToTheWidthAndClips) {
    const char *text = "Recording source: Stereo Mix (front panel)";
    TextCanvas c(200, 30, MakeFont(-14, "Tahoma"));
    RECT rc{10, 5, 110, 25};
    DrawTextA(c.Dc(), text, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    Box ink = c.Ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_LE(ink.right, 110);

    // The same pixels as the longest prefix that fits with "..." drawn plainly.
    std::string fitted;
    for (size_t keep = std::strlen(text); keep-- > 0;) {
        const std::string candidate = std::string(text, keep) + "...";
        SIZE size{};
        GetTextExtentPoint32A(c.Dc(), candidate.c_str(), static_cast<int>(candidate.size()), &size);
        if (size.cx <= 100) {
            fitted = candidate;
            break;
        }
    }
    ASSERT_GT(fitted.size(), 3u);
    TextCanvas plain(200, 30, MakeFont(-14, "Tahoma"));
    TextOutA(plain.Dc(), 10, 5, fitted.c_str(), static_cast<int>(fitted.size()));
    EXPECT_TRUE(SamePixels(c, plain));

    // The word form shortens the same way.
    TextCanvas word(200, 30, MakeFont(-14, "Tahoma"));
    DrawTextA(word.Dc(), text, -1, &rc, DT_LEFT | DT_SINGLELINE | DT_WORD_ELLIPSIS);
    EXPECT_TRUE(SamePixels(word, plain));

    // Without the flag the text is clipped at the rectangle instead.
    TextCanvas clipped(200, 30, MakeFont(-14, "Tahoma"));
    DrawTextA(clipped.Dc(), text, -1, &rc, DT_LEFT | DT_SINGLELINE);
    EXPECT_EQ(clipped.Ink().right, 110);
    EXPECT_FALSE(SamePixels(c, clipped));

    // A text that fits is left alone.
    TextCanvas shortText(200, 30, MakeFont(-14, "Tahoma"));
    TextCanvas shortPlain(200, 30, MakeFont(-14, "Tahoma"));
    DrawTextA(shortText.Dc(), "Mic", -1, &rc, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    TextOutA(shortPlain.Dc(), 10, 5, "Mic", 3);
    EXPECT_TRUE(SamePixels(shortText, shortPlain));
}

TEST(GdiText, WordBreakWrapsAtBlanksAndCalcRectCountsLines) {
    TextCanvas c(200, 120, MakeFont(-14, "Tahoma"));
    TEXTMETRICA tm{};
    GetTextMetricsA(c.Dc(), &tm);
    const char *text = "Front panel jacks are disabled while the rear ones are in use";
    RECT calc{10, 10, 110, 10};
    const int height = DrawTextA(c.Dc(), text, -1, &calc, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GE(height, 3 * tm.tmHeight);
    EXPECT_EQ(height % tm.tmHeight, 0);
    EXPECT_EQ(calc.bottom - calc.top, height);
    EXPECT_LE(calc.right, 110);

    RECT rc{10, 10, 110, 110};
    EXPECT_EQ(DrawTextA(c.Dc(), text, -1, &rc, DT_WORDBREAK), height);
    const Box ink = c.Ink();
    EXPECT_LE(ink.right, 110);
    EXPECT_GT(ink.Height(), 2 * tm.tmHeight);
    EXPECT_LE(ink.bottom, 10 + height);

    // Line feeds break lines unless the text is single-line.
    RECT two{0, 0, 200, 0};
    EXPECT_EQ(DrawTextA(c.Dc(), "a\r\nb", -1, &two, DT_CALCRECT), 2 * tm.tmHeight);
    RECT one{0, 0, 200, 0};
    EXPECT_EQ(DrawTextA(c.Dc(), "a\r\nb", -1, &one, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
}

TEST(GdiText, BottomUpAndTopDownSurfacesShowTheSameText) {
    Canvas top(160, 40, /*bottomUp=*/false), bottom(160, 40, /*bottomUp=*/true);
    for (Canvas *c : {&top, &bottom}) {
        HFONT font = MakeFont(-15, "Tahoma");
        HGDIOBJ old = SelectObject(c->Dc(), font);
        SetBkMode(c->Dc(), TRANSPARENT);
        RECT rc{0, 0, 160, 40};
        DrawTextA(c->Dc(), "Line In / Mic", -1, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(c->Dc(), old);
        DeleteObject(font);
    }
    ASSERT_FALSE(top.Ink().Empty());
    EXPECT_TRUE(SamePixels(top, bottom));
}
