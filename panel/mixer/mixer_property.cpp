#include "mixer_property.h"

#include <cstring>

#include "board_identification.h"
#include "mixer_api.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vmix_func.h"
#include "vt_log.h"
#include "x_skin_button.h"

namespace {

const int kUnitGroup = 1;
const int kMaxLineControls = 64;
const DWORD kCheckStyle = WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX;
const DWORD kTallCheckStyle = WS_CHILD | WS_VISIBLE | BS_MULTILINE | BS_TOP | BS_AUTOCHECKBOX;
const DWORD kRadioStyle = WS_CHILD | WS_VISIBLE | BS_TOP | BS_AUTORADIOBUTTON;

// The boards whose front and rear microphones share one recording line.
BOOL IsTwoMicBoard() {
    const int board = GetPCIDeviceType();
    return board == kBoardP5 || board == kBoardP5W || board == kBoardP5VZ;
}

BOOL IsSkinnedStyle(int style) { return style == kMessageSkinSorva || style == kMessageSkinTrusk; }

CWnd *MakeCheckBox(CMessageDlg *dlg, CPtrArray *owned, const CString &text, const CRect &r, UINT id, DWORD style,
                   CFont *font) {
    if (IsSkinnedStyle(dlg->m_nSkinStyle)) {
        CxSkinButton *skinned = new CxSkinButton;
        skinned->Create(text, style | WS_GROUP, r, dlg, id);
        skinned->UpdateBgDC(dlg->GetSkinDC(), r.left, r.top);
        const CString folder = theApp.m_strSkinRoot + (dlg->m_nSkinStyle == kMessageSkinSorva ? "SorvaUI\\" : "Trusk\\");
        skinned->SetImageFiles(ResolveSkinFile(folder + "checkbox_on.png"), ResolveSkinFile(folder + "checkbox_off.png"),
                               "NULL", "NULL", "", "", 0, 0, 0);
        skinned->SendMessage(WM_SETFONT, WPARAM(font->GetSafeHandle()), TRUE);
        skinned->m_crText = RGB(0, 0, 0);
        owned->Add(skinned);
        return skinned;
    }
    CButton *plain = new CButton;
    plain->Create(text, style | WS_GROUP, r, dlg, id);
    plain->SendMessage(WM_SETFONT, WPARAM(font->GetSafeHandle()), TRUE);
    owned->Add(plain);
    return plain;
}

CWnd *MakeRadio(CMessageDlg *dlg, CPtrArray *owned, const CString &text, const CRect &r, UINT id, BOOL first,
                CFont *font) {
    CButton *radio = new CButton;
    radio->Create(text, kRadioStyle | (first ? WS_GROUP : 0), r, dlg, id);
    radio->SendMessage(WM_SETFONT, WPARAM(font->GetSafeHandle()), TRUE);
    owned->Add(radio);
    return radio;
}

void DestroyOwned(CPtrArray *owned) {
    for (INT_PTR i = owned->GetSize() - 1; i >= 0; --i) {
        CWnd *control = static_cast<CWnd *>((*owned)[i]);
        if (control->GetSafeHwnd()) control->DestroyWindow();
        delete control;
    }
    owned->RemoveAll();
}

BOOL IsChecked(CWnd *dlg, UINT id) { return dlg->IsDlgButtonChecked(int(id)) == BST_CHECKED; }

void SetCheck(CWnd *dlg, UINT id, BOOL on) {
    if (CWnd *control = dlg->GetDlgItem(int(id))) control->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
}

// The message text of the two-microphone boards, 2 pixels right and 22 down.
void UseMicSourceText(CMessageDlg *dlg) {
    dlg->m_strContent = theApp.GetResString("IDS_MIXER_RECORD_MIC_SOURCE");
    ::OffsetRect(&dlg->m_rcContent, 2, 22);
}

}  // namespace

// ---- Windows mixer line -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMixerProperty, CMessageDlg)
    ON_WM_DESTROY()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CMixerProperty::CMixerProperty()
    : m_dwDestinationType(MIXERLINE_COMPONENTTYPE_DST_WAVEIN),
      m_dwLineId(0),
      m_dwComponentType(0),
      m_dwControl(0),
      m_nRadioCount(0) {
    m_szMixerName[0] = 0;
    m_strWindowTitle = "Advance Setting";
    m_strCaption = theApp.GetResString("IDS_MIXER_RECORD_ADVANCE");
    m_strContent.Empty();
    for (int &n : m_nRadioSwitch) n = -1;
}

CMixerProperty::~CMixerProperty() { DestroyOwned(&m_arrControls); }

