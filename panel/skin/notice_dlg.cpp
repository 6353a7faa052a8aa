#include "notice_dlg.h"

#include "board_identification.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vista_karaoake_func.h"
#include "vt_log.h"

namespace {

const DWORD kCheckStyle = WS_CHILD | WS_VISIBLE | BS_MULTILINE | BS_TOP | BS_AUTOCHECKBOX;
const COLORREF kHdmiCaption = 0xFF6464;
const COLORREF kHdmiBody = 0xFF0000;

struct NoticeFlag {
    LPCSTR section;
    LPCSTR key;  // NULL: the notice has no flag
};

const NoticeFlag kFlags[] = {
    {"CUSTOMER", "SHOW_AEC_NOTICE"},
    {"CUSTOMER", "SHOW_MicArray_NOTICE"},
    {"KARAOKE", "SHOW_MIC_NOTICE"},
    {"CUSTOMER", "SHOW_Local_Tarquel_NOTICE"},
    {"CUSTOMER", "SHOW_AppList_Warn_NOTICE"},
    {"CUSTOMER", "SHOW_HDMI_Attached_NOTICE"},
    {"CUSTOMER", "SHOW_HDMI_Streaming_NOTICE"},
    {"CUSTOMER", NULL},
};
const int kKindCount = int(sizeof kFlags / sizeof kFlags[0]);

const char kChooseShowKey[] = "SHOW_KARAOAKE_CHOOSE_MIC_STEREO_NOTICE";
const char kChosenSourceKey[] = "KARAOAKE_CHOOSE_MIC_STEREO_ID";

// On NT 6 a box about the microphone can only be cancelled while the card has none to record
// from.
void RequireMicrophone(CWnd *pOk) {
    if (!IsVistaOrLater()) return;
    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    if (karaoke && !karaoke->IsMicAvailable()) pOk->EnableWindow(FALSE);
}

int ReadShowFlag(int kind) {
    int show = 1;
    ReadNoticeSetting(kFlags[kind].section, kFlags[kind].key, "1", theApp.m_strSettingsFile, &show);
    return show;
}

// The controls made at initialisation, ids from `first`, destroyed and freed.
void DestroyControls(CWnd *pDialog, int first, int count) {
    for (int id = first; id < first + count; ++id) {
        HWND child = ::GetDlgItem(pDialog->GetSafeHwnd(), id);
        if (!child) continue;
        CWnd *control = CWnd::FromHandlePermanent(child);
        ::DestroyWindow(child);
        delete control;
    }
}

}  // namespace

BOOL ReadNoticeSetting(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPCSTR file, int *pValue) {
    char buffer[260];
    memset(buffer, 0, sizeof buffer);
    if (::GetPrivateProfileStringA(section, key, defaultText, buffer, sizeof buffer, file) == 0) return FALSE;
    *pValue = atoi(buffer);
    return TRUE;
}

BOOL WriteNoticeSetting(LPCSTR section, LPCSTR key, LPCSTR file, int value) {
    char buffer[260];
    memset(buffer, 0, sizeof buffer);
    snprintf(buffer, sizeof buffer, "%d", value);
    return ::WritePrivateProfileStringA(section, key, buffer, file);
}

// ---- CNoticeDlg -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNoticeDlg, CMessageDlg)
    ON_BN_CLICKED(IDC_NOTICE_REMIND, &CNoticeDlg::OnRemindClicked)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CNoticeDlg::CNoticeDlg(int kind, CWnd *pParent) : CMessageDlg(pParent), m_nKind(kind), m_nControlCount(0) {
    m_strWindowTitle = "Notice";
    LPCSTR background = "Dialog3.jpg";
    switch (kind) {
    case kNoticeAec:
        SetCaption(theApp.GetResString("IDS_VOIP_AEC_NOTICE"));
        SetContent(theApp.GetResString("IDS_VOIP_AEC_NOTICE_CONTENT"));
        background = "Dialog2.jpg";
        break;
    case kNoticeMicArray:
    case kNoticeKaraokeMic:
        SetCaption(theApp.GetResString("IDS_JACK_MICROPHONE"));
        SetContent(theApp.GetResString("IDS_MIC_MSG"));
        break;
    case kNoticeLocalTarquel: {
        const int board = GetPCIDeviceType();
        CString body;
        if (board == kBoardP5 || board == kBoardP5W || board == kBoardP5VZ)
            body = theApp.GetResString("IDS_MIC_MSG_P5") + "\n\n";
        else
            body.Format("%s\n\n%s", (LPCSTR)theApp.GetResString("IDS_MIC_MSG"),
                        (LPCSTR)theApp.GetResString("IDS_VOIP_OPEN_VORN"));
        SetContent(body);
        break;
    }
    case kNoticeAppListWarn: SetContent(theApp.GetResString("IDS_VOIP_APPLIST_Warn")); break;
    case kNoticeHdmiAttached:
        SetCaption(GetHdmiWarningTitle());
        SetContent(theApp.GetResString("IDS_HDMI_Lumar"));
        break;
    case kNoticeHdmiStreamingToSoundCard:
    case kNoticeHdmiStreaming:
        SetCaption(GetHdmiWarningTitle());
        SetContent(theApp.GetResString(kind == kNoticeHdmiStreaming ? "IDS_HDMI_Streaming"
                                                                    : "IDS_HDMI_Streaming_To_SoundCard"));
        m_crTitle = kHdmiCaption;
        m_crText = kHdmiBody;
        break;
    default: break;
    }
    // The Sorva skin keeps its own background and mask.
    if (m_nSkinStyle != kMessageSkinSorva) SetBackground(theApp.m_strSkinRoot + "Common\\" + background);
}

