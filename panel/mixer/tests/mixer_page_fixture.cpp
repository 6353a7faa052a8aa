#include "mixer_page_fixture.h"

#include <cstring>

#include "driver_monitor.h"
#include "mixer_api.h"
#include "mixer_support.h"
#include "modal_script.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"

namespace mixertest {

std::string CaseName(const PageCase &c) {
    return std::string("Board") + c.board.name + (c.os == machine::OsVersion::kXp ? "Xp" : "Seven");
}

void MixerPageTest::SetUp() {
    paneltest::MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    paneltest::RegisterCardMediaNames();
    char mixer[260] = {};
    if (CDriverInstance2::GetInstance()->VTSUP_W_GetMixerDeviceName(mixer)) theApp.m_strMixerDeviceName = mixer;
    if (Os() != machine::OsVersion::kXp) {
        outside::InstallKessoVmix(paneltest::ProgramFolder());
        mmaudio::RefreshEndpoints();
    }
    paneltest::ResetModalScript();
}

void MixerPageTest::TearDown() {
    if (other_) mixerClose(other_);
    other_ = nullptr;
    page_ = nullptr;
    paneltest::MainWindowTest::TearDown();
    CMixerSupport::ReleaseInstance();
    CVistaKaraoakeFunc::ReleaseInstance();
    RegisterSettingPage(kTabMixer, NULL);
    mmaudio::ResetMixer();
}

CMixerPage *MixerPageTest::OpenPage() {
    Arrange();
    Build();
    if (::testing::Test::HasFatalFailure()) return nullptr;
    ::ShowWindow(hwnd_, SW_SHOW);
    Run();
    HWND tab = ::GetDlgItem(hwnd_, 1010 + kTabMixer);
    EXPECT_NE(tab, HWND(NULL)) << "the mixer tab";
    if (!tab) return nullptr;
    RECT r{};
    ::GetClientRect(tab, &r);
    user::Click(tab, r.right / 2, r.bottom / 2);
    Run();
    page_ = dynamic_cast<CMixerPage *>(CWnd::FromHandlePermanent(::GetDlgItem(hwnd_, int(kMixerPageId))));
    EXPECT_NE(page_, nullptr) << "the mixer page replaces the tab's placeholder";
    if (page_) {
        EXPECT_TRUE(::IsWindowVisible(page_->GetSafeHwnd()));
    }
    return page_;
}

CMySlider *MixerPageTest::SliderOf(int id) const {
    return dynamic_cast<CMySlider *>(CWnd::FromHandlePermanent(Control(id)));
}

CxSkinButton *MixerPageTest::ButtonOf(int id) const {
    return dynamic_cast<CxSkinButton *>(CWnd::FromHandlePermanent(Control(id)));
}

RECT MixerPageTest::ControlRect(int id) const {
    RECT r{};
    HWND child = Control(id);
    if (!child) return r;
    ::GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ::ScreenToClient(Page(), &a);
    ::ScreenToClient(Page(), &b);
    return RECT{a.x, a.y, b.x, b.y};
}

void MixerPageTest::ClickControl(int id) {
    HWND child = Control(id);
    ASSERT_NE(child, HWND(NULL)) << "control " << id;
    RECT r{};
    ::GetClientRect(child, &r);
    user::Click(child, r.right / 2, r.bottom / 2);
    Run();
}

void MixerPageTest::DragSliderTo(int id, int value) {
    CMySlider *slider = SliderOf(id);
    ASSERT_NE(slider, nullptr) << "slider " << id;
    const CPoint from = slider->m_rcThumb.CenterPoint();
    const CRect &travel = slider->m_rcTravel;
    const double f = double(value - slider->m_nMin) / double(slider->m_nMax - slider->m_nMin);
    POINT to = from;
    if (slider->m_nStyle == CMySlider::STYLE_VERTICAL)
        to.y = travel.bottom - int(f * double(travel.bottom - travel.top) + 0.5);
    else
        to.x = travel.left + int(f * double(travel.right - travel.left) + 0.5);
    user::Drag(slider->GetSafeHwnd(), from, to, 6);
    Run();
}

void MixerPageTest::WhenModal(const char *title, std::function<void(HWND)> script) {
    paneltest::WhenModal(title, std::move(script));
}

bool MixerPageTest::ScriptRan() const { return paneltest::ModalScriptRan(); }

HMIXER MixerPageTest::OtherMixer() {
    if (!other_) {
        // The analog topology filter's mixer, whatever name the program was given.
        EXPECT_TRUE(CMixerApi::OpenMixerByName(&other_, NULL, "AA_Topology"));
    }
    return other_;
}

DWORD MixerPageTest::LineOf(HMIXER mixer, DWORD destination, DWORD componentType, const char *name) {
    MIXERLINEA dst{};
    dst.cbStruct = sizeof dst;
    dst.dwComponentType = destination;
    if (mixerGetLineInfoA(HMIXEROBJ(mixer), &dst, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) !=
        MMSYSERR_NOERROR)
        return 0;
    for (DWORD s = 0; s < dst.cConnections; ++s) {
        MIXERLINEA src{};
        src.cbStruct = sizeof src;
        src.dwDestination = dst.dwDestination;
        src.dwSource = s;
        if (mixerGetLineInfoA(HMIXEROBJ(mixer), &src, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) !=
            MMSYSERR_NOERROR)
            continue;
        if (src.dwComponentType == componentType && (!name || std::strcmp(src.szShortName, name) == 0))
            return src.dwLineID;
    }
    return 0;
}

namespace {

bool ControlOf(HMIXER mixer, DWORD lineId, DWORD type, const char *name, MIXERCONTROLA *out) {
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwLineID = lineId;
    if (mixerGetLineInfoA(HMIXEROBJ(mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID) != MMSYSERR_NOERROR ||
        line.cControls == 0)
        return false;
    std::vector<MIXERCONTROLA> all(line.cControls);
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = lineId;
    controls.cControls = line.cControls;
    controls.cbmxctrl = sizeof(MIXERCONTROLA);
    controls.pamxctrl = all.data();
    if (mixerGetLineControlsA(HMIXEROBJ(mixer), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) !=
        MMSYSERR_NOERROR)
        return false;
    for (const MIXERCONTROLA &c : all) {
        if (c.dwControlType != type || (name && !std::strstr(c.szName, name))) continue;
        *out = c;
        return true;
    }
    return false;
}

}  // namespace

bool MixerPageTest::LineVolume(HMIXER mixer, DWORD lineId, DWORD *left, DWORD *right) {
    MIXERCONTROLA c{};
    if (!ControlOf(mixer, lineId, MIXERCONTROL_CONTROLTYPE_VOLUME, nullptr, &c)) return false;
    DWORD values[2] = {0, 0};
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c.dwControlID;
    d.cChannels = 2;
    d.cbDetails = sizeof(DWORD);
    d.paDetails = values;
    if (mixerGetControlDetailsA(HMIXEROBJ(mixer), &d, MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR) return false;
    *left = values[0];
    *right = values[1];
    return true;
}

bool MixerPageTest::SetLineVolume(HMIXER mixer, DWORD lineId, DWORD left, DWORD right) {
    MIXERCONTROLA c{};
    if (!ControlOf(mixer, lineId, MIXERCONTROL_CONTROLTYPE_VOLUME, nullptr, &c)) return false;
    DWORD values[2] = {left, right};
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c.dwControlID;
    d.cChannels = 2;
    d.cbDetails = sizeof(DWORD);
    d.paDetails = values;
    return mixerSetControlDetails(HMIXEROBJ(mixer), &d, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR;
}

bool MixerPageTest::LineSwitch(HMIXER mixer, DWORD lineId, DWORD type, LONG *value, bool set, const char *name) {
    MIXERCONTROLA c{};
    if (!ControlOf(mixer, lineId, type, name, &c)) return false;
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c.dwControlID;
    d.cChannels = 1;
    d.cbDetails = sizeof(LONG);
    d.paDetails = value;
    if (set) return mixerSetControlDetails(HMIXEROBJ(mixer), &d, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR;
    return mixerGetControlDetailsA(HMIXEROBJ(mixer), &d, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR;
}

DWORD MixerPageTest::RecordSource(HMIXER mixer) {
    DWORD id = 0;
    return CMixerApi::SetRecordSource(mixer, FALSE, &id) ? id : 0;
}

user::Screenshot MixerPageTest::ShownPage(const std::string &png) {
    ::InvalidateRect(hwnd_, nullptr, TRUE);
    if (Page()) ::RedrawWindow(Page(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    return Desktop(png);
}

COLORREF MixerPageTest::PagePixel(const user::Screenshot &shot, int x, int y) const {
    POINT p{x, y};
    ::ClientToScreen(Page(), &p);
    return shot.Pixel(p.x, p.y);
}

}  // namespace mixertest
