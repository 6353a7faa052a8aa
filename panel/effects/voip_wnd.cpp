#include "voip_wnd.h"

#include <ctime>

#include "app_mode_settings.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mixer_support.h"
#include "notice_dlg.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vt_log.h"

const char kVoipTempParamsFile[] = "vtui_dev_cur_params.dat";

namespace {

const COLORREF kTextColour = RGB(200, 200, 200);
const COLORREF kValueBox = RGB(75, 75, 90);
const int kImageX = 186, kImageY = 12;
const UINT kEndpointCallbackVolume = 0x1001;

CTonvaleDlg *MainDialog() { return static_cast<CTonvaleDlg *>(theApp.m_pMainWnd); }

void LoadInto(Gdiplus::Bitmap **ppImage, LPCSTR relative) {
    *ppImage = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + relative));
}

}  // namespace

CBaseWnd *NewVoipPage() { return new CVoipWnd; }

// ---- The switches ------------------------------------------------------------------------------------

BOOL CVoipWnd::QueryMicArrayEnable(int *on) { return CDriverInstance2::GetInstance()->GetMicrophoneArrayEnable(on); }

BOOL CVoipWnd::SetMicArrayEnable(int on) { return CDriverInstance2::GetInstance()->SetMicrophoneArrayEnable(on); }

BOOL CVoipWnd::QueryAECEnable(int *on) { return CDriverInstance2::GetInstance()->GetAECEnable(on); }

BOOL CVoipWnd::SetAECEnable(int on) {
    const BOOL result = CDriverInstance2::GetInstance()->SetAECEnable(on);
    if (result) {
        if (CTonvaleDlg *main = MainDialog()) main->OnDisableDspControls(on);
    }
    return result;
}

BOOL CVoipWnd::DisableAECIfOn() {
    int on = 0;
    if (!QueryAECEnable(&on) || !on) return FALSE;
    SetAECEnable(0);
    return TRUE;
}

BOOL CVoipWnd::DisableMicArrayIfOn() {
    int on = 0;
    if (!QueryMicArrayEnable(&on) || !on) return FALSE;
    SetMicArrayEnable(0);
    return TRUE;
}

BOOL CVoipWnd::DisableMicArrayUnlessMicRecords() {
    int on = 0;
    if (!QueryMicArrayEnable(&on) || !on) return FALSE;
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    if (!mixer || !mixer->IsMicSelected()) SetMicArrayEnable(0);
    return TRUE;
}

// ---- The page ----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVoipWnd, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_VOIP_MIC_ARRAY, &CVoipWnd::OnCheckMicArray)
    ON_BN_CLICKED(IDC_VOIP_AEC, &CVoipWnd::OnCheckAEC)
END_MESSAGE_MAP()

CVoipWnd::CVoipWnd()
    : m_bMicArraySupported(FALSE),
      m_bAECSupported(FALSE),
      m_bMicArrayOn(0),
      m_bEnableAEC(0),
      m_nMicVolume(0),
      m_bStatesSaved(FALSE),
      m_nSavedAppMode(kAppModeNone),
      m_nSavedAnalogOutput(-1),
      m_bCalviraReadable(FALSE),
      m_bSavedCalvira(0),
      m_SavedMonitorStates(),
      m_bMonitorStatesRead(FALSE),
      m_nSavedRecordSource(-1),
      m_bTempFileWritten(FALSE),
      m_pImgBg(NULL),
      m_pImgEnv(NULL),
      m_pImgMicArray(NULL),
      m_pImgAecBg(NULL),
      m_pImgAecOn(NULL),
      m_pSliderTrack(NULL),
      m_pSliderFill(NULL),
      m_pSliderThumb(NULL),
      m_pSlider(NULL),
      m_rcMicArrayText(),
      m_rcAECText(),
      m_rcVolumeLabel(),
      m_rcVolumeSlider(),
      m_rcVolumeValue() {}

