#include "mixer_page.h"

#include <cstring>

#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "mic_array_rules.h"
#include "mixer_api.h"
#include "mixer_property.h"
#include "mixer_support.h"
#include "platform_probes.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "vmix_func.h"
#include "vt_log.h"

namespace {

// Rows of a column, relative to its left edge x and the view's top T.
const int kPanelTop = 32, kPanelWidth = 25, kPanelBottom = 130;
const int kBalanceX = 2, kBalanceY = 22, kBalanceW = 21, kBalanceH = 2;
const int kVolumeX = 6, kVolumeY = 44, kVolumeW = 3, kVolumeH = 66;
const int kButtonX = 6, kButtonY = 113, kButtonW = 13, kButtonH = 12;
const int kMonitorY = 131, kMonitorW = 25, kMonitorH = 15;
const int kAdvanceX = 25, kAdvanceW = 10;

bool InRange(UINT id, UINT first, int count) { return id >= first && id < first + UINT(count); }

}  // namespace

CBaseWnd *NewMixerPage() { return new CMixerPage; }

BEGIN_MESSAGE_MAP(CMixerPage, CBaseWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SHOWWINDOW()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CMixerPage::CMixerPage()
    : m_bVisible(FALSE),
      m_pPlaybackDC(NULL),
      m_pRecordDC(NULL),
      m_pSubPanelGreen(NULL),
      m_pSubPanelBrown(NULL),
      m_nViewMode(kMixerViewNone),
      m_nSpeakerSliders(0),
      m_nEndpointCount(0),
      m_hMixer(NULL),
      m_dwRecordLineCount(0),
      m_dwPlaybackLineCount(0),
      m_bLoopbackTipAdded(FALSE),
      m_nAltIndex(-1) {
    const BOOL vista = IsVistaOrLater();
    m_nColumnX = vista ? 32 : 12;
    m_nPlaybackTop = m_nRecordTop = vista ? 25 : 30;
    m_nPlaybackPitch = vista ? 45 : 39;
    m_nRecordPitch = 39;
    m_nEndpointPitch = 45;
    for (int j = 0; j < kMaxEndpoints; ++j) {
        m_bEndpointAdvanced[j] = FALSE;
        m_hEndpoints[j] = 0;
        m_nEndpointFormFactors[j] = 0;
        m_guidEndpoints[j] = kNoGuid;
        m_pEndpointSliders[j] = NULL;
        m_pEndpointDefault[j] = NULL;
        m_pEndpointMonitor[j] = NULL;
    }
    for (int k = 0; k < kMaxLines; ++k) {
        m_dwRecordLineIds[k] = m_dwRecordTypes[k] = 0;
        m_dwPlaybackLineIds[k] = m_dwPlaybackTypes[k] = 0;
    }
    m_szMixerName[0] = 0;
}

CMixerPage::~CMixerPage() { ReleaseResources(); }

BOOL CMixerPage::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                        CWnd *pParentWnd, UINT nID, void *pContext) {
    m_rcPage = rect;
    return CBaseWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

void CMixerPage::SetViewSurfaces(CDC *pPlayback, CDC *pRecord) {
    m_pPlaybackDC = pPlayback;
    m_pRecordDC = pRecord;
    SetBackgroundDC(pPlayback);
}

int CMixerPage::ColumnX(int column, BOOL recordView) const {
    const int pitch = !recordView ? m_nPlaybackPitch : (IsVistaOrLater() ? m_nEndpointPitch : m_nRecordPitch);
    return m_nColumnX + column * pitch;
}

// ---- Creation -----------------------------------------------------------------------------------

int CMixerPage::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    m_pSubPanelGreen = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "subPanel_Green.png"));
    m_pSubPanelBrown = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + "subPanel_Brown.png"));
    m_skin.Load();
    m_nViewMode = kMixerViewPlayback;
    SetBackgroundDC(m_pPlaybackDC);
    BuildTabButtons();
    CreateControls(theApp.m_strMixerDeviceName);
    m_recordNames.SetIniPath(theApp.m_strSettingsFile);
    m_recordNames.Load();
    BuildEndpointList();
    UpdateSliders();
    RefreshLineStates();
    SwitchView();
    return 0;
}

