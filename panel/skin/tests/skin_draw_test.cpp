// The drawing and skin-configuration helpers: image slices and fits as pixels on the desktop,
// texts through GDI+, the comma lists of skin files, and the fall-back to the default skin.
#include <gtest/gtest.h>

#include <vector>

#include "skin_draw.h"
#include "skin_fixture.h"

namespace {

using skintest::BmpBytes;
using skintest::CPaintProbe;
using skintest::kProgramFolder;
using skintest::kSkinRoot;
using skintest::Near;
using skintest::SkinTest;

std::string S(const CString &s) { return std::string(s.GetString(), s.GetLength()); }

// Each column of the strip has its own colour, so a pixel tells which source column it shows.
COLORREF Column(int x) { return RGB(x * 4, 60, 200); }
const char kStrip[] = "C:\\Images\\strip.bmp";
const int kStripW = 60, kStripH = 10, kCap = 15;

class SkinDraw : public SkinTest {
protected:
    // Draws with the helper into a probe at (100, 100) and returns the desktop.
    user::Screenshot DrawInProbe(const std::string &png, const std::function<void(Gdiplus::Graphics &)> &draw) {
        CPaintProbe probe;
        probe.paint = [&](CDC *dc) {
            Gdiplus::Graphics g(dc->GetSafeHdc());
            g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
            draw(g);
        };
        EXPECT_TRUE(probe.CreateAt(100, 100, 240, 160));
        user::Screenshot shot = Desktop(png);
        probe.DestroyWindow();
        return shot;
    }
};

struct SliceCase {
    const char *name;
    int width;
    BOOL slice;
    // The source column a destination column shows; -1 for columns not checked (blended).
    std::function<int(int)> source;
};

TEST_F(SkinDraw, ThreeSliceKeepsTheCapsAndCutsOrStretchesTheMiddle) {
    WriteFile(kStrip, BmpBytes(kStripW, kStripH, [](int x, int) { return Column(x); }));
    const SliceCase cases[] = {
        {"AsWideSliced", 60, TRUE, [](int x) { return x; }},
        {"AsWideUnsliced", 60, FALSE, [](int x) { return x; }},
        // The middle at its natural scale from column 15, cut after ten columns.
        {"Narrower", 40, TRUE, [](int x) { return x < 25 ? x : x + 20; }},
        {"Wider", 100, TRUE, [](int x) { return x < 15 ? x : x >= 85 ? x - 40 : x == 50 ? 15 + 35 * 30 / 70 : -1; }},
        {"NarrowerUnsliced", 40, FALSE, [](int x) { return x * 3 / 2; }},
    };
    Gdiplus::Bitmap *strip = LoadImageFile(kStrip);
    ASSERT_NE(strip, nullptr);
    for (const SliceCase &c : cases) {
        SCOPED_TRACE(c.name);
        user::Screenshot shot = DrawInProbe(std::string("three_slice_") + c.name + ".png", [&](Gdiplus::Graphics &g) {
            DrawThreeSliceImage(&g, strip, 10, 10, 10 + c.width, 30, c.slice, kCap, kCap);
        });
        for (int x = 0; x < c.width; ++x) {
            int source = c.source(x);
            if (source < 0) continue;
            SCOPED_TRACE(x);
            // Stretched twice as high: both rows show the column.
            EXPECT_TRUE(Near(shot.Pixel(110 + x, 111), Column(source), 4));
            EXPECT_TRUE(Near(shot.Pixel(110 + x, 128), Column(source), 4));
        }
        EXPECT_EQ(shot.Pixel(110 + c.width, 120), RGB(255, 255, 255)) << "nothing right of the box";
        EXPECT_EQ(shot.Pixel(115, 130), RGB(255, 255, 255)) << "nothing under the box";
    }
    delete strip;
}

TEST_F(SkinDraw, FittedImagesKeepTheirProportionsCentredOnTheFreeAxis) {
    struct Case {
        const char *name;
        int w, h;
        RECT drawn;  // in the box at (10, 10, 110, 110)
    };
    const Case cases[] = {
        {"Wide", 200, 100, {10, 35, 110, 85}},
        {"Tall", 100, 200, {35, 10, 85, 110}},
        {"Square", 50, 50, {10, 10, 110, 110}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("C:\\Images\\fit.bmp", BmpBytes(c.w, c.h, [](int, int) { return RGB(30, 160, 90); }));
        Gdiplus::Bitmap *image = LoadImageFile("C:\\Images\\fit.bmp");
        ASSERT_NE(image, nullptr);
        user::Screenshot shot = DrawInProbe(std::string("fitted_") + c.name + ".png", [&](Gdiplus::Graphics &g) {
            DrawImageFitted(&g, image, RECT{10, 10, 110, 110}, nullptr);
        });
        delete image;
        const RECT &d = c.drawn;
        const int mx = (d.left + d.right) / 2, my = (d.top + d.bottom) / 2;
        const COLORREF in = RGB(30, 160, 90), out = RGB(255, 255, 255);
        EXPECT_EQ(shot.Pixel(100 + d.left, 100 + my), in);
        EXPECT_EQ(shot.Pixel(100 + d.right - 1, 100 + my), in);
        EXPECT_EQ(shot.Pixel(100 + mx, 100 + d.top), in);
        EXPECT_EQ(shot.Pixel(100 + mx, 100 + d.bottom - 1), in);
        if (d.top > 10) {
            EXPECT_EQ(shot.Pixel(100 + mx, 100 + d.top - 1), out);
            EXPECT_EQ(shot.Pixel(100 + mx, 100 + d.bottom), out);
        }
        if (d.left > 10) {
            EXPECT_EQ(shot.Pixel(100 + d.left - 1, 100 + my), out);
            EXPECT_EQ(shot.Pixel(100 + d.right, 100 + my), out);
        }
    }
}

TEST_F(SkinDraw, MissingImagesAndGraphicsDrawNothing) {
    WriteFile("C:\\Images\\fit.bmp", BmpBytes(20, 20, [](int, int) { return RGB(0, 0, 0); }));
    Gdiplus::Bitmap *image = LoadImageFile("C:\\Images\\fit.bmp");
    ASSERT_NE(image, nullptr);
    Gdiplus::Bitmap empty(L"C:\\Images\\none.png");
    user::Screenshot shot = DrawInProbe("nothing.png", [&](Gdiplus::Graphics &g) {
        DrawThreeSliceImage(&g, nullptr, 0, 0, 100, 100, TRUE, 15, 15);
        DrawThreeSliceImage(nullptr, image, 0, 0, 100, 100, TRUE, 15, 15);
        DrawImageFitted(&g, nullptr, RECT{0, 0, 100, 100}, nullptr);
        DrawImageFitted(&g, &empty, RECT{0, 0, 100, 100}, nullptr);
    });
    delete image;
    for (int y = 100; y < 200; y += 7)
        for (int x = 100; x < 200; x += 7) ASSERT_EQ(shot.Pixel(x, y), RGB(255, 255, 255)) << x << "," << y;
}

TEST_F(SkinDraw, TextIsDrawnInsideItsMeasuredBoxAndNotWithoutAFont) {
    Gdiplus::Font font(L"Tahoma", 12.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush black(Gdiplus::Color(255, 0, 0, 0));
    POINT size{};
    user::Screenshot shot = DrawInProbe("skin_text.png", [&](Gdiplus::Graphics &g) {
        size = MeasureSkinText(&g, "Volume", &font, &black, 20);
        DrawSkinTextAt(&g, 20, 30, "Volume", &font, &black);
        RECT box = {20, 80, 200, 110};
        DrawSkinText(&g, "Volume", box, nullptr, &black, nullptr);
    });
    ASSERT_GT(size.x, 20);
    ASSERT_GT(size.y, 8);
    int inside = 0, grey = 0, outside = 0, fontless = 0;
    for (int y = 120; y < 200; ++y) {
        for (int x = 110; x < 330; ++x) {
            COLORREF p = shot.Pixel(x, y);
            if (p == RGB(255, 255, 255)) continue;
            const bool inBox = x >= 120 && x < 120 + size.x && y >= 130 && y < 130 + size.y;
            if (y >= 180 && y < 210) ++fontless;
            else if (inBox) ++inside, grey += (p != RGB(0, 0, 0));
            else ++outside;
        }
    }
    EXPECT_GT(inside, 20) << "the text shows";
    EXPECT_EQ(grey, 0) << "one bit a pixel: no anti-aliasing";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(fontless, 0) << "no font, no text";
}

TEST(SkinLists, NumbersSplitAtTheDelimiterWithEmptyPiecesAsZero) {
    struct Case {
        const char *text;
        char delimiter;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"1,2,,3", ',', {1, 2, 0, 3}}, {"1,2,", ',', {1, 2}},   {",5", ',', {0, 5}}, {"", ',', {}},
        {"7", ',', {7}},               {"-4;x;9", ';', {-4, 0, 9}},
    };
    for (const Case &c : cases) {
        CUIntArray out;
        out.Add(99);  // appended to, never cleared
        SplitNumberList(c.text, c.delimiter, &out);
        std::vector<int> got;
        for (INT_PTR i = 1; i < out.GetSize(); ++i) got.push_back(int(out[i]));
        EXPECT_EQ(got, c.numbers) << c.text;
        EXPECT_EQ(out[0], 99u);
    }
}

TEST(SkinLists, PointsRectanglesAndColoursNeedTheirExactCount) {
    EXPECT_EQ(ParsePointString("5").x, 0);
    EXPECT_EQ(ParsePointString("7,8,").x, 7);
    EXPECT_EQ(ParsePointString("7,8,").y, 8);
    EXPECT_EQ(ParsePointString("-3,12").x, -3);
    EXPECT_EQ(ParsePointString("1,2,3").y, 0);
    RECT r = ParseRectString("170,48,490,235");
    EXPECT_EQ(r.left, 170);
    EXPECT_EQ(r.top, 48);
    EXPECT_EQ(r.right, 490);
    EXPECT_EQ(r.bottom, 235);
    r = ParseRectString("1,2,3");
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
    EXPECT_EQ(ParseColorString("255,0,0"), COLORREF(0x0000FF));
    EXPECT_EQ(ParseColorString("1,2,3"), COLORREF(0x030201));
    EXPECT_EQ(ParseColorString("256,511,-1"), COLORREF(0xFFFF00)) << "each component keeps its low byte";
    EXPECT_EQ(ParseColorString("255,0"), COLORREF(0xFFFFFF));
}

TEST(SkinLists, LongTextsEndInThreeDots) {
    struct Case {
        const char *text;
        int n;
        const char *result;
    };
    const Case cases[] = {
        {"ABCDEFGHIJ", 8, "ABCDEF..."}, {"ABC", 8, "ABC"},    {"ABCDEFGH", 8, "ABCDEFGH"},
        {"ABCDEFGHI", 8, "ABCDEF..."},  {"ABCD", 1, "..."},   {"ABCD", 0, "..."},
        {"", 0, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(S(EllipsizeText(c.text, c.n)), c.result) << c.text << " " << c.n;
}

TEST_F(SkinDraw, LoadImageFileGivesTheImageOrNull) {
    EXPECT_EQ(LoadImageFile("C:\\Images\\missing.png"), nullptr);
    WriteFile("C:\\Images\\broken.png", "not an image");
    EXPECT_EQ(LoadImageFile("C:\\Images\\broken.png"), nullptr);
    Gdiplus::Bitmap *main = LoadImageFile(CString(kSkinRoot.c_str()) + "main.jpg");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetWidth(), 600u);
    EXPECT_EQ(main->GetHeight(), 300u);
    delete main;
}

TEST_F(SkinDraw, AMissingFileOfAnotherSkinComesFromTheDefaultSkin) {
    const CString dark = CString(kProgramFolder.c_str()) + "Dark\\";
    const CString def = kSkinRoot.c_str();
    WriteFile(kProgramFolder + "Dark\\main.jpg", "own");
    WriteFile(kProgramFolder + "Dark\\Status\\own.png", "own");
    struct Case {
        const char *name;
        CString root;
        CString path;
        CString resolved;
    };
    const Case cases[] = {
        {"OwnFileOfAnotherSkin", dark, dark + "main.jpg", dark + "main.jpg"},
        {"MissingFileOfAnotherSkin", dark, dark + "Common\\Btn1_Normal.png", def + "Common\\Btn1_Normal.png"},
        {"MissingBoardFileOfAnotherSkin", dark, dark + "Trusk\\main.jpg", def + "Trusk\\main.jpg"},
        {"FolderOfAnotherSkin", dark, dark + "Status", dark + "Status"},
        {"DefaultSkinFile", def, def + "main.jpg", def + "main.jpg"},
        // Under the default skin a missing file stays as it is: a board folder's image never
        // turns into the skin root's one of the same name.
        {"MissingUnderTheDefaultSkin", def, def + "Common\\None.png", def + "Common\\None.png"},
        {"MissingSorvaImage", def, def + "SorvaUI\\Status\\none.png", def + "SorvaUI\\Status\\none.png"},
        {"MissingUnderDefaultWithAnotherRoot", dark, def + "Trusk\\none.png", def + "Trusk\\none.png"},
    };
    for (const Case &c : cases) {
        theApp.m_strSkinRoot = c.root;
        EXPECT_EQ(S(ResolveSkinFile(c.path)), S(c.resolved)) << c.name;
    }
}

}  // namespace
