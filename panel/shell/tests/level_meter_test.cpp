// The level meter's bars: which segment rows light for which levels, in which colours, in the
// default rectangle of the status panel.
#include <gtest/gtest.h>
#include <windows.h>

#include <gdiplus.h>

#include "board_identification.h"
#include "level_meter.h"

namespace {

struct MeterColours {
    const char *name;
    int board;
    COLORREF colour;
    bool orange;  // lit alpha 0xDC, unlit rows in the colour at alpha 5 + 5k
};

class LevelMeterBars : public ::testing::TestWithParam<MeterColours> {
protected:
    static constexpr RECT kRect{170, 48, 490, 235};
    void SetUp() override {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
        SetPCIDeviceType(GetParam().board);
        dc_ = ::CreateCompatibleDC(NULL);
        HDC screen = ::GetDC(NULL);
        bitmap_ = ::CreateCompatibleBitmap(screen, 520, 300);
        ::ReleaseDC(NULL, screen);
        old_ = ::SelectObject(dc_, bitmap_);
        RECT all{0, 0, 520, 300};
        HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
        ::FillRect(dc_, &all, white);
        ::DeleteObject(white);
    }
    void TearDown() override {
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
        SetPCIDeviceType(kBoardUnknown);
        Gdiplus::GdiplusShutdown(token_);
    }
    void Draw(const int levels[MeterBarCount]) {
        Gdiplus::SolidBrush unlit(Gdiplus::Color(0x3C, 0, 0, 0));
        CLevelMeter::DrawBars(levels, dc_, kRect.left, kRect.top, kRect.right, kRect.bottom, &unlit);
    }
    // The colour a row shows over white: lit or unlit, as the board's scheme blends it.
    COLORREF Expected(int row, bool lit) const {
        const MeterColours &c = GetParam();
        int alpha;
        COLORREF colour = c.colour;
        if (c.orange) {
            alpha = lit ? 0xDC : 5 + 5 * row;
        } else if (lit) {
            alpha = (250 * row / 20 + 5) % 256;
        } else {
            alpha = 0x3C;
            colour = RGB(0, 0, 0);
        }
        auto blend = [alpha](int v) { return (v * alpha + 255 * (255 - alpha)) / 255; };
        return RGB(blend(GetRValue(colour)), blend(GetGValue(colour)), blend(GetBValue(colour)));
    }
    static bool Near(COLORREF a, COLORREF b) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= 3 && std::abs(GetGValue(a) - GetGValue(b)) <= 3 &&
               std::abs(GetBValue(a) - GetBValue(b)) <= 3;
    }
    // The middle pixel of bar i in row k of the default rectangle (rows 7 px from the bottom).
    COLORREF RowPixel(int bar, int row) const { return ::GetPixel(dc_, kRect.left + bar * 30 + 11, kRect.bottom - row * 7 - 3); }

    ULONG_PTR token_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_P(LevelMeterBars, EachBarLightsTheRowsBelowItsLevelInTheBoardsColours) {
    // Level -40 lights nothing, -39 the bottom row only, 0 twenty rows; the top three never light.
    const int levels[MeterBarCount] = {-40, -39, -38, -37, -21, -20, -2, -1, 0, -30};
    Draw(levels);
    for (int bar = 0; bar < MeterBarCount; ++bar) {
        SCOPED_TRACE(bar);
        int litRows = 0;
        for (int row = 0; row < 23; ++row) {
            const bool lit = levels[bar] > -40 + 2 * row;
            litRows += lit;
            EXPECT_TRUE(Near(RowPixel(bar, row), Expected(row, lit)))
                << "row " << row << std::hex << " got " << RowPixel(bar, row) << " want " << Expected(row, lit);
        }
        const int want[MeterBarCount] = {0, 1, 1, 2, 10, 10, 19, 20, 20, 5};
        EXPECT_EQ(litRows, want[bar]);
    }
}

TEST_P(LevelMeterBars, TheDefaultRectangleHoldsTwentyThreeRowsOfTenBarsTwentyTwoPixelsWide) {
    int levels[MeterBarCount];
    for (int &level : levels) level = 0;
    Draw(levels);
    const COLORREF white = RGB(255, 255, 255);
    // Bars: 22 px wide at a pitch of 30 from the left edge.
    EXPECT_NE(::GetPixel(dc_, 170, 230), white);
    EXPECT_NE(::GetPixel(dc_, 170 + 21, 230), white);
    EXPECT_EQ(::GetPixel(dc_, 170 + 22, 230), white);
    EXPECT_NE(::GetPixel(dc_, 170 + 9 * 30 + 21, 230), white);
    EXPECT_EQ(::GetPixel(dc_, 170 + 10 * 30, 230), white) << "ten bars only";
    // Rows: 6 px with a 1 px gap; the bottom row ends at the rectangle's bottom.
    EXPECT_EQ(::GetPixel(dc_, 175, 235), white);
    EXPECT_NE(::GetPixel(dc_, 175, 234), white);
    EXPECT_EQ(::GetPixel(dc_, 175, 228), white) << "the gap above the bottom row";
    // The topmost (23rd) row is clipped to start 28 px below the top.
    EXPECT_NE(::GetPixel(dc_, 175, 76), white);
    EXPECT_EQ(::GetPixel(dc_, 175, 75), white);
}

const MeterColours kSchemes[] = {
    {"Board101", kBoardQ7, RGB(137, 201, 242), false},
    {"Board105", kBoardCorvelTrusk, RGB(255, 156, 0), true},
    {"Board109", kBoardPavik, RGB(255, 156, 0), true},
};
INSTANTIATE_TEST_SUITE_P(Boards, LevelMeterBars, ::testing::ValuesIn(kSchemes),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