void CMixerPage::BuildTab(CxSkinButton *pair, CRect rect, UINT id, const char *prefix, const char *captionKey,
                          const char *tipKey) {
    const CString folder = theApp.m_strSkinRoot + "Mixer\\";
    const CString caption = EllipsizeText(theApp.GetResString(captionKey), 8);
    for (int i = 0; i < 2; ++i) {
        CxSkinButton &b = pair[i];
        b.Create(caption, WS_CHILD | BS_PUSHBUTTON, rect, this, id);
        const CString base = folder + prefix;
        b.SetImageFiles("", ResolveSkinFile(base + "Normal.png"), ResolveSkinFile(base + "Click.png"),
                        ResolveSkinFile(base + "Over.png"), "", "", 1, 0, 0);
        b.SetPowerImage(ResolveSkinFile(base + "Click.png"));
        b.SetTipText(theApp.GetResString(tipKey));
        b.m_crText = 0xC8C8C8C8;
        b.m_crTextActive = 0xC8141414;
        b.UpdateBgDC(i == 0 ? m_pPlaybackDC : m_pRecordDC, rect.left, rect.top);
    }
}

void CMixerPage::BuildTabButtons() {
    CRect playback(m_nColumnX, 6, m_nColumnX + 70, 34);
    BuildTab(m_btnPlayback, playback, IDC_MIXER_TAB_PLAYBACK, "Btn15_", "IDS_MIXER_LBL_PLAYBACK_Txt",
             "IDS_MIXER_LBL_PLAYBACK");
    CRect record = playback;
    record.OffsetRect(80, 0);
    BuildTab(m_btnRecord, record, IDC_MIXER_TAB_RECORD, "Btn16_", "IDS_MIXER_LBL_RECORD_Txt", "IDS_MIXER_LBL_RECORD");
    const CRect reset(record.right + 160, record.top + 6, record.right + 160 + 45, record.top + 6 + 18);
    m_btnReset.Create("Reset", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, reset, this, IDC_MIXER_RESET);
    m_btnReset.UseSharedStyle(7);
    m_btnReset.SetTipText(theApp.GetResString("IDS_RESET"));
    m_btnReset.UpdateBgDC(m_pPlaybackDC, reset.left, reset.top);
}

void CMixerPage::DrawPanelInto(CDC *pSurface, int x, int top) {
    if (!pSurface || !m_skin.m_pPanel) return;
    Gdiplus::Graphics g(pSurface->GetSafeHdc());
    g.DrawImage(m_skin.m_pPanel, x, top + kPanelTop, kPanelWidth, kPanelBottom - kPanelTop);
}

