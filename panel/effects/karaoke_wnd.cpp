#include "karaoke_wnd.h"

#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mixer_support.h"
#include "notice_dlg.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vista_karaoake_func.h"
#include "vt_log.h"

namespace {

const COLORREF kValueBox = RGB(131, 136, 137);
const int kCompactShift = 60;

CDriverInstance2 *Driver() { return CDriverInstance2::GetInstance(); }

BOOL MicSelected() {
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    return mixer && mixer->IsMicSelected();
}

BOOL StereoMixSelected() {
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    return mixer && mixer->IsStereoMixSelected();
}

}  // namespace

BOOL KaraokeAcceptsStereoMix(int board) {
    return board == kBoardM3 || board == kBoardP5 || board == kBoardP5W || board == kBoardM3R || board == kBoardP5VZ;
}

CBaseWnd *NewKaraokePage() { return new CKaraokeWnd; }

BEGIN_MESSAGE_MAP(CKaraokeWnd, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CKaraokeWnd::CKaraokeWnd()
    : m_bKaraokeOn(FALSE), m_nMicEffectType(-1), m_bMicEffectOn(FALSE), m_bMicEffectWanted(FALSE), m_nEchoLevel(0),
      m_nVoice(0), m_bKeyShiftOn(FALSE), m_nKeyShift(0), m_bVocalCancelOn(FALSE), m_nVocalCancelLevel(0),
      m_bMicEchoRow(FALSE), m_bMicEchoOn(FALSE), m_bMicEchoWanted(FALSE), m_nMicEchoGain(0),
      m_bMicEffectReadable(FALSE), m_bCompact(FALSE), m_pTrack(NULL), m_pFill(NULL), m_pThumb(NULL) {
    for (CMySlider *&slider : m_pSliders) slider = NULL;
}

CKaraokeWnd::~CKaraokeWnd() {
    delete m_pTrack;
    delete m_pFill;
    delete m_pThumb;
}

// ---- Driver items -------------------------------------------------------------------------------

BOOL CKaraokeWnd::KaraokeSwitch(BOOL set, int item, int *value) {
    CDriverInstance2 *driver = Driver();
    int read = 0;
    BOOL ok = FALSE;
    if (!set) {
        switch (item) {
        case kKaraokeItemEnable: ok = driver->VTSUP_W_GetKaraokeEnable(&read); break;
        case kKaraokeItemMicEffect: ok = driver->VTSUP_W_GetKaraokeMicEffectState(&read); break;
        case kKaraokeItemKeyShiftEnable: ok = driver->VTSUP_W_GetKaraokeKeyShiftEnable(&read); break;
        case kKaraokeItemVocalCancelEnable: ok = driver->VTSUP_W_GetKaraokeVocalCancelEnable(&read); break;
        default: break;
        }
        if (ok) *value = read;
        return ok;
    }
    switch (item) {
    case kKaraokeItemEnable:
        // The driver may keep karaoke off (another program holds the microphone): only what it
        // reports afterwards counts.
        ok = driver->VTSUP_W_SetKaraokeEnable(*value) && driver->VTSUP_W_GetKaraokeEnable(&read) && read == *value;
        break;
    case kKaraokeItemMicEffect: ok = driver->VTSUP_W_SetKaraokeMicEffectState(*value); break;
    case kKaraokeItemKeyShiftEnable: ok = driver->VTSUP_W_SetKaraokeKeyShiftEnable(*value); break;
    case kKaraokeItemVocalCancelEnable: ok = driver->VTSUP_W_SetKaraokeVocalCancelEnable(*value); break;
    default: break;
    }
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, "");
    return ok;
}

BOOL CKaraokeWnd::KaraokeLevel(BOOL set, int item, int *value) {
    CDriverInstance2 *driver = Driver();
    int read = 0;
    BOOL ok = FALSE;
    if (!set) {
        switch (item) {
        case kKaraokeItemEchoLevel: ok = driver->VTSUP_W_GetKaraokeMicEchoLevel(&read); break;
        case kKaraokeItemKeyShift: ok = driver->VTSUP_W_GetKaraokeKeyShift(&read); break;
        case kKaraokeItemVocalCancelLevel: ok = driver->VTSUP_W_GetKaraokeVocalCancelLevel(&read); break;
        default: break;
        }
        if (ok) *value = read;
        return ok;
    }
    switch (item) {
    case kKaraokeItemEchoLevel: ok = driver->VTSUP_W_SetKaraokeMicEchoLevel(*value); break;
    case kKaraokeItemKeyShift: ok = driver->VTSUP_W_SetKaraokeKeyShift(*value); break;
    case kKaraokeItemVocalCancelLevel: ok = driver->VTSUP_W_SetKaraokeVocalCancelLevel(*value); break;
    default: break;
    }
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, "");
    return ok;
}

// ---- Creation -----------------------------------------------------------------------------------

int CKaraokeWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    int value = 0;
    m_bMicEffectReadable = Driver()->VTSUP_W_GetKaraokeMicEffectState(&value);
    if (m_bMicEffectReadable) m_bMicEffectOn = value;
    m_bCompact = !m_bMicEffectReadable || CDSPFuncSDK::IsTarquelSupported();
    BuildLayout();

    m_pSliders[kRowEcho] = CreateSlider(IDC_KARAOKE_SLIDER_ECHO, m_rows[kRowEcho].slider, -12, 12);
    m_pSliders[kRowVocal] = CreateSlider(IDC_KARAOKE_SLIDER_VOCAL, m_rows[kRowVocal].slider, 0, 100);
    m_pSliders[kRowKey] = CreateSlider(IDC_KARAOKE_SLIDER_KEY, m_rows[kRowKey].slider, -4, 4);

    CreateButton(&m_btnOn, IDC_KARAOKE_ON, CRect(10, 10, 49, 30), "ON");
    CreateButton(&m_btnReset, IDC_KARAOKE_RESET, CRect(59, 10, 108, 30), "Reset");
    CreateButton(&m_btnMicEffect, IDC_KARAOKE_MIC_EFFECT, CRect(10, 45, 28, 63), "");
    CreateButton(&m_btnEcho, IDC_KARAOKE_ECHO, CRect(30, 45, 48, 63), "");
    CreateButton(&m_btnVoiceChanger, IDC_KARAOKE_VOICE_CHANGER, CRect(30, 80, 48, 98), "");
    for (int i = 0; i < 5; ++i)
        CreateButton(&m_btnVoices[i], IDC_KARAOKE_VOICE_FIRST + UINT(i), CRect(152 + 55 * i, 80, 202 + 55 * i, 104),
                     i == 0 ? "Default" : "");
    const int shift = m_bCompact ? kCompactShift : 0;
    CreateButton(&m_btnKeyShift, IDC_KARAOKE_KEY_SHIFT, CRect(10, 115 - shift, 28, 133 - shift), "");
    CreateButton(&m_btnVocalCancel, IDC_KARAOKE_VOCAL_CANCEL, CRect(10, 145 - shift, 28, 163 - shift), "");
    if (m_bCompact) {
        CWnd *hidden[] = {&m_btnMicEffect, &m_btnEcho, &m_btnVoiceChanger, &m_btnVoices[0], &m_btnVoices[1],
                          &m_btnVoices[2], &m_btnVoices[3], &m_btnVoices[4], m_pSliders[kRowEcho]};
        for (CWnd *wnd : hidden)
            if (wnd && wnd->GetSafeHwnd()) wnd->ShowWindow(SW_HIDE);
    }

    if (Driver()->VTSUP_W_GetMicEchoEnable(&value)) {
        m_bMicEchoOn = value;
        if (m_bMicEchoOn && IsMicEchoInputMissing()) SuspendMicEcho();
        m_bMicEchoWanted = m_bMicEchoOn;
    }
    m_bMicEchoRow = m_bCompact && CDSPFuncSDK::IsTarquelSupported();
    if (m_bMicEchoRow) {
        CreateButton(&m_btnMicEcho, IDC_KARAOKE_MIC_ECHO, CRect(10, 120, 28, 138), "");
        m_pSliders[kRowMicEcho] = CreateSlider(IDC_KARAOKE_SLIDER_MIC_ECHO, m_rows[kRowMicEcho].slider, -12, 12);
    }
    theApp.CreateUIFont(&m_pageFont, theApp.m_nDefaultFontSize);
    Refresh();
    return 0;
}

void CKaraokeWnd::BuildLayout() {
    const int y0 = m_bCompact ? -15 : 45;
    m_rows[kRowEcho] = Row{CRect(130, y0 + 2, 190, y0 + 32), CRect(196, y0 + 4, 321, y0 + 29),
                           CRect(330, y0 + 2, 380, y0 + 32), CRect(390, y0 + 2, 420, y0 + 22)};
    m_rows[kRowKey] = Row{CRect(130, y0 + 72, 190, y0 + 102), CRect(196, y0 + 74, 321, y0 + 99),
                          CRect(330, y0 + 72, 390, y0 + 102), CRect(390, y0 + 72, 420, y0 + 92)};
    m_rows[kRowVocal] = Row{CRect(130, y0 + 104, 190, y0 + 134), CRect(196, y0 + 104, 321, y0 + 129),
                            CRect(330, y0 + 104, 380, y0 + 134), CRect(390, y0 + 102, 420, y0 + 122)};
    m_rows[kRowMicEcho] = Row{CRect(130, 122, 190, 152), CRect(196, 124, 321, 149), CRect(330, 122, 380, 152),
                              CRect(390, 122, 420, 142)};
    const CString folder = theApp.m_strSkinRoot + "Karaoke\\";
    delete m_pTrack;
    delete m_pFill;
    delete m_pThumb;
    m_pTrack = LoadImageFile(ResolveSkinFile(folder + "ScrollBar.png"));
    m_pFill = LoadImageFile(ResolveSkinFile(folder + "ColorBar.png"));
    m_pThumb = LoadImageFile(ResolveSkinFile(folder + "Thumb.png"));
}

