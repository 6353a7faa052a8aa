#include "vocal_effects_wnd.h"

#include "dlg_voip_app_list.h"
#include "driver_instance2.h"
#include "hook_enable.h"
#include "mixer_support.h"
#include "notice_dlg.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"
#include "vista_karaoake_func.h"
#include "vt_log.h"

namespace {

CDriverInstance2 *Driver() { return CDriverInstance2::GetInstance(); }

BOOL MicSelected() {
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    return mixer && mixer->IsMicSelected();
}

// One voice effect's switch in the driver.
struct VoiceSwitch {
    BOOL (CDriverInstance2::*get)(int *);
    BOOL (CDriverInstance2::*set)(int);
};
const VoiceSwitch kTarquel = {&CDriverInstance2::VTSUP_W_GetTarquelEnable, &CDriverInstance2::VTSUP_W_SetTarquelEnable};
const VoiceSwitch kLocalTarquel = {&CDriverInstance2::VTSUP_W_GetLocalTarquelEnable,
                                   &CDriverInstance2::VTSUP_W_SetLocalTarquelEnable};
const VoiceSwitch kPoldane = {&CDriverInstance2::VTSUP_W_GetPoldaneEnable, &CDriverInstance2::VTSUP_W_SetPoldaneEnable};
const VoiceSwitch kZindel = {&CDriverInstance2::VTSUP_W_GetMicZindelEnable, &CDriverInstance2::VTSUP_W_SetZindelEnable};

BOOL Read(const VoiceSwitch &s, int *on) {
    int value = 0;
    if (!(Driver()->*s.get)(&value)) return FALSE;
    *on = value;
    return TRUE;
}

// Reads the switch and writes it off when it reads on; TRUE when it is off afterwards.
BOOL SwitchOff(const VoiceSwitch &s) {
    int on = 0;
    if (!Read(s, &on)) return FALSE;
    return !on || (Driver()->*s.set)(0);
}

}  // namespace

const int CWndMelbrin::PoldaneModeTable[CWndMelbrin::kModes] = {0, 1, 2, 3};
const int CWndMelbrin::ZindelVoiceTable[CWndMelbrin::kVoices] = {0, 1, 2, 3, 4};

CBaseWnd *NewMelbrinPage() { return new CWndMelbrin; }

void CWndMelbrin::DisableAllVoiceEffects() {
    const VoiceSwitch *order[] = {&kTarquel, &kLocalTarquel, &kPoldane, &kZindel};
    for (const VoiceSwitch *s : order) SwitchOff(*s);
}

BEGIN_MESSAGE_MAP(CWndMelbrin, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CWndMelbrin::CWndMelbrin()
    : m_bPoldaneOn(FALSE), m_nPoldaneMode(0), m_bZindelOn(FALSE), m_nZindelVoice(0), m_rcGames(12, 8, 112, 26),
      m_rcVoip(187, 8, 247, 26), m_pTrack(NULL), m_pFill(NULL), m_pThumb(NULL) {}

CWndMelbrin::~CWndMelbrin() {
    delete m_pTrack;
    delete m_pFill;
    delete m_pThumb;
}

// ---- Creation -----------------------------------------------------------------------------------

int CWndMelbrin::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    BuildLayout();
    CreateButton(&m_btnTarquel, IDC_MELBRIN_TARQUEL, CRect(20, 26, 38, 44), "");
    CreateButton(&m_btnLocalTarquel, IDC_MELBRIN_LOCAL_TARQUEL, CRect(20, 66, 38, 84), "");
    CreateButton(&m_btnAppList, IDC_MELBRIN_APP_LIST, CRect(292, 13, 342, 29), "App List");
    CreateButton(&m_btnPoldane, IDC_MELBRIN_POLDANE, CRect(192, 26, 210, 44), "");
    for (int i = 0; i < kModes; ++i)
        CreateButton(&m_btnModes[i], IDC_MELBRIN_MODE_FIRST + UINT(i), CRect(192 + 47 * i, 51, 234 + 47 * i, 75), "");
    CreateButton(&m_btnZindel, IDC_MELBRIN_ZINDEL, CRect(20, 132, 38, 150), "");
    const CRect voices[kVoices] = {CRect(20, 157, 65, 181), CRect(68, 157, 103, 181), CRect(106, 157, 141, 181),
                                   CRect(144, 157, 179, 181), CRect(182, 157, 217, 181)};
    for (int i = 0; i < kVoices; ++i)
        CreateButton(&m_btnVoices[i], IDC_MELBRIN_VOICE_FIRST + UINT(i), voices[i], i == 0 ? "Default" : "");
    theApp.CreateUIFont(&m_pageFont, theApp.m_nDefaultFontSize);
    Refresh();
    return 0;
}