CVoipWnd::~CVoipWnd() {
    Gdiplus::Bitmap *images[] = {m_pImgBg,       m_pImgEnv,     m_pImgMicArray, m_pImgAecBg,
                                 m_pImgAecOn,    m_pSliderTrack, m_pSliderFill, m_pSliderThumb};
    for (Gdiplus::Bitmap *image : images) delete image;
    // The container may delete the page while destroying its parent, without the page's WM_DESTROY.
    if (m_pSlider) {
        if (m_pSlider->GetSafeHwnd()) m_pSlider->DestroyWindow();
        delete m_pSlider;
    }
}

void CVoipWnd::BuildLayout() {
    LoadInto(&m_pSliderTrack, "Karaoke\\ScrollBar.png");
    LoadInto(&m_pSliderFill, "Karaoke\\ColorBar.png");
    LoadInto(&m_pSliderThumb, "Karaoke\\Thumb.png");
}

int CVoipWnd::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    BuildLayout();
    LoadInto(&m_pImgBg, "Voip\\Voip_bg.png");
    LoadInto(&m_pImgEnv, "Voip\\Voip_Env.png");
    LoadInto(&m_pImgMicArray, "Voip\\MicArray.png");
    LoadInto(&m_pImgAecBg, "Voip\\AEC_bg.png");
    LoadInto(&m_pImgAecOn, "Voip\\AEC_On.png");

    m_bMicArraySupported = QueryMicArrayEnable(&m_bMicArrayOn);
    m_bAECSupported = QueryAECEnable(&m_bEnableAEC);

    CRect box(10, 50, 28, 68), text(28, 52, 178, 102);
    if (m_bMicArraySupported) {
        CreateCheckBox(&m_btnMicArray, IDC_VOIP_MIC_ARRAY, box, m_bMicArrayOn);
        m_rcMicArrayText = text;
        box.OffsetRect(0, 30);
        text.OffsetRect(0, 30);
    }
    if (m_bAECSupported) {
        CreateCheckBox(&m_btnAEC, IDC_VOIP_AEC, box, m_bEnableAEC);
        if (m_bEnableAEC) {
            // Found on at start-up: what the user had is kept for the way back like a switch made
            // on the page, so switching it off loses nothing.
            SaveCurrentAECStates(TRUE);
            CDevEventInstance::GetInstance()->NotifyDisableDspControls(m_bEnableAEC);
        }
        m_rcAECText = text;
        const int l = text.left, b = text.bottom;
        m_rcVolumeLabel = CRect(l - 10, b + 28, l + 90, b + 50);
        m_nMicVolume = 0;
        if (CMixerSupport *mixer = CMixerSupport::GetInstance()) {
            int volume = 0;
            if (mixer->SetMicVolume(FALSE, &volume)) m_nMicVolume = volume;
        }
        m_rcVolumeSlider = CRect(l - 10, b + 50, l + 115, b + 75);
        m_pSlider = CreateSlider(m_rcVolumeSlider);
        if (m_pSlider) {
            m_pSlider->SetRange(0, 100, m_nMicVolume);
            m_pSlider->EnableDrag(m_bEnableAEC);
        }
        m_rcVolumeValue = CRect(l + 120, b + 50, l + 144, b + 64);
    }
    theApp.CreateUIFont(&m_fontPage, theApp.m_nDefaultFontSize);
    return 0;
}

BOOL CVoipWnd::CreateCheckBox(CxSkinButton *pButton, UINT id, const RECT &rect, BOOL checked) {
    // The page sets the check mark itself, after the driver and any notice had their say.
    if (!pButton->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rect, this, id)) return FALSE;
    const CString folder = theApp.m_strSkinRoot + "DSP\\List\\";
    pButton->SetImageFiles("", ResolveSkinFile(folder + "Checkbox_big_0.png"), "NULL", "NULL", "", "", 0, 0, 0);
    pButton->SetPowerImage(ResolveSkinFile(folder + "Checkbox_big_1.png"));
    if (m_pBkDC) pButton->UpdateBgDC(m_pBkDC, rect.left, rect.top);
    pButton->SetChecked(checked);
    return TRUE;
}

void CVoipWnd::SetCheck(CxSkinButton *pButton, BOOL checked) {
    if (pButton->GetSafeHwnd()) pButton->SetChecked(checked);
}

