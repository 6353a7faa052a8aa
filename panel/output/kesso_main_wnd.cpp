#include "kesso_main_wnd.h"

#include <stdlib.h>
#include <string.h>

#include "kesso_connect.h"
#include "kesso_dlg_custom.h"
#include "message_dlg.h"
#include "setting_container.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

CKessoStatus *g_pKessoStatus = NULL;

void DeleteKessoStatus() {
    delete g_pKessoStatus;
    g_pKessoStatus = NULL;
}

const UINT_PTR kStateTimer = 598;
const UINT kStatePeriod = 2000;
const int kTypeStride = 10;
const int kControlFontScale = 9216;
const char kFolder[] = "KESSO\\";
const char kSettingsFile[] = "LumarTest.xml";
const COLORREF kButtonText = RGB(0, 0, 0);
const COLORREF kTypeButtonText = RGB(255, 255, 255);
const COLORREF kDisabledText = RGB(102, 102, 102);
// The numeric pad's digit keys.
const WORD kNumPad0 = 0x60, kNumPad9 = 0x69;

const char *const kTitleKeys[KESSO_TYPE_COUNT] = {"IDS_KESSO_PHOTO_MODE_TITLE", "IDS_KESSO_VIDEO_MODE_TITLE",
                                                  "IDS_KESSO_GAME_MODE_TITLE"};
const char *const kHintKeys[KESSO_TYPE_COUNT] = {"IDS_KESSO_PHOTO_MODE_HINT", "IDS_KESSO_VIDEO_MODE_HINT",
                                                 "IDS_KESSO_GAME_MODE_HINT"};
const char *const kTitleImages[KESSO_TYPE_COUNT] = {"txt_PhotoMode.png", "txt_VideoMode.png", "txt_GameMode.png"};

CString SkinFile(LPCSTR name) { return ResolveSkinFile(theApp.m_strSkinRoot + kFolder + name); }

BOOL IsCustomMode(int mode) { return mode == KESSO_MODE_CUSTOMA || mode == KESSO_MODE_CUSTOMB; }

}  // namespace

CKessoStatus *CKessoStatus::GetInstance() {
    if (g_pKessoStatus == NULL) {
        g_pKessoStatus = new CKessoStatus;
        atexit(DeleteKessoStatus);
    }
    return g_pKessoStatus;
}

BEGIN_MESSAGE_MAP(CKessoMainWnd, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CKessoMainWnd::CKessoMainWnd()
    : m_rcCreate(), m_pParent(NULL), m_pParentBkDC(NULL), m_hOldMemBitmap(NULL), m_pCustomDlg(NULL),
      m_nCustomSlot(0) {}

CKessoMainWnd::~CKessoMainWnd() {
    for (TypeControls &t : m_Types) delete t.pTitleImage;
    if (m_dcMem.GetSafeHdc() && m_hOldMemBitmap) ::SelectObject(m_dcMem.GetSafeHdc(), m_hOldMemBitmap);
}

CString CKessoMainWnd::GetSettingsPath() { return theApp.m_strDataFolder + kSettingsFile; }

BOOL CKessoMainWnd::Create(CWnd *pParent, int left, int top, int right, int bottom, CDC *pParentBkDC) {
    m_rcCreate = RECT{left, top, right, bottom};
    m_pParent = pParent;
    m_pParentBkDC = pParentBkDC;
    return CWnd::Create(NULL, "", WS_CHILD, CRect(m_rcCreate), pParent, IDC_KESSO_PAGE);
}

int CKessoMainWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    CKesso_Connect::GetInstance()->SetUIWindow(this);
    PrepareBackground();
    CreateControls();
    LoadSettings();
    CKesso_Data::CloneData(&m_SavedData, &m_LiveData);
    UpdateControls(m_LiveData);
    EnableControls(m_LiveData.m_nOn != 0);
    SetTimer(kStateTimer, kStatePeriod, NULL);
    return 0;
}