void CWndMelbrin::BuildLayout() {
    const CString folder = theApp.m_strSkinRoot + "Karaoke\\";
    delete m_pTrack;
    delete m_pFill;
    delete m_pThumb;
    m_pTrack = LoadImageFile(ResolveSkinFile(folder + "ScrollBar.png"));
    m_pFill = LoadImageFile(ResolveSkinFile(folder + "ColorBar.png"));
    m_pThumb = LoadImageFile(ResolveSkinFile(folder + "Thumb.png"));
}

void CWndMelbrin::CreateButton(CxSkinButton *button, UINT id, const CRect &r, LPCSTR caption) {
    if (!button->Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, id)) return;
    const CString root = theApp.m_strSkinRoot;
    static const char *const kModeTips[kModes] = {"IDS_GLOBAL_TITLE5", "IDS_GLOBAL_TITLE9", "IDS_GLOBAL_TITLE24",
                                                  "IDS_GLOBAL_TITLE28"};
    static const char *const kVoiceNames[] = {"IconMonster_", "IconCartoon_", "IconMale_", "IconFemale_"};
    static const char *const kVoiceTips[] = {"IDS_KARAOKE_MAGIC_MONSTER", "IDS_KARAOKE_MAGIC_CARTOON",
                                             "IDS_KARAOKE_MAGIC_MALE", "IDS_KARAOKE_MAGIC_FEMALE"};
    if (id >= IDC_MELBRIN_MODE_FIRST && id < IDC_MELBRIN_MODE_FIRST + kModes) {
        const int k = int(id - IDC_MELBRIN_MODE_FIRST);
        CString name;
        name.Format("SoundEffect\\Env%d", k + 1);
        button->UseSharedStyle(7);
        button->SetCheckedImage(ResolveSkinFile(root + name + ".png"));
        button->SetIconImage(ResolveSkinFile(root + name + "_Click.png"));
        button->SetTipText(theApp.GetResString(kModeTips[k]));
    } else if (id > IDC_MELBRIN_VOICE_FIRST && id < IDC_MELBRIN_VOICE_FIRST + kVoices) {
        const int k = int(id - IDC_MELBRIN_VOICE_FIRST) - 1;
        const CString prefix = root + "Karaoke\\" + kVoiceNames[k];
        button->UseSharedStyle(7);
        button->SetCheckedImage(ResolveSkinFile(prefix + "Normal.png"));
        button->SetIconImage(ResolveSkinFile(prefix + "Click.png"));
        button->SetTipText(theApp.GetResString(kVoiceTips[k]));
    } else if (id == IDC_MELBRIN_VOICE_FIRST) {
        button->UseSharedStyle(7);
    } else if (id == IDC_MELBRIN_APP_LIST) {
        const CString folder = root + "Melbrin\\";
        button->SetImageFiles("", ResolveSkinFile(folder + "btn1.png"), ResolveSkinFile(folder + "btn2.png"), "NULL", "",
                              "", 0, 0, 0);
        button->SetCheckedImage(ResolveSkinFile(folder + "btn2.png"));
        button->m_crText = RGB(255, 255, 255);
    } else {
        button->SetImageFiles("", ResolveSkinFile(root + "Common\\CheckBox_Normal.png"), "NULL", "NULL", "", "", 0, 0,
                              0);
        button->SetPowerImage(ResolveSkinFile(root + "Common\\CheckBox_Checked.png"));
    }
    if (m_pBkDC) button->UpdateBgDC(m_pBkDC, r.left, r.top);
}