CMySlider *CKaraokeWnd::CreateSlider(UINT id, const CRect &r, int nMin, int nMax) {
    CMySlider *slider = new CMySlider(this);
    slider->m_nStyle = CMySlider::STYLE_HORIZONTAL;
    if (!slider->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, r, this, id)) {
        delete slider;
        return NULL;
    }
    if (m_pBkDC) slider->SetSkin(m_pTrack, m_pFill, m_pThumb, m_pBkDC->GetSafeHdc(), r);
    slider->SetRange(nMin, nMax, nMin);
    return slider;
}

void CKaraokeWnd::CreateButton(CxSkinButton *button, UINT id, const CRect &r, LPCSTR caption) {
    if (!button->Create(caption, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, id)) return;
    const CString common = theApp.m_strSkinRoot + "Common\\", karaoke = theApp.m_strSkinRoot + "Karaoke\\";
    static const char *const kVoiceNames[] = {"Monster", "Cartoon", "Male", "Female"};
    static const char *const kVoiceTips[] = {"IDS_KARAOKE_MAGIC_MONSTER", "IDS_KARAOKE_MAGIC_CARTOON",
                                             "IDS_KARAOKE_MAGIC_MALE", "IDS_KARAOKE_MAGIC_FEMALE"};
    switch (id) {
    case IDC_KARAOKE_ON:
    case IDC_KARAOKE_RESET:
    case IDC_KARAOKE_VOICE_FIRST: button->UseSharedStyle(7); break;
    case IDC_KARAOKE_MIC_EFFECT:
    case IDC_KARAOKE_MIC_ECHO:
        button->SetImageFiles("", ResolveSkinFile(common + "CheckBox_Normal.png"), "NULL", "NULL", "", "", 0, 0, 0);
        button->SetPowerImage(ResolveSkinFile(common + "CheckBox_Checked.png"));
        break;
    case IDC_KARAOKE_KEY_SHIFT:
    case IDC_KARAOKE_VOCAL_CANCEL:
        button->SetImageFiles("", ResolveSkinFile(common + "Checkbox_Normal.png"), "NULL", "NULL", "", "", 0, 0, 0);
        button->SetPowerImage(ResolveSkinFile(common + "Checkbox_Checked.png"));
        break;
    case IDC_KARAOKE_ECHO:
    case IDC_KARAOKE_VOICE_CHANGER:
        button->SetImageFiles("", ResolveSkinFile(common + "RadioBtn_Normal.png"), "NULL", "NULL", "", "", 0, 0, 0);
        button->SetPowerImage(ResolveSkinFile(common + "RadioBtn_Checked.png"));
        break;
    default:
        if (id > IDC_KARAOKE_VOICE_FIRST && id <= IDC_KARAOKE_VOICE_LAST) {
            const int k = int(id - IDC_KARAOKE_VOICE_FIRST) - 1;
            const CString prefix = karaoke + "Icon" + kVoiceNames[k];
            button->UseSharedStyle(7);
            button->SetCheckedImage(ResolveSkinFile(prefix + "_Normal.png"));
            button->SetIconImage(ResolveSkinFile(prefix + "_Click.png"));
            button->SetTipText(theApp.GetResString(kVoiceTips[k]));
        }
        break;
    }
    if (m_pBkDC) button->UpdateBgDC(m_pBkDC, r.left, r.top);
}

void CKaraokeWnd::OnDestroy() {
    for (CMySlider *&slider : m_pSliders) {
        if (!slider) continue;
        slider->DestroyWindow();
        delete slider;
        slider = NULL;
    }
    CBaseWnd::OnDestroy();
}

CxSkinButton *CKaraokeWnd::Button(UINT id) {
    if (id >= IDC_KARAOKE_VOICE_FIRST && id <= IDC_KARAOKE_VOICE_LAST) return &m_btnVoices[id - IDC_KARAOKE_VOICE_FIRST];
    switch (id) {
    case IDC_KARAOKE_ON: return &m_btnOn;
    case IDC_KARAOKE_RESET: return &m_btnReset;
    case IDC_KARAOKE_MIC_EFFECT: return &m_btnMicEffect;
    case IDC_KARAOKE_ECHO: return &m_btnEcho;
    case IDC_KARAOKE_VOICE_CHANGER: return &m_btnVoiceChanger;
    case IDC_KARAOKE_KEY_SHIFT: return &m_btnKeyShift;
    case IDC_KARAOKE_VOCAL_CANCEL: return &m_btnVocalCancel;
    case IDC_KARAOKE_MIC_ECHO: return &m_btnMicEcho;
    default: return NULL;
    }
}

