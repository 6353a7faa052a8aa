#include "speaker_env.h"

#include "board_identification.h"
#include "driver_instance2.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const DWORD kSwapBoxStyle = 0x50002403;  // visible child, auto check box, multi-line, text at the top
const DWORD kGainComboStyle = 0x50200003;  // visible child, vertical scroll bar, drop-down list
const int kSpeakerHeadphone = 1, kSpeakerSix = 6, kSpeakerEight = 7;

struct GainEntries {
    int count;
    const char *keys[4];
};

GainEntries GainEntriesOfBoard(int board) {
    if (board == kBoardPavik)
        return {4,
                {"IDS_TIP_SPEAKER_HP_GAIN0", "IDS_TIP_SPEAKER_HP_GAIN1", "IDS_TIP_SPEAKER_HP_GAIN2",
                 "IDS_TIP_SPEAKER_HP_GAIN3"}};
    if (board == kBoardP5 || board == kBoardP5W || board == kBoardP5VZ) {
        VtLogPrintf("### HP Impedence - PCI_P5");
        return {3, {"IDS_TIP_P5_SPEAKER_HP_GAIN0", "IDS_TIP_P5_SPEAKER_HP_GAIN1", "IDS_TIP_P5_SPEAKER_HP_GAIN2", NULL}};
    }
    return {3, {"IDS_TIP_SPEAKER_HP_GAIN0", "IDS_TIP_SPEAKER_HP_GAIN1", "IDS_TIP_SPEAKER_HP_GAIN2", NULL}};
}

}  // namespace

BEGIN_MESSAGE_MAP(CSpeakerEnv, CMessageDlg)
    ON_BN_CLICKED(IDC_SPEAKER_SWAPCENTERBASS, &CSpeakerEnv::OnSwapCenterBass)
    ON_BN_CLICKED(IDC_SPEAKER_SWAPSIDEBACK, &CSpeakerEnv::OnSwapSideBack)
    ON_CBN_SELCHANGE(IDC_SPEAKER_HP_GAIN, &CSpeakerEnv::OnGainChanged)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CSpeakerEnv::CSpeakerEnv(CWnd *pParent)
    : CMessageDlg(pParent),
      m_nSwapCenterBass(0),
      m_nSwapSideBack(0),
      m_nGainSel(0),
      m_ptGain(),
      m_bWarning(FALSE),
      m_pSwapBoxes() {
    m_strWindowTitle = "Speaker Swap";
    SetCaption(theApp.GetResString("IDS_TIP_SPEAKER_SWAP"));
    SetContent("");
}

CSpeakerEnv::~CSpeakerEnv() {
    for (CWnd *&box : m_pSwapBoxes) {
        delete box;
        box = NULL;
    }
}

BOOL CSpeakerEnv::AccessSwap(int id, BOOL bSet, int *pValue) {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    switch (id) {
    case IDC_SPEAKER_SWAPCENTERBASS:
        return bSet ? driver->SetSwapCenterBass(*pValue) : driver->GetSwapCenterBass(pValue);
    case IDC_SPEAKER_SWAPSIDEBACK:
        return bSet ? driver->SetSwapSideBack(*pValue) : driver->GetSwapSideBack(pValue);
    default: return FALSE;
    }
}