void CWndMelbrin::OnDestroy() { CBaseWnd::OnDestroy(); }

// ---- States -------------------------------------------------------------------------------------

void CWndMelbrin::Refresh() {
    if (!m_hWnd) return;
    CheckMicInput();
    RefreshStates();
    DrawLabels(TRUE);
}

void CWndMelbrin::EnableModes(BOOL enable) {
    for (CxSkinButton &b : m_btnModes) b.EnableWindow(enable);
}

void CWndMelbrin::EnableVoices(BOOL enable) {
    for (CxSkinButton &b : m_btnVoices) b.EnableWindow(enable);
}

void CWndMelbrin::RefreshStates() {
    int on = 0;
    if (Read(kTarquel, &on)) m_btnTarquel.SetChecked(on != 0);
    if (Read(kLocalTarquel, &on)) m_btnLocalTarquel.SetChecked(on != 0);
    if (Read(kPoldane, &on)) m_bPoldaneOn = on != 0;
    m_btnPoldane.SetChecked(m_bPoldaneOn);
    if (Read(kZindel, &on)) m_bZindelOn = on != 0;
    m_btnZindel.SetChecked(m_bZindelOn);

    int value = 0;
    if (Driver()->VTSUP_W_GetPoldaneMode(&value)) m_nPoldaneMode = value;
    EnableModes(m_bPoldaneOn);
    if (m_bPoldaneOn)
        for (int i = 0; i < kModes; ++i) m_btnModes[i].SetChecked(PoldaneModeTable[i] == m_nPoldaneMode);
    if (Driver()->VTSUP_W_GetMicZindelMode(&value)) m_nZindelVoice = value;
    EnableVoices(m_bZindelOn);
    if (m_bZindelOn)
        for (int i = 0; i < kVoices; ++i) m_btnVoices[i].SetChecked(ZindelVoiceTable[i] == m_nZindelVoice);
}

void CWndMelbrin::CheckMicInput() {
    if (MicSelected()) return;
    struct {
        const VoiceSwitch *s;
        CxSkinButton *check;
        BOOL *stored;
    } effects[] = {{&kLocalTarquel, &m_btnLocalTarquel, NULL},
                   {&kTarquel, &m_btnTarquel, NULL},
                   {&kPoldane, &m_btnPoldane, &m_bPoldaneOn},
                   {&kZindel, &m_btnZindel, &m_bZindelOn}};
    for (auto &e : effects) {
        int on = 0;
        if (!Read(*e.s, &on)) continue;
        // A refused write leaves the effect on, and the check mark says so.
        if (on && (Driver()->*e.s->set)(0)) on = 0;
        e.check->SetChecked(on != 0);
        if (e.stored) *e.stored = on != 0;
    }
    EnableModes(m_bPoldaneOn);
    EnableVoices(m_bZindelOn);
    DrawLabels(TRUE);
}

CWnd *CWndMelbrin::MainWindow() {
    if (CTonvaleDlg *main = dynamic_cast<CTonvaleDlg *>(GetParent())) return main;
    return dynamic_cast<CTonvaleDlg *>(AfxGetMainWnd());
}

BOOL CWndMelbrin::CheckVoiceEffectInput() {
    BOOL mic = MicSelected();
    BOOL hookOff = FALSE;
    CTonvaleDlg *main = dynamic_cast<CTonvaleDlg *>(MainWindow());
    if (main && main->IsHookDeviceAvailable()) {
        int value = 0;
        const BOOL read = SetHookEnable(FALSE, &value);
        VtLogPrintf("SetHookEnable get (%d), return (%d) \n", value, read);
        if (!read) return FALSE;
        hookOff = value == 0;
    }
    if ((!mic || hookOff) && CNoticeDlg::GetShowLocalTarquelNotice()) {
        CNoticeDlg dlg(kNoticeLocalTarquel, this);
        dlg.SetButtonStyle(1);
        if (dlg.DoModal() != IDOK) return FALSE;
    }
    if (!mic) {
        if (IsVistaOrLater()) {
            CVistaKaraoakeFunc *vista = CVistaKaraoakeFunc::GetInstance();
            mic = vista && vista->SetMicAsDefault();
        } else {
            CMixerSupport *mixer = CMixerSupport::GetInstance();
            mic = mixer && mixer->SelectMicLine(TRUE, NULL);
        }
    }
    BOOL hook = TRUE;
    if (hookOff && main) {
        main->RefreshHookEnable();
        int value = 0;
        hook = SetHookEnable(FALSE, &value) && value != 0;
    }
    return mic && hook;
}