CMySlider *CKaraokeWnd::Slider(UINT id) const {
    switch (id) {
    case IDC_KARAOKE_SLIDER_ECHO: return m_pSliders[kRowEcho];
    case IDC_KARAOKE_SLIDER_KEY: return m_pSliders[kRowKey];
    case IDC_KARAOKE_SLIDER_VOCAL: return m_pSliders[kRowVocal];
    case IDC_KARAOKE_SLIDER_MIC_ECHO: return m_pSliders[kRowMicEcho];
    default: return NULL;
    }
}

// ---- Reload and control states ------------------------------------------------------------------

void CKaraokeWnd::Refresh() {
    if (!m_hWnd) return;
    CDriverInstance2 *driver = Driver();
    int value = 0;
    if (IsMicEchoInputMissing()) {
        if (driver->VTSUP_W_GetKaraokeMicEffectState(&value) && value) driver->VTSUP_W_SetKaraokeMicEffectState(0);
        if (m_bMicEchoRow && m_bMicEchoOn) {
            SuspendMicEcho();
            m_bMicEchoWanted = m_bMicEchoOn;
        }
    }
    if (KaraokeSwitch(FALSE, kKaraokeItemEnable, &value)) m_bKaraokeOn = value;
    if (KaraokeSwitch(FALSE, kKaraokeItemKeyShiftEnable, &value)) m_bKeyShiftOn = value;
    if (KaraokeSwitch(FALSE, kKaraokeItemVocalCancelEnable, &value)) m_bVocalCancelOn = value;
    m_bMicEffectReadable = KaraokeSwitch(FALSE, kKaraokeItemMicEffect, &value);
    if (m_bMicEffectReadable) m_bMicEffectOn = m_bMicEffectWanted = value;
    if (KaraokeLevel(FALSE, kKaraokeItemKeyShift, &value)) m_nKeyShift = value;
    if (KaraokeLevel(FALSE, kKaraokeItemVocalCancelLevel, &value)) m_nVocalCancelLevel = value;
    if (KaraokeLevel(FALSE, kKaraokeItemEchoLevel, &value)) m_nEchoLevel = value;
    if (driver->VTSUP_W_GetKaraokeZindelMode(&value) && value >= 0 && value <= 4) m_nVoice = value;
    m_nMicEffectType = -1;
    if (driver->VTSUP_W_GetKaraokeMicEffectType(&value)) m_nMicEffectType = value;
    UpdateControls();
    UpdateSliders();
    DrawLabels(TRUE);
}

void CKaraokeWnd::UpdateControls() {
    const BOOL on = m_bKaraokeOn;
    m_btnOn.SetChecked(on);
    CWnd *followers[] = {&m_btnReset, &m_btnVocalCancel, &m_btnKeyShift, &m_btnMicEffect};
    for (CWnd *wnd : followers)
        if (wnd->GetSafeHwnd()) wnd->EnableWindow(on);
    if (m_bMicEchoRow && m_btnMicEcho.GetSafeHwnd()) m_btnMicEcho.EnableWindow(on);
    m_btnMicEffect.SetChecked(m_bMicEffectOn || m_bMicEffectWanted);
    const BOOL radios = on && m_bMicEffectOn;
    m_btnEcho.EnableWindow(radios);
    m_btnVoiceChanger.EnableWindow(radios);
    if (radios) {
        m_btnEcho.SetChecked(m_nMicEffectType == 0);
        m_btnVoiceChanger.SetChecked(m_nMicEffectType == 1);
    }
    const BOOL voices = radios && m_nMicEffectType == 1;
    for (int i = 0; i < 5; ++i) {
        m_btnVoices[i].EnableWindow(voices);
        if (voices) m_btnVoices[i].SetChecked(i == m_nVoice);
    }
    m_btnKeyShift.SetChecked(m_bKeyShiftOn);
    m_btnVocalCancel.SetChecked(m_bVocalCancelOn);
    if (m_bMicEchoRow) RefreshMicEchoCheck();
}

void CKaraokeWnd::UpdateSliders() {
    const BOOL on = m_bKaraokeOn;
    struct {
        CMySlider *slider;
        int value;
        BOOL drag;
    } rows[] = {{m_pSliders[kRowEcho], m_nEchoLevel, on && m_bMicEffectOn && m_nMicEffectType == 0},
                {m_pSliders[kRowVocal], m_nVocalCancelLevel, on && m_bVocalCancelOn},
                {m_pSliders[kRowKey], m_nKeyShift, on && m_bKeyShiftOn}};
    for (auto &row : rows) {
        if (!row.slider) continue;
        row.slider->SetPos(row.value);
        row.slider->EnableDrag(row.drag);
    }
    if (m_bMicEchoRow) RefreshMicEchoGain();
}

// ---- Drawing ------------------------------------------------------------------------------------

BOOL CKaraokeWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CKaraokeWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (m_pBkDC) dc.BitBlt(0, 0, client.Width(), client.Height(), m_pBkDC, 0, 0, SRCCOPY);
    DrawLabels(FALSE);
}