void CKessoMainWnd::OnDestroy() {
    KillTimer(kStateTimer);
    CBaseWnd::OnDestroy();
}

void CKessoMainWnd::PrepareBackground() {
    const int width = m_rcCreate.right - m_rcCreate.left, height = m_rcCreate.bottom - m_rcCreate.top;
    CDC *pScreen = GetDC();
    CDC *pSource = m_pParentBkDC ? m_pParentBkDC : pScreen;
    m_dcMem.CreateCompatibleDC(pSource);
    m_bmpMem.CreateCompatibleBitmap(pSource, width, height);
    m_hOldMemBitmap = ::SelectObject(m_dcMem.GetSafeHdc(), m_bmpMem.GetSafeHandle());
    if (m_pParentBkDC)
        m_dcMem.BitBlt(0, 0, width, height, m_pParentBkDC, m_rcCreate.left, m_rcCreate.top, SRCCOPY);
    Gdiplus::Bitmap *panel = LoadImageFile(SkinFile("subPanel.png"));
    if (panel) {
        Gdiplus::Graphics g(m_dcMem.GetSafeHdc());
        g.DrawImage(panel, 0, 0, int(panel->GetWidth()), int(panel->GetHeight()));
        delete panel;
    }
    ReleaseDC(pScreen);
}

void CKessoMainWnd::MakeButton(CxSkinButton *pButton, UINT id, const RECT &rect, LPCSTR caption, LPCSTR normal,
                               LPCSTR down, LPCSTR over, LPCSTR checked, const CString &tip) {
    pButton->Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(rect), this, id);
    pButton->SetImageFiles("", SkinFile(normal), SkinFile(down), over ? SkinFile(over) : CString("NULL"), "", "",
                           0, 0, 0);
    if (checked) pButton->SetPowerImage(SkinFile(checked));
    pButton->UpdateBgDC(&m_dcMem, 0, 0);
    pButton->SetTipText(tip);
}

