#include <cstring>
#include <set>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using gdi_test::Box;
using gdi_test::Canvas;

namespace {

class GdiplusText : public gdiplus_test::GdiplusTest {};
class GdiplusShapes : public gdiplus_test::GdiplusTest {};

const WCHAR kText[] = L"Speaker Settings";

}  // namespace

TEST_F(GdiplusText, CentredTextLiesInItsRectangleAndMatchesMeasureString) {
    Canvas canvas(300, 100);
    Graphics g(canvas.Dc());
    Font font(L"Tahoma", 12, FontStyleRegular);  // 12 pt = 16 px at 96 dpi
    ASSERT_EQ(font.GetLastStatus(), Ok);
    SolidBrush black(Color(255, 0, 0, 0));
    StringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
    const RectF layout(20, 10, 260, 80);
    ASSERT_EQ(g.DrawString(kText, -1, &font, layout, &format, &black), Ok);
    const Box ink = canvas.Ink();
    ASSERT_FALSE(ink.Empty());
    EXPECT_GE(ink.left, 20);
    EXPECT_LE(ink.right, 280);
    EXPECT_GE(ink.top, 10);
    EXPECT_LE(ink.bottom, 90);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 150, 2.0);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 5.0);

    RectF box;
    INT fitted = 0, lines = 0;
    ASSERT_EQ(g.MeasureString(kText, -1, &font, layout, &format, &box, &fitted, &lines), Ok);
    EXPECT_EQ(fitted, 16);
    EXPECT_EQ(lines, 1);
    // The drawn pixels lie in the measured box, and the box is the ink plus the side padding.
    EXPECT_GE(ink.left, box.X);
    EXPECT_LE(ink.right, box.GetRight());
    EXPECT_GE(ink.top, box.Y);
    EXPECT_LE(ink.bottom, box.GetBottom() + 1);
    const double pad = 16.0 / 6;
    EXPECT_NEAR(box.Width - 2 * pad, ink.Width(), 3.0);
    EXPECT_NEAR(box.Height, font.GetHeight(&g), 0.01);

    // Measuring from an origin gives the same size.
    RectF atOrigin;
    ASSERT_EQ(g.MeasureString(kText, -1, &font, PointF(0, 0), &atOrigin), Ok);
    EXPECT_FLOAT_EQ(atOrigin.Width, box.Width);
    EXPECT_FLOAT_EQ(atOrigin.Height, box.Height);
    EXPECT_FLOAT_EQ(atOrigin.X, 0);
    canvas.Save("gdiplus_text_centred");
}

TEST_F(GdiplusText, AlignmentsWrappingAndClipping) {
    Font font(L"Arial", 16, FontStyleRegular, UnitPixel);
    SolidBrush black(Color(255, 0, 0, 0));
    RectF measured;
    {
        Canvas probe(10, 10);
        Graphics g(probe.Dc());
        g.MeasureString(kText, -1, &font, PointF(0, 0), &measured);
    }
    struct Case {
        StringAlignment align;
        double expectedLeft, expectedRight;  // ink edges, within 3 px
    } cases[] = {
        {StringAlignmentNear, 10 + 16.0 / 6, 10 + measured.Width - 16.0 / 6},
        {StringAlignmentFar, 290 - measured.Width + 16.0 / 6, 290 - 16.0 / 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.align);
        Canvas canvas(300, 40);
        Graphics g(canvas.Dc());
        StringFormat format;
        format.SetAlignment(c.align);
        ASSERT_EQ(g.DrawString(kText, -1, &font, RectF(10, 5, 280, 30), &format, &black), Ok);
        EXPECT_NEAR(canvas.Ink().left, c.expectedLeft, 3.0);
        EXPECT_NEAR(canvas.Ink().right, c.expectedRight, 3.0);
    }

    // A narrow rectangle wraps at blanks unless wrapping is off; then the rectangle clips.
    Canvas canvas(300, 120);
    Graphics g(canvas.Dc());
    const RectF narrow(10, 5, 80, 110);
    RectF box;
    INT lines = 0;
    g.MeasureString(kText, -1, &font, narrow, nullptr, &box, nullptr, &lines);
    EXPECT_EQ(lines, 2);
    EXPECT_NEAR(box.Height, 2 * font.GetHeight(&g), 0.01);
    EXPECT_LE(box.Width, 80);
    StringFormat noWrap(StringFormatFlagsNoWrap);
    g.MeasureString(kText, -1, &font, narrow, &noWrap, &box, nullptr, &lines);
    EXPECT_EQ(lines, 1);
    ASSERT_EQ(g.DrawString(kText, -1, &font, narrow, &noWrap, &black), Ok);
    EXPECT_LE(canvas.Ink().right, 90);
    EXPECT_GE(canvas.Ink().right, 85);
    EXPECT_LT(canvas.Ink().bottom, 5 + font.GetHeight(&g) + 1);

    // Missing font or brush: nothing drawn.
    canvas.Fill(RGB(255, 255, 255));
    EXPECT_EQ(g.DrawString(kText, -1, nullptr, narrow, nullptr, &black), InvalidParameter);
    EXPECT_EQ(g.DrawString(kText, -1, &font, narrow, nullptr, nullptr), InvalidParameter);
    EXPECT_TRUE(canvas.Ink().Empty());
}