CMySlider *CMixerPage::CreateLineSlider(UINT id, int kind) {
    int column = 0;
    BOOL record = FALSE;
    Gdiplus::Bitmap *track = NULL, *fill = NULL, *thumb = NULL;
    if (InRange(id, IDC_MIXER_PLAYBACK_VOLUME, kMaxColumns) || InRange(id, IDC_MIXER_PLAYBACK_BALANCE, kMaxColumns)) {
        column = int(id - (id >= IDC_MIXER_PLAYBACK_BALANCE ? IDC_MIXER_PLAYBACK_BALANCE : IDC_MIXER_PLAYBACK_VOLUME));
        track = m_skin.m_pTrackVBlack, fill = m_skin.m_pTrackVGreen, thumb = m_skin.m_pThumbVGreen;
    } else if (InRange(id, IDC_MIXER_SPEAKER_LEVEL, kMaxSpeakers)) {
        column = int(m_dwPlaybackLineCount) + int(id - IDC_MIXER_SPEAKER_LEVEL);
        track = m_skin.m_pTrackVBlack, fill = m_skin.m_pTrackVGreen, thumb = m_skin.m_pThumbVGreen;
    } else if (InRange(id, IDC_MIXER_RECORD_VOLUME, kMaxColumns) || InRange(id, IDC_MIXER_RECORD_BALANCE, kMaxColumns)) {
        column = int(id - (id >= IDC_MIXER_RECORD_BALANCE ? IDC_MIXER_RECORD_BALANCE : IDC_MIXER_RECORD_VOLUME));
        record = TRUE;
        track = m_skin.m_pTrackVBlackRecord, fill = m_skin.m_pTrackVRed, thumb = m_skin.m_pThumbVRed;
    } else if (InRange(id, IDC_MIXER_ENDPOINT_VOLUME, kMaxColumns)) {
        column = int(id - IDC_MIXER_ENDPOINT_VOLUME);
        record = TRUE;
        track = m_skin.m_pTrackVBlackRecord, fill = m_skin.m_pTrackVRed, thumb = m_skin.m_pThumbVRed;
    } else {
        return NULL;
    }
    const int x = ColumnX(column, record);
    const int top = record ? m_nRecordTop : m_nPlaybackTop;
    CDC *surface = ViewSurface(record);
    CRect r;
    if (kind == CMySlider::STYLE_HORIZONTAL) {
        track = fill = m_skin.m_pTrackH;
        thumb = m_skin.m_pThumbH;
        r.SetRect(x + kBalanceX, top + kBalanceY, x + kBalanceX + kBalanceW, top + kBalanceY + kBalanceH);
    } else {
        DrawPanelInto(surface, x, top);
        r.SetRect(x + kVolumeX, top + kVolumeY, x + kVolumeX + kVolumeW, top + kVolumeY + kVolumeH);
    }
    CMySlider *slider = new CMySlider(this);
    slider->m_nStyle = kind;
    if (!slider->Create(NULL, NULL, WS_CHILD | WS_VISIBLE, r, this, id)) {
        delete slider;
        return NULL;
    }
    m_arrOwned.Add(slider);
    if (surface) slider->SetSkin(track, fill, thumb, surface->GetSafeHdc(), r);
    return slider;
}

CxSkinButton *CMixerPage::CreateLineButton(UINT id) {
    BOOL record = TRUE;
    int column = 0;
    CRect r;
    CString normal, checked, down = "NULL", tip;
    auto at = [&](int dx, int dy, int w, int h) {
        const int x = ColumnX(column, record), top = record ? m_nRecordTop : m_nPlaybackTop;
        r.SetRect(x + dx, top + dy, x + dx + w, top + dy + h);
    };
    if (InRange(id, IDC_MIXER_PLAYBACK_MUTE, kMaxColumns)) {
        column = int(id - IDC_MIXER_PLAYBACK_MUTE), record = FALSE;
        at(kButtonX, kButtonY, kButtonW, kButtonH);
        normal = m_skin.m_strMute, checked = m_skin.m_strUnMute, tip = theApp.GetResString("IDS_VOLUME_MUTE");
    } else if (InRange(id, IDC_MIXER_RECORD_SELECT, kMaxColumns) || InRange(id, IDC_MIXER_ENDPOINT_DEFAULT, kMaxColumns)) {
        column = int(id - (id >= IDC_MIXER_ENDPOINT_DEFAULT ? IDC_MIXER_ENDPOINT_DEFAULT : IDC_MIXER_RECORD_SELECT));
        at(kButtonX, kButtonY, kButtonW, kButtonH);
        normal = m_skin.m_strRecOff, checked = m_skin.m_strRecOn, tip = theApp.GetResString("IDS_MIXER_Tip_Record_Select");
    } else if (InRange(id, IDC_MIXER_RECORD_MONITOR, kMaxColumns) || InRange(id, IDC_MIXER_ENDPOINT_MONITOR, kMaxColumns)) {
        column = int(id - (id >= IDC_MIXER_RECORD_MONITOR ? IDC_MIXER_RECORD_MONITOR : IDC_MIXER_ENDPOINT_MONITOR));
        at(0, kMonitorY, kMonitorW, kMonitorH);
        normal = m_skin.m_strMonitorOff, checked = m_skin.m_strMonitorOn, tip = theApp.GetResString("IDS_MIXER_RECORD_MONITOR");
    } else if (InRange(id, IDC_MIXER_RECORD_ADVANCE, kMaxColumns) || InRange(id, IDC_MIXER_ENDPOINT_ADVANCE, kMaxColumns)) {
        column = int(id - (id >= IDC_MIXER_RECORD_ADVANCE ? IDC_MIXER_RECORD_ADVANCE : IDC_MIXER_ENDPOINT_ADVANCE));
        at(kAdvanceX, kMonitorY, kAdvanceW, kMonitorH);
        normal = m_skin.m_strAdvanceNormal, down = m_skin.m_strAdvanceClick, tip = theApp.GetResString("IDS_MIXER_RECORD_ADVANCE");
    } else {
        return NULL;
    }
    CxSkinButton *button = new CxSkinButton;
    if (!button->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, r, this, id)) {
        delete button;
        return NULL;
    }
    m_arrOwned.Add(button);
    button->SetImageFiles("", ResolveSkinFile(normal), down == "NULL" ? down : ResolveSkinFile(down), "NULL", "", "",
                          0, 0, 0);
    if (!checked.IsEmpty()) button->SetPowerImage(ResolveSkinFile(checked));
    button->SetTipText(tip);
    button->UpdateBgDC(ViewSurface(record), r.left, r.top);
    return button;
}