BOOL CSpeakerEnv::OnInitDialog() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int code = 0;
    if (!driver->VTSUP_W_GetSpkData(&code)) {
        VtLogPrintf("CDriverInstance::GetInstance()->VTSUP_W_GetSpkData Return : %d \n", code);
        return FALSE;
    }
    CMessageDlg::OnInitDialog();

    int centerBass = 0, sideBack = 0;
    const BOOL offerCenterBass =
        (code == kSpeakerSix || code == kSpeakerEight) && AccessSwap(IDC_SPEAKER_SWAPCENTERBASS, FALSE, &centerBass);
    const BOOL offerSideBack = code == kSpeakerEight && AccessSwap(IDC_SPEAKER_SWAPSIDEBACK, FALSE, &sideBack);

    m_fontCheck.CreatePointFont(11520 / (theApp.m_nDpi ? theApp.m_nDpi : 96), theApp.m_strFaceName);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width();
    const BOOL skinned = m_nSkinStyle == kMessageSkinSorva || m_nSkinStyle == kMessageSkinTrusk;
    int y = 50;
    if (offerCenterBass) {
        m_nSwapCenterBass = centerBass ? 1 : 0;
        CreateSwapBox(IDC_SPEAKER_SWAPCENTERBASS, "IDC_SPEAKER_SWAPCENTERBASS", CRect(30, y, W - 30, y + 20),
                      m_nSwapCenterBass);
        y += skinned ? 40 : 30;
    }
    if (offerSideBack) {
        m_nSwapSideBack = sideBack ? 1 : 0;
        CreateSwapBox(IDC_SPEAKER_SWAPSIDEBACK, "IDC_SPEAKER_SWAPSIDEBACK", CRect(30, y, W - 30, y + 20),
                      m_nSwapSideBack);
    }

    int mode = 0;
    if (code == kSpeakerHeadphone && driver->VT_GetImpedanceMode(&mode)) {
        SetCaption(theApp.GetResString("IDS_TIP_SPEAKER_HPGAIN"));
        SetContent(theApp.GetResString("IDS_TIP_SPEAKER_HPGAIN_MSG"));
        m_ptGain = m_nSkinStyle == kMessageSkinSorva ? POINT{50, 80} : POINT{30, 50};
        CreateGainCombo(CRect(m_ptGain.x, m_ptGain.y + 50, m_ptGain.x + 275, m_ptGain.y + 130), mode);
    }
    return TRUE;
}

void CSpeakerEnv::CreateSwapBox(int id, LPCSTR key, const CRect &rect, int value) {
    const int slot = id == IDC_SPEAKER_SWAPCENTERBASS ? 0 : 1;
    const CString label = theApp.GetResString(key);
    CWnd *box = NULL;
    if (m_nSkinStyle == kMessageSkinSorva || m_nSkinStyle == kMessageSkinTrusk) {
        CxSkinButton *button = new CxSkinButton;
        if (button->Create(label, kSwapBoxStyle, rect, this, UINT(id))) {
            button->UpdateBgDC(GetSkinDC(), 0, 0);
            const CString folder = m_nSkinStyle == kMessageSkinSorva ? "SorvaUI\\" : "Trusk\\";
            button->SetImageFiles(ResolveSkinFile(theApp.m_strSkinRoot + folder + "checkbox_on.png"),
                                  ResolveSkinFile(theApp.m_strSkinRoot + folder + "checkbox_off.png"), "NULL", "NULL",
                                  "", "", 1, 0, 0);
            button->SetFont(&m_fontCheck);
        }
        box = button;
    } else {
        CButton *button = new CButton;
        if (button->Create(label, kSwapBoxStyle, rect, this, UINT(id))) button->SetFont(GetFont());
        box = button;
    }
    m_pSwapBoxes[slot] = box;
    if (box->GetSafeHwnd()) box->SendMessage(BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED);
}

void CSpeakerEnv::CreateGainCombo(const CRect &rect, int mode) {
    m_fontGain.CreatePointFont(8064 / (theApp.m_nDpi ? theApp.m_nDpi : 96), theApp.m_strFaceName);
    if (!m_cbGain.Create(kGainComboStyle, rect, this, IDC_SPEAKER_HP_GAIN)) return;
    m_cbGain.SetFont(&m_fontGain);
    const GainEntries entries = GainEntriesOfBoard(GetPCIDeviceType());
    int selected = 0;
    for (int i = 0; i < entries.count; ++i) {
        const int index = m_cbGain.AddString(theApp.GetResString(entries.keys[i]));
        m_cbGain.SetItemData(index, DWORD_PTR(i));
        if (i == mode) selected = index;
    }
    m_cbGain.SetCurSel(selected);
    m_nGainSel = selected;

    struct Warn {
        CxSkinButton *button;
        UINT id;
        LPCSTR text;
        RECT rect;
    } warns[] = {{&m_btnWarnOk, IDC_SPEAKER_WARN_OK, "OK", ChildRect(&m_btnOK)},
                 {&m_btnWarnCancel, IDC_SPEAKER_WARN_CANCEL, "Cancel", ChildRect(&m_btnCancel)},
                 {&m_btnWarnClose, IDC_SPEAKER_WARN_CLOSE, "", m_rcClose}};
    for (Warn &w : warns) {
        if (!w.button->Create(w.text, WS_CHILD | BS_PUSHBUTTON, w.rect, this, w.id)) continue;
        w.button->UpdateBgDC(GetSkinDC(), 0, 0);
    }
    const CString common = theApp.m_strSkinRoot + "Common\\";
    m_btnWarnClose.SetImageFiles(ResolveSkinFile(common + "IconClose_Normal.png"),
                                 ResolveSkinFile(common + "Btn5_Normal.png"), ResolveSkinFile(common + "Btn5_Down.png"),
                                 ResolveSkinFile(common + "Btn5_Over.png"), "", "", 0, 0, 0);
}

