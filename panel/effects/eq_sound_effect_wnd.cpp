#include "eq_sound_effect_wnd.h"

#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "message_dlg.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vt_log.h"

namespace {

const char kUserDefine[] = "USER DEFINE";
const char kFileName[] = "vtlcnfp.ini";
// What a broadcast of the page carries: an equaliser change with its preset name.
const int kEqChange = 11;
// Messages 0x0D60-0x0D69 in order.
const int kMessagePresets[10] = {1, 2, 4, 5, 6, 7, 10, 9, 8, 11};
const char *const kBandLabels[kEqBands] = {"30", "60", "120", "250", "500", "1K", "2K", "4K", "8K", "16K"};

CRect SliderRect(int i) { return CRect(22 + 20 * i, 16, 42 + 20 * i, 96); }

CString SkinFile(const char *relative) { return ResolveSkinFile(theApp.m_strSkinRoot + relative); }

}  // namespace

BEGIN_MESSAGE_MAP(CWndSoundEffect, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
END_MESSAGE_MAP()

CWndSoundEffect::CWndSoundEffect()
    : m_bOn(FALSE),
      m_nIndex(0),
      m_nGains{},
      m_nCustomGains{},
      m_bUserDefined(FALSE),
      m_bModeSaved(FALSE),
      m_bSavedUserDefined(FALSE),
      m_nSavedIndex(0),
      m_nPresetGains{},
      m_pSliders{},
      m_pNameEdit(NULL),
      m_pUserList(NULL),
      m_pTrackImage(NULL),
      m_pFillImage(NULL),
      m_pThumbImage(NULL) {}

CWndSoundEffect::~CWndSoundEffect() {
    delete m_pTrackImage;
    delete m_pFillImage;
    delete m_pThumbImage;
    for (INT_PTR i = 0; i < m_arrUserPresets.GetSize(); ++i) delete m_arrUserPresets[i];
    m_arrUserPresets.RemoveAll();
}

int CWndSoundEffect::PageToDriverMode(int index) {
    static const int kModes[kEqBuiltInPresets] = {0, 1, 3, 2, 4, 5, 6, 7, 10, 9, 8, 11};
    return index >= 0 && index < kEqBuiltInPresets ? kModes[index] : index;
}

int CWndSoundEffect::DriverToPageMode(int mode) {
    if (mode < 0 || mode >= kEqBuiltInPresets) return mode;
    for (int i = 0; i < kEqBuiltInPresets; ++i)
        if (PageToDriverMode(i) == mode) return i;
    return mode;
}

// ---- Creation and destruction ------------------------------------------------------------------

int CWndSoundEffect::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    BuildControls();
    m_strFilePath = theApp.m_strDataFolder + kFileName;
    CreateSliders();
    CreateEditors();
    LoadInitialState();
    Refresh();
    return 0;
}

