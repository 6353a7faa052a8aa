#include "effect_tab_fixture.h"

#include "message_dlg.h"
#include "setting_pages.h"

namespace effecttest {

namespace {

const UINT_PTR kWarningTimer = 0x5E6;
std::vector<std::string> g_warnings;
int g_ticks = 0;

void CALLBACK AnswerWarning(HWND, UINT, UINT_PTR id, DWORD) {
    CMessageDlg *box = dynamic_cast<CMessageDlg *>(theApp.GetTopOpenDialog());
    if (!box || !::IsWindowVisible(box->GetSafeHwnd())) {
        if (++g_ticks > 200) ::KillTimer(NULL, id);
        return;
    }
    ::KillTimer(NULL, id);
    g_warnings.push_back(std::string(box->m_strContent));
    RECT r{};
    ::GetClientRect(box->m_btnOK.GetSafeHwnd(), &r);
    user::Click(box->m_btnOK.GetSafeHwnd(), r.right / 2, r.bottom / 2);
    if (::IsWindow(box->GetSafeHwnd())) ::PostMessageA(box->GetSafeHwnd(), WM_COMMAND, IDOK, 0);
}

}  // namespace

std::vector<int> Fixed(const double (&dB)[10]) {
    std::vector<int> out;
    for (double d : dB) out.push_back(EqDbToFixed(d));
    return out;
}

void EffectTabTest::SetUp() {
    PanelsTest::SetUp();
    if (HasFatalFailure()) return;
    // The status panel lifted, so that it does not cover the tab strip.
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\n");
}

void EffectTabTest::TearDown() {
    tab_ = nullptr;
    g_warnings.clear();
    PanelsTest::TearDown();
}

CEffectWnd *EffectTabTest::OpenTab() {
    BuildAndRestore();
    if (HasFatalFailure()) return nullptr;
    HWND button = ::GetDlgItem(hwnd_, 1010 + kTabEffect);
    EXPECT_NE(button, HWND(NULL)) << "the effect tab's button";
    if (!button) return nullptr;
    RECT r{};
    ::GetClientRect(button, &r);
    user::Click(button, r.right / 2, r.bottom / 2);
    user::RunUntilIdle();
    tab_ = dynamic_cast<CEffectWnd *>(CWnd::FromHandlePermanent(::GetDlgItem(hwnd_, 10002)));
    EXPECT_NE(tab_, nullptr) << "the effect tab's page";
    if (tab_) {
        EXPECT_TRUE(::IsWindowVisible(tab_->GetSafeHwnd()));
    }
    return tab_;
}

void EffectTabTest::Reopen() {
    if (main_ && ::IsWindow(hwnd_)) main_->DestroyWindow();
    main_ = nullptr;
    tab_ = nullptr;
    theApp.m_pMainWnd = nullptr;
    user::RunUntilIdle();
    OpenTab();
}

void EffectTabTest::DragBand(int band, int dB) {
    CMySlider *slider =
        dynamic_cast<CMySlider *>(CWnd::FromHandlePermanent(::GetDlgItem(EqWnd(), IDC_EQ_BAND_FIRST + band)));
    ASSERT_NE(slider, nullptr) << "band " << band;
    const CPoint from = slider->m_rcThumb.CenterPoint();
    const CRect &travel = slider->m_rcTravel;
    const double f = double(dB - slider->m_nMin) / double(slider->m_nMax - slider->m_nMin);
    POINT to = from;
    to.y = travel.bottom - int(f * double(travel.bottom - travel.top) + 0.5);
    user::Drag(slider->GetSafeHwnd(), from, to, 6);
    user::RunUntilIdle();
    ASSERT_EQ(slider->m_nPos, dB) << "the thumb reached the place of " << dB << " dB";
}

void EffectTabTest::TypeName(const std::string &text) {
    HWND edit = ::GetDlgItem(EqWnd(), IDC_EQ_USER_NAME);
    ASSERT_NE(edit, HWND(NULL));
    RECT r{};
    ::GetClientRect(edit, &r);
    user::Click(edit, r.right / 2, r.bottom / 2);
    ::SendMessageA(edit, EM_SETSEL, 0, -1);
    user::KeyPress(VK_DELETE);
    user::TypeText(text);
    user::RunUntilIdle();
}

void EffectTabTest::Choose(HWND page, int id, int item) {
    ASSERT_TRUE(user::ChooseComboItem(::GetDlgItem(page, id), item));
    user::RunUntilIdle();
}

void EffectTabTest::AnswerWarnings() {
    g_ticks = 0;
    ::SetTimer(NULL, kWarningTimer, 20, AnswerWarning);
}

std::vector<std::string> EffectTabTest::Warnings() const { return g_warnings; }

std::vector<int> EffectTabTest::DriverBands() const {
    int bands[10] = {};
    EXPECT_TRUE(Driver()->VTSUP_W_GetEqBandData(bands));
    return std::vector<int>(bands, bands + 10);
}

int EffectTabTest::DriverValue(BOOL (CDriverInstance2::*get)(int *)) const {
    int value = -99;
    EXPECT_TRUE((Driver()->*get)(&value));
    return value;
}

int EffectTabTest::LitPreset() const {
    int lit = -1;
    for (int i = 0; i <= kEqUserDefineRow; ++i) {
        if (!Checked(EqWnd(), IDC_EQ_PRESET_FIRST + i)) continue;
        lit = lit == -1 ? i : -2;
    }
    return lit;
}

bool EffectTabTest::Checked(HWND page, int id) {
    CxSkinButton *button = dynamic_cast<CxSkinButton *>(CWnd::FromHandlePermanent(::GetDlgItem(page, id)));
    return button && button->m_bSelected;
}

std::vector<int> EffectTabTest::SliderPositions() const {
    std::vector<int> out;
    for (int i = 0; i < 10; ++i) {
        CMySlider *s = dynamic_cast<CMySlider *>(CWnd::FromHandlePermanent(::GetDlgItem(EqWnd(), IDC_EQ_BAND_FIRST + i)));
        out.push_back(s ? s->m_nPos : -99);
    }
    return out;
}

std::string EffectTabTest::Preset(const char *key) const {
    char value[300] = {};
    ::GetPrivateProfileStringA("VTL_EQ", key, "<missing>", value, sizeof value, kPresetFile.c_str());
    return value;
}

}  // namespace effecttest