BOOL CKaraokeWnd::RowActive(int row) const {
    if (!m_bKaraokeOn) return FALSE;
    switch (row) {
    case kRowEcho: return m_bMicEffectOn;
    case kRowKey: return m_bKeyShiftOn;
    case kRowVocal: return m_bVocalCancelOn;
    default: return m_bMicEchoOn;
    }
}

CString CKaraokeWnd::ValueText(int row) const {
    CString text;
    switch (row) {
    case kRowEcho: text.Format("%d", m_nEchoLevel); break;
    case kRowMicEcho: text.Format("%d", m_nMicEchoGain); break;
    case kRowVocal: text.Format("%+d", m_nVocalCancelLevel); break;
    default:
        text.Format(m_nKeyShift > 0 ? "%+d #" : (m_nKeyShift < 0 ? "%+d b" : "%+d"), m_nKeyShift);
        break;
    }
    return text;
}

void CKaraokeWnd::DrawValueBox(CDC *pDC, int row, BOOL) {
    const CRect &box = m_rows[row].value;
    pDC->FillSolidRect(&box, kValueBox);
    CRect text = box;
    text.top += row == kRowMicEcho ? 3 : box.Height() / 5;
    pDC->SetTextColor(RowActive(row) ? theApp.m_crTextActive : RGB(0, 0, 0));
    pDC->DrawText(ValueText(row), &text, DT_CENTER | DT_SINGLELINE);
}

void CKaraokeWnd::DrawLabels(BOOL restoreBackground) {
    if (!m_hWnd) return;
    CClientDC dc(this);
    CFont *oldFont = m_pageFont.GetSafeHandle() ? dc.SelectObject(&m_pageFont) : NULL;
    dc.SetBkMode(TRANSPARENT);
    auto restore = [&](const CRect &r) {
        if (restoreBackground && m_pBkDC) dc.BitBlt(r.left, r.top, r.Width(), r.Height(), m_pBkDC, r.left, r.top, SRCCOPY);
    };
    auto colour = [&](int row) { return RowActive(row) ? theApp.m_crTextActive : theApp.m_crTextDisabled; };

    struct RowText {
        int row;
        BOOL shown;
        const char *left, *right;
    } rows[] = {{kRowEcho, !m_bCompact, "IDS_KARAOKE_LOW", "IDS_KARAOKE_HIGH"},
                {kRowKey, TRUE, "IDS_KARAOKE_LOW", "IDS_KARAOKE_HIGH"},
                {kRowVocal, TRUE, "IDS_KARAOKE_VOICE", "IDS_KARAOKE_NOVOICE"},
                {kRowMicEcho, m_bMicEchoRow, "IDS_KARAOKE_LOW", "IDS_KARAOKE_HIGH"}};
    for (const RowText &t : rows) {
        if (!t.shown) continue;
        const Row &r = m_rows[t.row];
        restore(r.left);
        restore(r.right);
        dc.SetTextColor(colour(t.row));
        CRect left = r.left, right = r.right;
        dc.DrawText(theApp.GetResString(t.left), &left, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        dc.DrawText(theApp.GetResString(t.right), &right, DT_LEFT | DT_WORDBREAK);
        DrawValueBox(&dc, t.row, restoreBackground);
    }

    // Captions beside their buttons.
    struct Caption {
        CxSkinButton *button;
        BOOL shown;
        const char *key;
        int row;
        BOOL line;
    } captions[] = {{&m_btnEcho, !m_bCompact, "IDS_KARAOKE_MIC_ECHO", kRowEcho, FALSE},
                    {&m_btnVoiceChanger, !m_bCompact, "IDS_KARAOKE_ZINDEL", kRowEcho, FALSE},
                    {&m_btnKeyShift, TRUE, "IDS_KARAOKE_KEY_SHIFTING", kRowKey, TRUE},
                    {&m_btnVocalCancel, TRUE, "IDS_KARAOKE_VOCAL_CANCELLATION", kRowVocal, TRUE},
                    {&m_btnMicEcho, m_bMicEchoRow, "IDS_KARAOKE_MIC_ECHO", kRowMicEcho, FALSE}};
    for (const Caption &c : captions) {
        if (!c.shown || !c.button->GetSafeHwnd()) continue;
        CRect b;
        c.button->GetWindowRect(&b);
        ScreenToClient(&b);
        CRect r = c.line ? CRect(b.right + 2, b.top + 1, b.right + 2 + 200, b.top + 1 + 18)
                         : CRect(b.left + 20, b.top + 2, b.left + 20 + 90, b.top + 2 + 18);
        restore(r);
        dc.SetTextColor(colour(c.row));
        dc.DrawText(theApp.GetResString(c.key), &r, DT_LEFT | DT_SINGLELINE);
    }
    if (oldFont) dc.SelectObject(oldFont);
}

// ---- Commands -----------------------------------------------------------------------------------

LRESULT CKaraokeWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MYSLIDER_CHANGED) OnSliderChanged(reinterpret_cast<CMySlider *>(wParam));
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

