#include "shifter_host_fixture.h"

#include "dsp_func_sdk.h"
#include "setting_pages.h"

namespace effecttest {

LRESULT CShifterHostPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT p = {short(LOWORD(lParam)), short(HIWORD(lParam))};
    switch (message) {
    case WM_CREATE: {
        const LRESULT r = CBaseWnd::WindowProc(message, wParam, lParam);
        CreateBackBuffer();
        CRect client;
        GetClientRect(&client);
        if (m_pBkDC) GetBackBuffer()->BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
        m_pRoom = new CShifterRoom;
        m_pRoom->Init(this, kRoom);
        m_panel.Create(kPanel, this, 1);
        if (m_nMode == CShifterRoom::MODE_SHIFTER) {
            m_set.Create(kSet, this, GetBackBuffer());
            m_set.Show(TRUE);
        }
        m_pRoom->Show(TRUE, m_nMode);
        m_pRoom->Reload(TRUE);
        return r;
    }
    case WM_PAINT: {
        CPaintDC dc(this);
        DrawPage(GetBackBuffer());
        CRect client;
        GetClientRect(&client);
        dc.BitBlt(0, 0, client.Width(), client.Height(), GetBackBuffer(), 0, 0, SRCCOPY);
        return 0;
    }
    case WM_LBUTTONDOWN: m_pRoom->OnLButtonDown(p); break;
    case WM_MOUSEMOVE: m_pRoom->OnMouseMove(p); break;
    case WM_LBUTTONUP: m_pRoom->OnLButtonUp(p); break;
    case UsrMsg_DspRefresh:
        m_refreshes.emplace_back(wParam, lParam);
        if (wParam == kDspRefreshLevels) m_panel.ReadLevels();
        return 0;
    default: break;
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

BOOL CShifterHostPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_DSP_SHIFTER_BTN_RESET: m_pRoom->Reset(); break;
    case IDC_DSP_SHIFTER_BTN_PLUS: m_pRoom->StepLevel(TRUE); break;
    case IDC_DSP_SHIFTER_BTN_MINUS: m_pRoom->StepLevel(FALSE); break;
    case IDC_DSP_SHIFTER_BTN_ROTATE_LEFT: m_pRoom->Rotate(0); break;
    case IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT: m_pRoom->Rotate(1); break;
    case IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE: m_pRoom->SetCircleMode(TRUE); break;
    case IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND: m_pRoom->SetCircleMode(FALSE); break;
    default: break;
    }
    return CBaseWnd::OnCommand(wParam, lParam);
}

void CShifterHostPage::DrawPage(CDC *dc) {
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) dc->BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
    m_set.Draw(dc);
    m_pRoom->Paint(dc);
    m_panel.Draw(dc);
}

namespace {
// The host stands in for the main settings page, whose list would otherwise put the switches of
// the output back when the window is built.
CBaseWnd *NewPlainMainPage() { return new CTabPlaceholderPage(kTabMain); }
}  // namespace

void ShifterHostTest::TearDown() {
    RegisterSettingPage(kTabMain, NULL);
    delete broadcasts_;
    broadcasts_ = nullptr;
    host_ = nullptr;
    EffectPageTest::TearDown();
}

CShifterHostPage *ShifterHostTest::OpenHost(int mode, bool shifterOn) {
    int on = shifterOn ? 1 : 0;
    EXPECT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &on));
    RegisterSettingPage(kTabMain, NewPlainMainPage);
    host_ = dynamic_cast<CShifterHostPage *>(PlacePage(new CShifterHostPage(mode), 12000));
    if (!broadcasts_) broadcasts_ = new BroadcastCounter;
    if (host_) host_->m_refreshes.clear();
    return host_;
}

void ShifterHostTest::DragOnPage(POINT from, POINT to, int steps) {
    user::Drag(HostWnd(), from, to, steps);
    Run();
}

POINT ShifterHostTest::PagePoint(float x, float z) const {
    POINT p = Room()->RoomToScreen(x, z);
    const RECT r = Room()->GetRect();
    p.x += r.left;
    p.y += r.top;
    return p;
}

std::pair<float, float> ShifterHostTest::DriverPosition(int index) {
    float x = -9, y = -9, z = -9;
    BOOL ok = index == CShifterRoom::HEAD_INDEX ? CDriverInstance2::GetInstance()->VTSUP_W_GetListenerPosition(&x, &y, &z)
                                                 : CDriverInstance2::GetInstance()->VTSUP_W_GetVSpeakerPosition(index, &x, &y, &z);
    EXPECT_TRUE(ok) << index;
    return {x, z};
}

void ShifterHostTest::PutSpeaker(int index, float x, float z) {
    EXPECT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetVSpeakerPosition(index, x, 0.05f, z)) << index;
}

int ShifterHostTest::Level(int index) {
    int raw = 0;
    EXPECT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetVSpeakerVolume(index, &raw)) << index;
    return raw / 65536;
}

user::Screenshot ShifterHostTest::HostShot(const std::string &png) {
    ::InvalidateRect(HostWnd(), nullptr, FALSE);
    Run();
    return Desktop(png);
}

COLORREF ShifterHostTest::HostPixel(const user::Screenshot &shot, POINT p) const {
    ::ClientToScreen(HostWnd(), &p);
    return shot.Pixel(p.x, p.y);
}

int ShifterHostTest::CountLog(const std::string &line) const {
    int n = 0;
    for (const std::string &l : LogLines())
        if (l.find(line) != std::string::npos) ++n;
    return n;
}

paneltest::Heard ShifterHostTest::ListenLeft() {
    return paneltest::ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); },
                                           paneltest::ToneListener::AnalogDevice(), true);
}

}  // namespace effecttest