void CKessoMainWnd::CreateControls() {
    const int dpi = theApp.m_nDpi > 0 ? theApp.m_nDpi : 96;
    m_fontControls.CreatePointFont(kControlFontScale / dpi, theApp.m_strFaceName);
    m_strHotkeyHint = theApp.GetResString("IDS_KESSO_HOTKEY_HINT");

    MakeButton(&m_btnPower, IDC_KESSO_POWER, RECT{28, 45, 106, 62}, "Lumar On", "Btn3_Normal.png", "Btn3_Down.png",
               "Btn3_Over.png", "Btn3_Down.png", "");
    MakeButton(&m_btnDemo, IDC_KESSO_DEMO, RECT{28, 88, 106, 105}, "Demo On", "Btn3_Normal.png", "Btn3_Down.png",
               "Btn3_Over.png", "Btn3_Down.png", theApp.GetResString("IDS_KESSO_TIP_DEMO_ON"));
    m_btnPower.m_crText = m_btnDemo.m_crText = kButtonText;
    MakeButton(&m_btnLcdTv, IDC_KESSO_LCDTV, RECT{38, 125, 88, 173}, "", "LCD_Off.png", "LCD_On.png", NULL,
               "LCD_On.png", theApp.GetResString("IDS_KESSO_TIP_LCDTV"));
    MakeButton(&m_btnMonitor, IDC_KESSO_MONITOR, RECT{90, 125, 140, 173}, "", "Monitor_Off.png", "Monitor_On.png",
               NULL, "Monitor_On.png", theApp.GetResString("IDS_KESSO_TIP_MONITOR"));

    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        TypeControls &t = m_Types[i];
        const int x = 133, y = 45 + 75 * i, id = kTypeStride * i;
        t.origin = CPoint(x, y);
        t.title = theApp.GetResString(kTitleKeys[i]);
        t.hint = theApp.GetResString(kHintKeys[i]);
        t.pTitleImage = LoadImageFile(SkinFile(kTitleImages[i]));
        MakeButton(&t.btnInfo, IDC_KESSO_INFO + id, RECT{x + 90, y - 5, x + 111, y + 16}, "", "btnInfo_Normal.png",
                   "btnInfo_Down.png", "btnInfo_Over.png", NULL, t.title);
        t.cbnMode.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL, CRect(x + 5, y + 18, x + 155, y + 118),
                         this, IDC_KESSO_MODE_COMBO + id);
        t.cbnMode.SetFont(&m_fontControls);
        MakeButton(&t.btnOn, IDC_KESSO_TYPE_ON + id, RECT{x + 167, y + 18, x + 218, y + 37}, "ON", "Btn1_Normal.png",
                   "Btn1_Down.png", "Btn1_Over.png", "Btn1_Down.png", "");
        t.hotkey.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(x + 5, y + 46, x + 155, y + 66), this,
                        IDC_KESSO_HOTKEY + id);
        t.hotkey.SetFont(&m_fontControls);
        // A key alone is taken with Ctrl and Alt, so that it cannot steal the key from other programs.
        t.hotkey.SetRules(HKCOMB_NONE, HOTKEYF_CONTROL | HOTKEYF_ALT);
        MakeButton(&t.btnSave, IDC_KESSO_HOTKEY_SAVE + id, RECT{x + 167, y + 46, x + 218, y + 65}, "Save",
                   "Btn1_Normal.png", "Btn1_Down.png", "Btn1_Over.png", NULL, m_strHotkeyHint);
        MakeButton(&t.btnCustom, IDC_KESSO_CUSTOM + id, RECT{x + 227, y + 46, x + 278, y + 65}, "Custom",
                   "Btn1_Normal.png", "Btn1_Down.png", "Btn1_Over.png", NULL,
                   theApp.GetResString("IDS_KESSO_CUSTOM_Setting"));
        t.btnOn.m_crText = t.btnSave.m_crText = t.btnCustom.m_crText = kTypeButtonText;
        t.btnSave.m_crTextDisabled = kDisabledText;
    }
}

void CKessoMainWnd::LoadSettings() {
    if (!CKesso_Data_xml::RestoreFromFile(GetSettingsPath(), &m_SavedData)) CKesso_Data::PrepareDefaultData(&m_SavedData);
}

BOOL CKessoMainWnd::SaveSettings() { return CKesso_Data_xml::SaveToFile(GetSettingsPath(), &m_LiveData); }

void CKessoMainWnd::ApplySettings() {
    SaveSettings();
    CKesso_Data::CloneData(&m_LiveData, &m_SavedData);
    Send(SPPARAM_EVENT, SPBEHAVIOR_SET, 1);
}

void CKessoMainWnd::ShowInPlaceOf(CSettingContainer *pSettingContainer) {
    CKessoStatus::GetInstance()->m_nState = CKessoStatus::kShowVideoPage;
    if (pSettingContainer) pSettingContainer->Show(FALSE);
    ShowWindow(SW_SHOW);
}

void CKessoMainWnd::HideForSettings(CSettingContainer *pSettingContainer) {
    CKessoStatus::GetInstance()->m_nState = CKessoStatus::kShowSettings;
    ShowWindow(SW_HIDE);
    ApplySettings();
    if (pSettingContainer) pSettingContainer->Show(TRUE);
}

void CKessoMainWnd::OnHdmiSinkLost(CSettingContainer *pSettingContainer) {
    if (CKessoStatus::GetInstance()->m_nState != CKessoStatus::kShowVideoPage) return;
    CKessoStatus::GetInstance()->m_nState = CKessoStatus::kShowSettings;
    ShowWindow(SW_HIDE);
    if (pSettingContainer) pSettingContainer->Show(TRUE);
}