BOOL CKaraokeWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) != BN_CLICKED) return CBaseWnd::OnCommand(wParam, lParam);
    if (id >= IDC_KARAOKE_VOICE_FIRST && id <= IDC_KARAOKE_VOICE_LAST) {
        OnVoiceButton(id);
        return TRUE;
    }
    switch (id) {
    case IDC_KARAOKE_ON: OnButtonOn(); return TRUE;
    case IDC_KARAOKE_RESET: OnButtonReset(); return TRUE;
    case IDC_KARAOKE_MIC_EFFECT: OnButtonMicEnable(); return TRUE;
    case IDC_KARAOKE_ECHO: OnButtonMicEcho(); return TRUE;
    case IDC_KARAOKE_VOICE_CHANGER: OnButtonVoiceChanger(); return TRUE;
    case IDC_KARAOKE_KEY_SHIFT: OnButtonKeyShift(); return TRUE;
    case IDC_KARAOKE_VOCAL_CANCEL: OnButtonVocalCancel(); return TRUE;
    case IDC_KARAOKE_MIC_ECHO: OnButtonMelbrinMicEcho(); return TRUE;
    default: return CBaseWnd::OnCommand(wParam, lParam);
    }
}

void CKaraokeWnd::OnButtonOn() {
    int value = !m_bKaraokeOn;
    const BOOL ok = KaraokeSwitch(TRUE, kKaraokeItemEnable, &value);
    if (ok && m_bMicEchoRow) {
        if (!value) {
            m_bMicEchoWanted = m_bMicEchoOn;
            SuspendMicEcho();
        } else if (m_bMicEchoWanted) {
            ResumeMicEcho();
        }
    }
    Refresh();
}