CMySlider *CMixerPage::Slider(UINT id) const {
    return dynamic_cast<CMySlider *>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, int(id))));
}

CxSkinButton *CMixerPage::Button(UINT id) const {
    return dynamic_cast<CxSkinButton *>(CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, int(id))));
}

void CMixerPage::ShowRange(UINT first, int count, BOOL show) {
    for (int i = 0; i < count; ++i)
        if (CWnd *child = Child(first + UINT(i))) child->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CMixerPage::DestroyRange(UINT first, int count) {
    for (int i = 0; i < count; ++i) {
        HWND child = ::GetDlgItem(m_hWnd, int(first) + i);
        if (!child) continue;
        CWnd *object = CWnd::FromHandlePermanent(child);
        for (INT_PTR n = 0; n < m_arrOwned.GetSize(); ++n) {
            if (m_arrOwned[n] != object) continue;
            m_arrOwned.RemoveAt(n);
            object->DestroyWindow();
            delete object;
            break;
        }
    }
}

// ---- Views --------------------------------------------------------------------------------------

void CMixerPage::SwitchView() {
    const BOOL vista = IsVistaOrLater();
    const BOOL record = m_nViewMode == kMixerViewRecord;
    SetBackgroundDC(ViewSurface(record));
    for (int i = 0; i < 2; ++i) {
        const BOOL shown = (i == 1) == record;
        m_btnPlayback[i].ShowWindow(shown ? SW_SHOW : SW_HIDE);
        m_btnRecord[i].ShowWindow(shown ? SW_SHOW : SW_HIDE);
        m_btnPlayback[i].SetChecked(!record);
        m_btnRecord[i].SetChecked(record);
    }
    CRect reset;
    m_btnReset.GetWindowRect(&reset);
    ScreenToClient(&reset);
    m_btnReset.UpdateBgDC(ViewSurface(record), reset.left, reset.top);
    m_btnReset.Invalidate(FALSE);
    CreateMixerControlRecord();
    const int lines = int(m_dwPlaybackLineCount), records = int(m_dwRecordLineCount);
    static const UINT kPlaybackRanges[] = {IDC_MIXER_PLAYBACK_VOLUME, IDC_MIXER_PLAYBACK_BALANCE,
                                           IDC_MIXER_PLAYBACK_MUTE};
    static const UINT kRecordRanges[] = {IDC_MIXER_RECORD_VOLUME, IDC_MIXER_RECORD_BALANCE, IDC_MIXER_RECORD_SELECT,
                                         IDC_MIXER_RECORD_MONITOR, IDC_MIXER_RECORD_ADVANCE};
    static const UINT kEndpointRanges[] = {IDC_MIXER_ENDPOINT_VOLUME, IDC_MIXER_ENDPOINT_DEFAULT,
                                           IDC_MIXER_ENDPOINT_MONITOR, IDC_MIXER_ENDPOINT_ADVANCE};
    if (!vista) {
        if (!record) {
            RefreshPlaybackSliders();
            RefreshPlaybackMutes();
        } else {
            RefreshRecordSliders();
            RefreshRecordStates();
        }
        for (UINT id : kRecordRanges) ShowRange(id, records, record);
        for (UINT id : kPlaybackRanges) ShowRange(id, lines, !record);
    } else {
        for (UINT id : kEndpointRanges) ShowRange(id, m_nEndpointCount, record);
    }
    ShowRange(IDC_MIXER_SPEAKER_LEVEL, m_nSpeakerSliders, !record);
}

void CMixerPage::OnTabCommand(UINT id) {
    const int mode = id == IDC_MIXER_TAB_PLAYBACK ? kMixerViewPlayback : kMixerViewRecord;
    if (mode == m_nViewMode) return;
    if (id == IDC_MIXER_TAB_PLAYBACK) ReloadSpeakerSliders();
    m_nViewMode = mode;
    SwitchView();
    Invalidate(TRUE);
}

void CMixerPage::Refresh() {
    RebuildSpeakerSliders();
    if (IsVistaOrLater()) {
        RefreshVistaDevices();
    } else {
        UpdateSliders();
        RefreshLineStates();
    }
    SwitchView();
}

void CMixerPage::OnChangSpk() {
    if (!m_bVisible || m_nViewMode != kMixerViewPlayback) return;
    RebuildSpeakerSliders();
    Invalidate(TRUE);
}

void CMixerPage::OnShowWindow(BOOL bShow, UINT nStatus) {
    m_bVisible = bShow;
    CBaseWnd::OnShowWindow(bShow, nStatus);
}

// ---- Messages -----------------------------------------------------------------------------------

LRESULT CMixerPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == MM_MIXM_LINE_CHANGE || message == MM_MIXM_CONTROL_CHANGE) {
        RefreshLineStates();
        UpdateSliders();
    } else if (message == WM_MYSLIDER_CHANGED) {
        DoMixerScrollEvent(reinterpret_cast<CMySlider *>(wParam));
    }
    return CBaseWnd::WindowProc(message, wParam, lParam);
}