TEST_F(GdiplusText, SingleBitHintDrawsWithoutAntialiasing) {
    auto colours = [](TextRenderingHint hint) {
        Canvas canvas(200, 40);
        Graphics g(canvas.Dc());
        g.SetTextRenderingHint(hint);
        Font font(L"Tahoma", 10);
        SolidBrush black(Color(255, 0, 0, 0));
        g.DrawString(kText, -1, &font, PointF(2, 2), &black);
        std::set<COLORREF> seen;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) seen.insert(canvas.At(x, y));
        return seen.size();
    };
    EXPECT_EQ(colours(TextRenderingHintSingleBitPerPixelGridFit), 2u);
    EXPECT_GT(colours(TextRenderingHintAntiAlias), 2u);
}

TEST_F(GdiplusText, FontsFromLogfontPointsAndPixelsAgree) {
    Canvas canvas(10, 10);
    Graphics g(canvas.Dc());
    LOGFONTA lf{};
    lf.lfHeight = -20;
    std::strcpy(lf.lfFaceName, "Tahoma");
    Font fromLogfont(canvas.Dc(), &lf);
    Font pixels(L"Tahoma", 20, FontStyleRegular, UnitPixel);
    Font points(L"Tahoma", 15);  // 15 pt = 20 px
    HFONT hfont = CreateFontIndirectA(&lf);
    Font fromHfont(canvas.Dc(), hfont);
    RectF a, b, c, d;
    g.MeasureString(kText, -1, &fromLogfont, PointF(0, 0), &a);
    g.MeasureString(kText, -1, &pixels, PointF(0, 0), &b);
    g.MeasureString(kText, -1, &points, PointF(0, 0), &c);
    g.MeasureString(kText, -1, &fromHfont, PointF(0, 0), &d);
    EXPECT_FLOAT_EQ(a.Width, b.Width);
    EXPECT_FLOAT_EQ(b.Width, c.Width);
    EXPECT_FLOAT_EQ(c.Width, d.Width);
    EXPECT_EQ(fromLogfont.GetUnit(), UnitWorld);
    EXPECT_FLOAT_EQ(fromLogfont.GetSize(), 20);
    Font bold(L"Tahoma", 15, FontStyleBold);
    RectF e;
    g.MeasureString(kText, -1, &bold, PointF(0, 0), &e);
    EXPECT_GT(e.Width, c.Width);
    FontFamily family;
    ASSERT_EQ(bold.GetFamily(&family), Ok);
    WCHAR name[LF_FACESIZE];
    family.GetFamilyName(name);
    EXPECT_EQ(name[0], L'T');
    DeleteObject(hfont);
}

