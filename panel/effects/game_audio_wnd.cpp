#include "game_audio_wnd.h"

#include "game_audio_data.h"
#include "skin_draw.h"
#include "stream_messages.h"
#include "tonvale_app.h"
#include "wave_player_dx.h"

namespace {

const COLORREF kNameOn = 0xA0A0A0, kValueOn = 0xF3F3F3, kOff = 0x606060, kValueBox = 0x888888;
const UINT kSliderIds[] = {IDC_VORN30_ATTENUATION, IDC_VORN30_DISTANCE, IDC_VORN30_ANGLE, IDC_VORN30_GAIN};

CWndVorn30Data *Data() { return CWndVorn30Data::GetInstance(); }

}  // namespace

CBaseWnd *NewVorn30Page() { return new CWndVorn30; }

BEGIN_MESSAGE_MAP(CWndVorn30, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(UsrMsg_StreamEnd, &CWndVorn30::OnStreamEnd)
END_MESSAGE_MAP()

CWndVorn30::CWndVorn30() : m_pSliders(), m_pTrack(NULL), m_pFill(NULL), m_pThumb(NULL), m_pPlayer(NULL) {}

CWndVorn30::~CWndVorn30() {
    if (m_pPlayer) {
        m_pPlayer->Stop();
        delete m_pPlayer;
    }
    delete m_pTrack;
    delete m_pFill;
    delete m_pThumb;
}

// ---- Creation -----------------------------------------------------------------------------------

void CWndVorn30::CreateButton(CxSkinButton *button, UINT id, const CRect &r, LPCSTR caption, LPCSTR normal,
                              LPCSTR checked) {
    if (!button->Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, id)) return;
    const CString folder = theApp.m_strSkinRoot + "Vorn30\\";
    if (normal) {
        button->SetImageFiles("", ResolveSkinFile(folder + normal), "NULL", "NULL", "", "", 0, 0, 0);
        button->SetPowerImage(ResolveSkinFile(folder + checked));
        if (id == IDC_VORN30_PLAY || id == IDC_VORN30_STOP) button->UseSharedStyle(7);
    } else {
        button->UseSharedStyle(7);
    }
    if (m_pBkDC) button->UpdateBgDC(m_pBkDC, r.left, r.top);
}

int CWndVorn30::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    theApp.CreateUIFont(&m_pageFont, theApp.m_nDefaultFontSize);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height(), D = W - H + 15;

    m_demo.SetBackgroundDC(m_pBkDC);
    m_demo.Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(D, 10, W - 5, H - 10), this, IDC_VORN30_DEMO);
    CreateButton(&m_btnOn, IDC_VORN30_ON, CRect(10, 10, 49, 30), "ON", NULL, NULL);
    CreateButton(&m_btnReset, IDC_VORN30_RESET, CRect(59, 10, 108, 30), "Reset", NULL, NULL);
    CreateButton(&m_btnPlay, IDC_VORN30_PLAY, CRect(D - 41, 10, D - 5, 28), "", "Icon_2_normal.png",
                 "Icon_2_checked.png");
    CreateButton(&m_btnStop, IDC_VORN30_STOP, CRect(D - 41, 30, D - 5, 48), "", "Icon_3_normal.png",
                 "Icon_3_checked.png");
    CreateButton(&m_chkFennic, IDC_VORN30_FENNIC, CRect(5, 42, 23, 60), "", "Checkbox_Normal.png",
                 "Checkbox_Checked.png");
    CreateButton(&m_chkPirvane, IDC_VORN30_PIRVANE, CRect(5, 117, 23, 135), "", "Checkbox_Normal.png",
                 "Checkbox_Checked.png");

    m_rcFennicTitle = CRect(25, 42, 205, 62);
    m_rcPirvaneTitle = CRect(25, 117, 205, 137);
    const int tops[kSliders] = {67, 92, 142, 167};
    for (int i = 0; i < kSliders; ++i) {
        m_rcSliders[i] = CRect(D - 167, tops[i], D - 42, tops[i] + 25);
        m_rcNames[i] = CRect(2, tops[i], D - 169, tops[i] + 20);
        const int boxTop = (i < 2 ? m_rcFennicTitle.bottom : m_rcPirvaneTitle.bottom) + 25 * (i % 2);
        m_rcValues[i] = CRect(D - 37, boxTop, D - 2, boxTop + 20);
    }
    const CString karaoke = theApp.m_strSkinRoot + "Karaoke\\";
    m_pTrack = LoadImageFile(ResolveSkinFile(karaoke + "ScrollBar.png"));
    m_pFill = LoadImageFile(ResolveSkinFile(karaoke + "ColorBar.png"));
    m_pThumb = LoadImageFile(ResolveSkinFile(karaoke + "Thumb.png"));
    CreateSliders();
    Refresh();
    CreatePlayer();
    return 0;
}

