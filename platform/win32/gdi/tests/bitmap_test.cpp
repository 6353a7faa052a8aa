#include <gtest/gtest.h>

#include "canvas.h"

using gdi_test::Canvas;

namespace {
COLORREF Pattern(int x, int y) { return RGB(x * 7 + y, y * 13 + 1, (x ^ y) * 5); }
}  // namespace

TEST(Bitmap, DibSectionMemoryOrderFollowsTheHeight) {
    for (bool bottomUp : {false, true}) {
        SCOPED_TRACE(bottomUp);
        Canvas c(4, 3, bottomUp, RGB(0, 0, 0));
        ASSERT_NE(SetPixel(c.Dc(), 1, 0, RGB(10, 20, 30)), CLR_INVALID);
        // B G R x in memory; the top row first only in a top-down DIB.
        const size_t row = bottomUp ? 2 : 0;
        EXPECT_EQ(c.Bits()[row * 4 + 1] & 0xFFFFFFu, 0x0A141Eu);
        EXPECT_EQ(GetPixel(c.Dc(), 1, 0), RGB(10, 20, 30));
        EXPECT_EQ(GetPixel(c.Dc(), 4, 0), CLR_INVALID);
        DIBSECTION ds{};
        ASSERT_EQ(GetObject(c.Bitmap(), sizeof(ds), &ds), static_cast<int>(sizeof(DIBSECTION)));
        EXPECT_EQ(ds.dsBm.bmWidthBytes, 16);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 32);
        EXPECT_EQ(ds.dsBm.bmBits, c.Bits());
        EXPECT_EQ(ds.dsBmih.biHeight, bottomUp ? 3 : -3);
    }
}

TEST(Bitmap, BitBltBetweenDibSectionAndMemoryDcCopiesExactly) {
    const int w = 37, h = 23;
    Canvas source(w, h, /*bottomUp=*/true);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = Pattern(x, y);
            source.Bits()[(h - 1 - y) * w + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    // Into a compatible bitmap in a memory DC, then back into a top-down DIB at an offset.
    HDC mem = CreateCompatibleDC(source.Dc());
    HBITMAP compatible = CreateCompatibleBitmap(source.Dc(), w, h);
    HGDIOBJ old = SelectObject(mem, compatible);
    ASSERT_TRUE(BitBlt(mem, 0, 0, w, h, source.Dc(), 0, 0, SRCCOPY));
    Canvas target(w + 10, h + 10, /*bottomUp=*/false, RGB(1, 2, 3));
    ASSERT_TRUE(BitBlt(target.Dc(), 4, 6, w, h, mem, 0, 0, SRCCOPY));
    for (int y = 0; y < h + 10; ++y)
        for (int x = 0; x < w + 10; ++x) {
            const bool inside = x >= 4 && x < 4 + w && y >= 6 && y < 6 + h;
            ASSERT_EQ(target.At(x, y), inside ? Pattern(x - 4, y - 6) : RGB(1, 2, 3)) << x << "," << y;
        }
    // A part of the source, and an overlapping copy within one bitmap.
    ASSERT_TRUE(BitBlt(target.Dc(), 0, 0, 5, 5, mem, 10, 12, SRCCOPY));
    EXPECT_EQ(target.At(2, 3), Pattern(12, 15));
    ASSERT_TRUE(BitBlt(target.Dc(), 5, 7, 20, 10, target.Dc(), 4, 6, SRCCOPY));
    EXPECT_EQ(target.At(5, 7), Pattern(0, 0));
    EXPECT_EQ(target.At(24, 16), Pattern(19, 9));
    SelectObject(mem, old);
    DeleteObject(compatible);
    DeleteDC(mem);
}

TEST(Bitmap, StretchBltRepeatsPixels) {
    Canvas source(2, 2);
    SetPixel(source.Dc(), 0, 0, RGB(255, 0, 0));
    SetPixel(source.Dc(), 1, 0, RGB(0, 255, 0));
    SetPixel(source.Dc(), 0, 1, RGB(0, 0, 255));
    SetPixel(source.Dc(), 1, 1, RGB(0, 0, 0));
    Canvas target(8, 8);
    ASSERT_TRUE(StretchBlt(target.Dc(), 0, 0, 8, 8, source.Dc(), 0, 0, 2, 2, SRCCOPY));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(target.At(x, y), source.At(x / 4, y / 4)) << x << "," << y;
}

TEST(Bitmap, RasterOperations) {
    struct Case {
        DWORD rop;
        COLORREF expected;  // destination (0x30, 0x50, 0xF0), source (0xFF, 0x0F, 0x33), brush (0x01, 0x80, 0x00)
    } cases[] = {
        {SRCCOPY, RGB(0xFF, 0x0F, 0x33)},
        {SRCAND, RGB(0x30, 0x00, 0x30)},
        {SRCPAINT, RGB(0xFF, 0x5F, 0xF3)},
        {SRCINVERT, RGB(0xCF, 0x5F, 0xC3)},
        {NOTSRCCOPY, RGB(0x00, 0xF0, 0xCC)},
        {DSTINVERT, RGB(0xCF, 0xAF, 0x0F)},
        {PATCOPY, RGB(0x01, 0x80, 0x00)},
        {BLACKNESS, RGB(0, 0, 0)},
        {WHITENESS, RGB(255, 255, 255)},
    };
    Canvas source(3, 3, false, RGB(0xFF, 0x0F, 0x33));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rop);
        Canvas target(3, 3, true, RGB(0x30, 0x50, 0xF0));
        HBRUSH brush = CreateSolidBrush(RGB(0x01, 0x80, 0x00));
        HGDIOBJ old = SelectObject(target.Dc(), brush);
        ASSERT_TRUE(BitBlt(target.Dc(), 1, 1, 2, 2, source.Dc(), 0, 0, c.rop));
        EXPECT_EQ(target.At(2, 2), c.expected);
        EXPECT_EQ(target.At(0, 0), RGB(0x30, 0x50, 0xF0));
        SelectObject(target.Dc(), old);
        DeleteObject(brush);
    }
}