BOOL CMixerProperty::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    if (IsTwoMicBoard()) UseMicSourceText(this);
    theApp.CreateUIFont(&m_font, 120);
    HMIXER mixer = NULL;
    CMixerApi::OpenMixerByName(&mixer, m_hWnd, m_szMixerName);
    CreateAdvanceControl(mixer);
    CMixerApi::CloseMixer(&mixer);
    return TRUE;
}

BOOL CMixerProperty::ReadLineControls(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *line,
                                      MIXERCONTROLA *controls, DWORD max) {
    if (!mixer || !CMixerApi::GetSourceLineInfo(mixer, destinationType, lineId, line) || line->cControls == 0)
        return FALSE;
    if (line->cControls > max) return FALSE;
    MIXERLINECONTROLSA query;
    memset(&query, 0, sizeof query);
    query.cbStruct = sizeof query;
    query.dwLineID = line->dwLineID;
    query.cControls = line->cControls;
    query.cbmxctrl = sizeof(MIXERCONTROLA);
    query.pamxctrl = controls;
    return mixerGetLineControlsA(HMIXEROBJ(mixer), &query, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) ==
           MMSYSERR_NOERROR;
}

BOOL CMixerProperty::ControlValue(HMIXER mixer, const MIXERCONTROLA &control, BOOL set, LONG *value) {
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof details);
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cbDetails = sizeof(LONG);
    details.paDetails = value;
    if (set)
        return mixerSetControlDetails(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
               MMSYSERR_NOERROR;
    return mixerGetControlDetailsA(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) ==
           MMSYSERR_NOERROR;
}

UINT CMixerProperty::MicRadioId(DWORD n) const {
    return n == 0 ? kMixerPropertyIdBase + kMicRadioOffset : kMixerPropertyMicRadioBase + n;
}

int CMixerProperty::SwitchOfMicRadio(UINT id) const {
    for (int i = 0; i < m_nRadioCount; ++i)
        if (MicRadioId(DWORD(m_nRadioSwitch[i])) == id) return m_nRadioSwitch[i];
    return -1;
}

void CMixerProperty::CreateAdvanceControl(HMIXER mixer) {
    MIXERLINEA line;
    MIXERCONTROLA controls[kMaxLineControls];
    memset(controls, 0, sizeof controls);
    if (!ReadLineControls(mixer, m_dwDestinationType, m_dwLineId, &line, controls, kMaxLineControls)) return;
    m_dwControl = line.cControls;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const BOOL sorva = m_nSkinStyle == kMessageSkinSorva;
    const int h = sorva ? 25 : 20;
    CRect row = sorva ? CRect(35, 60, w - 15, 85) : CRect(25, 50, w - 25, 70);
    const BOOL twoMics = IsTwoMicBoard() && !IsSkinnedStyle(m_nSkinStyle);
    for (DWORD n = 0; n < m_dwControl; ++n) {
        const MIXERCONTROLA &c = controls[n];
        VtLogPrintf("advance control id:%d, type:%d, name:%s", int(c.dwControlID), int(c.dwControlType), c.szName);
        if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME || c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE ||
            c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX)
            continue;
        if (strstr(c.szName, "Monitoring")) {
            VtLogPrintf("ignore monitoring \n");
            continue;
        }
        const UINT id = kMixerPropertyIdBase + n;
        LONG value = 0;
        const BOOL read = ControlValue(mixer, c, FALSE, &value);
        if (twoMics && strstr(c.szName, "Front Mic")) {
            VtLogPrintf("### MixerProperty::CreateAdvanceControl #3 - Front Mic");
            row.OffsetRect(6, h + 20);
            MakeRadio(this, &m_arrControls, c.szName, row, id, TRUE, &m_font);
            row.OffsetRect(0, h + 4);
            MakeRadio(this, &m_arrControls, "Microphone", row, MicRadioId(n), FALSE, &m_font);
            if (m_nRadioCount < 16) m_nRadioSwitch[m_nRadioCount++] = int(n);
            if (read && value) {
                SetCheck(this, id, TRUE);
            } else if (read) {
                VtLogPrintf("### MixerProperty::CreateAdvanceControl bCheck FALSE");
                SetCheck(this, MicRadioId(n), TRUE);
            }
        } else if (twoMics) {
            const CString caption = theApp.GetResString("IDS_MIXER_RECORD_MIC_AGC");
            VtLogPrintf("### MixerProperty::CreateAdvanceControl #6, %s", LPCSTR(caption));
            row.OffsetRect(-6, h - 118);
            MakeCheckBox(this, &m_arrControls, caption, row, id, kCheckStyle, &m_font);
            SetCheck(this, id, read && value);
        } else {
            MakeCheckBox(this, &m_arrControls, c.szName, row, id, kCheckStyle, &m_font);
            SetCheck(this, id, read && value);
        }
        row.OffsetRect(0, h + 10);
    }
}

