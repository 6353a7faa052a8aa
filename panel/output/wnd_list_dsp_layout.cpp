// The list page's own window: creation and layout of the output controls, command dispatch,
// painting, destruction, and the small dialogs its buttons open.
#include <gdiplus.h>

#include <algorithm>

#include "board_identification.h"
#include "dlg_audio_input_notice.h"
#include "dlg_param_setting.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "front_panel_config_dlg.h"
#include "hdmi_label.h"
#include "platform_probes.h"
#include "quor_client.h"
#include "skin_draw.h"
#include "speaker_env.h"
#include "tonvale_app.h"
#include "voip_wnd.h"
#include "vt_log.h"
#include "wnd_list_dsp_functions.h"

namespace {

const DWORD kComboStyle = 0x50200003;  // visible child, vertical scroll bar, drop-down list
const int kComboDrop = 150;
const int kButtonHeight = 22;
const COLORREF kLabelColour = RGB(200, 200, 200);
const char kSubPanelImage[] = "subPanel_Black.png";

int Dpi() { return theApp.m_nDpi > 0 ? theApp.m_nDpi : 96; }

CString ListIcon(LPCSTR name) { return ResolveSkinFile(theApp.m_strSkinRoot + "DSP\\List\\" + name); }
CString CommonImage(LPCSTR name) { return ResolveSkinFile(theApp.m_strSkinRoot + "Common\\" + name); }

// The speaker test plays through the driver's DMA from Vista on: only when a session opens.
BOOL CanOpenQuorConnection() {
    if (!IsVistaOrLater()) return FALSE;
    VT_DEVICE_PATH_RECORD record = {};
    if (!CDriverInstance2::GetInstance()->GetDevicePathRecord(&record)) return FALSE;
    QuorDevicePathRecord path = {};
    static_assert(sizeof(record) == sizeof(path), "the device server's record is the library's");
    memcpy(&path, &record, sizeof(path));
    IQuorDevice *device = NULL;
    if (FAILED(CreateQUORDevice(&device, &path))) return FALSE;
    IQuorConnection *connection = NULL;
    const BOOL ok = SUCCEEDED(device->AcquireQuorConnection(&connection, 1));
    if (connection) connection->Release();
    device->Release();
    return ok;
}

const char kChannelConfigKey[] = "Software\\Kelpra\\ChannelConfig\\";
const REGSAM kChannelConfigAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

DWORD ReadChannelConfigValue(LPCSTR name) {
    DWORD value = 0;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kChannelConfigKey, 0, kChannelConfigAccess, &key) != ERROR_SUCCESS) return 0;
    DWORD read = 0, size = sizeof read, type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<LPBYTE>(&read), &size) == ERROR_SUCCESS &&
        size == sizeof read)
        value = read;
    RegCloseKey(key);
    return value;
}

}  // namespace

// ---- The per-user channel configuration ----------------------------------------------------------

void SaveOriginalChannelSetting(DWORD value) {
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kChannelConfigKey, 0, kChannelConfigAccess, &key) != ERROR_SUCCESS) {
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kChannelConfigKey, 0, NULL, 0, kChannelConfigAccess, NULL, &key,
                            &disposition) != ERROR_SUCCESS)
            return;
    }
    if (RegSetValueExA(key, "ChannelSetting", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value) ==
        ERROR_SUCCESS)
        VtLogPrintf("[SaveOriginalChannelSetting] Set Reg Value SUCCESS");
    RegCloseKey(key);
}

BOOL SetFrontPanelHpState(DWORD value) {
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kChannelConfigKey, 0, kChannelConfigAccess, &key) != ERROR_SUCCESS)
        return FALSE;
    const BOOL ok = RegSetValueExA(key, "FPAutoDetect", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                                   sizeof value) == ERROR_SUCCESS;
    VtLogPrintf("[SetFrontPanelHpState] RegSetValueEx FPAUTODETECT(%d)", int(value));
    RegCloseKey(key);
    return ok;
}

DWORD CWndListDspFunctions::ReadFPAutoDetect() { return ReadChannelConfigValue("FPAutoDetect"); }
DWORD CWndListDspFunctions::ReadChannelSetting() { return ReadChannelConfigValue("ChannelSetting"); }