CString CNoticeDlg::GetHdmiWarningTitle() {
    const int board = GetPCIDeviceType();
    if (board == kBoardKesso) return "Brenta Kesso warning";
    if (board == kBoardKessoNurel) return "Brenta Kesso nurel warning";
    return theApp.GetResString("IDS_HDMI_WARNING_TITLE");
}

int CNoticeDlg::GetShowAecNotice() {
    int show = 1;
    const BOOL read = ReadNoticeSetting("CUSTOMER", "SHOW_AEC_NOTICE", "1", theApp.m_strSettingsFile, &show);
    VtLogPrintf("read_Param CUSTOMER-SHOW_AEC_NOTICE bSuccess(%d),bShow(%d),ini(%s)\n", read, show,
                (LPCSTR)theApp.m_strSettingsFile);
    return show;
}
int CNoticeDlg::GetShowMicArrayNotice() { return ReadShowFlag(kNoticeMicArray); }
int CNoticeDlg::GetShowMicNotice() { return ReadShowFlag(kNoticeKaraokeMic); }
int CNoticeDlg::GetShowLocalTarquelNotice() { return ReadShowFlag(kNoticeLocalTarquel); }
int CNoticeDlg::GetShowAppListWarnNotice() { return ReadShowFlag(kNoticeAppListWarn); }
int CNoticeDlg::GetShowHdmiAttachedNotice() { return ReadShowFlag(kNoticeHdmiAttached); }

void CNoticeDlg::SaveShowFlag(int value) {
    if (m_nKind < 0 || m_nKind >= kKindCount || !kFlags[m_nKind].key) return;
    const BOOL written =
        WriteNoticeSetting(kFlags[m_nKind].section, kFlags[m_nKind].key, theApp.m_strSettingsFile, value);
    if (m_nKind == kNoticeAec)
        VtLogPrintf("write_Param CUSTOMER-SHOW_AEC_NOTICE bSuccess(%d),bShow(%d),ini(%s)\n", written, value,
                    (LPCSTR)theApp.m_strSettingsFile);
}

BOOL CNoticeDlg::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    m_fontCheck.CreatePointFont(11520 / (theApp.m_nDpi ? theApp.m_nDpi : 96), theApp.m_strFaceName);
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    const CRect box = m_nSkinStyle == kMessageSkinSorva ? CRect(35, H - 85, W - 35, H - 65)
                                                        : CRect(25, H - 73, W - 25, H - 53);
    const CString text = theApp.GetResString("IDS_VOIP_AEC_NOT_REMIND_AGAIN");
    CWnd *check = CreateCheckBox(text, box, IDC_NOTICE_REMIND, &m_fontCheck);
    if (m_nKind == kNoticeAec) m_rcContent = RECT{25, 48, 25 + box.Width(), 198};
    if (m_nKind == kNoticeHdmiStreamingToSoundCard) check->ShowWindow(SW_HIDE);
    m_nControlCount = 1;
    if (m_nKind >= kNoticeAec && m_nKind <= kNoticeLocalTarquel) RequireMicrophone(&m_btnOK);
    return TRUE;
}

void CNoticeDlg::OnRemindClicked() {
    HWND check = ::GetDlgItem(m_hWnd, IDC_NOTICE_REMIND);
    const bool checked = check && ::SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SaveShowFlag(checked ? 0 : 1);
}

// Cancel, Escape or the close cross: the notice stays switched on.
void CNoticeDlg::OnCancel() {
    SaveShowFlag(1);
    CMessageDlg::OnCancel();
}