BOOL CMixerPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == IDC_MIXER_RESET) {
        OnReset();
    } else if (id == IDC_MIXER_TAB_PLAYBACK || id == IDC_MIXER_TAB_RECORD) {
        OnTabCommand(id);
    } else {
        return OnButtonCommand(id);
    }
    return CBaseWnd::OnCommand(wParam, lParam);
}

BOOL CMixerPage::OnButtonCommand(UINT id) {
    if (InRange(id, IDC_MIXER_PLAYBACK_MUTE, int(m_dwPlaybackLineCount))) {
        ToggleMute(int(id - IDC_MIXER_PLAYBACK_MUTE));
        return TRUE;
    }
    if (InRange(id, IDC_MIXER_RECORD_MONITOR, int(m_dwRecordLineCount)))
        return ToggleMonitoring(int(id - IDC_MIXER_RECORD_MONITOR));
    if (InRange(id, IDC_MIXER_RECORD_SELECT, int(m_dwRecordLineCount)))
        return SelectRecordSource(int(id - IDC_MIXER_RECORD_SELECT));
    if (InRange(id, IDC_MIXER_RECORD_ADVANCE, int(m_dwRecordLineCount))) {
        OpenAdvanced(int(id - IDC_MIXER_RECORD_ADVANCE));
        return TRUE;
    }
    if (InRange(id, IDC_MIXER_ENDPOINT_DEFAULT, m_nEndpointCount))
        return SelectDefaultEndpoint(int(id - IDC_MIXER_ENDPOINT_DEFAULT));
    if (InRange(id, IDC_MIXER_ENDPOINT_MONITOR, m_nEndpointCount))
        return ToggleEndpointMonitor(int(id - IDC_MIXER_ENDPOINT_MONITOR));
    if (InRange(id, IDC_MIXER_ENDPOINT_ADVANCE, m_nEndpointCount))
        return OpenEndpointAdvanced(int(id - IDC_MIXER_ENDPOINT_ADVANCE));
    return FALSE;
}