BOOL CMixerProperty::AccessControl(BOOL set, DWORD n, LONG *value) {
    HMIXER mixer = NULL;
    if (!CMixerApi::OpenMixerByName(&mixer, m_hWnd, m_szMixerName)) return FALSE;
    MIXERLINEA line;
    MIXERCONTROLA controls[kMaxLineControls];
    memset(controls, 0, sizeof controls);
    BOOL done = FALSE;
    if (ReadLineControls(mixer, m_dwDestinationType, m_dwLineId, &line, controls, kMaxLineControls) &&
        n < line.cControls)
        done = ControlValue(mixer, controls[n], set, value);
    CMixerApi::CloseMixer(&mixer);
    return done;
}

BOOL CMixerProperty::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        const int item = int(id) - int(kMixerPropertyIdBase);
        VtLogPrintf("### MixerProperty::OnCommand BN_CLICKED ID(%d), m_dwControl(%d), iItem(%d)\n", int(id),
                    int(m_dwControl), item);
        const int pair = IsTwoMicBoard() ? SwitchOfMicRadio(id) : -1;
        if (pair >= 0) {
            const BOOL check = IsChecked(this, id);
            LONG value = check ? 0 : 1;
            VtLogPrintf("### MixerProperty::OnCommand BN_CLICKED ID(%d) bCheck = %d\n", int(id), int(check));
            AccessControl(TRUE, DWORD(pair), &value);
        } else if (item >= 0 && DWORD(item) < m_dwControl) {
            LONG value = IsChecked(this, id) ? 1 : 0;
            AccessControl(TRUE, DWORD(item), &value);
        }
    }
    return CMessageDlg::OnCommand(wParam, lParam);
}

HBRUSH CMixerProperty::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        return HBRUSH(::GetStockObject(NULL_BRUSH));
    }
    return CMessageDlg::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CMixerProperty::OnDestroy() {
    CMessageDlg::OnDestroy();
    DestroyOwned(&m_arrControls);
    m_font.DeleteObject();
}

// ---- Capture endpoint ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMixerPropertyVistaUnit, CMessageDlg)
    ON_WM_DESTROY()
    ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CMixerPropertyVistaUnit::CMixerPropertyVistaUnit() : m_dwControl(0), m_hEndpoint(0) {
    m_strWindowTitle = "Vista Record Advance";
    m_strCaption = theApp.GetResString("IDS_MIXER_RECORD_ADVANCE");
    m_strContent.Empty();
    for (int n = 0; n < kMaxUnits; ++n) {
        m_nControlIds[n] = 0;
        m_bFrontMic[n] = FALSE;
    }
}

CMixerPropertyVistaUnit::~CMixerPropertyVistaUnit() { DestroyOwned(&m_arrControls); }

UINT CMixerPropertyVistaUnit::MicRadioId(DWORD n) const {
    return n == 0 ? kVistaUnitIdBase + kMicRadioOffset : kVistaUnitMicRadioBase + n;
}

int CMixerPropertyVistaUnit::SwitchOfMicRadio(UINT id) const {
    for (DWORD n = 0; n < m_dwControl; ++n)
        if (m_bFrontMic[n] && MicRadioId(n) == id) return int(n);
    return -1;
}