void CKessoMainWnd::FillModeCombo(int i, const CKesso_Data &data) {
    CComboBox &combo = m_Types[i].cbnMode;
    combo.ResetContent();
    for (int n = 0; n < KESSO_MODE_COUNT; ++n) combo.AddString(data.m_Modes[i][n].m_strName);
}

void CKessoMainWnd::ShowCustomButton(int i, int mode) {
    m_Types[i].btnCustom.ShowWindow(IsCustomMode(mode) ? SW_SHOW : SW_HIDE);
}

void CKessoMainWnd::UpdateControls(const CKesso_Data &data) {
    m_btnPower.SetChecked(data.m_nOn != 0);
    m_btnDemo.SetChecked(data.m_nDemo != 0);
    m_btnLcdTv.SetChecked(data.m_nDisplayType == 0);
    m_btnMonitor.SetChecked(data.m_nDisplayType == 1);
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        TypeControls &t = m_Types[i];
        t.btnOn.SetChecked(data.m_nTypeOn[i] != 0);
        FillModeCombo(i, data);
        t.btnCustom.ShowWindow(SW_HIDE);
        for (int n = 0; n < KESSO_MODE_COUNT; ++n) {
            if (data.m_Modes[i][n].m_nMode != data.m_nCurMode[i]) continue;
            t.cbnMode.SetCurSel(n);
            t.btnSave.EnableWindow(TRUE);
            ShowCustomButton(i, data.m_Modes[i][n].m_nMode);
            break;
        }
    }
}

void CKessoMainWnd::EnableControls(BOOL bEnable) {
    m_btnDemo.EnableWindow(bEnable);
    m_btnLcdTv.EnableWindow(bEnable);
    m_btnMonitor.EnableWindow(bEnable);
    for (TypeControls &t : m_Types) {
        t.cbnMode.EnableWindow(bEnable);
        t.hotkey.EnableWindow(bEnable);
        t.btnOn.EnableWindow(bEnable);
        t.btnCustom.EnableWindow(bEnable);
        t.btnSave.EnableWindow(bEnable);
    }
}

void CKessoMainWnd::Send(int parameter, int behavior, int value, LPCSTR text) {
    LumarLinkRecord record;
    memset(&record, 0, sizeof(record));
    record.Parameter = parameter;
    record.Behavior = behavior;
    record.Value = value;
    lstrcpynA(record.String, text ? text : "", sizeof(record.String));
    CKesso_Connect::GetInstance()->SendRecord(&record);
}

void CKessoMainWnd::RequestAgentState() {
    Send(SPPARAM_POWER, SPBEHAVIOR_GET, 0);
    Send(SPPARAM_DEMO, SPBEHAVIOR_GET, 0);
    Send(SPPARAM_TYPE, SPBEHAVIOR_GET, 0);
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        const int type = KESSO_TYPE_PHOTO + i;
        Send(type, SPBEHAVIOR_GETENABLE, 0);
        Send(type, SPBEHAVIOR_GETMODE, 0);
        Send(type, SPBEHAVIOR_GETHOTKEY, 0);
        for (int n = 0; n < KESSO_MODE_COUNT; ++n) {
            const int mode = m_LiveData.m_Modes[i][n].m_nMode;
            if (mode == KESSO_MODE_CUSTOMA) Send(type, SPBEHAVIOR_GETNAME, 0);
            if (mode == KESSO_MODE_CUSTOMB) Send(type, SPBEHAVIOR_GETNAME, 1);
        }
    }
}

// ---- User actions ---------------------------------------------------------------------------------

