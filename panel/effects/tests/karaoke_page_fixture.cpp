#include "karaoke_page_fixture.h"

#include <cmath>
#include <cstdlib>

#include "mixer_support.h"
#include "vista_karaoake_func.h"

namespace effecttest {

namespace {
// The page ids of the tabs, in key order.
const UINT kPageIds[kTabCount] = {10007, 10006, 10002, 10001, 10005, 10008, 10009, 11000, 10080};
}  // namespace

void EffectPageTest::TearDown() {
    if (placed_) {
        if (::IsWindow(placed_->GetSafeHwnd())) placed_->DestroyWindow();
        delete placed_;
        placed_ = nullptr;
    }
    opened_ = nullptr;
    mixertest::MixerPageTest::TearDown();
    if (placedDc_.GetSafeHdc()) {
        ::SelectObject(placedDc_.GetSafeHdc(), placedOld_);
        placedDc_.DeleteDC();
    }
    placedBitmap_.DeleteObject();
    for (int key = kTabEffect; key < kTabCount; ++key) RegisterSettingPage(key, NULL);
}

CBaseWnd *EffectPageTest::OpenTab(int key) {
    if (!main_) {
        Arrange();
        Build();
        if (::testing::Test::HasFatalFailure()) return nullptr;
    }
    ::ShowWindow(hwnd_, SW_SHOW);
    Run();
    HWND tab = ::GetDlgItem(hwnd_, 1010 + key);
    if (!tab) return nullptr;
    RECT r{};
    ::GetClientRect(tab, &r);
    user::Click(tab, r.right / 2, r.bottom / 2);
    Run();
    CBaseWnd *page = dynamic_cast<CBaseWnd *>(CWnd::FromHandlePermanent(::GetDlgItem(hwnd_, int(kPageIds[key]))));
    EXPECT_NE(page, nullptr);
    if (page) {
        EXPECT_TRUE(::IsWindowVisible(page->GetSafeHwnd()));
    }
    opened_ = page;
    return page;
}

CBaseWnd *EffectPageTest::PlacePage(CBaseWnd *page, UINT id) {
    Build();
    if (::testing::Test::HasFatalFailure()) {
        delete page;
        return nullptr;
    }
    ::ShowWindow(hwnd_, SW_SHOW);
    Run();
    // Where the first tab's page is.
    HWND first = ::GetDlgItem(hwnd_, int(kPageIds[kTabMain]));
    RECT area{};
    ::GetWindowRect(first, &area);
    POINT a{area.left, area.top}, b{area.right, area.bottom};
    ::ScreenToClient(hwnd_, &a);
    ::ScreenToClient(hwnd_, &b);
    const int w = b.x - a.x, h = b.y - a.y;
    placedDc_.CreateCompatibleDC(NULL);
    HDC screen = ::GetDC(hwnd_);
    placedBitmap_.CreateCompatibleBitmap(CDC::FromHandle(screen), w, h);
    ::ReleaseDC(hwnd_, screen);
    placedOld_ = ::SelectObject(placedDc_.GetSafeHdc(), placedBitmap_.GetSafeHandle());
    placedDc_.FillSolidRect(0, 0, w, h, RGB(24, 24, 28));
    ::ShowWindow(first, SW_HIDE);
    page->SetBackgroundDC(&placedDc_);
    if (!page->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(a.x, a.y, b.x, b.y), CWnd::FromHandle(hwnd_), id)) {
        ADD_FAILURE() << "the page was not created";
        delete page;
        return nullptr;
    }
    placed_ = opened_ = page;
    Run();
    return page;
}

void EffectPageTest::ClickChild(int id) {
    HWND child = Child(id);
    ASSERT_NE(child, HWND(NULL)) << "control " << id;
    RECT r{};
    ::GetClientRect(child, &r);
    user::Click(child, r.right / 2, r.bottom / 2);
    Run();
}

bool EffectPageTest::SelectOtherRecordingInput() {
    CVistaKaraoakeFunc *vista = CVistaKaraoakeFunc::GetInstance();
    for (int i = 0; vista && vista->SetDefaultRecordByIndex(i); ++i) {
        Run();
        if (!MicRecords() && !StereoMixRecords()) return true;
    }
    return false;
}

bool EffectPageTest::MicRecords() { return CMixerSupport::GetInstance()->IsMicSelected() != FALSE; }

bool EffectPageTest::StereoMixRecords() { return CMixerSupport::GetInstance()->IsStereoMixSelected() != FALSE; }

int EffectPageTest::DriverValue(BOOL (CDriverInstance2::*get)(int *)) {
    int value = -999;
    EXPECT_TRUE((CDriverInstance2::GetInstance()->*get)(&value));
    return value;
}

double LoudestFrequency(const machine::card::PcmCapture &capture, double lo, double hi) {
    const size_t frames = capture.Frames();
    size_t start = frames;
    for (size_t f = 0; f < frames && start == frames; ++f)
        if (std::abs(int64_t(capture.samples[f * capture.channels])) > (int64_t(1) << 20)) start = f;
    if (start == frames || capture.rate == 0) return 0;
    const size_t from = start + capture.rate / 10, to = std::min(frames, start + capture.rate * 3 / 10);
    double best = 0, bestPower = -1;
    for (double hz = lo; hz <= hi; hz += 2.0) {
        double re = 0, im = 0;
        const double w = 2 * M_PI * hz / capture.rate;
        for (size_t f = from; f < to; ++f) {
            const double v = capture.samples[f * capture.channels] / 2147483648.0;
            re += v * std::cos(w * double(f));
            im += v * std::sin(w * double(f));
        }
        const double power = re * re + im * im;
        if (power > bestPower) bestPower = power, best = hz;
    }
    return best;
}

}  // namespace effecttest