void CMixerPage::DoMixerScrollEvent(CMySlider *pSlider) {
    if (!pSlider || !::IsWindow(pSlider->GetSafeHwnd()) || pSlider->GetParent() != this) return;
    const UINT id = UINT(pSlider->GetDlgCtrlID());
    const int pos = pSlider->m_nPos;
    const int lines = int(m_dwPlaybackLineCount), records = int(m_dwRecordLineCount);
    auto write = [&](DWORD destination, DWORD lineId, UINT volumeId, UINT balanceId, int k, BOOL isBalance) {
        CMySlider *volume = Slider(volumeId + UINT(k)), *balance = Slider(balanceId + UINT(k));
        DWORD v = DWORD(isBalance ? (volume ? volume->m_nPos : 0) : pos);
        int b = isBalance ? pos : (balance ? balance->m_nPos : 0);
        if (isBalance) VtLogPrintf("nBalance :%d\n", b);
        CMixerApi::SetLineControlVolume(m_hMixer, destination, TRUE, lineId, &v, &b);
    };
    if (InRange(id, IDC_MIXER_PLAYBACK_VOLUME, lines)) {
        const int k = int(id - IDC_MIXER_PLAYBACK_VOLUME);
        write(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_dwPlaybackLineIds[k], IDC_MIXER_PLAYBACK_VOLUME,
              IDC_MIXER_PLAYBACK_BALANCE, k, FALSE);
    } else if (InRange(id, IDC_MIXER_PLAYBACK_BALANCE, lines)) {
        const int k = int(id - IDC_MIXER_PLAYBACK_BALANCE);
        write(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, m_dwPlaybackLineIds[k], IDC_MIXER_PLAYBACK_VOLUME,
              IDC_MIXER_PLAYBACK_BALANCE, k, TRUE);
    } else if (InRange(id, IDC_MIXER_RECORD_VOLUME, records)) {
        const int k = int(id - IDC_MIXER_RECORD_VOLUME);
        write(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, m_dwRecordLineIds[k], IDC_MIXER_RECORD_VOLUME,
              IDC_MIXER_RECORD_BALANCE, k, FALSE);
    } else if (InRange(id, IDC_MIXER_RECORD_BALANCE, records)) {
        const int k = int(id - IDC_MIXER_RECORD_BALANCE);
        write(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, m_dwRecordLineIds[k], IDC_MIXER_RECORD_VOLUME,
              IDC_MIXER_RECORD_BALANCE, k, TRUE);
    } else if (InRange(id, IDC_MIXER_SPEAKER_LEVEL, m_nSpeakerSliders)) {
        const int i = int(id - IDC_MIXER_SPEAKER_LEVEL);
        pSlider->SetRange(CSpkAdvanceFunc::kMinDb, CSpkAdvanceFunc::kMaxDb, pos);
        m_speakers.SetLevelDb(m_speakers.GetChannelMap()[i], pos);
    } else if (InRange(id, IDC_MIXER_ENDPOINT_VOLUME, m_nEndpointCount)) {
        const int j = int(id - IDC_MIXER_ENDPOINT_VOLUME);
        float scalar = float(pos) / 100.0f;
        if (m_hEndpoints[j]) CVMixFunc::s_VistaSetMasterVolumeScalar(m_hEndpoints[j], TRUE, &scalar);
    }
}

