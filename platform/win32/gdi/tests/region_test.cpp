#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "canvas.h"

using gdi_test::Canvas;

namespace {

// A region built from rectangles the way the skinned dialogs do: RGNDATA with a 32-byte header.
HRGN FromRects(const std::vector<RECT> &rects) {
    std::vector<char> data(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    auto *rd = reinterpret_cast<RGNDATA *>(data.data());
    rd->rdh.dwSize = sizeof(RGNDATAHEADER);
    rd->rdh.iType = RDH_RECTANGLES;
    rd->rdh.nCount = static_cast<DWORD>(rects.size());
    rd->rdh.rcBound = RECT{0, 0, 0, 0};
    if (!rects.empty()) std::memcpy(rd->Buffer, rects.data(), rects.size() * sizeof(RECT));
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), rd);
}

// Every point of a 40 x 40 grid is in the region exactly when `inside` says so.
void ExpectShape(HRGN rgn, const std::function<bool(int, int)> &inside) {
    for (int y = -2; y < 38; ++y)
        for (int x = -2; x < 38; ++x)
            ASSERT_EQ(PtInRegion(rgn, x, y) != FALSE, inside(x, y)) << "at " << x << "," << y;
}

}  // namespace

TEST(Region, CombineModesGiveTheSetOperations) {
    // A = [0,20) x [0,20), B = [10,30) x [5,15)
    auto inA = [](int x, int y) { return x >= 0 && x < 20 && y >= 0 && y < 20; };
    auto inB = [](int x, int y) { return x >= 10 && x < 30 && y >= 5 && y < 15; };
    struct Case {
        int mode;
        int complexity;
        RECT box;
        std::function<bool(int, int)> inside;
    } cases[] = {
        {RGN_AND, SIMPLEREGION, {10, 5, 20, 15}, [&](int x, int y) { return inA(x, y) && inB(x, y); }},
        {RGN_OR, COMPLEXREGION, {0, 0, 30, 20}, [&](int x, int y) { return inA(x, y) || inB(x, y); }},
        {RGN_XOR, COMPLEXREGION, {0, 0, 30, 20}, [&](int x, int y) { return inA(x, y) != inB(x, y); }},
        {RGN_DIFF, COMPLEXREGION, {0, 0, 20, 20}, [&](int x, int y) { return inA(x, y) && !inB(x, y); }},
        {RGN_COPY, SIMPLEREGION, {0, 0, 20, 20}, inA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        HRGN a = CreateRectRgn(0, 0, 20, 20), b = CreateRectRgn(10, 5, 30, 15), dst = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(CombineRgn(dst, a, b, c.mode), c.complexity);
        RECT box{};
        EXPECT_EQ(GetRgnBox(dst, &box), c.complexity);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
        ExpectShape(dst, c.inside);
        for (HRGN r : {a, b, dst}) EXPECT_TRUE(DeleteObject(r));
    }
}

TEST(Region, EmptyResultsAndOffset) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 20, 30, 30), dst = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(dst, a, b, RGN_AND), NULLREGION);
    RECT box{1, 1, 1, 1};
    EXPECT_EQ(GetRgnBox(dst, &box), NULLREGION);
    EXPECT_EQ(box.right - box.left, 0);
    EXPECT_EQ(CombineRgn(dst, a, a, RGN_DIFF), NULLREGION);
    EXPECT_EQ(OffsetRgn(a, 5, -3), SIMPLEREGION);
    EXPECT_TRUE(PtInRegion(a, 5, -3));
    EXPECT_TRUE(PtInRegion(a, 14, 6));
    EXPECT_FALSE(PtInRegion(a, 15, 6));  // right edge excluded
    EXPECT_FALSE(PtInRegion(a, 4, 0));
    EXPECT_EQ(CombineRgn(dst, a, nullptr, RGN_OR), ERROR);
    EXPECT_EQ(CombineRgn(dst, a, b, 99), ERROR);
    for (HRGN r : {a, b, dst}) DeleteObject(r);
}

TEST(Region, ExtCreateRegionTakesOverlappingRectanglesAndRoundTripsRegionData) {
    const std::vector<RECT> rects = {{0, 0, 10, 10}, {5, 5, 20, 8}, {30, 0, 31, 1}, {0, 9, 3, 12}, {4, 4, 4, 9}};
    HRGN rgn = FromRects(rects);
    ASSERT_NE(rgn, nullptr);
    ExpectShape(rgn, [&](int x, int y) {
        for (const RECT &r : rects)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
        return false;
    });

    const DWORD size = GetRegionData(rgn, 0, nullptr);
    ASSERT_GE(size, sizeof(RGNDATAHEADER));
    EXPECT_EQ((size - sizeof(RGNDATAHEADER)) % sizeof(RECT), 0u);
    std::vector<char> data(size);
    EXPECT_EQ(GetRegionData(rgn, size - 1, reinterpret_cast<RGNDATA *>(data.data())), 0u);  // too small
    ASSERT_EQ(GetRegionData(rgn, size, reinterpret_cast<RGNDATA *>(data.data())), size);
    const auto *rd = reinterpret_cast<const RGNDATA *>(data.data());
    EXPECT_EQ(rd->rdh.dwSize, 32u);
    EXPECT_EQ(rd->rdh.iType, static_cast<DWORD>(RDH_RECTANGLES));
    EXPECT_EQ(rd->rdh.rcBound.right, 31);
    EXPECT_EQ(rd->rdh.rcBound.bottom, 12);
    HRGN copy = ExtCreateRegion(nullptr, size, rd);
    EXPECT_TRUE(EqualRgn(rgn, copy));

    // A header that claims more rectangles than the bytes passed is refused.
    EXPECT_EQ(ExtCreateRegion(nullptr, size - sizeof(RECT), rd), nullptr);
    DeleteObject(rgn);
    DeleteObject(copy);
}

