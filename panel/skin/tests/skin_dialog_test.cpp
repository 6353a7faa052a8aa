// The skinned dialog: the mask becomes the window's shape, the background erases it, a press
// anywhere drags it, and a mask that is missing or refused is told in a box the user dismisses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "region_from_bitmap.h"
#include "skin_dialog.h"
#include "skin_draw.h"
#include "skin_fixture.h"

namespace {

using skintest::BmpBytes;
using skintest::SkinTest;

const UINT kTemplate = 7100;
// Registered by reference: the templates live as long as the tests.
const AfxDialogTemplate kSkinnedDialog{"Skinned", WS_POPUP, 0, 0, 50, 50, {}};
const char kBackground[] = "C:\\Images\\dialog_bg.bmp";
const char kMask[] = "C:\\Images\\dialog_mask.bmp";
const int kW = 120, kH = 80;

COLORREF Back(int x, int y) { return RGB(40 + x, 30 + y, 160); }
// A disc and a bar are the window; the rest of the mask is white.
bool InShape(int x, int y) {
    const int dx = x - 40, dy = y - 40;
    return dx * dx + dy * dy <= 30 * 30 || (x >= 70 && x < 115 && y >= 30 && y < 50);
}

// The region of the pixels a predicate keeps, built here run by run in one go.
HRGN ExpectedRegion(int w, int h, const std::function<bool(int, int)> &keep) {
    std::vector<RECT> runs;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            if (!keep(x, y)) {
                ++x;
                continue;
            }
            int x0 = x;
            while (x < w && keep(x, y)) ++x;
            runs.push_back(RECT{x0, y, x, y + 1});
        }
    std::vector<BYTE> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    RGNDATA *rd = reinterpret_cast<RGNDATA *>(data.data());
    rd->rdh.dwSize = sizeof(RGNDATAHEADER);
    rd->rdh.iType = RDH_RECTANGLES;
    rd->rdh.nCount = DWORD(runs.size());
    rd->rdh.rcBound = RECT{0, 0, w, h};
    std::copy(runs.begin(), runs.end(), reinterpret_cast<RECT *>(rd->Buffer));
    return ExtCreateRegion(nullptr, DWORD(data.size()), rd);
}

class CTestSkinDialog : public CSkinDialog {
public:
    CTestSkinDialog(CString background, CString mask)
        : CSkinDialog(kTemplate, nullptr), m_background(background), m_mask(mask) {}
    std::vector<UINT> sequence;

protected:
    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        SetSkin(m_background, m_mask);
        return TRUE;
    }
    void OnCancel() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_PAINT || message == WM_ENTERSIZEMOVE) sequence.push_back(message);
        return CSkinDialog::WindowProc(message, wParam, lParam);
    }

private:
    CString m_background;
    CString m_mask;
};

class SkinDialogs : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        AfxRegisterDialogTemplate(kTemplate, kSkinnedDialog);
        WriteFile(kBackground, BmpBytes(kW, kH, Back));
        WriteFile(kMask, BmpBytes(kW, kH, [](int x, int y) { return InShape(x, y) ? RGB(0, 0, 0) : RGB(255, 255, 255); }));
    }
    static RECT WindowRect(HWND hwnd) {
        RECT r;
        ::GetWindowRect(hwnd, &r);
        return r;
    }
};

TEST_F(SkinDialogs, TheMaskBecomesTheWindowsShapeAndTheBackgroundItsFace) {
    const COLORREF desktop = user::CaptureDesktop().Pixel(305, 205);
    CTestSkinDialog dlg(kBackground, kMask);
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    user::Screenshot shot = Desktop("skin_dialog_region.png");

    RECT r = WindowRect(dlg.m_hWnd);
    EXPECT_EQ(r.right - r.left, kW);
    EXPECT_EQ(r.bottom - r.top, kH);
    EXPECT_EQ(dlg.GetSkinWidth(), kW);
    HRGN expected = ExpectedRegion(kW, kH, InShape);
    HRGN window = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(::GetWindowRgn(dlg.m_hWnd, window), ERROR);
    EXPECT_TRUE(::EqualRgn(window, expected));
    EXPECT_TRUE(::EqualRgn(*dlg.GetWindowRegion(), expected)) << "the dialog keeps a copy";
    DeleteObject(window);
    DeleteObject(expected);

    // Inside the shape the background; outside, what lay there before.
    for (POINT p : {POINT{40, 40}, POINT{20, 30}, POINT{100, 40}, POINT{114, 49}})
        EXPECT_EQ(shot.Pixel(300 + p.x, 200 + p.y), Back(p.x, p.y)) << p.x << "," << p.y;
    for (POINT p : {POINT{5, 5}, POINT{100, 10}, POINT{100, 70}, POINT{115, 40}})
        EXPECT_EQ(shot.Pixel(300 + p.x, 200 + p.y), desktop) << p.x << "," << p.y;
    dlg.DestroyWindow();
}

