#include <cstdio>
#include <cstring>
#include <fstream>

// INT32 comes from basetsd.h; keep libjpeg from declaring its own.
#define XMD_H
#include <jpeglib.h>

#include "gdiplus_fixture.h"

using namespace Gdiplus;
using gdi_test::Canvas;
using gdi_test::Near;

namespace {

class GdiplusImage : public gdiplus_test::GdiplusTest {
protected:
    // 4 x 4: (0, 0) fully transparent; columns 0-1 opaque red; columns 2-3 blue at alpha 128.
    std::string TransparentPng() {
        std::vector<uint32_t> px(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) px[y * 4 + x] = x < 2 ? 0xFFFF0000u : 0x800000FFu;
        px[0] = 0x00FF0000u;
        // One file per test: CTest runs the tests of this fixture side by side.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return WritePng("gdiplus_test_alpha_" + name + ".png", 4, 4, px);
    }
};

COLORREF BlueOverWhite() { return RGB(127, 127, 255); }

}  // namespace

TEST(GdiplusStartupRule, ObjectsNeedStartup) {
    Bitmap before(2, 2);
    EXPECT_EQ(before.GetLastStatus(), GdiplusNotInitialized);
    EXPECT_EQ(before.GetWidth(), 0u);
    ULONG_PTR token = 0;
    GdiplusStartupInput input;
    EXPECT_EQ(GdiplusStartup(nullptr, &input, nullptr), InvalidParameter);
    ASSERT_EQ(GdiplusStartup(&token, &input, nullptr), Ok);
    {
        Bitmap after(2, 2);
        EXPECT_EQ(after.GetLastStatus(), Ok);
        EXPECT_EQ(after.GetWidth(), 2u);
    }
    GdiplusShutdown(token);
}

TEST_F(GdiplusImage, MissingOrUnreadableFileGivesWidthZero) {
    const std::string text = OutPath("gdiplus_test_not_an_image.png");
    std::ofstream(text) << "not an image";
    const std::string truncated = OutPath("gdiplus_test_truncated.png");
    std::ofstream(truncated, std::ios::binary).write("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    Canvas canvas(8, 8);
    Graphics g(canvas.Dc());
    for (const std::string &path : {OutPath("no/such/file.png"), text, truncated}) {
        SCOPED_TRACE(path);
        Bitmap bitmap(Wide(path).data());
        EXPECT_NE(bitmap.GetLastStatus(), Ok);
        EXPECT_EQ(bitmap.GetWidth(), 0u);
        EXPECT_EQ(bitmap.GetHeight(), 0u);
        EXPECT_EQ(g.DrawImage(&bitmap, 0, 0), InvalidParameter);
        Color c;
        EXPECT_EQ(bitmap.GetPixel(0, 0, &c), InvalidParameter);
        Image *image = Image::FromFile(Wide(path).data());
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetWidth(), 0u);
        delete image;
    }
    EXPECT_TRUE(canvas.Ink().Empty());
}

TEST_F(GdiplusImage, TransparentPngDrawnAtItsSizeAndScaled) {
    Bitmap image(Wide(TransparentPng()).data());
    ASSERT_EQ(image.GetLastStatus(), Ok);
    ASSERT_EQ(image.GetWidth(), 4u);
    Canvas canvas(120, 60);
    Graphics g(canvas.Dc());

    // Natural size at (10, 20): transparent, opaque and half-transparent pixels.
    ASSERT_EQ(g.DrawImage(&image, 10, 20), Ok);
    EXPECT_EQ(canvas.At(10, 20), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(11, 20), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(10, 23), RGB(255, 0, 0));
    EXPECT_TRUE(Near(canvas.At(12, 20), BlueOverWhite(), 1)) << std::hex << canvas.At(12, 20);
    EXPECT_TRUE(Near(canvas.At(13, 23), BlueOverWhite(), 1));
    EXPECT_EQ(canvas.At(14, 20), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(9, 20), RGB(255, 255, 255));

    // Four times larger, nearest neighbour: 4 x 4 blocks.
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    ASSERT_EQ(g.DrawImage(&image, 30, 5, 16, 16), Ok);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int sx = x / 4, sy = y / 4;
            const COLORREF got = canvas.At(30 + x, 5 + y);
            if (sx == 0 && sy == 0) {
                ASSERT_EQ(got, RGB(255, 255, 255)) << x << "," << y;
            } else if (sx < 2) {
                ASSERT_EQ(got, RGB(255, 0, 0)) << x << "," << y;
            } else {
                ASSERT_TRUE(Near(got, BlueOverWhite(), 1)) << x << "," << y;
            }
        }
    EXPECT_EQ(canvas.At(46, 5), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(30, 21), RGB(255, 255, 255));

    // Ten times larger with high-quality filtering: pixel centres keep their colours.
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    ASSERT_EQ(g.DrawImage(&image, Rect(70, 5, 40, 40)), Ok);
    EXPECT_TRUE(Near(canvas.At(70 + 15, 5 + 25), RGB(255, 0, 0), 2));
    EXPECT_TRUE(Near(canvas.At(70 + 35, 5 + 35), BlueOverWhite(), 2));
    EXPECT_TRUE(Near(canvas.At(70 + 1, 5 + 1), RGB(255, 255, 255), 2));
    canvas.Save("gdiplus_alpha");
}