CMySlider *CVoipWnd::CreateSlider(const RECT &rect) {
    CMySlider *slider = new CMySlider(this);
    slider->m_nStyle = CMySlider::STYLE_HORIZONTAL;
    if (!slider->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, rect, this, IDC_VOIP_MIC_VOLUME)) {
        delete slider;
        return NULL;
    }
    if (m_pBkDC) slider->SetSkin(m_pSliderTrack, m_pSliderFill, m_pSliderThumb, m_pBkDC->GetSafeHdc(), rect);
    return slider;
}

void CVoipWnd::OnDestroy() {
    if (m_pSlider) {
        if (m_pSlider->GetSafeHwnd()) m_pSlider->DestroyWindow();
        delete m_pSlider;
        m_pSlider = NULL;
    }
    m_fontPage.DeleteObject();
    CBaseWnd::OnDestroy();
}

void CVoipWnd::Refresh() {
    if (m_bMicArraySupported) {
        QueryMicArrayEnable(&m_bMicArrayOn);
        SetCheck(&m_btnMicArray, m_bMicArrayOn);
    }
    if (m_bAECSupported) {
        QueryAECEnable(&m_bEnableAEC);
        SetCheck(&m_btnAEC, m_bEnableAEC);
    }
    UpdateImageDraw();
}

LRESULT CVoipWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MYSLIDER_CHANGED) OnSliderChanged(reinterpret_cast<CMySlider *>(wParam));
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

// ---- Device events -----------------------------------------------------------------------------------

int CVoipWnd::OnCallbackVistaMixer(int message, int word1, int word2, int word3, int word4) {
    const DWORD words[4] = {DWORD(word1), DWORD(word2), DWORD(word3), DWORD(word4)};
    VtLogPrintf("CVoipWnd::OnCallbackVistaMixer----uMsg(%4x), guid (%s) \n", message,
                (LPCSTR)CVMixFunc::FormatGuid(words));
    if (UINT(message) == kEndpointCallbackVolume) OnMixerChange();
    return 0;
}

void CVoipWnd::OnMixerChange() {
    if (RefreshMicVolume() && GetSafeHwnd()) {
        CClientDC dc(this);
        DrawMicVolumeValue(&dc);
    }
}

void CVoipWnd::OnDspSettingChanged(int, CString) { OnChangeRecordSource(0); }

// A change made elsewhere ends voice chat; what the page saved stays saved for its own switch.
// The box follows the driver even when another listener switched it off first.
void CVoipWnd::OnChangeRecordSource(int) {
    if (m_bAECSupported) {
        int on = 0;
        if (QueryAECEnable(&on)) {
            if (on) SetAECEnable(0);
            m_bEnableAEC = 0;
        }
        SetCheck(&m_btnAEC, m_bEnableAEC);
    }
    UpdateMicVolumeControls();
    UpdateImageDraw();
}

// ---- Microphone volume -------------------------------------------------------------------------------

BOOL CVoipWnd::RefreshMicVolume() {
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    int volume = 0;
    if (!mixer || !mixer->SetMicVolume(FALSE, &volume) || volume == m_nMicVolume) return FALSE;
    m_nMicVolume = volume;
    if (m_pSlider && m_pSlider->GetSafeHwnd()) m_pSlider->SetPos(volume);
    return TRUE;
}

void CVoipWnd::UpdateMicVolumeControls() {
    if (m_pSlider && m_pSlider->GetSafeHwnd()) m_pSlider->EnableDrag(m_bEnableAEC);
    RefreshMicVolume();
    RedrawVolume();
}

void CVoipWnd::RedrawVolume() {
    if (!GetSafeHwnd() || !m_bAECSupported) return;
    CClientDC dc(this);
    DrawMicVolumeLabel(&dc);
    DrawMicVolumeValue(&dc);
}

void CVoipWnd::OnSliderChanged(CMySlider *pSlider) {
    if (!pSlider || pSlider != m_pSlider) return;
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    int volume = pSlider->m_nPos;
    if (mixer && mixer->SetMicVolume(TRUE, &volume)) {
        m_nMicVolume = pSlider->m_nPos;
        RedrawVolume();
    } else {
        pSlider->SetPos(m_nMicVolume);
    }
}