BOOL CKessoMainWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_KESSO_POWER: OnPower(); return TRUE;
        case IDC_KESSO_DEMO: OnDemo(); return TRUE;
        case IDC_KESSO_LCDTV: OnDisplayType(0); return TRUE;
        case IDC_KESSO_MONITOR: OnDisplayType(1); return TRUE;
        }
    }
    for (int i = 0; i < KESSO_TYPE_COUNT; ++i) {
        const UINT offset = id - UINT(kTypeStride * i);
        if (code == CBN_SELCHANGE && offset == IDC_KESSO_MODE_COMBO) {
            OnModeChanged(i);
            return TRUE;
        }
        if (code != BN_CLICKED) continue;
        switch (offset) {
        case IDC_KESSO_TYPE_ON: OnTypeOn(i); return TRUE;
        case IDC_KESSO_HOTKEY_SAVE: OnHotkeySave(i); return TRUE;
        case IDC_KESSO_CUSTOM: OpenCustomDialog(i); return TRUE;
        case IDC_KESSO_INFO: OnInfo(i); return TRUE;
        }
    }
    return CBaseWnd::OnCommand(wParam, lParam);
}

void CKessoMainWnd::OnPower() {
    const BOOL on = !m_btnPower.m_bSelected;
    m_btnPower.SetChecked(on);
    EnableControls(on);
    m_LiveData.m_nOn = on;
    Send(SPPARAM_POWER, SPBEHAVIOR_SET, on, "Power");
}

void CKessoMainWnd::OnDemo() {
    const BOOL on = !m_btnDemo.m_bSelected;
    m_btnDemo.SetChecked(on);
    m_LiveData.m_nDemo = on;
    Send(SPPARAM_DEMO, SPBEHAVIOR_SET, on);
}

void CKessoMainWnd::OnDisplayType(int type) {
    CxSkinButton &pressed = type == 0 ? m_btnLcdTv : m_btnMonitor;
    CxSkinButton &other = type == 0 ? m_btnMonitor : m_btnLcdTv;
    if (pressed.m_bSelected) return;
    pressed.SetChecked(TRUE);
    other.SetChecked(FALSE);
    m_LiveData.m_nDisplayType = type;
    Send(SPPARAM_TYPE, SPBEHAVIOR_SET, type);
}

void CKessoMainWnd::OnTypeOn(int i) {
    const BOOL on = !m_Types[i].btnOn.m_bSelected;
    m_Types[i].btnOn.SetChecked(on);
    m_LiveData.m_nTypeOn[i] = on;
    Send(KESSO_TYPE_PHOTO + i, SPBEHAVIOR_SETENABLE, on);
}

void CKessoMainWnd::OnModeChanged(int i) {
    const int sel = m_Types[i].cbnMode.GetCurSel();
    if (sel < 0 || sel >= KESSO_MODE_COUNT) return;
    const int mode = m_LiveData.m_Modes[i][sel].m_nMode;
    ShowCustomButton(i, mode);
    m_LiveData.m_nCurMode[i] = mode;
    Send(KESSO_TYPE_PHOTO + i, SPBEHAVIOR_SETMODE, mode);
}

CString CKessoMainWnd::FormatHotkeyText(WORD vk, WORD modifiers) {
    LPCSTR prefix = (modifiers & HOTKEYF_CONTROL) ? "Ctrl + "
                    : (modifiers & HOTKEYF_SHIFT) ? "Shift + "
                    : (modifiers & HOTKEYF_ALT)   ? "Alt + "
                                                  : "";
    CString text;
    if (vk >= kNumPad0 && vk <= kNumPad9)
        text.Format("%sNum %d", prefix, vk - kNumPad0);
    else if (vk >= VK_F1 && vk <= VK_F12)
        text.Format("%sF%d", prefix, vk - VK_F1 + 1);
    else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        text.Format("%s%c", prefix, char(vk));
    return text;
}

void CKessoMainWnd::OnHotkeySave(int i) {
    WORD vk = 0, modifiers = 0;
    m_Types[i].hotkey.GetHotKey(vk, modifiers);
    const int value = int(modifiers) * 65536 + vk;
    const CString text = FormatHotkeyText(vk, modifiers);
    if (text.CompareNoCase(m_LiveData.m_strHotkeyName[i]) != 0) {
        m_LiveData.m_nHotkeyVal[i] = value;
        m_LiveData.m_strHotkeyName[i] = text;
        Send(KESSO_TYPE_PHOTO + i, SPBEHAVIOR_SETHOTKEY, value, text);
    }
    m_Types[i].btnSave.EnableWindow(TRUE);
}