void CWndVorn30::CreateSliders() {
    for (int i = 0; i < kSliders; ++i) {
        CMySlider *slider = new CMySlider(this);
        slider->m_nStyle = CMySlider::STYLE_HORIZONTAL;
        if (!slider->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, m_rcSliders[i], this, kSliderIds[i])) {
            delete slider;
            continue;
        }
        if (m_pBkDC) slider->SetSkin(m_pTrack, m_pFill, m_pThumb, m_pBkDC->GetSafeHdc(), m_rcSliders[i]);
        int minimum = 0, maximum = 0, step = 0;
        Data()->GetRange(i, &minimum, &maximum);
        Data()->GetValue(i, &step);
        slider->SetRange(minimum, maximum, step);
        m_pSliders[i] = slider;
    }
}

void CWndVorn30::CreatePlayer() { m_pPlayer = new CWavePlayerDx; }

void CWndVorn30::OnDestroy() {
    for (CMySlider *&slider : m_pSliders) {
        if (!slider) continue;
        slider->DestroyWindow();
        delete slider;
        slider = NULL;
    }
    CBaseWnd::OnDestroy();
}

// ---- States -------------------------------------------------------------------------------------

void CWndVorn30::Refresh() {
    if (!m_hWnd) return;
    m_btnOn.SetChecked(Data()->GetSwitch(CWndVorn30Data::kSwitchPage) != 0);
    EnableButtons();
    UpdateFennicControls();
    UpdatePirvaneControls();
    UpdateSliders();
    m_demo.Refresh();
}

void CWndVorn30::EnableButtons() {
    const BOOL on = Data()->GetSwitch(CWndVorn30Data::kSwitchPage);
    CWnd *buttons[] = {&m_btnReset, &m_btnPlay, &m_btnStop, &m_chkFennic, &m_chkPirvane};
    for (CWnd *b : buttons) b->EnableWindow(on);
}

void CWndVorn30::UpdateFennicControls() {
    const BOOL feature = Data()->GetSwitch(CWndVorn30Data::kSwitchFennic);
    m_chkFennic.SetChecked(feature);
    const BOOL active = feature && Data()->GetSwitch(CWndVorn30Data::kSwitchPage);
    for (int i : {0, 1})
        if (m_pSliders[i]) {
            m_pSliders[i]->EnableWindow(active);
            m_pSliders[i]->EnableDrag(active);
        }
}

void CWndVorn30::UpdatePirvaneControls() {
    const BOOL feature = Data()->GetSwitch(CWndVorn30Data::kSwitchPirvane);
    m_chkPirvane.SetChecked(feature);
    const BOOL active = feature && Data()->GetSwitch(CWndVorn30Data::kSwitchPage);
    for (int i : {2, 3})
        if (m_pSliders[i]) {
            m_pSliders[i]->EnableWindow(active);
            m_pSliders[i]->EnableDrag(active);
        }
}

void CWndVorn30::UpdateSliders() {
    for (int i = 0; i < kSliders; ++i) {
        int step = 0;
        if (m_pSliders[i] && Data()->GetValue(i, &step)) m_pSliders[i]->SetPos(step);
    }
}

// ---- Commands -----------------------------------------------------------------------------------

