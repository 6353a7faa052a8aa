// Pages: their place on the parent's background, their back buffers, what they keep and let go,
// and the reload they forward from the device events.
#include <gtest/gtest.h>

#include <vector>

#include "base_wnd.h"
#include "dev_event_instance.h"
#include "gdi/host.h"
#include "layout.h"
#include "skin_fixture.h"

namespace {

using skintest::BmpBytes;
using skintest::CPaintProbe;
using skintest::SkinTest;

// The parent's prepared background: a gradient that tells every pixel's place.
COLORREF Surface(int x, int y) { return RGB(x % 256, y % 256, 128); }

// A page as the toolkit's pages are written: the parent's background copied at the page's place,
// its own content on top, all drawn in the back buffer and copied to the screen in one go.
class CTestPage : public CBaseWnd {
public:
    int paints = 0;
    int refreshes = 0;
    int buffers = 0;
    COLORREF content = RGB(250, 200, 0);
    HCURSOR HandCursor() const { return m_hHandCursor; }
    CBitmap *BackBitmap() const { return m_pBackBitmap; }
    void Refresh() override { ++refreshes; }

protected:
    DECLARE_MESSAGE_MAP()
    afx_msg BOOL OnEraseBkgnd(CDC *) { return TRUE; }
    afx_msg void OnPaint() {
        CPaintDC dc(this);
        ++paints;
        CRect client;
        GetClientRect(&client);
        if (m_pMemDC == NULL) {
            CreateBackBuffer();
            ++buffers;
        }
        m_pMemDC->BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, m_rcPage.left, m_rcPage.top, SRCCOPY);
        m_pMemDC->FillSolidRect(10, 10, 20, 20, content);
        dc.BitBlt(0, 0, client.Width(), client.Height(), m_pMemDC, 0, 0, SRCCOPY);
    }
};

BEGIN_MESSAGE_MAP(CTestPage, CBaseWnd)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

class Pages : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        ASSERT_TRUE(parent_.CreateAt(50, 60, 400, 250));
        CDC *screen = parent_.GetDC();
        surface_.CreateCompatibleDC(screen);
        bitmap_.CreateCompatibleBitmap(screen, 400, 250);
        old_ = ::SelectObject(surface_.GetSafeHdc(), bitmap_.GetSafeHandle());
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 400; ++x) surface_.SetPixel(x, y, Surface(x, y));
        parent_.ReleaseDC(screen);
    }
    void TearDown() override {
        ::SelectObject(surface_.GetSafeHdc(), old_);
        bitmap_.DeleteObject();
        surface_.DeleteDC();
        parent_.DestroyWindow();
        SkinTest::TearDown();
    }
    // A page at that place of the parent, created as the settings container does.
    void CreatePage(CTestPage &page, RECT place, UINT id, CString background = "") {
        page.SetBackgroundDC(&surface_);
        page.SetSkin(place, "Page", background, RECT{0, 0, 10, 10});
        ASSERT_TRUE(page.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, place, &parent_, id));
    }

    CPaintProbe parent_;
    CDC surface_;
    CBitmap bitmap_;
    HGDIOBJ old_ = nullptr;
};

TEST_F(Pages, APageShowsTheParentsBackgroundAtItsPlaceAndRepaintsOnlyWhatChanged) {
    CTestPage left, right;
    CreatePage(left, RECT{20, 30, 180, 200}, 10007);
    CreatePage(right, RECT{200, 30, 380, 200}, 10002);
    user::Screenshot shot = Desktop("pages.png");
    ASSERT_EQ(left.paints, 1);
    ASSERT_EQ(right.paints, 1);
    // The page's pixels are the parent's surface where the page lies: no seam at its edge.
    for (POINT p : {POINT{5, 5}, POINT{150, 100}, POINT{159, 169}})
        EXPECT_EQ(shot.Pixel(50 + 20 + p.x, 60 + 30 + p.y), Surface(20 + p.x, 30 + p.y)) << p.x << "," << p.y;
    EXPECT_EQ(shot.Pixel(50 + 20 + 15, 60 + 30 + 15), RGB(250, 200, 0));

    // A change on one page repaints that page alone, from the same back buffer.
    HDC buffer = left.GetBackBuffer()->GetSafeHdc();
    left.content = RGB(0, 120, 255);
    left.InvalidateRect(CRect(10, 10, 30, 30), FALSE);
    user::Screenshot changed = Desktop("pages_changed.png");
    EXPECT_EQ(left.paints, 2);
    EXPECT_EQ(right.paints, 1);
    EXPECT_EQ(left.buffers, 1);
    EXPECT_EQ(left.GetBackBuffer()->GetSafeHdc(), buffer);
    EXPECT_EQ(changed.Pixel(50 + 20 + 15, 60 + 30 + 15), RGB(0, 120, 255));
    EXPECT_EQ(changed.Pixel(50 + 200 + 15, 60 + 30 + 15), RGB(250, 200, 0));

    // Hidden and shown again by its owner: painted again, nothing rebuilt.
    right.ShowWindow(SW_HIDE);
    user::RunUntilIdle();
    right.ShowWindow(SW_SHOW);
    user::RunUntilIdle();
    EXPECT_EQ(right.paints, 2);
    EXPECT_EQ(right.buffers, 1);
    EXPECT_EQ(left.paints, 2);
    left.DestroyWindow();
    right.DestroyWindow();
}