TEST(Bitmap, SelectionRulesAndObjectLifetimes) {
    const size_t before = gdi::LiveObjectCount();
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(a, 10, 10);
    BITMAP bm{};
    ASSERT_EQ(GetObject(bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 10);
    EXPECT_EQ(bm.bmBits, nullptr);  // not a DIB section
    HGDIOBJ original = SelectObject(a, bitmap);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);  // one DC at a time
    EXPECT_FALSE(DeleteObject(bitmap));           // still selected
    EXPECT_EQ(SelectObject(a, original), bitmap);  // returns the one it replaces
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_EQ(SelectObject(a, bitmap), nullptr);  // a deleted handle is refused, not used
    EXPECT_FALSE(DeleteObject(bitmap));

    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HGDIOBJ oldPen = SelectObject(a, pen);
    EXPECT_EQ(SelectObject(a, oldPen), pen);
    EXPECT_TRUE(DeleteObject(pen));
    // A font deleted while selected stays usable by that DC and goes when it is deselected.
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ oldFont = SelectObject(a, font);
    const size_t withFont = gdi::LiveObjectCount();
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(gdi::LiveObjectCount(), withFont);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32A(a, "x", 1, &size));
    SelectObject(a, oldFont);
    EXPECT_EQ(gdi::LiveObjectCount(), withFont - 1);
    EXPECT_TRUE(DeleteObject(GetStockObject(NULL_BRUSH)));  // stock objects survive
    EXPECT_NE(SelectObject(a, GetStockObject(NULL_BRUSH)), nullptr);
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_FALSE(DeleteDC(a));
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST(Bitmap, WindowSurfaceDcKeepsItsBitmap) {
    HBITMAP backing = CreateCompatibleBitmap(nullptr, 16, 16);
    HDC dc = gdi::CreateBitmapDC(backing);
    ASSERT_NE(dc, nullptr);
    HBITMAP other = CreateCompatibleBitmap(nullptr, 4, 4);
    EXPECT_EQ(SelectObject(dc, other), nullptr);
    RECT r{2, 2, 5, 5};
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
    EXPECT_EQ(GetPixel(dc, 2, 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));  // new bitmaps are black
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 16);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(backing));
    EXPECT_TRUE(DeleteObject(other));
}

TEST(Shapes, RectanglesLinesAndPolygons) {
    Canvas c(30, 30);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT r{2, 2, 8, 6};
    FillRect(c.Dc(), &r, red);
    EXPECT_EQ(c.Ink().left, 2);
    EXPECT_EQ(c.Ink().right, 8);
    EXPECT_EQ(c.Ink().bottom, 6);

    c.Fill(RGB(255, 255, 255));
    FrameRect(c.Dc(), &r, red);
    EXPECT_EQ(c.At(2, 2), RGB(255, 0, 0));
    EXPECT_EQ(c.At(7, 5), RGB(255, 0, 0));
    EXPECT_EQ(c.At(3, 3), RGB(255, 255, 255));

    // Rectangle: pen outline on the edges, brush inside.
    c.Fill(RGB(255, 255, 255));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(c.Dc(), blue);
    HGDIOBJ oldBrush = SelectObject(c.Dc(), red);
    Rectangle(c.Dc(), 10, 10, 20, 15);
    EXPECT_EQ(c.At(10, 10), RGB(0, 0, 255));
    EXPECT_EQ(c.At(19, 14), RGB(0, 0, 255));
    EXPECT_EQ(c.At(11, 11), RGB(255, 0, 0));
    EXPECT_EQ(c.At(20, 15), RGB(255, 255, 255));

    // LineTo leaves out the last point.
    c.Fill(RGB(255, 255, 255));
    POINT previous{};
    MoveToEx(c.Dc(), 3, 20, &previous);
    LineTo(c.Dc(), 12, 20);
    EXPECT_EQ(c.At(3, 20), RGB(0, 0, 255));
    EXPECT_EQ(c.At(11, 20), RGB(0, 0, 255));
    EXPECT_EQ(c.At(12, 20), RGB(255, 255, 255));
    LineTo(c.Dc(), 12, 25);  // continues from the current position
    EXPECT_EQ(c.At(12, 24), RGB(0, 0, 255));

    // A triangle: outline in the pen, inside in the brush.
    c.Fill(RGB(255, 255, 255));
    const POINT tri[] = {{5, 5}, {25, 5}, {15, 25}};
    Polygon(c.Dc(), tri, 3);
    EXPECT_EQ(c.At(15, 10), RGB(255, 0, 0));
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 255));
    EXPECT_EQ(c.At(3, 20), RGB(255, 255, 255));
    const gdi_test::Box ink = c.Ink();
    EXPECT_EQ(ink.left, 5);
    EXPECT_EQ(ink.right, 26);
    c.Save("gdi_shapes");

    SelectObject(c.Dc(), oldPen);
    SelectObject(c.Dc(), oldBrush);
    DeleteObject(blue);
    DeleteObject(red);
}
