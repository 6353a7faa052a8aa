#include "main_setting_wnd.h"

#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "dsp_function_id.h"
#include "my_slider.h"
#include "shifter_room.h"
#include "wnd_list_dsp_functions.h"
#include "wnd_spk_test.h"

namespace {

const int kListWidth = 210;
const int kTabWidth = 40;

BOOL IsCommandOf2xSet(UINT id) { return id >= IDC_2X_RESET && id <= IDC_2X_MOVIE; }
BOOL IsShifterCommand(UINT id) { return id >= IDC_DSP_SHIFTER_BTN_RESET && id <= IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND; }
BOOL IsHeadphoneCommand(UINT id) {
    return (id >= IDC_DH_ROOM_1 && id <= IDC_DH_ROOM_3) || id == IDC_DVS_MODE_1 || id == IDC_DVS_MODE_2;
}

}  // namespace

CBaseWnd *NewMainSettingPage() { return new CWndMainSetting; }

BEGIN_MESSAGE_MAP(CWndMainSetting, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_TIMER()
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CWndMainSetting::CWndMainSetting()
    : m_hOldBack(NULL), m_nRotateTimer(0), m_rcCreate{}, m_bHdmiTab(FALSE), m_nHdmiSwitch(0), m_pListPage(NULL),
      m_rcContent{}, m_rcLevelPanel{}, m_pTestPage(NULL), m_pShifterRoom(NULL), m_pUpmixRoom(NULL), m_nRotateDirection(0) {}

CWndMainSetting::~CWndMainSetting() {
    delete m_pListPage;
    delete m_pTestPage;
    delete m_pShifterRoom;
    delete m_pUpmixRoom;
    ReleaseBackBufferDC();
}

BOOL CWndMainSetting::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                             CWnd *pParentWnd, UINT nID, void *pContext) {
    m_rcCreate = rect;
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

void CWndMainSetting::ReleaseBackBufferDC() {
    if (m_dcBack.GetSafeHdc()) {
        if (m_hOldBack) ::SelectObject(m_dcBack.GetSafeHdc(), m_hOldBack);
        m_dcBack.DeleteDC();
    }
    m_hOldBack = NULL;
    m_bmpBack.DeleteObject();
}

int CWndMainSetting::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    const int width = m_rcCreate.right - m_rcCreate.left, height = m_rcCreate.bottom - m_rcCreate.top;

    // Every child draws into this one image, which starts as the container's background.
    CDC *bk = m_pBkDC;
    CClientDC screen(this);
    m_bmpBack.CreateCompatibleBitmap(bk ? bk : &screen, width, height);
    m_dcBack.CreateCompatibleDC(bk ? bk : &screen);
    m_hOldBack = ::SelectObject(m_dcBack.GetSafeHdc(), m_bmpBack.GetSafeHandle());
    if (bk) m_dcBack.BitBlt(0, 0, width, height, bk, 0, 0, SRCCOPY);

    m_bHdmiTab = CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&m_nHdmiSwitch);
    int x0 = 0;
    if (m_bHdmiTab) {
        m_hdmiTab.Create(this, 0, 0, 50, 197);
        x0 = kTabWidth;
    }
    if (!m_pListPage) {
        m_pListPage = new CWndListDspFunctions;
        m_pListPage->SetBackgroundDC(&m_dcBack);
        m_pListPage->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, CRect(x0, 0, x0 + kListWidth, height), this,
                            IDC_MAIN_LIST_PAGE);
    }
    // Without the tab the content keeps a 15-pixel gap from the list.
    const int x1 = m_bHdmiTab ? x0 + kListWidth : x0 + kListWidth + 15;
    m_rcContent = {x1, 6, x1 + 220, 226};
    if (!m_pTestPage) {
        m_pTestPage = new CWndSpkTest;
        m_pTestPage->SetBackgroundDC(m_pBkDC);
        m_pTestPage->SetSkin({x1, 18, x1 + 200, 218}, "", "", {0, 0, 0, 0});
        m_pTestPage->Create(NULL, NULL, WS_CHILD, CRect(x1, 18, x1 + 200, 218), this, IDC_MAIN_TEST_PAGE);
    }
    m_pShifterRoom = new CShifterRoom;
    m_pShifterRoom->Init(this, {x1, 28, x1 + 158, 185});
    m_rcLevelPanel = {x1, 185, x1 + 158, 225};
    m_levelPanel.Create(m_rcLevelPanel, this, 1);
    m_setShifter.Create({x1, 28, x1 + 200, 228}, this, &m_dcBack);
    m_set2x.Create({x1, 28, x1 + 200, 228}, this, &m_dcBack);
    m_pUpmixRoom = new CShifterRoom;
    m_pUpmixRoom->Init(this, {x1, 28, x1 + 158, 185});
    m_setHeadphone.Create({x1, 28, x1 + 158, 185}, this, &m_dcBack);
    SelectDspFunction();
    return 0;
}