// ---- Commands -----------------------------------------------------------------------------------

BOOL CWndMelbrin::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED) return CBaseWnd::OnCommand(wParam, lParam);
    if (id >= IDC_MELBRIN_MODE_FIRST && id < IDC_MELBRIN_MODE_FIRST + kModes) {
        OnPoldaneModeButton(id);
        return TRUE;
    }
    if (id >= IDC_MELBRIN_VOICE_FIRST && id < IDC_MELBRIN_VOICE_FIRST + kVoices) {
        OnVoiceButton(id);
        return TRUE;
    }
    switch (id) {
    case IDC_MELBRIN_TARQUEL: OnButtonTarquel(); return TRUE;
    case IDC_MELBRIN_LOCAL_TARQUEL: OnButtonLocalTarquel(); return TRUE;
    case IDC_MELBRIN_POLDANE: OnButtonPoldane(); return TRUE;
    case IDC_MELBRIN_ZINDEL: OnButtonZindel(); return TRUE;
    case IDC_MELBRIN_APP_LIST: OnButtonAppList(); return TRUE;
    case IDC_MELBRIN_UNUSED_5312:
    case IDC_MELBRIN_UNUSED_5317: return TRUE;
    default: return CBaseWnd::OnCommand(wParam, lParam);
    }
}

void CWndMelbrin::OnButtonTarquel() {
    const BOOL old = m_btnTarquel.m_bSelected;
    if (!old && !CheckVoiceEffectInput()) return;
    if (!(Driver()->*kTarquel.set)(!old)) return;
    m_btnTarquel.SetChecked(!old);
    DrawLabels(TRUE);
}

void CWndMelbrin::OnButtonLocalTarquel() {
    const BOOL old = m_btnLocalTarquel.m_bSelected;
    if (!old && !CheckVoiceEffectInput()) return;
    if (!(Driver()->*kLocalTarquel.set)(!old)) return;
    m_btnLocalTarquel.SetChecked(!old);
    DrawLabels(TRUE);
}

void CWndMelbrin::OnButtonPoldane() {
    const BOOL old = m_bPoldaneOn;
    if (!old && !CheckVoiceEffectInput()) return;
    if ((Driver()->*kPoldane.set)(!old)) {
        m_bPoldaneOn = !old;
        m_btnPoldane.SetChecked(m_bPoldaneOn);
    }
    RefreshStates();
    DrawLabels(TRUE);
}

void CWndMelbrin::OnButtonZindel() {
    const BOOL old = m_bZindelOn;
    if (!old && !CheckVoiceEffectInput()) return;
    if ((Driver()->*kZindel.set)(!old)) {
        m_bZindelOn = !old;
        m_btnZindel.SetChecked(m_bZindelOn);
    }
    RefreshStates();
    DrawLabels(TRUE);
}

void CWndMelbrin::OnPoldaneModeButton(UINT id) {
    const int k = int(id - IDC_MELBRIN_MODE_FIRST);
    const int mode = PoldaneModeTable[k];
    if (mode == m_nPoldaneMode || !Driver()->VTSUP_W_SetPoldaneMode(mode)) return;
    for (int i = 0; i < kModes; ++i)
        if (PoldaneModeTable[i] == m_nPoldaneMode) m_btnModes[i].SetChecked(FALSE);
    m_btnModes[k].SetChecked(TRUE);
    m_nPoldaneMode = mode;
}

