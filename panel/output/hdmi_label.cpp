#include "hdmi_label.h"

#include "board_identification.h"
#include "driver_instance2.h"
#include "message_dlg.h"
#include "notice_dlg.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"
#include "vt_log.h"

namespace {

Gdiplus::Bitmap *LoadHdmiImage(LPCSTR name) {
    return LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "HDMI\\" + name));
}

BOOL InRect(const RECT &r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The notice kinds by what they say: streaming while switching to HDMI, and while switching back
// to the card's analog outputs.
const int kNoticeStreamingToHdmi = kNoticeHdmiStreaming;
const int kNoticeStreamingToAnalog = kNoticeHdmiStreamingToSoundCard;

}  // namespace

// ---- CHDMILabel --------------------------------------------------------------------------------------

CHDMILabel::CHDMILabel()
    : m_bKnown(FALSE),
      m_nHdmiEnable(0),
      m_pParent(NULL),
      m_nLeft(0),
      m_nTop(0),
      m_nRight(0),
      m_nBottom(0),
      m_pBackground(NULL),
      m_pHdmi(NULL),
      m_pAnalog(NULL) {}

CHDMILabel::~CHDMILabel() {
    delete m_pBackground;
    delete m_pHdmi;
    delete m_pAnalog;
}

BOOL CHDMILabel::Create(CWnd *pParent, int left, int top, int right, int bottom) {
    m_pParent = pParent;
    m_nLeft = left, m_nTop = top, m_nRight = right, m_nBottom = bottom;
    int value = 0;
    if (!QueryHDMIEnable(&value)) return FALSE;
    delete m_pBackground;
    delete m_pHdmi;
    delete m_pAnalog;
    m_pBackground = LoadHdmiImage("LabelBg.png");
    m_pHdmi = LoadHdmiImage("HDMI.png");
    m_pAnalog = LoadHdmiImage("AudioCard.png");
    return TRUE;
}

BOOL CHDMILabel::QueryHDMIEnable(int *pValue) {
    int value = m_nHdmiEnable;
    m_bKnown = CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&value);
    if (m_bKnown) m_nHdmiEnable = value;
    if (pValue) *pValue = m_nHdmiEnable;
    return m_bKnown;
}

BOOL CHDMILabel::HasHDMISwitch() {
    if (!m_bKnown) QueryHDMIEnable(NULL);
    return m_bKnown;
}

BOOL CHDMILabel::SetHDMIEnable(int value) {
    if (!CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(value)) return FALSE;
    m_nHdmiEnable = value;
    return TRUE;
}

BOOL CHDMILabel::Draw(Gdiplus::Graphics *pGraphics) {
    if (!pGraphics || !m_bKnown) return FALSE;
    if (m_pBackground) pGraphics->DrawImage(m_pBackground, m_nLeft, m_nTop);
    if (m_pHdmi) {
        const int w = int(m_pHdmi->GetWidth());
        pGraphics->DrawImage(m_pHdmi, m_nLeft + (m_nRight - m_nLeft - w) / 2, m_nTop);
    }
    return TRUE;
}

BOOL CHDMILabel::IsAudioModeSupport8Ch() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    if (GetPCIDeviceType() == kBoardCorvelTrova) return driver->VTSUP_W_IsSpkDataSupported(7);
    int count = 0;
    if (!driver->VTSUP_W_GetMaxAnalogChannels(&count)) count = 0;
    VtLogPrintf("CHDMILabel::IsAudioModeSupport8Ch, GetMaxAnalogChannels(%d) \n", count);
    return count == 8;
}

BOOL CHDMILabel::HasNoAnalogChannels() {
    int count = -1;
    if (!CDriverInstance2::GetInstance()->VTSUP_W_GetMaxAnalogChannels(&count)) return FALSE;
    VtLogPrintf("CHDMILabel::IsAudioModeSupport8Ch, GetMaxAnalogChannels(%d) \n", count);
    return count == 0;
}

// ---- Checks and notices ------------------------------------------------------------------------------

BOOL CheckHDMIAttached(BOOL notify) {
    int attached = 0;
    // A sink the driver cannot tell about is not one to switch to.
    if (!CDriverInstance2::GetInstance()->VTSUP_W_IsHDMIAttached(&attached)) attached = 0;
    if (!attached && notify) ShowHDMIAttachedNotice();
    return attached != 0;
}

void ShowHDMIAttachedNotice() {
    if (!CNoticeDlg::GetShowHdmiAttachedNotice()) return;
    CNoticeDlg notice(kNoticeHdmiAttached, NULL);
    notice.SetButtonStyle(kMessageButtonsOk);
    notice.DoModal();
}

BOOL CheckHDMIStreaming(BOOL toHdmi) {
    VtLogPrintf("begin CheckHDMIStreaming\n");
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int streaming = 0;
    if (!driver->VTSUP_W_IsHDMIStreaming(&streaming)) streaming = 0;
    if (streaming) ShowHDMIStreamingWarning(toHdmi);
    streaming = 0;
    if (!driver->VTSUP_W_IsHDMIStreaming(&streaming)) streaming = 0;
    return streaming != 0;
}