// ---- Creation ------------------------------------------------------------------------------------

BOOL CWndListDspFunctions::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                                  CWnd *pParentWnd, UINT nID, void *pContext) {
    m_rcCreate = rect;
    return CBaseWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

int CWndListDspFunctions::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    if (CBaseWnd::OnCreate(lpCreateStruct) == -1) return -1;
    int hdmi = 0;
    m_bHdmiSupported = CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&hdmi);
    m_bHdmiOn = m_bHdmiSupported ? hdmi : 0;
    {
        CHDMILabel label;
        m_bNo8Ch = !label.IsAudioModeSupport8Ch();
    }
    if (!m_pSubPanel) m_pSubPanel = LoadImageFile(ResolveSkinFile(theApp.m_strSkinRoot + kSubPanelImage));
    m_nSpdifStatus = 0;
    m_nSampleRate = 0;
    int kept = 0;
    if (CDSPFuncSDK::ReadValSpdif(&kept)) m_nSpdifStatus = kept;

    CRect client;
    GetClientRect(&client);
    CClientDC screen(this);
    m_dcMem.CreateCompatibleDC(&screen);
    m_bmpMem.CreateCompatibleBitmap(&screen, client.Width() > 0 ? client.Width() : 1,
                                    client.Height() > 0 ? client.Height() : 1);
    m_hOldMemBitmap = ::SelectObject(m_dcMem.GetSafeHdc(), m_bmpMem.GetSafeHandle());

    CreateControls();

    const int board = GetPCIDeviceType();
    if (board == kBoardP5 || board == kBoardP5W || board == kBoardP5VZ) {
        VerifyJackDetect();
    } else {
        m_nAnalogOut = CDspFuncSupport::getAnalogOutputIndex();
        m_nSelectChannel = ChannelComboSelection(m_nAnalogOut);
        m_cbChannel.SetCurSel(m_nSelectChannel);
    }
    UpdateSpdifMenuButton();
    CreateStatusLists();
    m_bHdmiSupported = CDriverInstance2::GetInstance()->VTSUP_W_GetHDMICtrlEnable(&hdmi);
    m_bHdmiOn = m_bHdmiSupported ? hdmi : 0;
    ApplyHdmiMode();
    RefreshSpdif();
    return 0;
}

void CWndListDspFunctions::CreateSmallButton(CxSkinButton *pButton, UINT id, const RECT &rect, LPCSTR icon,
                                             LPCSTR tipKey) {
    if (!pButton->Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rect, this, id)) return;
    // The icon stands on the face; the same icon shows while pressed.
    pButton->SetImageFiles(ListIcon(icon), CommonImage("Btn11_Normal.png"), CommonImage("Btn11_Click.png"),
                           CommonImage("Btn11_Over.png"), "", "", 0, 0, 0);
    pButton->SetIconImage(ListIcon(icon));
    pButton->SetTipText(tipKey[0] == 'I' && tipKey[1] == 'D' ? theApp.GetResString(tipKey) : CString(tipKey));
    pButton->UpdateBgDC(&m_dcMem, 0, 0);
}