void CNoticeDlg::OnDestroy() {
    CMessageDlg::OnDestroy();
    m_fontCheck.DeleteObject();
    DestroyControls(this, IDC_NOTICE_REMIND, m_nControlCount);
}

// ---- CNoticeDlgChooseMicStereo ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNoticeDlgChooseMicStereo, CMessageDlg)
    ON_BN_CLICKED(IDC_CHOOSE_REMIND, &CNoticeDlgChooseMicStereo::OnRemindClicked)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CNoticeDlgChooseMicStereo::CNoticeDlgChooseMicStereo(CWnd *pParent)
    : CMessageDlg(pParent), m_nControlCount(0), m_nChosenSource(-1) {
    m_strWindowTitle = "Notice";
    SetCaption(theApp.GetResString("IDS_MIC_STEREO_TITLE"));
    SetContent(theApp.GetResString("IDS_MIC_STEREO_MSG"));
    SetBackground(theApp.m_strSkinRoot + "Common\\Dialog3.jpg");
}

int CNoticeDlgChooseMicStereo::GetShowNotice() {
    int show = 1;
    ReadNoticeSetting("CUSTOMER", kChooseShowKey, "1", theApp.m_strSettingsFile, &show);
    return show;
}

void CNoticeDlgChooseMicStereo::SaveShowNotice(int value) {
    WriteNoticeSetting("CUSTOMER", kChooseShowKey, theApp.m_strSettingsFile, value);
}

int CNoticeDlgChooseMicStereo::GetChosenSource() {
    int source = 0;
    if (ReadNoticeSetting("CUSTOMER", kChosenSourceKey, "0", theApp.m_strSettingsFile, &source) &&
        (source == kKaraokeSourceMic || source == kKaraokeSourceStereoMix))
        return source;
    return kKaraokeSourceMic;
}

void CNoticeDlgChooseMicStereo::SaveChosenSource(int source) {
    WriteNoticeSetting("CUSTOMER", kChosenSourceKey, theApp.m_strSettingsFile, source);
}

BOOL CNoticeDlgChooseMicStereo::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    CRect client;
    GetClientRect(&client);
    const int W = client.Width(), H = client.Height();
    CButton *check = new CButton;
    check->Create(theApp.GetResString("IDS_VOIP_AEC_NOT_REMIND_AGAIN"), kCheckStyle, CRect(25, H - 73, W - 25, H - 53),
                  this, IDC_CHOOSE_REMIND);
    CButton *mic = new CButton;
    mic->Create("Mic", WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON, CRect(25, 100, W - 25, 120), this, kKaraokeSourceMic);
    CButton *stereo = new CButton;
    stereo->Create("Stereo Mix", WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON, CRect(25, 125, W - 25, 145), this,
                   kKaraokeSourceStereoMix);
    m_nChosenSource = GetChosenSource();
    CheckSource(m_nChosenSource);
    m_nControlCount = 3;
    RequireMicrophone(&m_btnOK);
    return TRUE;
}

void CNoticeDlgChooseMicStereo::CheckSource(int source) {
    ::SendMessageA(::GetDlgItem(m_hWnd, kKaraokeSourceMic), BM_SETCHECK,
                   source == kKaraokeSourceMic ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendMessageA(::GetDlgItem(m_hWnd, kKaraokeSourceStereoMix), BM_SETCHECK,
                   source == kKaraokeSourceStereoMix ? BST_CHECKED : BST_UNCHECKED, 0);
}

LRESULT CNoticeDlgChooseMicStereo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam);
        if (id == IDOK) {
            SaveChosenSource(m_nChosenSource);
        } else if ((id == kKaraokeSourceMic || id == kKaraokeSourceStereoMix) && id != m_nChosenSource) {
            m_nChosenSource = id;
            CheckSource(id);
        }
    }
    return CMessageDlg::WindowProc(message, wParam, lParam);
}

void CNoticeDlgChooseMicStereo::OnRemindClicked() {
    HWND check = ::GetDlgItem(m_hWnd, IDC_CHOOSE_REMIND);
    const bool checked = check && ::SendMessageA(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
    SaveShowNotice(checked ? 0 : 1);
}

void CNoticeDlgChooseMicStereo::OnCancel() {
    SaveShowNotice(1);
    CMessageDlg::OnCancel();
}

void CNoticeDlgChooseMicStereo::OnDestroy() {
    CMessageDlg::OnDestroy();
    DestroyControls(this, IDC_CHOOSE_REMIND, m_nControlCount);
}