void ShowHDMIStreamingWarning(BOOL toHdmi) {
    VtLogPrintf("begin ShowHDMIStreamingWarning\n");
    CNoticeDlg notice(toHdmi ? kNoticeStreamingToHdmi : kNoticeStreamingToAnalog, NULL);
    notice.SetButtonStyle(kMessageButtonsOk);
    notice.DoModal();
    VtLogPrintf("domodal ShowHDMIStreamingWarning\n");
    VtLogPrintf("end ShowHDMIStreamingWarning\n");
}

// ---- CHDMITab ----------------------------------------------------------------------------------------

CHDMITab::CHDMITab()
    : m_pParent(NULL),
      m_rcTab(),
      m_nHdmiSelected(0),
      m_rcHdmiArea(),
      m_rcRcaArea(),
      m_pTabHdmi(NULL),
      m_pTabRca(NULL),
      m_rcHdmiButton(),
      m_rcRcaButton(),
      m_pHdmiOn(NULL),
      m_pHdmiOff(NULL),
      m_pRcaOn(NULL),
      m_pRcaOff(NULL) {}

CHDMITab::~CHDMITab() {
    Gdiplus::Bitmap *images[] = {m_pTabHdmi, m_pTabRca, m_pHdmiOn, m_pHdmiOff, m_pRcaOn, m_pRcaOff};
    for (Gdiplus::Bitmap *image : images) delete image;
    if (m_toolTip.GetSafeHwnd()) m_toolTip.DestroyWindow();
}

void CHDMITab::Create(CWnd *pParent, int left, int top, int right, int bottom) {
    m_pParent = pParent;
    m_rcTab = RECT{left, top, right, bottom};
    Gdiplus::Bitmap **images[] = {&m_pTabHdmi, &m_pTabRca, &m_pHdmiOn, &m_pHdmiOff, &m_pRcaOn, &m_pRcaOff};
    const char *names[] = {"subPanel_tab1.png", "subPanel_tab2.png", "HDMI_On.png",
                           "HDMI_Off.png",      "RCA_On.png",        "RCA_Off.png"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        delete *images[i];
        *images[i] = LoadHdmiImage(names[i]);
    }
    m_rcHdmiArea = RECT{3, 2, 43, 92};
    m_rcRcaArea = RECT{3, 105, 43, 195};
    m_rcHdmiButton = RECT{0, 20, 50, 83};
    m_rcRcaButton = RECT{0, 114, 50, 177};
    if (!m_toolTip.GetSafeHwnd() && pParent && m_toolTip.Create(pParent)) {
        m_toolTip.AddTool(pParent, theApp.GetResString("IDS_HDMI_TITLE_HDMI"), &m_rcHdmiButton, 1);
        m_toolTip.AddTool(pParent, theApp.GetResString("IDS_HDMI_TITLE_RCA"), &m_rcRcaButton, 2);
        m_toolTip.Activate(TRUE);
    }
    int value = 0;
    if (CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&value)) m_nHdmiSelected = value;
}

void CHDMITab::Draw(CDC *pDC) {
    if (!pDC) return;
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    const BOOL hdmi = m_nHdmiSelected != 0;
    auto draw = [&](Gdiplus::Bitmap *image, int x, int y) {
        if (image) g.DrawImage(image, m_rcTab.left + x, m_rcTab.top + y, int(image->GetWidth()), int(image->GetHeight()));
    };
    draw(hdmi ? m_pTabHdmi : m_pTabRca, 0, 0);
    draw(hdmi ? m_pHdmiOn : m_pHdmiOff, 0, 20);
    draw(hdmi ? m_pRcaOff : m_pRcaOn, 0, 114);
}

void CHDMITab::Relay(UINT message, UINT nFlags, int x, int y) {
    if (!m_toolTip.GetSafeHwnd() || !m_pParent) return;
    MSG msg = {};
    msg.hwnd = m_pParent->GetSafeHwnd();
    msg.message = message;
    msg.wParam = nFlags;
    msg.lParam = MAKELPARAM(x, y);
    msg.time = 0;
    msg.pt.x = x;
    msg.pt.y = y;
    m_toolTip.RelayEvent(&msg);
}

BOOL CHDMITab::OnLButtonDown(UINT nFlags, int x, int y) {
    Relay(WM_LBUTTONDOWN, nFlags, x, y);
    const int px = x - m_rcTab.left, py = y - m_rcTab.top;
    int wanted;
    if (InRect(m_rcHdmiArea, px, py))
        wanted = 1;
    else if (InRect(m_rcRcaArea, px, py))
        wanted = 0;
    else
        return FALSE;
    if (wanted == (m_nHdmiSelected != 0 ? 1 : 0)) return TRUE;
    // The tab follows only when the main window reports the switch made (WM_OUTPUT_TAB_CHANGED).
    if (CTonvaleDlg *main = static_cast<CTonvaleDlg *>(theApp.m_pMainWnd)) {
        if (wanted)
            main->SelectHdmiOutput();
        else
            main->SelectAnalogOutput();
    }
    return TRUE;
}

void CHDMITab::OnMouseMove(UINT nFlags, int x, int y) { Relay(WM_MOUSEMOVE, nFlags, x, y); }

void CHDMITab::RefreshFromDriver() {
    int value = 0;
    if (CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&value)) m_nHdmiSelected = value;
    if (m_pParent && m_pParent->GetSafeHwnd()) m_pParent->InvalidateRect(&m_rcTab, FALSE);
}