TEST_F(GdiplusImage, SourceRectangleDrawsOnlyThatPart) {
    Bitmap image(Wide(TransparentPng()).data());
    Canvas canvas(20, 20);
    Graphics g(canvas.Dc());
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    // Columns 2-3 (the blue half) stretched into 8 x 8.
    ASSERT_EQ(g.DrawImage(&image, Rect(2, 2, 8, 8), 2, 0, 2, 4, UnitPixel), Ok);
    const gdi_test::Box ink = canvas.Ink();
    EXPECT_EQ(ink.left, 2);
    EXPECT_EQ(ink.top, 2);
    EXPECT_EQ(ink.right, 10);
    EXPECT_EQ(ink.bottom, 10);
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 10; ++x) ASSERT_TRUE(Near(canvas.At(x, y), BlueOverWhite(), 1)) << x << "," << y;
}

TEST_F(GdiplusImage, ColourMatricesGreyAndFadeImages) {
    // Opaque red and half-transparent green.
    Bitmap source(Wide(WritePng("gdiplus_test_rg.png", 2, 1, {0xFFFF0000u, 0x8000FF00u})).data());
    ASSERT_EQ(source.GetWidth(), 2u);
    const ColorMatrix grey = {{{0.299f, 0.299f, 0.299f, 0, 0},
                               {0.587f, 0.587f, 0.587f, 0, 0},
                               {0.114f, 0.114f, 0.114f, 0, 0},
                               {0, 0, 0, 1, 0},
                               {0, 0, 0, 0, 1}}};
    ImageAttributes attributes;
    ASSERT_EQ(attributes.SetColorMatrix(&grey), Ok);
    Bitmap target(2, 1, PixelFormat32bppARGB);
    {
        Graphics g(&target);
        ASSERT_EQ(g.DrawImage(&source, Rect(0, 0, 2, 1), 0, 0, 2, 1, UnitPixel, &attributes), Ok);
    }
    Color red, green;
    target.GetPixel(0, 0, &red);
    target.GetPixel(1, 0, &green);
    // Red becomes its luminance 0.299 x 255 = 76 on every channel; alpha stays.
    EXPECT_EQ(red.GetA(), 255);
    for (BYTE c : {red.GetR(), red.GetG(), red.GetB()}) EXPECT_NEAR(c, 76, 1);
    EXPECT_NEAR(green.GetA(), 128, 1);
    for (BYTE c : {green.GetR(), green.GetG(), green.GetB()}) EXPECT_NEAR(c, 150, 2);

    // Alpha scaled by 0.5 and 0.2 over white.
    struct Case {
        float alpha;
        COLORREF expected;
    } cases[] = {{0.5f, RGB(255, 128, 128)}, {0.2f, RGB(255, 204, 204)}, {1.0f, RGB(255, 0, 0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.alpha);
        ColorMatrix fade = {
            {{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, c.alpha, 0}, {0, 0, 0, 0, 1}}};
        ImageAttributes a;
        a.SetColorMatrix(&fade);
        Canvas canvas(4, 4);
        Graphics g(canvas.Dc());
        ASSERT_EQ(g.DrawImage(&source, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &a), Ok);
        EXPECT_TRUE(Near(canvas.At(0, 0), c.expected, 1)) << std::hex << canvas.At(0, 0);
        EXPECT_EQ(canvas.At(1, 0), RGB(255, 255, 255));
    }
    EXPECT_EQ(attributes.SetColorMatrix(nullptr), InvalidParameter);
}

TEST_F(GdiplusImage, JpegAndBmpFilesDecode) {
    // JPEG, 16 x 8 of one colour, written with libjpeg.
    const std::string jpeg = OutPath("gdiplus_test_flat.jpg");
    {
        FILE *f = std::fopen(jpeg.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, f);
        info.image_width = 16;
        info.image_height = 8;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 100, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> row(16 * 3);
        for (int x = 0; x < 16; ++x) {
            row[3 * x] = 200;
            row[3 * x + 1] = 100;
            row[3 * x + 2] = 50;
        }
        JSAMPROW rows[1] = {row.data()};
        while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(f);
    }
    Bitmap photo(Wide(jpeg).data());
    ASSERT_EQ(photo.GetWidth(), 16u);
    EXPECT_EQ(photo.GetHeight(), 8u);
    Color c;
    ASSERT_EQ(photo.GetPixel(7, 3, &c), Ok);
    EXPECT_NEAR(c.GetR(), 200, 3);
    EXPECT_NEAR(c.GetG(), 100, 3);
    EXPECT_NEAR(c.GetB(), 50, 3);
    EXPECT_EQ(c.GetA(), 255);

    // BMP, 3 x 2, 8 bits with a palette, top-down rows.
    std::vector<uint8_t> bmp(14 + 40 + 3 * 4 + 2 * 4);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bmp[at], &v, 4); };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 14 + 40 + 12);
    put32(14, 40);
    put32(18, 3);
    put32(22, static_cast<uint32_t>(-2));
    bmp[26] = 1;
    bmp[28] = 8;
    put32(46, 3);                                  // colours used
    const uint8_t palette[3][4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}};  // B G R x
    std::memcpy(&bmp[54], palette, sizeof(palette));
    const uint8_t pixels[2][4] = {{0, 1, 2, 0}, {2, 2, 0, 0}};
    std::memcpy(&bmp[66], pixels, sizeof(pixels));
    const std::string bmpPath = OutPath("gdiplus_test_palette.bmp");
    std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<const char *>(bmp.data()), bmp.size());
    Bitmap small(Wide(bmpPath).data());
    ASSERT_EQ(small.GetWidth(), 3u);
    const ARGB expected[2][3] = {{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}, {0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            small.GetPixel(x, y, &c);
            EXPECT_EQ(c.GetValue(), expected[y][x]) << x << "," << y;
        }
}