void CKaraokeWnd::OnButtonReset() {
    int value = 0;
    if (KaraokeLevel(TRUE, kKaraokeItemEchoLevel, &value)) m_nEchoLevel = 0;
    value = 0;
    if (KaraokeLevel(TRUE, kKaraokeItemKeyShift, &value)) m_nKeyShift = 0;
    value = 50;
    if (KaraokeLevel(TRUE, kKaraokeItemVocalCancelLevel, &value)) m_nVocalCancelLevel = 50;
    if (m_nVoice >= 0 && m_nVoice <= 4) m_btnVoices[m_nVoice].SetChecked(FALSE);
    m_nVoice = 0;
    if (Driver()->VTSUP_W_SetKaraokeZindelMode(0)) m_btnVoices[0].SetChecked(TRUE);
    if (m_bMicEchoRow && Driver()->VTSUP_W_SetMicEchoGain(0)) m_nMicEchoGain = 0;
    UpdateControls();
    UpdateSliders();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnButtonKeyShift() {
    int value = !m_bKeyShiftOn;
    if (!KaraokeSwitch(TRUE, kKaraokeItemKeyShiftEnable, &value)) return;
    if (value && !m_bKaraokeOn) {
        int on = 1;
        if (KaraokeSwitch(TRUE, kKaraokeItemEnable, &on) && KaraokeSwitch(FALSE, kKaraokeItemEnable, &on))
            m_bKaraokeOn = on;
    }
    m_bKeyShiftOn = value;
    UpdateControls();
    UpdateSliders();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnButtonVocalCancel() {
    int value = !m_bVocalCancelOn;
    if (!KaraokeSwitch(TRUE, kKaraokeItemVocalCancelEnable, &value)) return;
    if (value && !m_bKaraokeOn) {
        int on = 1;
        if (KaraokeSwitch(TRUE, kKaraokeItemEnable, &on) && KaraokeSwitch(FALSE, kKaraokeItemEnable, &on))
            m_bKaraokeOn = on;
    }
    m_bVocalCancelOn = value;
    UpdateControls();
    UpdateSliders();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnButtonMicEnable() {
    const int board = GetPCIDeviceType();
    VtLogPrintf("### CKaraokeWnd::OnButtonMicEnable()");
    VtLogPrintf("OnButtonMicEnable pci_type(%d) \n", board);
    int value = !m_bMicEffectOn;
    BOOL cancelled = FALSE;
    if (KaraokeAcceptsStereoMix(board)) DoCheckMicEchoInput_Mic_StereoMix(value, &cancelled);
    else DoCheckMicEchoInput_Mic(value, &cancelled);
    if (cancelled) return;
    if (!KaraokeSwitch(TRUE, kKaraokeItemMicEffect, &value)) return;
    m_bMicEffectOn = m_bMicEffectWanted = value;
    UpdateControls();
    UpdateSliders();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnButtonMicEcho() {
    if (!Driver()->VTSUP_W_SetKaraokeMicEffectType(0)) return;
    m_nMicEffectType = 0;
    m_btnEcho.SetChecked(TRUE);
    m_btnVoiceChanger.SetChecked(FALSE);
    UpdateControls();
    UpdateSliders();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnButtonVoiceChanger() {
    if (!Driver()->VTSUP_W_SetKaraokeMicEffectType(1)) return;
    m_nMicEffectType = 1;
    m_btnVoiceChanger.SetChecked(TRUE);
    m_btnEcho.SetChecked(FALSE);
    UpdateControls();
    UpdateSliders();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnVoiceButton(UINT id) {
    const int voice = int(id - IDC_KARAOKE_VOICE_FIRST);
    if (!m_bKaraokeOn || m_nMicEffectType != 1 || voice == m_nVoice) return;
    if (!Driver()->VTSUP_W_SetKaraokeZindelMode(voice)) return;
    if (m_nVoice >= 0 && m_nVoice <= 4) m_btnVoices[m_nVoice].SetChecked(FALSE);
    m_btnVoices[voice].SetChecked(TRUE);
    m_nVoice = voice;
}

void CKaraokeWnd::OnButtonMelbrinMicEcho() {
    const int board = GetPCIDeviceType();
    VtLogPrintf("OnButtonMelbrinMicEcho pci_type(%d) \n", board);
    const int old = m_bMicEchoOn;
    m_bMicEchoWanted = 0;
    BOOL cancelled = FALSE;
    if (KaraokeAcceptsStereoMix(board)) DoButtonMelbrinMicEcho_Mic_StereoMix(old, &cancelled);
    else DoButtonMelbrinMicEcho_Mic(old, &cancelled);
    if (cancelled) return;
    if (Driver()->VTSUP_W_SetMicEchoEnable(!old)) {
        m_bMicEchoOn = m_bMicEchoWanted = !old;
        m_btnMicEcho.SetChecked(!old);
    }
    RefreshMicEchoCheck();
    RefreshMicEchoGain();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnSliderChanged(CMySlider *pSlider) {
    if (!pSlider || !::IsWindow(pSlider->GetSafeHwnd()) || pSlider->GetParent() != this) return;
    int value = pSlider->m_nPos;
    int row = kRowEcho, *stored = &m_nEchoLevel;
    BOOL ok = FALSE;
    switch (UINT(pSlider->GetDlgCtrlID())) {
    case IDC_KARAOKE_SLIDER_ECHO: ok = KaraokeLevel(TRUE, kKaraokeItemEchoLevel, &value); break;
    case IDC_KARAOKE_SLIDER_KEY:
        row = kRowKey, stored = &m_nKeyShift;
        ok = KaraokeLevel(TRUE, kKaraokeItemKeyShift, &value);
        break;
    case IDC_KARAOKE_SLIDER_VOCAL:
        row = kRowVocal, stored = &m_nVocalCancelLevel;
        ok = KaraokeLevel(TRUE, kKaraokeItemVocalCancelLevel, &value);
        break;
    case IDC_KARAOKE_SLIDER_MIC_ECHO:
        row = kRowMicEcho, stored = &m_nMicEchoGain;
        ok = Driver()->VTSUP_W_SetMicEchoGain(value);
        break;
    default: return;
    }
    if (!ok) {
        pSlider->SetPos(*stored);
        pSlider->Invalidate(FALSE);
        return;
    }
    *stored = value;
    CClientDC dc(this);
    CFont *oldFont = m_pageFont.GetSafeHandle() ? dc.SelectObject(&m_pageFont) : NULL;
    dc.SetBkMode(TRANSPARENT);
    DrawValueBox(&dc, row, TRUE);
    if (oldFont) dc.SelectObject(oldFont);
}

// ---- Recording input ----------------------------------------------------------------------------

BOOL CKaraokeWnd::IsMicEchoInputMissing() {
    if (KaraokeAcceptsStereoMix(GetPCIDeviceType())) return !MicSelected() && !StereoMixSelected();
    return !MicSelected();
}

BOOL CKaraokeWnd::ChooseSource() {
    int source = kKaraokeSourceMic;
    if (CNoticeDlgChooseMicStereo::GetShowNotice()) {
        CNoticeDlgChooseMicStereo dlg(this);
        dlg.SetButtonStyle(1);
        if (dlg.DoModal() != IDOK) return FALSE;
        source = dlg.m_nChosenSource;
    } else {
        source = CNoticeDlgChooseMicStereo::GetChosenSource();
    }
    const BOOL stereo = source == kKaraokeSourceStereoMix;
    if (IsVistaOrLater()) {
        if (CVistaKaraoakeFunc *vista = CVistaKaraoakeFunc::GetInstance())
            stereo ? vista->SetStereoMixAsDefault() : vista->SetMicAsDefault();
    } else if (CMixerSupport *mixer = CMixerSupport::GetInstance()) {
        mixer->SetRecordSourceIndex(stereo ? mixer->m_nStereoMixLine : mixer->m_nMicLine);
    }
    return TRUE;
}

BOOL CKaraokeWnd::SelectMicrophone(BOOL selectBeforeVista) {
    if (CNoticeDlg::GetShowMicNotice()) {
        CNoticeDlg dlg(kNoticeKaraokeMic, this);
        dlg.SetButtonStyle(1);
        if (dlg.DoModal() != IDOK) return FALSE;
    }
    if (IsVistaOrLater()) {
        if (CVistaKaraoakeFunc *vista = CVistaKaraoakeFunc::GetInstance()) vista->SetMicAsDefault();
    } else if (selectBeforeVista) {
        if (CMixerSupport *mixer = CMixerSupport::GetInstance()) mixer->SelectMicLine(TRUE, NULL);
    }
    return TRUE;
}

void CKaraokeWnd::DoCheckMicEchoInput_Mic(int bNew, BOOL *cancelled) {
    const BOOL mic = MicSelected();
    VtLogPrintf("DoCheckMicEchoInput_Mic\tbSetMicEchoEnable(%d), bMicDeviceSelectNow(%d),  \n", bNew, mic);
    if (bNew && !mic && !SelectMicrophone(FALSE)) *cancelled = TRUE;
}

void CKaraokeWnd::DoCheckMicEchoInput_Mic_StereoMix(int bNew, BOOL *cancelled) {
    const BOOL mic = MicSelected(), stereo = StereoMixSelected();
    const BOOL need = bNew && !mic && !stereo;
    VtLogPrintf("DoCheckMicEchoInput_Mic_StereoMix  bSetMicEchoEnable(%d), bMicDeviceSelectNow(%d), "
                "bStereoMixDeviceSelectNow(%d), bNeedSelectSource(%d) \n",
                bNew, mic, stereo, need);
    if (need && !ChooseSource()) *cancelled = TRUE;
}

void CKaraokeWnd::DoButtonMelbrinMicEcho_Mic(int old, BOOL *cancelled) {
    if (!old && !MicSelected() && !SelectMicrophone(TRUE)) *cancelled = TRUE;
}

void CKaraokeWnd::DoButtonMelbrinMicEcho_Mic_StereoMix(int old, BOOL *cancelled) {
    const BOOL mic = MicSelected(), stereo = StereoMixSelected();
    const BOOL need = !old && !mic && !stereo;
    VtLogPrintf("DoButtonMelbrinMicEcho_Mic_StereoMix  bEnableMelbrinMicEcho(%d), bMicDeviceSelectNow(%d), "
                "bStereoMixDeviceSelectNow(%d), bNeedSelectSource(%d) \n",
                !old, mic, stereo, need);
    if (need && !ChooseSource()) *cancelled = TRUE;
}

// ---- The voice-effect microphone echo -----------------------------------------------------------

void CKaraokeWnd::RefreshMicEchoCheck() {
    if (!m_btnMicEcho.GetSafeHwnd()) return;
    m_btnMicEcho.EnableWindow(m_bKaraokeOn);
    int on = 0;
    if (!Driver()->VTSUP_W_GetMicEchoEnable(&on)) return;
    m_bMicEchoOn = on;
    m_btnMicEcho.SetChecked(m_bMicEchoOn || m_bMicEchoWanted);
}

void CKaraokeWnd::RefreshMicEchoGain() {
    int gain = 0;
    if (Driver()->VTSUP_W_GetMicEchoGain(&gain)) m_nMicEchoGain = gain;
    if (CMySlider *slider = m_pSliders[kRowMicEcho]) {
        slider->SetPos(m_nMicEchoGain);
        slider->EnableDrag(m_bKaraokeOn && m_bMicEchoOn);
    }
}

void CKaraokeWnd::SuspendMicEcho() {
    int on = 0;
    if (Driver()->VTSUP_W_GetMicEchoEnable(&on) && on) Driver()->VTSUP_W_SetMicEchoEnable(0);
    m_bMicEchoOn = 0;
}

void CKaraokeWnd::ResumeMicEcho() {
    int on = 1;
    if (!Driver()->VTSUP_W_GetMicEchoEnable(&on) || on) return;
    if (!Driver()->VTSUP_W_SetMicEchoEnable(1)) return;
    m_bMicEchoOn = 1;
    if (m_bMicEchoRow) m_btnMicEcho.SetChecked(TRUE);
    RefreshMicEchoGain();
}

void CKaraokeWnd::CheckMicEchoInput() {
    if (!IsMicEchoInputMissing()) return;
    int on = 0;
    if (Driver()->VTSUP_W_GetMicEchoEnable(&on)) m_bMicEchoOn = on;
    if (m_bMicEchoOn) SuspendMicEcho();
    else if (!m_bMicEchoWanted) return;
    m_bMicEchoWanted = 0;
    RefreshMicEchoCheck();
    RefreshMicEchoGain();
    DrawLabels(TRUE);
}

void CKaraokeWnd::OnMixerChange() {
    if (!IsVistaOrLater() && m_bMicEchoRow) CheckMicEchoInput();
}

int CKaraokeWnd::OnCallbackVistaMixer(int, int, int, int, int) {
    if (m_bMicEchoRow) CheckMicEchoInput();
    return 0;
}