RECT CSpeakerEnv::ChildRect(CWnd *pChild) {
    RECT r = {0, 0, 0, 0};
    if (!pChild->GetSafeHwnd()) return r;
    pChild->GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

void CSpeakerEnv::OnSwapClicked(int id, int *pState) {
    CWnd *box = m_pSwapBoxes[id == IDC_SPEAKER_SWAPCENTERBASS ? 0 : 1];
    if (!box || !box->GetSafeHwnd()) return;
    *pState = box->SendMessage(BM_GETCHECK) == BST_CHECKED ? 1 : 0;
    if (!AccessSwap(id, TRUE, pState)) {
        *pState = !*pState;
        box->SendMessage(BM_SETCHECK, *pState ? BST_CHECKED : BST_UNCHECKED);
    }
}

void CSpeakerEnv::OnSwapCenterBass() { OnSwapClicked(IDC_SPEAKER_SWAPCENTERBASS, &m_nSwapCenterBass); }

void CSpeakerEnv::OnSwapSideBack() { OnSwapClicked(IDC_SPEAKER_SWAPSIDEBACK, &m_nSwapSideBack); }

void CSpeakerEnv::OnGainChanged() {
    const int sel = m_cbGain.GetCurSel();
    if (sel == m_nGainSel || sel < 0) return;
    if (sel == 0) {
        m_nGainSel = 0;
        CDriverInstance2::GetInstance()->VT_SetImpedanceMode(int(m_cbGain.GetItemData(0)));
        return;
    }
    SetCaption("Warning");
    SetContent(theApp.GetResString("IDS_TIP_SPEAKER_HP_HIGH_GAIN"));
    ShowWarningView(TRUE);
}

void CSpeakerEnv::ShowWarningView(BOOL show) {
    m_bWarning = show;
    InvalidateRect(NULL, FALSE);
    CWnd *warning[] = {&m_btnWarnOk, &m_btnWarnCancel, &m_btnWarnClose};
    CWnd *normal[] = {&m_btnOK, &m_btnClose, &m_cbGain};
    for (CWnd *w : warning)
        if (w->GetSafeHwnd()) w->ShowWindow(show ? SW_SHOW : SW_HIDE);
    for (CWnd *w : normal)
        if (w->GetSafeHwnd()) w->ShowWindow(show ? SW_HIDE : SW_SHOW);
}

void CSpeakerEnv::EndGainWarning(BOOL accept) {
    SetCaption(theApp.GetResString("IDS_TIP_SPEAKER_HPGAIN"));
    SetContent(theApp.GetResString("IDS_TIP_SPEAKER_HPGAIN_MSG"));
    ShowWarningView(FALSE);
    if (accept) {
        m_nGainSel = m_cbGain.GetCurSel();
        CDriverInstance2::GetInstance()->VT_SetImpedanceMode(int(m_cbGain.GetItemData(m_nGainSel)));
    } else {
        m_cbGain.SetCurSel(m_nGainSel);
    }
}

BOOL CSpeakerEnv::OnCommand(WPARAM wParam, LPARAM lParam) {
    VtLogPrintf("CSpeakerEnv::OnCommand ENTER");
    switch (LOWORD(wParam)) {
    case IDC_SPEAKER_WARN_OK: EndGainWarning(TRUE); break;
    case IDC_SPEAKER_WARN_CANCEL:
    case IDC_SPEAKER_WARN_CLOSE: EndGainWarning(FALSE); break;
    default: break;
    }
    return CMessageDlg::OnCommand(wParam, lParam);
}

void CSpeakerEnv::OnDestroy() {
    CMessageDlg::OnDestroy();
    m_fontCheck.DeleteObject();
    m_fontGain.DeleteObject();
}