void CWndMainSetting::OnDestroy() {
    CBaseWnd::OnDestroy();
    SetAutoRotate(FALSE);
    if (m_pListPage) {
        m_pListPage->DestroyWindow();
        delete m_pListPage;
        m_pListPage = NULL;
    }
    if (m_pTestPage) {
        m_pTestPage->DestroyWindow();
        delete m_pTestPage;
        m_pTestPage = NULL;
    }
    delete m_pShifterRoom;
    m_pShifterRoom = NULL;
    delete m_pUpmixRoom;
    m_pUpmixRoom = NULL;
}

void CWndMainSetting::Refresh() {
    if (m_pListPage) m_pListPage->Refresh();
    ReloadRooms(TRUE);
    m_setShifter.Refresh();
    if (m_pTestPage) m_pTestPage->Refresh();
    m_set2x.Refresh();
    m_setHeadphone.Refresh();
}

void CWndMainSetting::OnAppModeChanged() { StopRotation(); }

void CWndMainSetting::Broadcast() { CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, ""); }

BOOL CWndMainSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    BOOL handled = TRUE;
    if (IsCommandOf2xSet(id))
        m_set2x.OnCommand(id);
    else if (IsShifterCommand(id))
        OnShifterCommand(id);
    else if (IsHeadphoneCommand(id))
        m_setHeadphone.OnCommand(id);
    else
        handled = FALSE;
    // Every listener re-reads, whether or not the handler changed anything.
    if (handled) Broadcast();
    return CBaseWnd::OnCommand(wParam, lParam);
}

