#include "game_audio_demo.h"

#include <algorithm>

#include "game_audio_data.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace {
const Gdiplus::ARGB kSectorColour = 0xFFFFC800;
const Gdiplus::ARGB kDarkRing = 0xFF141450;
const Gdiplus::ARGB kGreyRing = 0xFF808080;
const int kRings = 5;
const int kSourceId = 1000, kSourceSize = 10;
// How close to the edges the source may be dragged.
const int kMarginX = 10, kMarginY = 6;
}  // namespace

BEGIN_MESSAGE_MAP(CWndVorn30Demo, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CWndVorn30Demo::CWndVorn30Demo() : m_pBackground(NULL), m_pSource(NULL), m_bDragging(FALSE) {}

CWndVorn30Demo::~CWndVorn30Demo() {
    delete m_pBackground;
    delete m_pSource;
}

int CWndVorn30Demo::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_pBackground = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "Vorn30\\DemoBG.png"));
    CRect client;
    GetClientRect(&client);
    m_pSource = new CMoveObj("");
    m_pSource->Init(kSourceId, client.Width() / 2, client.Height() / 4 - 3);
    m_pSource->SetSize(kSourceSize, kSourceSize);
    return 0;
}

void CWndVorn30Demo::OnDestroy() {
    delete m_pSource;
    m_pSource = NULL;
    CBaseWnd::OnDestroy();
}

POINT CWndVorn30Demo::GetSourceCenter() const {
    return m_pSource ? m_pSource->GetCenter() : POINT{0, 0};
}

void CWndVorn30Demo::Refresh() {
    if (!m_pSource) return;
    const CWndVorn30Data *data = CWndVorn30Data::GetInstance();
    const BOOL page = data->GetSwitch(CWndVorn30Data::kSwitchPage);
    const BOOL waves = page && data->GetSwitch(CWndVorn30Data::kSwitchFennic);
    const BOOL label = page && data->GetSwitch(CWndVorn30Data::kSwitchPirvane);
    int step = 0;
    data->GetValue(CWndVorn30Data::kAttenuation, &step);
    m_pSource->SetWavesVisible(waves);
    m_pSource->SetWaveCount(step);
    data->GetValue(CWndVorn30Data::kGain, &step);
    m_pSource->SetLabelVisible(label);
    m_pSource->SetLabel(CWndVorn30Data::GetGainLabel(step));
    if (m_hWnd) Invalidate(FALSE);
}

BOOL CWndVorn30Demo::OnEraseBkgnd(CDC *) { return TRUE; }

void CWndVorn30Demo::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    CreateBackBuffer();
    CDC *back = GetBackBuffer();
    CDC *target = back ? back : &dc;
    {
        Gdiplus::Graphics g(target->GetSafeHdc());
        if (m_pBackground) g.DrawImage(m_pBackground, 0, 0, W, H);
        const CWndVorn30Data *data = CWndVorn30Data::GetInstance();
        int rings = 0, sector = 0, step = 0;
        if (data->GetSwitch(CWndVorn30Data::kSwitchPage)) {
            if (data->GetSwitch(CWndVorn30Data::kSwitchFennic) && data->GetValue(CWndVorn30Data::kDistance, &step))
                rings = step + 1;
            if (data->GetSwitch(CWndVorn30Data::kSwitchPirvane) && data->GetValue(CWndVorn30Data::kAngle, &step))
                sector = CWndVorn30Data::GetAngleDegrees(step);
        }
        if (sector > 0) {
            const int r = W * 3 / 7;
            Gdiplus::SolidBrush orange{Gdiplus::Color(kSectorColour)};
            g.FillPie(&orange, W / 2 - r, H / 2 - r, 2 * r, 2 * r, Gdiplus::REAL(270 - sector / 2.0),
                      Gdiplus::REAL(sector));
        }
        Gdiplus::Pen dark{Gdiplus::Color(kDarkRing), 2.0f};
        Gdiplus::Pen grey{Gdiplus::Color(kGreyRing), 2.0f};
        for (int i = 0; i < kRings; ++i) {
            const int inset = (i + 1) * (W / 14);
            g.DrawEllipse(i >= kRings - rings ? &dark : &grey, inset, inset, W - 2 * inset, H - 2 * inset);
        }
    }
    if (m_pSource) m_pSource->Draw(target);
    if (back) dc.BitBlt(0, 0, W, H, back, 0, 0, SRCCOPY);
}

void CWndVorn30Demo::OnLButtonDown(UINT nFlags, CPoint point) {
    if (m_pSource && m_pSource->HitTest(point.x, point.y)) {
        m_bDragging = TRUE;
        SetCapture();
    }
    CBaseWnd::OnLButtonDown(nFlags, point);
}

void CWndVorn30Demo::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_bDragging && m_pSource) {
        CRect client;
        GetClientRect(&client);
        const int x = std::max(int(client.left) + kMarginX, std::min(int(point.x), int(client.right) - kMarginX));
        const int y = std::max(int(client.top) + kMarginY, std::min(int(point.y), int(client.bottom) - kMarginY));
        m_pSource->SetCenter(x, y);
        Invalidate(FALSE);
    }
    CBaseWnd::OnMouseMove(nFlags, point);
}

void CWndVorn30Demo::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_bDragging) {
        m_bDragging = FALSE;
        ReleaseCapture();
    }
    CBaseWnd::OnLButtonUp(nFlags, point);
}