void CKessoMainWnd::OpenCustomDialog(int i) {
    const int sel = m_Types[i].cbnMode.GetCurSel();
    if (sel < 0 || sel >= KESSO_MODE_COUNT) return;
    CKesso_Mode_Param *mode = &m_LiveData.m_Modes[i][sel];
    m_nCustomSlot = GetCustomSlot(mode);
    if (m_nCustomSlot < 0 || m_nCustomSlot >= KESSO_CUSTOM_SLOTS) return;
    Send(SPPARAM_CUSTOM, SPCUSTOM_ENTER, m_nCustomSlot);
    CKessoDlgCustom dialog(this);
    dialog.SetModeParam(KESSO_TYPE_PHOTO + i, mode);
    m_pCustomDlg = &dialog;
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        CComboBox &combo = m_Types[i].cbnMode;
        combo.DeleteString(sel);
        combo.InsertString(sel, mode->m_strName);
        combo.SetCurSel(sel);
        SaveSettings();
    }
    m_pCustomDlg = NULL;
    Send(SPPARAM_CUSTOM, SPCUSTOM_EXIT, result == IDOK ? 1 : 0);
}

void CKessoMainWnd::OnInfo(int i) {
    CWarningDlg box(this);
    box.SetCaption(m_Types[i].title);
    box.SetContent(m_Types[i].hint);
    box.DoModal();
}

// ---- Agent records --------------------------------------------------------------------------------

void CKessoMainWnd::PostAgentRecord(const LumarLinkRecord *pRecord) {
    if (pRecord == NULL) return;
    LumarLinkRecord *copy = new LumarLinkRecord(*pRecord);
    if (!PostMessage(UsrMsg_AgentRecord, WPARAM(copy), 0)) delete copy;
}

