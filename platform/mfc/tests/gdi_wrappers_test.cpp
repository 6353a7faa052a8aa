// The drawing wrappers over GDI: rectangles, device contexts, selected objects, fonts.
#include <afxwin.h>
#include <gtest/gtest.h>

namespace {

TEST(CRect, GeometryTable) {
    struct Case {
        CRect a, b;
        CRect intersect;
        BOOL overlaps;
        CRect unite;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, TRUE, {0, 0, 20, 20}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, FALSE, {0, 0, 20, 10}},  // touching edges
        {{0, 0, 10, 10}, {3, 3, 3, 8}, {0, 0, 0, 0}, FALSE, {0, 0, 10, 10}},    // an empty one takes no part
        {{-5, -5, 0, 0}, {-10, -2, -4, 4}, {-5, -2, -4, 0}, TRUE, {-10, -5, 0, 4}},
    };
    for (const auto &c : cases) {
        CRect i;
        EXPECT_EQ(c.overlaps, i.IntersectRect(&c.a, &c.b));
        EXPECT_TRUE(i == c.intersect) << i.left << "," << i.top << "," << i.right << "," << i.bottom;
        CRect u;
        u.UnionRect(&c.a, &c.b);
        EXPECT_TRUE(u == c.unite) << u.left << "," << u.top << "," << u.right << "," << u.bottom;
    }
    CRect r(80, 40, 122, 62);
    EXPECT_EQ(42, r.Width());
    EXPECT_EQ(22, r.Height());
    EXPECT_TRUE(r.PtInRect(CPoint(80, 40)));
    EXPECT_FALSE(r.PtInRect(CPoint(122, 50)));
    EXPECT_TRUE(r.CenterPoint() == CPoint(101, 51));
    r.OffsetRect(-80, -40);
    r.DeflateRect(1, 2);
    EXPECT_TRUE(r == CRect(1, 2, 41, 20));
    CRect n(10, 10, 0, 0);
    EXPECT_TRUE(n.IsRectEmpty());
    n.NormalizeRect();
    EXPECT_TRUE(n == CRect(0, 0, 10, 10));
    // The packed point of a mouse message is signed 16-bit.
    CPoint p(static_cast<LPARAM>(0xFFFE0005));
    EXPECT_EQ(5, p.x);
    EXPECT_EQ(-2, p.y);
}

class DcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dc_.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap_.CreateCompatibleBitmap(&dc_, 20, 10));
        // A temporary wrapper lives only until the temporary maps are emptied: keep its handle.
        old_ = dc_.SelectObject(&bitmap_)->m_hObject;
        dc_.FillSolidRect(0, 0, 20, 10, RGB(255, 255, 255));
    }
    void TearDown() override {
        ::SelectObject(dc_, old_);
        AfxDeleteTempMaps();
    }
    CDC dc_;
    CBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
};

TEST_F(DcTest, SolidRectanglesAndThreeDFrames) {
    BITMAP bm{};
    ASSERT_EQ(static_cast<int>(sizeof(bm)), bitmap_.GetBitmap(&bm));
    EXPECT_EQ(20, bm.bmWidth);
    EXPECT_EQ(10, bm.bmHeight);

    dc_.Draw3dRect(CRect(2, 2, 12, 8), RGB(255, 0, 0), RGB(0, 0, 255));
    struct Px {
        int x, y;
        COLORREF c;
    };
    const Px expected[] = {
        {2, 2, RGB(255, 0, 0)},   {10, 2, RGB(255, 0, 0)},  {2, 6, RGB(255, 0, 0)},     // top and left edges
        {11, 2, RGB(0, 0, 255)},  {11, 7, RGB(0, 0, 255)},  {2, 7, RGB(0, 0, 255)},     // right and bottom
        {5, 5, RGB(255, 255, 255)}, {12, 5, RGB(255, 255, 255)}, {5, 8, RGB(255, 255, 255)},  // inside, outside
    };
    for (const auto &e : expected) EXPECT_EQ(e.c, dc_.GetPixel(e.x, e.y)) << e.x << "," << e.y;
    EXPECT_EQ(RGB(0, 0, 255), dc_.GetBkColor());  // FillSolidRect leaves its colour set

    CBrush green(RGB(0, 255, 0));
    dc_.FrameRect(CRect(14, 1, 18, 5), &green);
    EXPECT_EQ(RGB(0, 255, 0), dc_.GetPixel(14, 1));
    EXPECT_EQ(RGB(255, 255, 255), dc_.GetPixel(15, 2));
}

TEST_F(DcTest, SelectObjectHandsBackThePreviousWrapper) {
    CFont first, second;
    ASSERT_TRUE(first.CreatePointFont(90, "Tahoma"));
    LOGFONT lf{};
    first.GetLogFont(&lf);
    EXPECT_EQ(-12, lf.lfHeight);  // 9 points at 96 pixels per inch
    EXPECT_STREQ("Tahoma", lf.lfFaceName);
    ASSERT_TRUE(second.CreatePointFont(145, "Arial", &dc_));
    second.GetLogFont(&lf);
    EXPECT_EQ(-19, lf.lfHeight);  // 14.5 points: 19.33 rounds down

    CFont *stock = dc_.SelectObject(&first);
    ASSERT_NE(nullptr, stock);
    EXPECT_NE(&first, stock);  // a temporary wrapper of the DC's own font
    EXPECT_EQ(&first, dc_.SelectObject(&second));  // an attached wrapper comes back as itself
    EXPECT_EQ(&second, dc_.GetCurrentFont());
    EXPECT_EQ(&second, dc_.SelectObject(stock));
    EXPECT_GT(dc_.GetTextExtent(CString("Wide text")).cx, dc_.GetTextExtent("W", 1).cx);

    // The DC wrapper of a raw handle is the attached object when there is one.
    EXPECT_EQ(&dc_, CDC::FromHandle(dc_.m_hDC));
    HDC raw = ::CreateCompatibleDC(nullptr);
    CDC *temp = CDC::FromHandle(raw);
    EXPECT_EQ(raw, temp->GetSafeHdc());
    AfxDeleteTempMaps();  // the temporary wrapper goes; the DC stays
    EXPECT_EQ(GetDeviceCaps(raw, LOGPIXELSY), 96);
    ::DeleteDC(raw);
}

TEST(CRgn, RegionOperations) {
    CRgn a, b, both;
    ASSERT_TRUE(a.CreateRectRgn(0, 0, 10, 10));
    ASSERT_TRUE(b.CreateRectRgn(20, 0, 30, 10));
    ASSERT_TRUE(both.CreateRectRgn(0, 0, 0, 0));
    EXPECT_EQ(COMPLEXREGION, both.CombineRgn(&a, &b, RGN_OR));
    EXPECT_TRUE(both.PtInRegion(25, 5));
    EXPECT_FALSE(both.PtInRegion(15, 5));
    both.OffsetRgn(5, 1);
    CRect box;
    both.GetRgnBox(&box);
    EXPECT_TRUE(box == CRect(5, 1, 35, 11));
    CRgn copy;
    copy.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(SIMPLEREGION, copy.CopyRgn(&a));
    EXPECT_TRUE(copy.EqualRgn(&a));
    HGDIOBJ handle = copy.Detach();
    EXPECT_EQ(nullptr, copy.m_hObject);
    EXPECT_TRUE(::DeleteObject(handle));
}

}  // namespace