void CWndListDspFunctions::CreateControls() {
    m_fontCombo.CreatePointFont(8064 / Dpi(), theApp.m_strFaceName);
    memset(&m_lfLabel, 0, sizeof m_lfLabel);
    m_lfLabel.lfHeight = MulDiv(9600 / Dpi(), Dpi(), 72) / 10;
    m_lfLabel.lfCharSet = DEFAULT_CHARSET;
    strncpy(m_lfLabel.lfFaceName, theApp.m_strFaceName, sizeof m_lfLabel.lfFaceName - 1);
    m_fontLabel.CreateFontIndirect(&m_lfLabel);

    const BOOL vista = IsVistaOrLater();
    m_nLabelOffset = vista ? 12 : 13;
    const int pitch = vista ? 32 : 36;
    int y = vista ? 14 : 18;
    m_yLines[0] = -1;
    if (vista) {
        m_yLines[0] = y;
        y += pitch;
    }
    m_yLines[1] = y;
    m_yLines[2] = y + pitch;
    m_yLines[3] = y + 2 * pitch;

    // The background the buttons draw over: the page as it looks without its rows.
    DrawContent(&m_dcMem);

    if (vista) {
        const int line = m_yLines[0];
        CreateSystemInputCombo(RECT{15, line, 178, line + kComboDrop});
        CreateSmallButton(&m_btnInputNotice, IDC_DSP_INPUT_NOTICE, RECT{180, line, 203, line + kButtonHeight},
                          "icon_Notice.png", "IDS_INFORMATION_TITLE");
    }
    CreateSampleRateCombo(RECT{15, m_yLines[1], 201, m_yLines[1] + kComboDrop});

    const int analog = m_yLines[2];
    const BOOL speakerTest = !vista || CanOpenQuorConnection();
    CreateChannelCombo(RECT{15, analog, speakerTest ? 135 : 158, analog + kComboDrop});
    if (speakerTest) {
        m_pBtnSpeakerTest = new CxSkinButton;
        CreateSmallButton(m_pBtnSpeakerTest, kIdSpeakerTestButton, RECT{137, analog, 160, analog + kButtonHeight},
                          "speaker.png", "IDS_DSP_FUNC_LIST_SPEAKER_TEST");
    }
    CreateSmallButton(&m_btnSpeakerAdvance, IDC_DSP_SPEAKER_ADVANCE, RECT{160, analog, 183, analog + kButtonHeight},
                      "Icon_custom.png", "IDS_TIP_SPEAKER_SWAP");
    m_btnSpeakerAdvance.ShowWindow(SW_HIDE);
    CreateSmallButton(&m_btnFrontPanel, IDC_DSP_FRONT_PANEL, RECT{185, analog, 208, analog + kButtonHeight},
                      "Icon_FPcustom.png", "IDS_TIP_FRONTPANEL_SETTING");
    m_btnFrontPanel.ShowWindow(SW_HIDE);
    CreateSmallButton(&m_btnSpdifMenu2, IDC_DSP_SPDIF_MENU, RECT{160, analog, 183, analog + kButtonHeight},
                      "SPDIF_Menu.png", "SPDIF Menu");
    m_btnSpdifMenu2.ShowWindow(SW_HIDE);

    const int spdif = m_yLines[3];
    if (m_btnSpdifSwitch.Create("", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, RECT{15, spdif, 37, spdif + 22}, this,
                                IDC_DSP_SPDIF_SWITCH)) {
        m_btnSpdifSwitch.SetImageFiles("", ListIcon("Checkbox_big_0.png"), "NULL", "NULL", "", "", 0, 0, 0);
        m_btnSpdifSwitch.SetPowerImage(ListIcon("Checkbox_big_1.png"));
        m_btnSpdifSwitch.UpdateBgDC(&m_dcMem, 0, 0);
    }
    int probe = 0;
    const int comboRight = CDSPFuncSDK::GetPrologicIIxState(&probe) ? 178 : 201;
    CreateSpdifCombo(RECT{38, spdif, comboRight, spdif + kComboDrop});
    CreateSmallButton(&m_btnSpdifMenu, IDC_DSP_SPDIF_MENU,
                      RECT{comboRight + 2, spdif, comboRight + 25, spdif + kButtonHeight}, "SPDIF_Menu.png",
                      "SPDIF Menu");
    m_btnSpdifMenu.ShowWindow(SW_HIDE);

    if (m_bHdmiSupported) {
        m_strHdmiSpeakers = theApp.GetResString("IDS_DSP_FUNC_TITLE_HDMI_Speakers");
        m_strHdmiAudioFormat = theApp.GetResString("IDS_DSP_FUNC_TITLE_HDMI_AudioFormat");
        CreateHdmiCombos(RECT{15, analog, speakerTest ? 135 : 158, analog + kComboDrop});
    }

    m_rcList.left = 20;
    m_rcList.right = 220;
    m_rcList.top = spdif + 21;
    m_rcList.bottom = m_rcList.top + 64;
    RebuildRows();
}