void CMixerPage::OnReset() {
    if (m_nViewMode == kMixerViewPlayback) {
        ResetSpeakerLevels();
        ResetPlaybackLines();
    } else if (m_nViewMode == kMixerViewRecord) {
        ResetRecordLines();
        ResetEndpointVolumes();
    }
}

// ---- Speaker levels -----------------------------------------------------------------------------

void CMixerPage::ReloadSpeakerSliders() {
    m_speakers.RefreshFromDriver();
    const int active = m_speakers.GetActiveChannelCount();
    const int *map = m_speakers.GetChannelMap();
    for (int i = 0; i < active && i < kMaxSpeakers; ++i) {
        CMySlider *slider = Slider(IDC_MIXER_SPEAKER_LEVEL + UINT(i));
        if (!slider) continue;
        slider->ShowWindow(SW_SHOW);
        slider->SetRange(CSpkAdvanceFunc::kMinDb, CSpkAdvanceFunc::kMaxDb, m_speakers.GetLevelDb(map[i]));
        slider->SetShowTip(TRUE);
        slider->Invalidate(FALSE);
    }
}

void CMixerPage::RebuildSpeakerSliders() {
    m_speakers.RefreshFromDriver();
    const int active = m_speakers.GetActiveChannelCount();
    if (active == m_nSpeakerSliders) {
        ReloadSpeakerSliders();
        return;
    }
    DestroyRange(IDC_MIXER_SPEAKER_LEVEL, kMaxSpeakers);
    m_nSpeakerSliders = active < kMaxSpeakers ? active : kMaxSpeakers;
    const int *map = m_speakers.GetChannelMap();
    for (int i = 0; i < m_nSpeakerSliders; ++i) {
        CMySlider *slider = CreateLineSlider(IDC_MIXER_SPEAKER_LEVEL + UINT(i), CMySlider::STYLE_VERTICAL);
        if (!slider) continue;
        slider->SetRange(CSpkAdvanceFunc::kMinDb, CSpkAdvanceFunc::kMaxDb, m_speakers.GetLevelDb(map[i]));
        slider->SetShowTip(TRUE);
        if (m_nViewMode != kMixerViewPlayback) slider->ShowWindow(SW_HIDE);
    }
}

void CMixerPage::ResetSpeakerLevels() {
    m_speakers.ResetLevels();
    ReloadSpeakerSliders();
}

// ---- Destruction --------------------------------------------------------------------------------

void CMixerPage::OnDestroy() {
    CBaseWnd::OnDestroy();
    ReleaseResources();
}

// Also run by the destructor: a parent that deletes the page while its own window is being
// destroyed leaves the page's WM_DESTROY unsent.
void CMixerPage::ReleaseResources() {
    ReleaseVMixDevHandle();
    if (m_hWnd && ::IsWindow(m_hWnd)) DestroyMixerControls();
    CMixerApi::CloseMixer(&m_hMixer);
    for (INT_PTR n = m_arrOwned.GetSize() - 1; n >= 0; --n) {
        CWnd *object = static_cast<CWnd *>(m_arrOwned[n]);
        if (object->GetSafeHwnd() && ::IsWindow(object->GetSafeHwnd())) object->DestroyWindow();
        delete object;
    }
    m_arrOwned.RemoveAll();
    m_nSpeakerSliders = 0;
    m_nEndpointCount = 0;
    m_dwPlaybackLineCount = 0;
    m_dwRecordLineCount = 0;
    if (m_tip.GetSafeHwnd() && ::IsWindow(m_tip.GetSafeHwnd())) m_tip.DestroyWindow();
    delete m_pSubPanelGreen;
    m_pSubPanelGreen = NULL;
    delete m_pSubPanelBrown;
    m_pSubPanelBrown = NULL;
}