TEST_F(Pages, TheBackBufferIsMadeAgainAtTheClientSizeAndLetGoOnce) {
    {
        // The first page's window class and cursor stay for the process.
        CTestPage first;
        CreatePage(first, RECT{20, 30, 120, 90}, 10001);
        first.DestroyWindow();
    }
    const size_t before = gdi::LiveObjectCount();
    {
        CTestPage page;
        CreatePage(page, RECT{20, 30, 120, 90}, 10001);
        page.CreateBackBuffer();
        page.MoveWindow(20, 30, 150, 70);
        page.CreateBackBuffer();
        BITMAP bm{};
        ASSERT_NE(page.BackBitmap(), nullptr);
        page.BackBitmap()->GetBitmap(&bm);
        EXPECT_EQ(bm.bmWidth, 150);
        EXPECT_EQ(bm.bmHeight, 70);
        page.DestroyWindow();
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before) << "one DC and one bitmap, both released";

    // Destroyed without a paint: nothing to let go, nothing let go twice.
    {
        CTestPage page;
        CreatePage(page, RECT{20, 30, 120, 90}, 10001);
        EXPECT_EQ(page.GetBackBuffer(), nullptr);
        page.DestroyWindow();
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

TEST_F(Pages, APageLoadsTheHandCursorAndKeepsItsSkin) {
    CTestPage page;
    CreatePage(page, RECT{20, 30, 120, 90}, 10005);
    EXPECT_NE(page.HandCursor(), nullptr) << "the program's cursor resource 5049";
    EXPECT_EQ(page.GetTitle(), CString("Page"));
    EXPECT_EQ(page.GetBackground(), nullptr) << "no background file, no image";
    page.SetSkin(RECT{20, 30, 120, 90}, "Page", CString(skintest::kSkinRoot.c_str()) + "subPanel_Black.png",
                 RECT{0, 0, 0, 0});
    ASSERT_NE(page.GetBackground(), nullptr);
    EXPECT_EQ(page.GetBackground()->GetWidth(), 439u);
    page.SetSkin(RECT{20, 30, 120, 90}, "Again", "", RECT{0, 0, 0, 0});
    EXPECT_NE(page.GetBackground(), nullptr) << "an empty name keeps the image";
    page.SetSkin(RECT{20, 30, 120, 90}, "Missing", "C:\\Images\\none.png", RECT{0, 0, 0, 0});
    ASSERT_NE(page.GetBackground(), nullptr);
    EXPECT_EQ(page.GetBackground()->GetWidth(), 0u) << "an unreadable file gives an empty image";
    page.DestroyWindow();
}

TEST_F(Pages, PagesAreDeviceEventListenersThatReloadOnRefresh) {
    const INT_PTR listeners = CDevEventInstance::GetInstance()->GetListenerCount();
    {
        CTestPage page;
        EXPECT_EQ(CDevEventInstance::GetInstance()->GetListenerCount(), listeners + 1);
        CreatePage(page, RECT{20, 30, 120, 90}, 10008);
        CDevEventNotify *listener = &page;
        listener->OnRefresh(0);
        EXPECT_EQ(page.refreshes, 1);
        page.DestroyWindow();
    }
    EXPECT_EQ(CDevEventInstance::GetInstance()->GetListenerCount(), listeners);
}

TEST(PageLayout, OneLayoutWithTheDefaultPageRectangle) {
    CLayout *layout = CLayout::GetInstance();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(CLayout::GetInstance(), layout);
    EXPECT_EQ(layout->m_nLeft, 27);
    EXPECT_EQ(layout->m_nTop, 54);
    EXPECT_EQ(layout->m_nRight, 466);
    EXPECT_EQ(layout->m_nBottom, 251);
}

}  // namespace