LRESULT CWndMainSetting::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UsrMsg_DspRefresh) {
        switch (wParam) {
        case kDspRefreshLevels: RefreshLevelPanel(); break;
        case kDspRefreshSelection: SelectDspFunction(); break;
        case kDspRefreshFunctionState: OnDspFunctionChanged(int(lParam)); break;
        case kDspRefreshOutput:
            if (m_pTestPage) m_pTestPage->Refresh();
            break;
        default: break;
        }
    } else if (message == kMsgMainPageDhStatus) {
        if (m_pListPage) m_pListPage->RefreshRows();
        m_setHeadphone.Refresh();
    } else if (message == WM_MYSLIDER_CHANGED) {
        if (m_set2x.OnSliderChanged(reinterpret_cast<CMySlider *>(wParam))) Broadcast();
    } else if (message == kMsgMainPageOutputTab) {
        if (m_pListPage) m_pListPage->OnHDMIStateChanged();
        m_hdmiTab.RefreshFromDriver();
        if (m_pTestPage) m_pTestPage->Refresh();
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CWndMainSetting::ShowLevelPanel(BOOL show) {
    m_levelPanel.SetVisible(show);
}

void CWndMainSetting::SelectDspFunction() {
    if (!m_pListPage) return;
    const int id = m_pListPage->GetCurFuncId();
    const BOOL testVisible = m_pTestPage && m_pTestPage->GetSafeHwnd() && m_pTestPage->IsWindowVisible();
    auto hideTest = [this]() {
        if (m_pTestPage && m_pTestPage->GetSafeHwnd()) m_pTestPage->ShowWindow(SW_HIDE);
    };
    auto hideShifterRoom = [this]() {
        if (!m_pShifterRoom) return;
        m_pShifterRoom->Show(FALSE, 0);
        ShowLevelPanel(FALSE);
    };
    switch (id) {
    case kDspFuncDolbyHeadphone:
    case kDspFuncDolbyVirtualSpeaker:
        hideShifterRoom();
        if (m_pUpmixRoom) m_pUpmixRoom->Show(FALSE, 0);
        m_setShifter.Show(FALSE);
        m_set2x.Show(FALSE, id);
        hideTest();
        m_setHeadphone.Show(TRUE);
        break;
    case kDspFuncShifter:
        if (m_pShifterRoom) m_pShifterRoom->Show(TRUE, CShifterRoom::MODE_SHIFTER);
        if (m_pUpmixRoom) m_pUpmixRoom->Show(FALSE, 0);
        m_setShifter.Show(TRUE);
        m_set2x.Show(FALSE, id);
        hideTest();
        m_setHeadphone.Show(FALSE);
        ReloadRooms(FALSE);
        break;
    case kDspFuncProLogicIIx:
    case kDspFuncDtsNeo:
        hideShifterRoom();
        if (m_pUpmixRoom)
            m_pUpmixRoom->Show(TRUE, id == kDspFuncProLogicIIx ? CShifterRoom::MODE_PROLOGIC : CShifterRoom::MODE_NEO);
        m_setShifter.Show(FALSE);
        m_set2x.Show(TRUE, id);
        hideTest();
        m_setHeadphone.Show(FALSE);
        ReloadRooms(FALSE);
        break;
    case kDspFuncSpeakerTest:
        if (testVisible) return;
        hideShifterRoom();
        if (m_pUpmixRoom) m_pUpmixRoom->Show(FALSE, 0);
        m_setShifter.Show(FALSE);
        m_set2x.Show(FALSE, id);
        if (m_pTestPage && m_pTestPage->GetSafeHwnd()) m_pTestPage->ShowWindow(SW_SHOW);
        m_setHeadphone.Show(FALSE);
        break;
    default: return;
    }
    if (GetSafeHwnd()) InvalidateRect(&m_rcContent, FALSE);
}

void CWndMainSetting::OnDspFunctionChanged(int id) {
    switch (id) {
    case kDspFuncDolbyHeadphone:
    case kDspFuncDolbyVirtualSpeaker: m_setHeadphone.Refresh(); break;
    case kDspFuncShifter:
        ReloadRooms(TRUE);
        StopRotation();
        m_setShifter.Refresh();
        break;
    case kDspFuncProLogicIIx:
    case kDspFuncDtsNeo:
        ReloadRooms(FALSE);
        m_set2x.Refresh();
        break;
    case kDspFuncSpeakerTest:
        if (m_pTestPage && m_pTestPage->GetSafeHwnd() && !m_pTestPage->IsWindowVisible()) m_pTestPage->Refresh();
        break;
    default: break;
    }
}

void CWndMainSetting::ReloadRooms(BOOL withPositions) {
    if (m_pShifterRoom) {
        m_pShifterRoom->Reload(withPositions);
        if (withPositions) RefreshLevelPanel();
    }
    if (m_pUpmixRoom) m_pUpmixRoom->Reload(FALSE);
}

void CWndMainSetting::RepaintRooms() {
    if (m_pShifterRoom) m_pShifterRoom->RepaintMask();
    if (m_pUpmixRoom) m_pUpmixRoom->RepaintMask();
}

void CWndMainSetting::RefreshLevelPanel() {
    if (!m_levelPanel.IsVisible() || !GetSafeHwnd()) return;
    m_levelPanel.ReadLevels();
    DrawPage(&m_dcBack);
    const RECT &r = m_rcLevelPanel;
    CDC *dc = GetDC();
    if (!dc) return;
    dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, &m_dcBack, r.left, r.top, SRCCOPY);
    ReleaseDC(dc);
}

void CWndMainSetting::DrawPage(CDC *pDC) {
    if (!pDC) return;
    const int width = m_rcCreate.right - m_rcCreate.left, height = m_rcCreate.bottom - m_rcCreate.top;
    if (m_pBkDC) pDC->BitBlt(0, 0, width, height, m_pBkDC, 0, 0, SRCCOPY);
    if (m_bHdmiTab) m_hdmiTab.Draw(pDC);
    m_set2x.Draw(pDC);
    m_setShifter.Draw(pDC);
    if (m_pShifterRoom) m_pShifterRoom->Paint(pDC);
    if (m_levelPanel.IsVisible()) m_levelPanel.Draw(pDC);
    if (m_pUpmixRoom) m_pUpmixRoom->Paint(pDC);
    m_setHeadphone.Draw(pDC);
}

void CWndMainSetting::OnPaint() {
    CPaintDC dc(this);
    DrawPage(&m_dcBack);
    dc.BitBlt(0, 0, m_rcCreate.right - m_rcCreate.left, m_rcCreate.bottom - m_rcCreate.top, &m_dcBack, 0, 0,
              SRCCOPY);
}

void CWndMainSetting::OnShowWindow(BOOL bShow, UINT nStatus) { CBaseWnd::OnShowWindow(bShow, nStatus); }