void CWndSoundEffect::BuildControls() {
    CxSkinButton::LoadSharedImages3();
    for (int i = 0; i <= kEqUserDefineRow; ++i) {
        const CRect r(2 + 53 * (i % 4), 81 + 18 * (i / 4), 2 + 53 * (i % 4) + 50, 81 + 18 * (i / 4) + 16);
        CxSkinButton *button = new CxSkinButton;
        button->Create(EqPresetTable[i].button, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, IDC_EQ_PRESET_FIRST + i);
        button->SetTipText(theApp.GetResString(EqPresetTable[i].tipKey));
        button->UseSharedStyle(3);
        button->m_nFontSize = 8160 / theApp.m_nDpi;
        button->UpdateBgDC(m_pBkDC, m_rcPage.left, m_rcPage.top);
        m_arrPresetButtons.Add(button);
    }
    struct Editor {
        CxSkinButton *button;
        CRect rect;
        UINT id;
        const char *icon;
        const char *tipKey;
    };
    const Editor editors[2] = {
        {&m_btnDelete, CRect(162, 136, 181, 156), IDC_EQ_USER_DELETE, "Common\\Btn8_Icon_Minus.png", "IDS_TIP_EQ_USERDEL"},
        {&m_btnAdd, CRect(162, 158, 181, 178), IDC_EQ_USER_ADD, "Common\\Btn8_Icon_Plus.png", "IDS_TIP_EQ_USERADD"},
    };
    for (const Editor &e : editors) {
        e.button->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, e.rect, this, e.id);
        e.button->SetImageFiles(SkinFile(e.icon), SkinFile("Common\\Btn8_Normal.png"), SkinFile("Common\\Btn8_Click.png"),
                                SkinFile("Common\\Btn8_Over.png"), "", "", 1, 0, 0);
        e.button->m_bSlice = FALSE;
        e.button->SetTipText(theApp.GetResString(e.tipKey));
        e.button->UpdateBgDC(m_pBkDC, m_rcPage.left, m_rcPage.top);
    }
    m_pTrackImage = LoadImageFile(SkinFile("SoundEffect\\SliderTrack_Black.png"));
    m_pFillImage = LoadImageFile(SkinFile("SoundEffect\\SliderTrack_Blue.png"));
    m_pThumbImage = LoadImageFile(SkinFile("SoundEffect\\Thumb.png"));
}

void CWndSoundEffect::CreateSliders() {
    for (int i = 0; i < kEqBands; ++i) {
        const CRect r = SliderRect(i);
        CMySlider *slider = new CMySlider(this);
        slider->m_nStyle = CMySlider::STYLE_VERTICAL;
        if (!slider->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, r, this, IDC_EQ_BAND_FIRST + i)) {
            delete slider;
            continue;
        }
        slider->SetRange(-20, 20, 0);
        slider->m_bShowFill = FALSE;
        // The snapshot comes from the tab's background at the page's place.
        CRect onBackground = r;
        onBackground.OffsetRect(m_rcPage.left, m_rcPage.top);
        if (m_pBkDC) slider->SetSkin(m_pTrackImage, m_pFillImage, m_pThumbImage, m_pBkDC->GetSafeHdc(), onBackground);
        m_pSliders[i] = slider;
    }
}

void CWndSoundEffect::CreateEditors() {
    m_pageFont.CreatePointFont(8160 / theApp.m_nDpi, theApp.m_strFaceName);
    m_pNameEdit = new CEdit;
    m_pNameEdit->CreateEx(WS_EX_CLIENTEDGE, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(60, 157, 159, 177),
                          this, IDC_EQ_USER_NAME);
    m_pUserList = new CCJFlatComboBox;
    m_pUserList->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, CRect(60, 135, 160, 209),
                        this, IDC_EQ_USER_LIST);
    m_pNameEdit->SetFont(&m_pageFont);
    m_pUserList->SetFont(&m_pageFont);
}

void CWndSoundEffect::LoadInitialState() {
    InitPresetTable();
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int mode = -1;
    driver->VTSUP_W_GetEqMode(&mode);
    if (m_nIndex <= 11) m_nIndex = DriverToPageMode(mode);
    int gains[kEqBands] = {};
    int on = 0;
    if (!driver->VTSUP_W_GetEqBandData(gains) || !driver->VTSUP_W_GetEqEnable(&on)) return;
    m_bOn = on != 0;
    // The page's copy of the active gains is what the driver holds: an add stores what shows.
    for (int j = 0; j < kEqBands; ++j) m_nGains[j] = gains[j];
    IdentifyPreset(&m_nIndex, gains);
    SetSliders(gains);
    ShowPresetState(m_nIndex, m_bOn);
    CString name;
    GetSelectedPresetName(name);
    CDevEventInstance::GetInstance()->NotifyEqSettingChanged(this, kEqChange, name);
}