TEST_F(GdiplusImage, PixelsMenuBitmapsAndDibOrientation) {
    Bitmap bitmap(3, 2, PixelFormat32bppARGB);
    Color c;
    ASSERT_EQ(bitmap.GetPixel(0, 0, &c), Ok);
    EXPECT_EQ(c.GetValue(), 0u);  // starts transparent
    EXPECT_EQ(bitmap.SetPixel(1, 1, Color(255, 10, 20, 30)), Ok);
    EXPECT_EQ(bitmap.SetPixel(2, 0, Color(100, 200, 150, 50)), Ok);
    EXPECT_EQ(bitmap.SetPixel(3, 0, Color(255, 0, 0, 0)), InvalidParameter);
    bitmap.GetPixel(1, 1, &c);
    EXPECT_EQ(c.GetValue(), Color::MakeARGB(255, 10, 20, 30));
    bitmap.GetPixel(2, 0, &c);
    EXPECT_EQ(c.GetA(), 100);
    EXPECT_NEAR(c.GetR(), 200, 2);
    EXPECT_NEAR(c.GetG(), 150, 2);
    EXPECT_NEAR(c.GetB(), 50, 2);

    // The menu form: composed over an opaque background.
    HBITMAP hbm = nullptr;
    ASSERT_EQ(bitmap.GetHBITMAP(Color(255, 0, 0, 255), &hbm), Ok);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, hbm);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(10, 20, 30));
    EXPECT_TRUE(Near(GetPixel(dc, 2, 0), RGB(78, 59, 175), 2));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(hbm);

    // A Graphics on a bottom-up DIB section draws in top-down coordinates.
    Canvas canvas(4, 4, /*bottomUp=*/true);
    Graphics g(canvas.Dc());
    SolidBrush black(Color(255, 0, 0, 0));
    ASSERT_EQ(g.FillRectangle(&black, 0, 0, 1, 1), Ok);
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Bits()[12] & 0xFFFFFFu, 0u);  // last row in memory
    EXPECT_EQ(canvas.Bits()[0] & 0xFFFFFFu, 0xFFFFFFu);
}

TEST_F(GdiplusImage, GraphicsOutlivingItsDibSectionIsSafe) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 8;
    bi.bmiHeader.biHeight = 8;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    Graphics *g = Graphics::FromHDC(dc);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(dib));
    SolidBrush red(Color(255, 255, 0, 0));
    EXPECT_EQ(g->FillRectangle(&red, 0, 0, 8, 8), Ok);  // lands in memory nobody sees any more
    delete g;
}