void CWndMainSetting::OnLButtonDown(UINT nFlags, CPoint point) {
    // A click the tab takes is the tab's alone.
    if (m_bHdmiTab && m_hdmiTab.OnLButtonDown(nFlags, point.x, point.y)) return;
    m_set2x.OnLButtonDown(point);
    if (m_pShifterRoom) m_pShifterRoom->OnLButtonDown(point);
    if (m_pUpmixRoom) m_pUpmixRoom->OnLButtonDown(point);
    CBaseWnd::OnLButtonDown(nFlags, point);
}

void CWndMainSetting::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_bHdmiTab) m_hdmiTab.OnMouseMove(nFlags, point.x, point.y);
    if (m_pShifterRoom) m_pShifterRoom->OnMouseMove(point);
    if (m_pUpmixRoom) m_pUpmixRoom->OnMouseMove(point);
    CBaseWnd::OnMouseMove(nFlags, point);
}

void CWndMainSetting::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_bHdmiTab) m_hdmiTab.OnMouseMove(nFlags, point.x, point.y);
    if (m_pShifterRoom) m_pShifterRoom->OnLButtonUp(point);
    if (m_pUpmixRoom) m_pUpmixRoom->OnLButtonUp(point);
    CBaseWnd::OnLButtonUp(nFlags, point);
}

// ---- Auto-rotation ------------------------------------------------------------------------------

void CWndMainSetting::SetAutoRotate(BOOL on) {
    if (on) {
        SetAutoRotate(FALSE);
        m_nRotateTimer = SetTimer(ID_TIMER_AUTO_ROTATE, kAutoRotateMs, NULL);
        if (m_pShifterRoom) m_pShifterRoom->SetRotating(TRUE);
        return;
    }
    if (m_nRotateTimer && GetSafeHwnd()) KillTimer(m_nRotateTimer);
    m_nRotateTimer = 0;
    if (m_pShifterRoom) m_pShifterRoom->SetRotating(FALSE);
}

void CWndMainSetting::StopRotation() {
    SetAutoRotate(FALSE);
    CheckRotateButton(IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND);
    if (m_pShifterRoom) m_pShifterRoom->SetCircleMode(FALSE);
}

void CWndMainSetting::CheckRotateButton(int id) {
    if (!GetSafeHwnd()) return;
    for (int b = IDC_DSP_SHIFTER_BTN_ROTATE_LEFT; b <= IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND; ++b) {
        CxSkinButton *button = dynamic_cast<CxSkinButton *>(GetDlgItem(b));
        if (!button) continue;
        const BOOL pressed = b == id;
        if (button->m_bPressedLook == pressed) continue;
        button->m_bPressedLook = pressed;
        button->Invalidate(FALSE);
    }
}

static BOOL IsPressed(CWnd *page, int id) {
    CxSkinButton *button = dynamic_cast<CxSkinButton *>(page->GetDlgItem(id));
    return button && button->m_bPressedLook;
}

void CWndMainSetting::OnShifterCommand(UINT id) {
    if (!m_pShifterRoom) return;
    switch (id) {
    case IDC_DSP_SHIFTER_BTN_RESET:
        if (IsAutoRotating()) StopRotation();
        m_pShifterRoom->Reset();
        break;
    case IDC_DSP_SHIFTER_BTN_PLUS: m_pShifterRoom->StepLevel(TRUE); break;
    case IDC_DSP_SHIFTER_BTN_MINUS: m_pShifterRoom->StepLevel(FALSE); break;
    case IDC_DSP_SHIFTER_BTN_ROTATE_LEFT:
    case IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT:
        if (IsPressed(this, int(id))) {
            StopRotation();
            break;
        }
        m_nRotateDirection = id == IDC_DSP_SHIFTER_BTN_ROTATE_LEFT ? 0 : 1;
        CheckRotateButton(int(id));
        SetAutoRotate(TRUE);
        break;
    case IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE:
        SetAutoRotate(FALSE);
        CheckRotateButton(IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE);
        m_pShifterRoom->SetCircleMode(TRUE);
        break;
    case IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND: StopRotation(); break;
    default: break;
    }
}

void CWndMainSetting::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != ID_TIMER_AUTO_ROTATE) return;
    int on = 0;
    CDSPFuncSDK::SetShifterState(FALSE, &on);
    if (on) {
        if (m_pShifterRoom) m_pShifterRoom->Rotate(m_nRotateDirection);
    } else {
        StopRotation();
    }
}