void CWndSoundEffect::OnDestroy() {
    SaveUserPresets();
    EmptyUserPresetList();
    for (CMySlider *&slider : m_pSliders) {
        if (slider) slider->DestroyWindow();
        delete slider;
        slider = NULL;
    }
    if (m_pNameEdit) m_pNameEdit->DestroyWindow();
    delete m_pNameEdit;
    m_pNameEdit = NULL;
    if (m_pUserList) m_pUserList->DestroyWindow();
    delete m_pUserList;
    m_pUserList = NULL;
    for (INT_PTR i = 0; i < m_arrPresetButtons.GetSize(); ++i) {
        m_arrPresetButtons[i]->DestroyWindow();
        delete m_arrPresetButtons[i];
    }
    m_arrPresetButtons.RemoveAll();
    for (INT_PTR i = 0; i < m_arrUserPresets.GetSize(); ++i) delete m_arrUserPresets[i];
    m_arrUserPresets.RemoveAll();
    m_pageFont.DeleteObject();
    CBaseWnd::OnDestroy();
}

void CWndSoundEffect::OnAppEndSession() {
    VtLogPrintf("CWndSoundEffect::OnAppEndSession");
    SaveUserPresets();
}

// ---- Input -------------------------------------------------------------------------------------

BOOL CWndSoundEffect::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        if (id >= IDC_EQ_PRESET_FIRST && id < IDC_EQ_PRESET_USERDEF) {
            SelectPreset(int(id - IDC_EQ_PRESET_FIRST));
            return TRUE;
        }
        if (id == IDC_EQ_PRESET_USERDEF) {
            SelectUserDefine();
            return TRUE;
        }
        if (id == IDC_EQ_USER_ADD) {
            if (AddUserPreset()) {
                m_bUserDefined = TRUE;
                SaveUserPresets();
            }
            return TRUE;
        }
        if (id == IDC_EQ_USER_DELETE) {
            if (DeleteUserPreset()) SaveUserPresets();
            return TRUE;
        }
    }
    if (code == CBN_SELCHANGE && id == IDC_EQ_USER_LIST) {
        OnUserListChanged();
        return TRUE;
    }
    return CBaseWnd::OnCommand(wParam, lParam);
}