// ---- Microphone array --------------------------------------------------------------------------------

void CVoipWnd::OnCheckMicArray() {
    CMixerSupport *mixer = CMixerSupport::GetInstance();
    const BOOL mic = mixer && mixer->IsMicSelected();
    if (!m_bMicArrayOn && CNoticeDlg::GetShowMicArrayNotice()) {
        CNoticeDlg notice(kNoticeMicArray);
        notice.SetButtonStyle(kMessageButtonsOkCancel);
        if (notice.DoModal() != IDOK) {
            SetCheck(&m_btnMicArray, m_bMicArrayOn);
            return;
        }
    }
    m_bMicArrayOn = !m_bMicArrayOn;
    SetCheck(&m_btnMicArray, m_bMicArrayOn);
    SetMicArrayEnable(m_bMicArrayOn);
    if (m_bMicArrayOn && !mic) {
        if (IsVistaOrLater())
            CVistaKaraoakeFunc::GetInstance()->SetMicAsDefault();
        else if (mixer) {
            int select = 1;
            mixer->SelectMicLine(TRUE, &select);
        }
    }
    UpdateImageDraw();
}

// ---- Echo cancellation -------------------------------------------------------------------------------

CString CVoipWnd::TempParamsPath() {
    char temp[MAX_PATH] = {0};
    ::GetTempPathA(MAX_PATH, temp);
    CString path(temp);
    if (!path.IsEmpty() && path[path.GetLength() - 1] != '\\') path += '\\';
    return path + kVoipTempParamsFile;
}

BOOL CVoipWnd::SaveParamsToTemp() {
    const CString path = TempParamsPath();
    // A file left by anyone else is never what this page saved.
    ::DeleteFileA(path);
    m_bTempFileWritten = CDriverInstance2::GetInstance()->SaveParamsFile(path);
    if (!m_bTempFileWritten) VtLogPrintf("CVoipWnd::SaveParamsToTemp failed (%s) \n", (LPCSTR)path);
    return m_bTempFileWritten;
}

BOOL CVoipWnd::LoadParamsFromTemp() {
    if (!m_bTempFileWritten) return FALSE;
    const CString path = TempParamsPath();
    const BOOL loaded = CDriverInstance2::GetInstance()->LoadParamsFile(path);
    ::DeleteFileA(path);
    m_bTempFileWritten = FALSE;
    return loaded;
}

void CVoipWnd::SaveCurrentAECStates(BOOL saveFile) {
    m_bStatesSaved = saveFile;
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    const int mode = ReadAppModeSetting();
    BOOL settingsKept = TRUE;
    if (IsValidAppMode(mode)) {
        m_nSavedAppMode = mode;
        theApp.SetAppMode(kAppModeNone);
    } else {
        m_nSavedAppMode = kAppModeNone;
        if (saveFile) settingsKept = SaveParamsToTemp();
    }
    // Without a copy of the user's settings the preset would overwrite them for good.
    if (settingsKept) {
        CString program = theApp.m_strProgramFolder;
        program.TrimRight('\\');
        CString preset;
        preset.Format("%s\\AppMode\\Hifi.dat", (LPCSTR)program);
        driver->LoadParamsFile(preset);
    }
    m_nSavedAnalogOutput = CDspFuncSupport::getAnalogOutputIndex();
    CDspFuncSupport::setAnalogOutput(1);
    m_bSavedCalvira = 0;
    m_bCalviraReadable = driver->VTSUP_W_GetCalviraEnable(&m_bSavedCalvira);
    if (m_bCalviraReadable && m_bSavedCalvira) {
        driver->VTSUP_W_SetCalviraEnable(0);
        if (CTonvaleDlg *main = MainDialog()) main->RefreshCalviraState();
    }
    m_bMonitorStatesRead = FALSE;
    if (CMixerSupport *mixer = CMixerSupport::GetInstance()) {
        for (int &state : m_SavedMonitorStates) state = 0;
        mixer->SetMonitorStates(FALSE, m_SavedMonitorStates);
        m_bMonitorStatesRead = TRUE;
        int off[kMonitorLines] = {0};
        mixer->SetMonitorStates(TRUE, off);
    }
}