BOOL CMixerPropertyVistaUnit::OnInitDialog() {
    CMessageDlg::OnInitDialog();
    if (!m_hEndpoint) return FALSE;
    int units = 0;
    if (!CVMixFunc::s_VistaGetUnitCount(m_hEndpoint, kUnitGroup, &units) || units <= 0) {
        m_strContent = "No items!";
        Invalidate(TRUE);
        return FALSE;
    }
    if (IsTwoMicBoard()) UseMicSourceText(this);
    // The unit table holds kMaxUnits; further units are not shown.
    m_dwControl = DWORD(units < kMaxUnits ? units : kMaxUnits);
    char names[kMaxUnits][260];
    int values[kMaxUnits];
    for (DWORD n = 0; n < m_dwControl; ++n) {
        names[n][0] = 0;
        int word = 0;
        CVMixFunc::s_VistaGetUnitName(m_hEndpoint, kUnitGroup, int(n), names[n], &word);
        if (!CVMixFunc::s_VistaSetUnitEnable(m_hEndpoint, kUnitGroup, FALSE, int(n), &values[n])) values[n] = 0;
        m_nControlIds[n] = kVistaUnitIdBase + n;
    }
    theApp.CreateUIFont(&m_font, 120);
    CRect client;
    GetClientRect(&client);
    const CRect first(25, 50, client.Width() - 25, 70);
    const BOOL twoMics = IsTwoMicBoard() && !IsSkinnedStyle(m_nSkinStyle);
    for (DWORD n = 0; n < m_dwControl; ++n) {
        if (lstrcmpiA(names[n], "Monitoring") == 0) continue;
        CRect row = first;
        row.OffsetRect(0, 35 * int(n));
        const UINT id = m_nControlIds[n];
        if (twoMics) VtLogPrintf("### MixerpropertyVistaUnit::OnInitDialog Name = %s", names[n]);
        if (twoMics && strstr(names[n], "Front Mic")) {
            m_bFrontMic[n] = TRUE;
            row.OffsetRect(6, 40);
            MakeRadio(this, &m_arrControls, names[n], row, id, TRUE, &m_font);
            row.OffsetRect(0, 24);
            MakeRadio(this, &m_arrControls, "Microphone", row, MicRadioId(n), FALSE, &m_font);
            SetCheck(this, values[n] ? id : MicRadioId(n), TRUE);
        } else if (twoMics) {
            row.OffsetRect(-5, -38);
            MakeCheckBox(this, &m_arrControls, theApp.GetResString("IDS_MIXER_RECORD_MIC_AGC"), row, id, kCheckStyle,
                         &m_font);
            SetCheck(this, id, values[n] != 0);
        } else {
            MakeCheckBox(this, &m_arrControls, names[n], row, id, kTallCheckStyle, &m_font);
            SetCheck(this, id, values[n] != 0);
        }
    }
    return TRUE;
}

LRESULT CMixerPropertyVistaUnit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        const UINT id = UINT(wParam);
        const int item = int(id) - int(kVistaUnitIdBase);
        VtLogPrintf("### CMixerPropertyVistaUnit::WindowProc  ID(%d), m_dwControl(%d), i(%d)\n", int(id),
                    int(m_dwControl), item);
        const int pair = IsTwoMicBoard() ? SwitchOfMicRadio(id) : -1;
        if (pair >= 0 && GetDlgItem(int(id))) {
            const BOOL check = IsChecked(this, id);
            int value = check ? 0 : 1;
            VtLogPrintf("### CMixerPropertyVistaUnit::WindowProc ID(%d) bCheck = %d\n", int(id), int(check));
            CVMixFunc::s_VistaSetUnitEnable(m_hEndpoint, kUnitGroup, TRUE, pair, &value);
        } else if (item >= 0 && DWORD(item) < m_dwControl && GetDlgItem(int(id))) {
            int value = IsChecked(this, id) ? 1 : 0;
            CVMixFunc::s_VistaSetUnitEnable(m_hEndpoint, kUnitGroup, TRUE, item, &value);
        }
    }
    return CMessageDlg::WindowProc(message, wParam, lParam);
}

int CMixerPropertyVistaUnit::OnCallbackVistaMixer(int message, int, int, int, int) {
    if (message == 0x1002 && m_hWnd) RefreshUnitStates();
    return 0;
}

void CMixerPropertyVistaUnit::RefreshUnitStates() {
    for (DWORD n = 0; n < m_dwControl; ++n) {
        if (!GetDlgItem(int(m_nControlIds[n]))) continue;
        int value = 0;
        if (!CVMixFunc::s_VistaSetUnitEnable(m_hEndpoint, kUnitGroup, FALSE, int(n), &value)) value = 0;
        if (m_bFrontMic[n]) {
            SetCheck(this, m_nControlIds[n], value != 0);
            SetCheck(this, MicRadioId(n), value == 0);
        } else {
            SetCheck(this, m_nControlIds[n], value != 0);
        }
    }
}

HBRUSH CMixerPropertyVistaUnit::OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
    if (nCtlColor == CTLCOLOR_STATIC) {
        pDC->SetBkMode(TRANSPARENT);
        return HBRUSH(::GetStockObject(NULL_BRUSH));
    }
    return CMessageDlg::OnCtlColor(pDC, pWnd, nCtlColor);
}

void CMixerPropertyVistaUnit::OnDestroy() {
    CMessageDlg::OnDestroy();
    DestroyOwned(&m_arrControls);
    m_font.DeleteObject();
}