LRESULT CWndSoundEffect::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MYSLIDER_CHANGED) {
        OnBandChanged(reinterpret_cast<CMySlider *>(wParam));
    } else if (message == WM_EQ_SELECT_DANCE) {
        SelectPreset(3);
    } else if (message >= WM_EQ_SELECT_FIRST && message <= WM_EQ_SELECT_LAST) {
        SelectPreset(kMessagePresets[message - WM_EQ_SELECT_FIRST]);
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

void CWndSoundEffect::OnUserListChanged() {
    const int sel = m_pUserList->GetCurSel();
    ApplyUserPreset(sel);
    Broadcast(sel < 0 ? CString(kUserDefine) : ListItemText(sel));
}

// ---- Helpers -----------------------------------------------------------------------------------

void CWndSoundEffect::Broadcast(const CString &text) {
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(this, kEqChange, text);
}

void CWndSoundEffect::ApplyGains(const int gains[kEqBands]) {
    int copy[kEqBands];
    for (int j = 0; j < kEqBands; ++j) copy[j] = gains[j];
    for (int j = 0; j < kEqBands; ++j) m_nGains[j] = copy[j];
    if (CDriverInstance2::GetInstance()->VTSUP_W_SetEqBandData(m_nGains)) SetSliders(m_nGains);
}

void CWndSoundEffect::SetSliders(const int gains[kEqBands]) {
    for (int i = 0; i < kEqBands; ++i) {
        if (!m_pSliders[i]) continue;
        m_pSliders[i]->SetPos(gains[i] / 65536);
        m_pSliders[i]->Invalidate(FALSE);
    }
}

void CWndSoundEffect::ShowPresetState(int index, BOOL on) {
    const int lit = !on ? -1 : (index >= 0 && index <= 11 ? index : kEqUserDefineRow);
    for (INT_PTR i = 0; i < m_arrPresetButtons.GetSize(); ++i) m_arrPresetButtons[i]->SetChecked(i == lit);
    if (on) return;
    if (index >= 12 && m_pUserList) m_pUserList->SetCurSel(index - 12);
    const int flat[kEqBands] = {};
    SetSliders(flat);
}

void CWndSoundEffect::Enable() {
    if (m_bOn) return;
    m_bOn = TRUE;
    CDriverInstance2::GetInstance()->VTSUP_W_SetEqEnable(1);
}

CString CWndSoundEffect::ListItemText(int item) const {
    CString text;
    if (m_pUserList && item >= 0 && item < m_pUserList->GetCount()) m_pUserList->GetLBText(item, text);
    return text;
}

const int *CWndSoundEffect::ListItemGains(int item) const {
    if (!m_pUserList || item < 0 || item >= m_pUserList->GetCount()) return NULL;
    const DWORD_PTR data = m_pUserList->GetItemData(item);
    return data == DWORD_PTR(CB_ERR) ? NULL : reinterpret_cast<const int *>(data);
}

void CWndSoundEffect::ShowNameWarning(const char *key) {
    CWarningDlg dialog(this);
    dialog.SetButtonStyle(0);
    dialog.SetCaption(theApp.GetProductTitle());
    dialog.SetContent(theApp.GetResString(key));
    dialog.DoModal();
}

// ---- Refresh and the user's choices ------------------------------------------------------------

void CWndSoundEffect::Refresh() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int mode = -1;
    driver->VTSUP_W_GetEqMode(&mode);
    if (theApp.GetAppMode() >= 0) {
        m_bUserDefined = FALSE;
        m_nIndex = DriverToPageMode(mode);
    }
    if (m_nIndex <= 11) m_nIndex = DriverToPageMode(mode);
    int gains[kEqBands] = {};
    int on = 0;
    if (!driver->VTSUP_W_GetEqBandData(gains) || !driver->VTSUP_W_GetEqEnable(&on)) return;
    m_bOn = on != 0;
    // The page's copy of the active gains is what the driver holds: an add stores what shows.
    for (int j = 0; j < kEqBands; ++j) m_nGains[j] = gains[j];
    IdentifyPreset(&m_nIndex, gains);
    SetSliders(gains);
    if (m_bUserDefined && m_nIndex <= 11) m_nIndex = -1;
    ShowPresetState(m_nIndex, m_bOn);
}

BOOL CWndSoundEffect::SelectPreset(int i) {
    if (theApp.GetAppMode() >= 0) Broadcast("");
    if (i < 0 || i > 11) return FALSE;
    m_bUserDefined = FALSE;
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    if (!m_bOn) {
        m_nIndex = i;
        ApplyGains(m_nPresetGains[i]);
        Enable();
    } else if (i == m_nIndex) {
        m_bOn = FALSE;
        driver->VTSUP_W_SetEqEnable(0);
    } else {
        m_nIndex = i;
        ApplyGains(m_nPresetGains[i]);
    }
    ShowPresetState(m_nIndex, m_bOn);
    // The mode goes to the driver also when the click switched the equaliser off.
    if (driver->VTSUP_W_SetEqMode(PageToDriverMode(i))) Broadcast("");
    return TRUE;
}

BOOL CWndSoundEffect::SelectUserDefine() {
    if (theApp.GetAppMode() >= 0) {
        Broadcast("");
        m_bOn = FALSE;  // the page only: the steps below treat the equaliser as off
    }
    if (m_bOn && (m_nIndex == -1 || m_nIndex > 11)) {
        for (int j = 0; j < kEqBands; ++j) m_nCustomGains[j] = m_nGains[j];
        m_bOn = FALSE;
        CDriverInstance2::GetInstance()->VTSUP_W_SetEqEnable(0);
        ShowPresetState(m_nIndex, m_bOn);
        Broadcast("");
        m_bUserDefined = FALSE;
        return TRUE;
    }
    const int sel = m_pUserList ? m_pUserList->GetCurSel() : -1;
    ApplyUserPreset(sel);
    Broadcast(sel < 0 ? CString(kUserDefine) : ListItemText(sel));
    m_bUserDefined = TRUE;
    return TRUE;
}