void CVoipWnd::RestoreAECStates() {
    g_tRecordSourceStamp = time(NULL);
    if (m_nSavedRecordSource >= 0) {
        if (IsVistaOrLater())
            CVistaKaraoakeFunc::GetInstance()->SetDefaultRecordByIndex(m_nSavedRecordSource);
        else if (CMixerSupport *mixer = CMixerSupport::GetInstance())
            mixer->SetRecordSourceIndex(m_nSavedRecordSource);
        m_nSavedRecordSource = -1;
    }
    if (!m_bStatesSaved) return;
    m_bStatesSaved = FALSE;
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    if (IsValidAppMode(m_nSavedAppMode))
        theApp.SetAppMode(m_nSavedAppMode);
    else
        LoadParamsFromTemp();
    CDspFuncSupport::setAnalogOutput(m_nSavedAnalogOutput);
    if (m_bCalviraReadable && m_bSavedCalvira) {
        if (driver->VTSUP_W_SetCalviraEnable(m_bSavedCalvira)) {
            if (CTonvaleDlg *main = MainDialog()) main->RefreshCalviraState();
        }
    }
    if (m_bMonitorStatesRead) {
        if (CMixerSupport *mixer = CMixerSupport::GetInstance()) mixer->SetMonitorStates(TRUE, m_SavedMonitorStates);
    }
}

void CVoipWnd::OnCheckAEC() {
    VtLogPrintf("OnCheckAEC m_bEnableAEC(%d) \n", m_bEnableAEC);
    BOOL cancelled = FALSE;
    const BOOL switchingOn = !m_bEnableAEC;
    if (!switchingOn) {
        VtLogPrintf("AEC on -> off \n");
        RestoreAECStates();
    } else {
        VtLogPrintf("AEC off -> on \n");
        if (CNoticeDlg::GetShowAecNotice()) {
            CNoticeDlg notice(kNoticeAec);
            notice.SetButtonStyle(kMessageButtonsOkCancel);
            if (notice.DoModal() != IDOK) cancelled = TRUE;
        }
        if (!cancelled) {
            VtLogPrintf("Begin to open AEC \n");
            m_nSavedRecordSource = -1;
            if (IsVistaOrLater()) {
                VtLogPrintf("Vista open aec \n");
                CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
                const BOOL mic = karaoke->IsMicDefault();
                int index = -1;
                karaoke->GetDefaultRecordIndex(&index);
                if (!mic) {
                    m_nSavedRecordSource = index;
                    karaoke->SetMicAsDefault();
                }
            } else if (CMixerSupport *mixer = CMixerSupport::GetInstance()) {
                VtLogPrintf("xp open aec \n");
                int mic = 0;
                mixer->SelectMicLine(FALSE, &mic);
                VtLogPrintf("is mic select (%d) \n", mic);
                int index = -1;
                mixer->GetRecordSourceIndex(&index);
                VtLogPrintf("current default dev (%d) \n", index);
                if (!mic) {
                    m_nSavedRecordSource = index;
                    VtLogPrintf("current default dev not mic, Set it \n");
                    mixer->SelectMicAsRecordSource();
                }
            }
            VtLogPrintf("go SaveCurrentAECStates, Set it \n");
            SaveCurrentAECStates(TRUE);
            VtLogPrintf("end SaveCurrentAECStates, Set it \n");
        }
    }
    VtLogPrintf("change AEC or not \n");
    if (!cancelled) {
        // From the state the click saw: restoring may have run the page's own change handler.
        m_bEnableAEC = switchingOn;
        SetCheck(&m_btnAEC, m_bEnableAEC);
        VtLogPrintf("call VtlSetAECEnable (%d)\n", m_bEnableAEC);
        const BOOL result = SetAECEnable(m_bEnableAEC);
        if (!result && switchingOn) {
            // Refused: the card goes back to what the user had and the box stays off.
            VtLogPrintf("VtlSetAECEnable refused, restore \n");
            RestoreAECStates();
            m_bEnableAEC = 0;
            SetCheck(&m_btnAEC, FALSE);
        }
        UpdateMicVolumeControls();
    } else {
        SetCheck(&m_btnAEC, m_bEnableAEC);
    }
    VtLogPrintf("UpdateImageDraw\n");
    UpdateImageDraw();
    VtLogPrintf("end of check AEC \n");
}