TEST_F(GdiplusShapes, RectanglesEllipsesArcsAndLines) {
    Canvas canvas(60, 60);
    Graphics g(canvas.Dc());
    SolidBrush red(Color(255, 255, 0, 0));
    ASSERT_EQ(g.FillRectangle(&red, 2, 3, 5, 4), Ok);
    Box ink = canvas.Ink();
    EXPECT_EQ(ink.left, 2);
    EXPECT_EQ(ink.top, 3);
    EXPECT_EQ(ink.right, 7);
    EXPECT_EQ(ink.bottom, 7);

    // A half-transparent brush blends.
    canvas.Fill(RGB(255, 255, 255));
    SolidBrush shade(Color(0x80, 0, 0, 0));
    g.FillRectangle(&shade, Rect(0, 0, 4, 4));
    EXPECT_TRUE(gdi_test::Near(canvas.At(1, 1), RGB(127, 127, 127), 1));

    // A disc: the centre filled, the box corners not.
    canvas.Fill(RGB(255, 255, 255));
    ASSERT_EQ(g.FillEllipse(&red, 10, 10, 20, 20), Ok);
    EXPECT_EQ(canvas.At(20, 20), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(11, 11), RGB(255, 255, 255));
    ink = canvas.Ink();
    EXPECT_NEAR(ink.left, 10, 1);
    EXPECT_NEAR(ink.right, 31, 1);

    // Arcs from 135 degrees sweeping 90 lie left of the box centre only; 315 sweeping 90 right only.
    canvas.Fill(RGB(255, 255, 255));
    Pen pen(Color(255, 200, 200, 0), 1.0f);
    ASSERT_EQ(g.DrawArc(&pen, 10, 10, 30, 30, 135, 90), Ok);
    ink = canvas.Ink();
    EXPECT_NEAR(ink.left, 10, 1);
    EXPECT_LT(ink.right, 25);
    canvas.Fill(RGB(255, 255, 255));
    g.DrawArc(&pen, 10, 10, 30, 30, 315, 90);
    ink = canvas.Ink();
    EXPECT_GT(ink.left, 25);
    EXPECT_NEAR(ink.right, 41, 1);

    // Lines include both end points.
    canvas.Fill(RGB(255, 255, 255));
    ASSERT_EQ(g.DrawLine(&pen, 5, 50, 15, 50), Ok);
    ink = canvas.Ink();
    EXPECT_EQ(ink.left, 5);
    EXPECT_EQ(ink.right, 16);
    EXPECT_EQ(ink.Height(), 1);

    // Pie and polygon.
    canvas.Fill(RGB(255, 255, 255));
    g.FillPie(&red, 10, 10, 40, 40, 0, 90);  // the lower right quarter
    EXPECT_EQ(canvas.At(35, 35), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(20, 20), RGB(255, 255, 255));
    const Point triangle[] = {Point(0, 0), Point(8, 0), Point(0, 8)};
    g.FillPolygon(&red, triangle, 3);
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(7, 7), RGB(255, 255, 255));
    EXPECT_EQ(g.FillRectangle(nullptr, 0, 0, 1, 1), InvalidParameter);
    canvas.Save("gdiplus_shapes");
}

TEST_F(GdiplusText, TextThroughAnOffscreenBitmapMatchesDirectDrawing) {
    // The skin helpers draw a text into a transparent ARGB bitmap and then draw that bitmap.
    Font font(L"Tahoma", 9);
    SolidBrush brush(Color(255, 20, 40, 160));
    StringFormat format;
    format.SetAlignment(StringAlignmentCenter);
    Canvas direct(120, 30), indirect(120, 30);
    {
        Graphics g(direct.Dc());
        g.SetTextRenderingHint(TextRenderingHintSingleBitPerPixelGridFit);
        ASSERT_EQ(g.DrawString(kText, -1, &font, RectF(10, 5, 100, 20), &format, &brush), Ok);
    }
    {
        Bitmap text(100, 20, PixelFormat32bppARGB);
        Graphics onBitmap(&text);
        onBitmap.SetTextRenderingHint(TextRenderingHintSingleBitPerPixelGridFit);
        ASSERT_EQ(onBitmap.DrawString(kText, -1, &font, RectF(0, 0, 100, 20), &format, &brush), Ok);
        Graphics g(indirect.Dc());
        ASSERT_EQ(g.DrawImage(&text, 10, 5, 100, 20), Ok);
    }
    ASSERT_FALSE(direct.Ink().Empty());
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(direct.At(x, y), indirect.At(x, y)) << x << "," << y;
}