void CWndMelbrin::OnVoiceButton(UINT id) {
    const int k = int(id - IDC_MELBRIN_VOICE_FIRST);
    const int voice = ZindelVoiceTable[k];
    if (voice == m_nZindelVoice || !Driver()->VTSUP_W_SetMicZindelMode(voice)) return;
    for (int i = 0; i < kVoices; ++i)
        if (ZindelVoiceTable[i] == m_nZindelVoice) m_btnVoices[i].SetChecked(FALSE);
    m_btnVoices[k].SetChecked(TRUE);
    m_nZindelVoice = voice;
}

void CWndMelbrin::OnButtonAppList() {
    CDlgVoipAppList dlg(this);
    if (dlg.DoModal() != IDOK || !dlg.m_bAdded || !CNoticeDlg::GetShowAppListWarnNotice()) return;
    CNoticeDlg notice(kNoticeAppListWarn, this);
    notice.SetButtonStyle(0);
    notice.DoModal();
}

// ---- Events -------------------------------------------------------------------------------------

void CWndMelbrin::OnMixerChange() {
    if (!IsVistaOrLater()) CheckMicInput();
}

int CWndMelbrin::OnCallbackVistaMixer(int, int, int, int, int) {
    CheckMicInput();
    return 0;
}

void CWndMelbrin::OnChangeHookEnable(int) { CheckMicInput(); }

// ---- Drawing ------------------------------------------------------------------------------------

BOOL CWndMelbrin::OnEraseBkgnd(CDC *) { return TRUE; }

void CWndMelbrin::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) dc.BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
    DrawLabels(FALSE);
}

void CWndMelbrin::DrawLabels(BOOL restoreBackground) {
    if (!m_hWnd) return;
    CClientDC dc(this);
    CFont *oldFont = m_pageFont.GetSafeHandle() ? dc.SelectObject(&m_pageFont) : NULL;
    dc.SetBkMode(TRANSPARENT);
    auto text = [&](const CString &s, CRect r, COLORREF colour, UINT format) {
        if (restoreBackground && m_pBkDC) dc.BitBlt(r.left, r.top, r.Width(), r.Height(), m_pBkDC, r.left, r.top, SRCCOPY);
        dc.SetTextColor(colour);
        dc.DrawText(s, &r, format);
    };
    auto beside = [&](CxSkinButton &b, int width, int dx, int dy) {
        CRect r;
        b.GetWindowRect(&r);
        ScreenToClient(&r);
        return CRect(r.left + 20 + dx, r.top + 2 + dy, r.left + 20 + dx + width, r.top + 2 + dy + 18);
    };
    const COLORREF active = theApp.m_crTextActive, disabled = theApp.m_crTextDisabled;
    const UINT line = DT_LEFT | DT_SINGLELINE;
    text(EllipsizeText("For 3D Games", 12), m_rcGames, active, line | DT_VCENTER);
    text("Tarquel", beside(m_btnTarquel, 100, 0, 0), m_btnTarquel.m_bSelected ? active : disabled, line);
    const COLORREF local = m_btnLocalTarquel.m_bSelected ? active : disabled;
    text("Local Tarquel", beside(m_btnLocalTarquel, 100, 0, 0), local, line);
    text("(output to speakers)", beside(m_btnLocalTarquel, 130, -5, 20), local, line);
    text("For VOIP", m_rcVoip, active, line | DT_VCENTER);
    {
        Gdiplus::Graphics g(dc.GetSafeHdc());
        Gdiplus::Pen pen(Gdiplus::Color(255, 100, 100, 100), 1.0f);
        g.DrawLine(&pen, 182, 14, 102, 14);
        g.DrawLine(&pen, 167, 14, 167, 169);
    }
    text(EllipsizeText("Poldane", 12), beside(m_btnPoldane, 70, 0, 0), m_bPoldaneOn ? active : disabled, line);
    text(theApp.GetResString("IDS_KARAOKE_ZINDEL"), beside(m_btnZindel, 150, 0, 0), m_bZindelOn ? active : disabled,
         line);
    if (oldFont) dc.SelectObject(oldFont);
}