LRESULT CWndVorn30::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_VORN30_ON: OnSwitch(); break;
        case IDC_VORN30_RESET: OnReset(); break;
        case IDC_VORN30_PLAY: OnPlay(); break;
        case IDC_VORN30_STOP: OnStop(); break;
        case IDC_VORN30_FENNIC: OnFennicSwitch(); break;
        case IDC_VORN30_PIRVANE: OnPirvaneSwitch(); break;
        default: break;
        }
    } else if (message == WM_MYSLIDER_CHANGED) {
        OnSliderChanged(reinterpret_cast<CMySlider *>(wParam));
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CWndVorn30::OnSwitch() {
    const BOOL on = !m_btnOn.m_bSelected;
    Data()->SetSwitch(CWndVorn30Data::kSwitchPage, on);
    m_btnOn.SetChecked(on);
    EnableButtons();
    UpdateFennicControls();
    UpdatePirvaneControls();
    Redraw();
    m_demo.Refresh();
}

void CWndVorn30::OnReset() {
    Data()->ResetValues();
    Refresh();
    Redraw();
}

void CWndVorn30::OnFennicSwitch() {
    Data()->SetSwitch(CWndVorn30Data::kSwitchFennic, !m_chkFennic.m_bSelected);
    UpdateFennicControls();
    m_demo.Refresh();
    Redraw();
}

void CWndVorn30::OnPirvaneSwitch() {
    Data()->SetSwitch(CWndVorn30Data::kSwitchPirvane, !m_chkPirvane.m_bSelected);
    UpdatePirvaneControls();
    m_demo.Refresh();
    Redraw();
}

void CWndVorn30::OnSliderChanged(CMySlider *pSlider) {
    for (int i = 0; i < kSliders; ++i) {
        if (!pSlider || pSlider != m_pSliders[i]) continue;
        Data()->SetValue(i, pSlider->m_nPos);
        Redraw();
        m_demo.Refresh();
    }
}

void CWndVorn30::OnPlay() {
    if (!m_btnPlay.m_bSelected) m_btnPlay.SetChecked(TRUE);
    PlayDemoSound();
}

void CWndVorn30::PlayDemoSound() {
    if (!m_pPlayer) return;
    const CString file = theApp.m_strProgramFolder + "Vorn30\\3D_Helicopter.wav";
    m_pPlayer->PlayFile(file, m_hWnd);
}

void CWndVorn30::OnStop() {
    if (m_btnPlay.m_bSelected) m_btnPlay.SetChecked(FALSE);
    if (m_pPlayer) m_pPlayer->Stop();
}

LRESULT CWndVorn30::OnStreamEnd(WPARAM, LPARAM) {
    OnStop();
    return 1;
}

// ---- Drawing ------------------------------------------------------------------------------------

BOOL CWndVorn30::OnEraseBkgnd(CDC *) { return TRUE; }

void CWndVorn30::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CreateBackBuffer();
    CDC *back = GetBackBuffer();
    CDC *target = back ? back : &dc;
    if (m_pBkDC) target->BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
    DrawLabels(target);
    if (back) dc.BitBlt(0, 0, client.Width(), client.Height(), back, 0, 0, SRCCOPY);
}

void CWndVorn30::Redraw() {
    if (!m_hWnd) return;
    CClientDC dc(this);
    if (m_pBkDC) {
        const CRect *areas[] = {&m_rcFennicTitle, &m_rcPirvaneTitle};
        for (const CRect *r : areas) dc.BitBlt(r->left, r->top, r->Width(), r->Height(), m_pBkDC, r->left, r->top, SRCCOPY);
        for (int i = 0; i < kSliders; ++i) {
            const CRect &r = m_rcNames[i];
            dc.BitBlt(r.left, r.top, r.Width(), r.Height(), m_pBkDC, r.left, r.top, SRCCOPY);
        }
    }
    DrawLabels(&dc);
}

void CWndVorn30::DrawLabels(CDC *pDC) {
    CFont *oldFont = m_pageFont.GetSafeHandle() ? pDC->SelectObject(&m_pageFont) : NULL;
    pDC->SetBkMode(TRANSPARENT);
    const BOOL page = Data()->GetSwitch(CWndVorn30Data::kSwitchPage);
    const BOOL fennic = page && Data()->GetSwitch(CWndVorn30Data::kSwitchFennic);
    const BOOL pirvane = page && Data()->GetSwitch(CWndVorn30Data::kSwitchPirvane);
    pDC->SetTextColor(fennic ? kNameOn : kOff);
    CRect r = m_rcFennicTitle;
    pDC->DrawText("3D Fennic", &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    pDC->SetTextColor(pirvane ? kNameOn : kOff);
    r = m_rcPirvaneTitle;
    pDC->DrawText("3D Pirvane", &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    for (int i = 0; i < kSliders; ++i) {
        const BOOL active = i < 2 ? fennic : pirvane;
        pDC->SetTextColor(active ? kNameOn : kOff);
        r = m_rcNames[i];
        pDC->DrawText(CWndVorn30Data::GetParameterName(i), &r, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        pDC->FillSolidRect(&m_rcValues[i], kValueBox);
        int step = 0;
        Data()->GetValue(i, &step);
        pDC->SetTextColor(active ? kValueOn : kOff);
        r = m_rcValues[i];
        pDC->DrawText(Data()->GetValueText(i, step), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    if (oldFont) pDC->SelectObject(oldFont);
}