LRESULT CKessoMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == UsrMsg_AgentRecord) {
        LumarLinkRecord *record = reinterpret_cast<LumarLinkRecord *>(wParam);
        if (record) OnAgentRecord(*record);
        delete record;
        return 0;
    }
    if (message == WM_TIMER && wParam == kStateTimer) {
        if (CKesso_Connect::GetInstance()->GetAgentWindow() != NULL) {
            KillTimer(kStateTimer);
            RequestAgentState();
        }
        return 0;
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CKessoMainWnd::OnAgentRecord(const LumarLinkRecord &record) {
    switch (record.Parameter) {
    case SPPARAM_POWER: {
        VtLogPrintf("[kesso] receive SPPARAM_POWER, Behavior(%d), Value(%d) \n", record.Behavior, record.Value);
        if (record.Behavior != SPBEHAVIOR_SET) return;
        const BOOL on = record.Value == 1;
        m_LiveData.m_nOn = on;
        if (on != m_btnPower.m_bSelected) {
            m_btnPower.SetChecked(on);
            VtLogPrintf("[kesso] change lumar on Button state, now is (%d)\n", on);
            EnableControls(on);
        }
        return;
    }
    case SPPARAM_DEMO:
        VtLogPrintf("[kesso] receive SPPARAM_DEMO, Behavior(%d), Value(%d) \n", record.Behavior, record.Value);
        if (record.Behavior != SPBEHAVIOR_SET) return;
        m_LiveData.m_nDemo = record.Value == 1;
        m_btnDemo.SetChecked(m_LiveData.m_nDemo);
        return;
    case SPPARAM_TYPE:
        VtLogPrintf("[kesso] receive SPPARAM_TYPE, Behavior(%d), Value(%d) \n", record.Behavior, record.Value);
        if (record.Behavior != SPBEHAVIOR_SET) return;
        m_LiveData.m_nDisplayType = record.Value;
        m_btnLcdTv.SetChecked(record.Value == 0);
        m_btnMonitor.SetChecked(record.Value == 1);
        return;
    case SPPARAM_PHOTO:
    case SPPARAM_VIDEO:
    case SPPARAM_GAME:
        VtLogPrintf("[kesso] receive PHOTO/Video/Game(%d), Behavior(%d), Value(%d) \n", record.Parameter,
                    record.Behavior, record.Value);
        OnTypeRecord(record.Parameter - KESSO_TYPE_PHOTO, record);
        return;
    case SPPARAM_CUSTOM:
        if (m_pCustomDlg) m_pCustomDlg->ReceiveMsgCopyData(&record);
        return;
    }
}

void CKessoMainWnd::OnTypeRecord(int i, const LumarLinkRecord &record) {
    TypeControls &t = m_Types[i];
    switch (record.Behavior) {
    case SPBEHAVIOR_SET:
    case SPBEHAVIOR_SETENABLE:
        VtLogPrintf("[kesso] SPBEHAVIOR_GETENABLE, Value(%d) \n", record.Value);
        m_LiveData.m_nTypeOn[i] = record.Value == 1;
        t.btnOn.SetChecked(m_LiveData.m_nTypeOn[i]);
        return;
    case SPBEHAVIOR_SETMODE: {
        VtLogPrintf("[kesso] SPBEHAVIOR_GETMODE, Value(%d) \n", record.Value);
        // The agent's number selects one of the four modes or nothing.
        if (!IsKessoMode(record.Value)) return;
        m_LiveData.m_nCurMode[i] = record.Value;
        const int target = record.Value - 1, current = t.cbnMode.GetCurSel();
        VtLogPrintf("[kesso] iSel(%d), iSelCur(%d)\n", target, current);
        if (target != current) {
            t.cbnMode.SetCurSel(target);
            VtLogPrintf("[kesso] m_cbnModeList[%d].SetCurSel(%d)\n", i, target);
            ShowCustomButton(i, m_LiveData.m_Modes[i][target].m_nMode);
        }
        return;
    }
    case SPBEHAVIOR_SETNAME: {
        VtLogPrintf("[kesso] SPBEHAVIOR_GETNAME, Value(%s) \n", record.String);
        if (record.Value != 0 && record.Value != 1) return;
        const int entry = 2 + record.Value;
        m_LiveData.m_Modes[i][entry].m_strName = record.String;
        const int sel = t.cbnMode.GetCurSel();
        t.cbnMode.DeleteString(entry);
        t.cbnMode.InsertString(entry, record.String);
        t.cbnMode.SetCurSel(sel);
        return;
    }
    case SPBEHAVIOR_SETHOTKEY:
        VtLogPrintf("[kesso] SPBEHAVIOR_GETHOTKEY, Value(%x), Name(%s) \n", record.Value, record.String);
        m_LiveData.m_nHotkeyVal[i] = record.Value;
        m_LiveData.m_strHotkeyName[i] = record.String;
        t.hotkey.SetHotKey(WORD(LOWORD(record.Value)), WORD(HIWORD(record.Value)));
        return;
    }
}

// ---- Drawing --------------------------------------------------------------------------------------

BOOL CKessoMainWnd::OnEraseBkgnd(CDC *pDC) {
    CRect client;
    GetClientRect(&client);
    pDC->BitBlt(0, 0, client.Width(), client.Height(), &m_dcMem, 0, 0, SRCCOPY);
    return TRUE;
}

void CKessoMainWnd::OnPaint() {
    CPaintDC dc(this);
    Gdiplus::Graphics g(dc.GetSafeHdc());
    for (const TypeControls &t : m_Types)
        if (t.pTitleImage)
            g.DrawImage(t.pTitleImage, int(t.origin.x), int(t.origin.y), int(t.pTitleImage->GetWidth()),
                        int(t.pTitleImage->GetHeight()));
}