TEST(Region, ClipRegionLimitsDrawing) {
    Canvas canvas(20, 20);
    HRGN clip = CreateRectRgn(5, 5, 10, 10);
    HRGN second = CreateRectRgn(12, 0, 14, 20);
    CombineRgn(clip, clip, second, RGN_OR);
    EXPECT_EQ(SelectClipRgn(canvas.Dc(), clip), COMPLEXREGION);
    DeleteObject(clip);  // the DC keeps its own copy
    DeleteObject(second);
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    RECT all{0, 0, 20, 20};
    FillRect(canvas.Dc(), &all, black);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool in = (x >= 5 && x < 10 && y >= 5 && y < 10) || (x >= 12 && x < 14);
            ASSERT_EQ(canvas.At(x, y), in ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
        }
    SelectClipRgn(canvas.Dc(), nullptr);
    FillRect(canvas.Dc(), &all, black);
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0));
    DeleteObject(black);
}

namespace {

// A 24-bit BMP file: a white field with a black disc of radius 30 at (40, 36) and an off-white
// (254, 255, 255) band in rows 70..74, which must stay opaque.
std::string WriteMaskBmp() {
    const int w = 90, h = 80, stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> file(54 + stride * h);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&file[at], &v, 2); };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, static_cast<uint32_t>(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);  // bottom-up rows
    put16(26, 1);
    put16(28, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &file[54 + static_cast<size_t>(h - 1 - y) * stride + x * 3];
            const bool disc = (x - 40) * (x - 40) + (y - 36) * (y - 36) <= 30 * 30;
            const bool band = y >= 70 && y < 75;
            p[0] = disc ? 0 : 255;                   // blue
            p[1] = disc ? 0 : 255;                   // green
            p[2] = disc ? 0 : (band ? 254 : 255);   // red
        }
    const std::string path = std::string(KLEVRA_BINARY_ROOT) + "/gdi_test_mask.bmp";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), file.size());
    return path;
}

// The runs of non-white pixels of a 32-bit DIB, batched into regions of at most `batch` rectangles
// and united, as the skinned dialogs build their window regions.
HRGN RegionFromMask(HBITMAP mask, size_t batch) {
    BITMAP bm{};
    GetObject(mask, sizeof(bm), &bm);
    Canvas copy(bm.bmWidth, bm.bmHeight, /*bottomUp=*/true);
    HDC src = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(src, mask);
    BitBlt(copy.Dc(), 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);

    HRGN result = nullptr;
    std::vector<RECT> rects;
    auto flush = [&] {
        HRGN part = FromRects(rects);
        if (result == nullptr) {
            result = part;
        } else {
            CombineRgn(result, result, part, RGN_OR);
            DeleteObject(part);
        }
        rects.clear();
    };
    for (int y = 0; y < bm.bmHeight; ++y) {
        // Bottom-up memory: the image's top row is the last in memory.
        const uint8_t *row = reinterpret_cast<const uint8_t *>(copy.Bits()) + (bm.bmHeight - 1 - y) * bm.bmWidth * 4;
        for (int x = 0; x < bm.bmWidth;) {
            auto white = [&](int i) { return row[4 * i] == 255 && row[4 * i + 1] == 255 && row[4 * i + 2] == 255; };
            if (white(x)) {
                ++x;
                continue;
            }
            const int x0 = x;
            while (x < bm.bmWidth && !white(x)) ++x;
            rects.push_back(RECT{x0, y, x, y + 1});
            if (rects.size() == batch) flush();
        }
    }
    flush();
    return result;
}

}  // namespace

TEST(Region, MaskRegionHoldsExactlyTheOpaquePixels) {
    HBITMAP mask = gdi::LoadBitmapFile(WriteMaskBmp());
    ASSERT_NE(mask, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObject(mask, sizeof(bm), &bm), static_cast<int>(sizeof(BITMAP)));
    EXPECT_EQ(bm.bmWidth, 90);
    EXPECT_EQ(bm.bmHeight, 80);

    HRGN whole = RegionFromMask(mask, 100000);
    HRGN batched = RegionFromMask(mask, 7);  // many small batches united with RGN_OR
    ASSERT_NE(whole, nullptr);
    EXPECT_TRUE(EqualRgn(whole, batched));
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 90; ++x) {
            const bool disc = (x - 40) * (x - 40) + (y - 36) * (y - 36) <= 30 * 30;
            const bool band = y >= 70 && y < 75;
            ASSERT_EQ(PtInRegion(whole, x, y) != FALSE, disc || band) << x << "," << y;
        }
    RECT box{};
    EXPECT_EQ(GetRgnBox(whole, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 6);
    EXPECT_EQ(box.right, 90);
    EXPECT_EQ(box.bottom, 75);
    DeleteObject(whole);
    DeleteObject(batched);
    DeleteObject(mask);
}