TEST_F(SkinDialogs, OnlyPureWhiteIsCutOut) {
    struct Case {
        const char *name;
        COLORREF colour;
        bool cut;
    };
    const Case cases[] = {
        {"White", RGB(255, 255, 255), true},     {"AlmostWhiteRed", RGB(254, 255, 255), false},
        {"AlmostWhiteBlue", RGB(255, 255, 254), false}, {"LightGrey", RGB(239, 239, 239), false},
        {"Black", RGB(0, 0, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile("C:\\Images\\flat.bmp", BmpBytes(16, 8, [&](int, int) { return c.colour; }));
        CBitmap mask;
        SIZE size{};
        ASSERT_TRUE(LoadMaskBitmapFile("C:\\Images\\flat.bmp", &mask, &size));
        EXPECT_EQ(size.cx, 16);
        HRGN region = CreateRegionFromBitmap(HBITMAP(mask.GetSafeHandle()), COLORREF(-1), 0x101010);
        ASSERT_NE(region, nullptr);
        RECT box{};
        const int kind = ::GetRgnBox(region, &box);
        if (c.cut) {
            EXPECT_EQ(kind, NULLREGION);
        } else {
            HRGN full = CreateRectRgn(0, 0, 16, 8);
            EXPECT_TRUE(::EqualRgn(region, full));
            DeleteObject(full);
        }
        DeleteObject(region);
    }
    EXPECT_EQ(CreateRegionFromBitmap(nullptr, COLORREF(-1), 0x101010), nullptr);
}

TEST_F(SkinDialogs, AMaskOfManyRunsGivesTheSameRegionAsOneBatch) {
    // A checkerboard of 150 x 60: 4500 runs, three batches.
    auto keep = [](int x, int y) { return (x + y) % 2 == 0; };
    WriteFile("C:\\Images\\checker.bmp",
              BmpBytes(150, 60, [&](int x, int y) { return keep(x, y) ? RGB(10, 10, 10) : RGB(255, 255, 255); }));
    CBitmap mask;
    SIZE size{};
    ASSERT_TRUE(LoadMaskBitmapFile("C:\\Images\\checker.bmp", &mask, &size));
    HRGN region = CreateRegionFromBitmap(HBITMAP(mask.GetSafeHandle()), COLORREF(-1), 0x101010);
    HRGN expected = ExpectedRegion(150, 60, keep);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(::EqualRgn(region, expected));
    EXPECT_TRUE(::PtInRegion(region, 0, 0));
    EXPECT_FALSE(::PtInRegion(region, 1, 0));
    EXPECT_TRUE(::PtInRegion(region, 149, 59));
    DeleteObject(region);
    DeleteObject(expected);
}

TEST_F(SkinDialogs, APressAnywhereDragsTheDialog) {
    CTestSkinDialog dlg(kBackground, kMask);
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    user::RunUntilIdle();
    user::Drag(dlg.m_hWnd, POINT{40, 40}, POINT{140, 90});
    RECT r = WindowRect(dlg.m_hWnd);
    EXPECT_EQ(r.left, 400);
    EXPECT_EQ(r.top, 250);
    EXPECT_EQ(::GetCapture(), nullptr);
    user::Screenshot shot = Desktop("skin_dialog_dragged.png");
    EXPECT_EQ(shot.Pixel(400 + 40, 250 + 40), Back(40, 40));
    dlg.DestroyWindow();
}

TEST_F(SkinDialogs, PendingPaintsAreDoneBeforeTheMoveStarts) {
    CTestSkinDialog dlg(kBackground, kMask);
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    user::RunUntilIdle();
    dlg.sequence.clear();
    dlg.Invalidate();
    user::ButtonDown(dlg.m_hWnd, 40, 40);
    ASSERT_EQ(dlg.sequence.size(), 2u);
    EXPECT_EQ(dlg.sequence[0], UINT(WM_PAINT)) << "painted first";
    EXPECT_EQ(dlg.sequence[1], UINT(WM_ENTERSIZEMOVE));
    user::ButtonUp(dlg.m_hWnd, 40, 40);
    dlg.DestroyWindow();
}

TEST_F(SkinDialogs, WithoutABackgroundTheWindowTakesTheMasksSize) {
    CTestSkinDialog dlg("", kMask);
    ASSERT_TRUE(dlg.Create(kTemplate));
    dlg.ShowWindow(SW_SHOW);
    Desktop("skin_dialog_no_background.png");
    RECT r = WindowRect(dlg.m_hWnd);
    EXPECT_EQ(r.right - r.left, kW);
    EXPECT_EQ(r.bottom - r.top, kH);
    dlg.DestroyWindow();

    CTestSkinDialog none("", "");
    ASSERT_TRUE(none.Create(kTemplate));
    r = WindowRect(none.m_hWnd);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(none.GetSkinHeight(), 0);
    none.DestroyWindow();
}

// ---- The boxes, with the dialog in a program of its own ----------------------------------------

struct BoxCase {
    const char *name;
    const char *mask;
    bool refuse;
    const char *text;
};

class SkinDialogBoxes : public SkinDialogs, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(SkinDialogBoxes, TheBoxShowsAndTheDialogWorksAfterIt) {
    const BoxCase &c = GetParam();
    user::ShowMessageBoxWindows(true);
    user::RefuseWindowRegions(c.refuse);
    HANDLE program = StartProgram("SkinProbe.exe", [&c]() {
        CTestSkinDialog dlg(kBackground, c.mask);
        if (!dlg.Create(kTemplate)) return 1;
        dlg.SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dlg.ShowWindow(SW_SHOW);
        MSG msg;
        while (::IsWindow(dlg.m_hWnd) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (!AfxGetApp()->PreTranslateMessage(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageA(&msg);
            }
        }
        return 0;
    });
    ASSERT_NE(program, nullptr);
    HWND box = WaitForWindow("#32770", "Hata");
    ASSERT_NE(box, nullptr) << "the box is on the desktop";
    Desktop(std::string("skin_dialog_box_") + c.name + ".png");
    user::KeyPress(VK_RETURN);
    RunFor(50);
    EXPECT_FALSE(::IsWindow(box));
    auto boxes = user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "Hata");

    // The dialog is there, rectangular, of the background's size, and still drags.
    HWND dialog = WaitForWindow("#32770", "Skinned");
    ASSERT_NE(dialog, nullptr);
    RECT r = WindowRect(dialog);
    EXPECT_EQ(r.right - r.left, kW);
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(::GetWindowRgn(dialog, shape), ERROR) << "no region";
    DeleteObject(shape);
    user::Screenshot shot = Desktop(std::string("skin_dialog_after_") + c.name + ".png");
    EXPECT_EQ(shot.Pixel(300 + 2, 200 + 2), Back(2, 2)) << "the corner shows: the window is rectangular";
    user::Drag(dialog, POINT{60, 40}, POINT{90, 60});
    RunFor(20);
    r = WindowRect(dialog);
    EXPECT_EQ(r.left, 330);
    EXPECT_EQ(r.top, 220);
    ::PostMessageA(dialog, WM_CLOSE, 0, 0);
    EXPECT_TRUE(RunUntilEnded(program));
}

const BoxCase kBoxes[] = {
    {"MissingMask", "C:\\Images\\no_mask.bmp", false, "Region Unload"},
    {"RefusedRegion", kMask, true, "SetWindowRgn failed"},
};
INSTANTIATE_TEST_SUITE_P(Masks, SkinDialogBoxes, ::testing::ValuesIn(kBoxes),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