BOOL CWndSoundEffect::ApplyUserPreset(int sel) {
    if (!m_pUserList) return FALSE;
    if (sel < 0) {
        m_nIndex = -1;
        ApplyGains(m_nCustomGains);
        Enable();
        ShowPresetState(m_nIndex, m_bOn);
        SetSliders(m_nGains);
        return TRUE;
    }
    const int *gains = ListItemGains(sel);
    if (!gains) return TRUE;
    m_nIndex = sel + 12;
    ApplyGains(gains);
    Enable();
    ShowPresetState(m_nIndex, m_bOn);
    CString value;
    value.Format("%d", sel);
    ::WritePrivateProfileStringA("VTL_EQ", "ComboSelectMode", value, m_strFilePath);
    return TRUE;
}

void CWndSoundEffect::OnBandChanged(CMySlider *pSlider) {
    int band = -1;
    for (int i = 0; i < kEqBands; ++i)
        if (m_pSliders[i] && m_pSliders[i] == pSlider) band = i;
    if (band < 0) return;
    if (!m_bOn) {
        m_bOn = TRUE;
        CDriverInstance2::GetInstance()->VTSUP_W_SetEqEnable(1);
        for (int &g : m_nGains) g = 0;
    }
    const int previous = m_nIndex;
    m_nGains[band] = pSlider->m_nPos * 65536;
    m_nIndex = -1;
    SetBandGain(band, m_nGains[band]);
    ShowPresetState(m_nIndex, m_bOn);
    for (int j = 0; j < kEqBands; ++j) m_nCustomGains[j] = m_nGains[j];
    if (m_pUserList) m_pUserList->SetCurSel(-1);
    if (previous != -1) Broadcast("");
}

// Only the moved band changes in the driver: the other nine stay as the driver has them.
void CWndSoundEffect::SetBandGain(int band, int gain) {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int gains[kEqBands] = {};
    if (!driver->VTSUP_W_GetEqBandData(gains)) return;
    gains[band] = gain;
    driver->VTSUP_W_SetEqBandData(gains);
}

BOOL CWndSoundEffect::AddUserPreset() {
    CString name;
    if (m_pNameEdit) m_pNameEdit->GetWindowText(name);
    name.Trim();
    if (name.IsEmpty()) {
        ShowNameWarning("IDS_EQNAMEEMPTY");
        return FALSE;
    }
    if (FindEqDataByName(&m_arrUserPresets, name) >= 0) {
        ShowNameWarning("IDS_EQNAMEEXIST");
        return FALSE;
    }
    if (!m_pUserList) return FALSE;
    const int item = m_pUserList->AddString(name);
    if (!m_bOn)
        for (int &g : m_nGains) g = 0;  // a flat preset; the driver's gains are not rewritten
    int *copy = new int[kEqBands];
    for (int j = 0; j < kEqBands; ++j) copy[j] = m_nGains[j];
    m_pUserList->SetItemData(item, DWORD_PTR(copy));
    m_arrUserPresets.Add(new CEqData(name, m_nGains));
    m_pUserList->SetCurSel(item);
    m_nIndex = item + 12;
    Enable();
    ShowPresetState(m_nIndex, m_bOn);
    Broadcast(name);
    if (m_pNameEdit) m_pNameEdit->SetWindowText("");
    return TRUE;
}