void CWndListDspFunctions::CreateChannelCombo(const RECT &rect) {
    if (!m_cbChannel.Create(kComboStyle, rect, this, IDC_DSP_COMBO_CHANNEL)) return;
    m_cbChannel.SetFont(&m_fontCombo);
    InitComboANALOGContent();
}

void CWndListDspFunctions::ShowControl(CWnd &control, BOOL show, BOOL enable) {
    if (!control.GetSafeHwnd()) return;
    control.ShowWindow(show ? SW_SHOW : SW_HIDE);
    control.EnableWindow(enable);
}

// ---- Commands ------------------------------------------------------------------------------------

BOOL CWndListDspFunctions::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_DSP_COMBO_CHANNEL: {
            VtLogPrintf("IDC_DSP_COMBO_CHANNEL");
            const int sel = m_cbChannel.GetCurSel();
            if (OnChangeChannel(sel)) {
                SetFrontPanelHpState(0);
                SaveOriginalChannelSetting(DWORD(sel));
                CVoipWnd::DisableAECIfOn();
            }
            return TRUE;
        }
        case IDC_DSP_COMBO_SYSTEM_INPUT: OnChangeSystemInput(m_cbSystemInput.GetCurSel()); return TRUE;
        case IDC_DSP_COMBO_SAMPLE_RATE: OnChangeSampleRate(m_cbSampleRate.GetCurSel()); return TRUE;
        case IDC_DSP_COMBO_SPDIF: OnChangeSpdifSel(m_cbSpdif.GetCurSel()); return TRUE;
        case IDC_DSP_COMBO_HDMI_SPEAKERS: OnHdmiSpeakersChanged(m_cbHdmiSpeakers.GetCurSel()); return TRUE;
        case IDC_DSP_COMBO_AudioMode2Ch_Speakers:
            VtLogPrintf("[OnCommand] IDC_DSP_COMBO_AudioMode2Ch_Speakers");
            OnAudioMode2ChChanged(m_cbAudioMode2Ch.GetCurSel());
            return TRUE;
        default: break;
        }
    }
    if (code == BN_CLICKED) {
        const int board = GetPCIDeviceType();
        switch (id) {
        case kIdSpeakerTestButton: OnSpeakerTestButton(); return TRUE;
        case IDC_DSP_SPEAKER_ADVANCE:
            if ((board == kBoardP5 || board == kBoardP5W || board == kBoardP5VZ) && m_bAdvanceIsFrontPanel)
                OpenFrontPanelDialog();
            else
                OpenSpeakerEnvDialog();
            return TRUE;
        case IDC_DSP_FRONT_PANEL: OpenFrontPanelDialog(); return TRUE;
        case IDC_DSP_INPUT_NOTICE: {
            CDlgAudioInputNotice notice(this);
            notice.DoModal();
            return TRUE;
        }
        case IDC_DSP_SPDIF_SWITCH: OnSpdifSwitch(); return TRUE;
        case IDC_DSP_SPDIF_MENU: OnSpdifMenu(); return TRUE;
        default: break;
        }
    }
    CBaseWnd::OnCommand(wParam, lParam);
    return TRUE;
}

void CWndListDspFunctions::OpenSpeakerEnvDialog() {
    CSpeakerEnv dialog(NULL);
    dialog.DoModal();
}

void CWndListDspFunctions::OpenFrontPanelDialog() {
    VT_FRONT_PANEL_MODE mode = {};
    if (!CDriverInstance2::GetInstance()->VT_GetFrontPanelMode(&mode)) {
        VtLogPrintf("CDriverInstance::GetInstance()->VT_GetFrontPanelMode FAIL ! \n");
        return;
    }
    CFrontPanelConfigDlg dialog(this);
    dialog.DoModal();
}

void CWndListDspFunctions::Refresh() {
    RefreshStateChannel();
    RefreshSpdif();
    RefreshSampleRate();
    RefreshRows();
}

// ---- Painting ------------------------------------------------------------------------------------

BOOL CWndListDspFunctions::OnEraseBkgnd(CDC *) { return TRUE; }