// ---- Drawing -----------------------------------------------------------------------------------------

BOOL CVoipWnd::OnEraseBkgnd(CDC *) { return TRUE; }

void CVoipWnd::RestoreBackground(CDC *pDC, const RECT &rect) {
    if (m_pBkDC)
        pDC->BitBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, m_pBkDC, rect.left, rect.top,
                    SRCCOPY);
    else
        pDC->FillSolidRect(&rect, RGB(0, 0, 0));
}

void CVoipWnd::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    RestoreBackground(&dc, client);
    DrawTexts(&dc);
    DrawImages(&dc);
    if (m_bAECSupported) {
        DrawMicVolumeLabel(&dc);
        DrawMicVolumeValue(&dc);
    }
}

void CVoipWnd::DrawImages(CDC *pDC) {
    Gdiplus::Graphics g(pDC->GetSafeHdc());
    auto draw = [&](Gdiplus::Bitmap *image) {
        if (image) g.DrawImage(image, kImageX, kImageY, int(image->GetWidth()), int(image->GetHeight()));
    };
    draw(m_pImgBg);
    draw(m_pImgAecBg);
    if (m_bMicArraySupported && m_bMicArrayOn) draw(m_pImgMicArray);
    draw(m_pImgEnv);
    if (m_bAECSupported && m_bEnableAEC) draw(m_pImgAecOn);
}

void CVoipWnd::UpdateImageDraw() {
    if (!GetSafeHwnd()) return;
    CClientDC dc(this);
    DrawImages(&dc);
}

void CVoipWnd::DrawTexts(CDC *pDC) {
    const int dpi = theApp.m_nDpi > 0 ? theApp.m_nDpi : 96;
    CFont font;
    LOGFONTA lf = {};
    lf.lfHeight = MulDiv(10560 / dpi, dpi, 72) / 10;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, theApp.m_strFaceName, LF_FACESIZE);
    font.CreateFontIndirect(&lf);
    CFont *old = pDC->SelectObject(&font);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(kTextColour);
    if (m_bMicArraySupported) {
        CRect r(m_rcMicArrayText);
        pDC->DrawText(theApp.GetResString("IDS_VOIP_MIC_ARRAY_ENABLE"), &r, DT_WORDBREAK);
    }
    if (m_bAECSupported) {
        CRect r(m_rcAECText);
        pDC->DrawText(theApp.GetResString("IDS_VOIP_AEC_ENABLE"), &r, DT_WORDBREAK);
    }
    pDC->SelectObject(old);
}

void CVoipWnd::DrawMicVolumeLabel(CDC *pDC) {
    RestoreBackground(pDC, m_rcVolumeLabel);
    CFont *old = m_fontPage.GetSafeHandle() ? pDC->SelectObject(&m_fontPage) : NULL;
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_bEnableAEC ? theApp.m_crTextActive : theApp.m_crTextDisabled);
    CRect r(m_rcVolumeLabel);
    pDC->DrawText("Mic Volume", &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (old) pDC->SelectObject(old);
}

void CVoipWnd::DrawMicVolumeValue(CDC *pDC) {
    RestoreBackground(pDC, m_rcVolumeValue);
    pDC->FillSolidRect(&m_rcVolumeValue, kValueBox);
    CFont *old = m_fontPage.GetSafeHandle() ? pDC->SelectObject(&m_fontPage) : NULL;
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(m_bEnableAEC ? theApp.m_crTextActive : theApp.m_crTextDisabled);
    CString value;
    value.Format("%d", m_nMicVolume);
    CRect r(m_rcVolumeValue);
    pDC->DrawText(value, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (old) pDC->SelectObject(old);
}