BOOL CWndSoundEffect::DeleteUserPreset() {
    if (!m_pUserList) return FALSE;
    const int sel = m_pUserList->GetCurSel();
    if (sel < 0) return FALSE;
    delete[] ListItemGains(sel);
    m_pUserList->SetItemData(sel, 0);
    RemoveEqDataByName(&m_arrUserPresets, ListItemText(sel));
    m_pUserList->DeleteString(UINT(sel));
    m_pUserList->Invalidate();
    CString text;
    const int last = m_pUserList->GetCount() - 1;
    if (m_bOn && m_nIndex >= 12) {
        if (last < 0) {
            text = kUserDefine;
            for (int &g : m_nCustomGains) g = 0;
        } else {
            m_pUserList->SetCurSel(last);
            text = ListItemText(last);
            const int *gains = ListItemGains(last);
            for (int j = 0; j < kEqBands; ++j) m_nCustomGains[j] = gains ? gains[j] : 0;
        }
        ApplyUserPreset(m_pUserList->GetCurSel());
    } else {
        m_pUserList->SetCurSel(last);
        m_pUserList->Invalidate();
        for (int &g : m_nCustomGains) g = 0;
    }
    Broadcast(text);
    return TRUE;
}

BOOL CWndSoundEffect::GetSelectedPresetName(CString &name) {
    name.Empty();
    if (!m_bOn) return TRUE;
    if (m_nIndex == -1) name = kUserDefine;
    else if (m_nIndex >= 0 && m_nIndex <= 11) CSoundEffectInstance::GetInstance()->GetPresetName(PageToDriverMode(m_nIndex), name);
    else name = ListItemText(m_nIndex - 12);
    return TRUE;
}

void CWndSoundEffect::SelectAppModePreset(int previousMode, int newMode) {
    if (GetPCIDeviceType() == kBoardPavik)
        RebuildUserPresetList(newMode == 1 ? "COD-3" : (newMode == 2 ? "NOS-2" : ""));
    if (previousMode < 0 && newMode >= 0) {
        m_bSavedUserDefined = m_bUserDefined;
        m_nSavedIndex = m_nIndex;
        m_bModeSaved = TRUE;
    } else if (previousMode >= 0 && newMode < 0 && m_bModeSaved) {
        m_bUserDefined = m_bSavedUserDefined;
        m_nIndex = m_nSavedIndex;
        m_bModeSaved = FALSE;
    }
}

// ---- Drawing -----------------------------------------------------------------------------------

BOOL CWndSoundEffect::OnEraseBkgnd(CDC *pDC) {
    DrawPage(pDC);
    return TRUE;
}

// Validates without drawing; BeginPaint's erase draws the page.
void CWndSoundEffect::OnPaint() { CPaintDC dc(this); }

void CWndSoundEffect::DrawPage(CDC *pDC) {
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) pDC->BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, m_rcPage.left, m_rcPage.top, SRCCOPY);
    CFont font;
    font.CreatePointFont(6720 / theApp.m_nDpi, theApp.m_strFaceName);
    CPen pen(PS_SOLID, 2, theApp.m_crTextDisabled);
    CFont *oldFont = pDC->SelectObject(&font);
    CPen *oldPen = pDC->SelectObject(&pen);
    pDC->SetTextColor(theApp.m_crTextDisabled);
    pDC->SetBkMode(TRANSPARENT);
    CRect label(0, 9, 18, 29);
    const char *const scale[3] = {"+20 DB", "0 DB", "-20 DB"};
    const int steps[3] = {0, 22, 23};
    for (int k = 0; k < 3; ++k) {
        label.OffsetRect(0, steps[k]);
        pDC->DrawText(scale[k], &label, DT_RIGHT | DT_WORDBREAK);
        const int y = (label.top + label.bottom) / 2;
        pDC->MoveTo(label.right, y);
        pDC->LineTo(212, y);
    }
    CRect band(-5, 66, 16, 86);
    const int moves[kEqBands] = {21, 21, 21, 21, 21, 21, 21, 20, 19, 18};
    for (int i = 0; i < kEqBands; ++i) {
        band.OffsetRect(moves[i], 0);
        pDC->DrawText(kBandLabels[i], &band, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldFont);
}