void CWndListDspFunctions::OnPaint() {
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (!m_dcMem.GetSafeHdc()) {
        DrawRows(&dc);
        return;
    }
    m_dcMem.BitBlt(0, 0, client.Width(), client.Height(), &dc, 0, 0, SRCCOPY);
    DrawContent(&m_dcMem);
    DrawRows(&m_dcMem);
    dc.BitBlt(0, 0, client.Width(), client.Height(), &m_dcMem, 0, 0, SRCCOPY);
}

void CWndListDspFunctions::DrawContent(CDC *pDC) {
    if (m_pSubPanel && m_pSubPanel->GetWidth() > 0) {
        Gdiplus::Graphics graphics(pDC->GetSafeHdc());
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
        // The part of the image under the page; a page reaching past the image takes what there is.
        const int x = int(m_rcCreate.left), y = int(m_rcCreate.top);
        const int w = std::min(int(m_rcCreate.right) - x, int(m_pSubPanel->GetWidth()) - x);
        const int h = std::min(int(m_rcCreate.bottom) - y, int(m_pSubPanel->GetHeight()) - y);
        if (w > 0 && h > 0) graphics.DrawImage(m_pSubPanel, Gdiplus::Rect(0, 0, w, h), x, y, w, h, Gdiplus::UnitPixel);
    }
    DrawLabels(pDC);
}

void CWndListDspFunctions::DrawLabels(CDC *pDC) {
    if (!m_fontLabel.GetSafeHandle()) return;
    CFont *old = pDC->SelectObject(&m_fontLabel);
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextColor(kLabelColour);
    Gdiplus::Graphics graphics(pDC->GetSafeHdc());
    Gdiplus::Font font(pDC->GetSafeHdc(), &m_lfLabel);
    auto draw = [&](const CString &text, int x, int y, int extra) {
        CSkinWideText wide(text);
        Gdiplus::RectF box;
        graphics.MeasureString(wide.Get(), wide.Length(), &font, Gdiplus::PointF(0, 0), &box);
        CRect r(x, y, x + int(box.Width) + extra, y + int(box.Height));
        pDC->DrawText(text, &r, DT_LEFT | DT_TOP | DT_SINGLELINE);
    };
    const BOOL hdmi = m_bHdmiSupported && m_bHdmiOn;
    if (m_yLines[0] >= 0) {
        CRect r(12, m_yLines[0] - m_nLabelOffset - 2, 212, m_yLines[0] - m_nLabelOffset - 2 + 15);
        pDC->DrawText(theApp.GetResString("IDS_DSP_FUNC_TITLE_System_Input"), &r, DT_LEFT | DT_TOP | DT_SINGLELINE);
    }
    draw(hdmi ? m_strHdmiAudioFormat : theApp.GetResString("IDS_DSP_FUNC_TITLE_Sample_Rate"), 12,
         m_yLines[1] - m_nLabelOffset, 8);
    draw(hdmi ? m_strHdmiSpeakers : theApp.GetResString("IDS_DSP_FUNC_TITLE_Analog_Out"), 12,
         m_yLines[2] - m_nLabelOffset, 8);
    if (!hdmi) draw(theApp.GetResString("IDS_DSP_FUNC_TITLE_SPDIF_Out"), 12, m_yLines[3] - m_nLabelOffset, 6);
    pDC->SelectObject(old);
}

// ---- Destruction ---------------------------------------------------------------------------------

void CWndListDspFunctions::OnDestroy() {
    CDSPFuncSDK::WriteValSpdif(m_nSpdifStatus);
    delete m_pSubPanel;
    m_pSubPanel = NULL;
    if (m_dcMem.GetSafeHdc()) {
        ::SelectObject(m_dcMem.GetSafeHdc(), m_hOldMemBitmap);
        m_dcMem.DeleteDC();
    }
    m_bmpMem.DeleteObject();
    m_fontCombo.DeleteObject();
    m_fontLabel.DeleteObject();
    DeleteRows();
    delete[] m_pStatusLists;
    m_pStatusLists = NULL;
    m_pCurStatusList = NULL;
    m_nStatusListCount = 0;
    CBaseWnd::OnDestroy();
}
