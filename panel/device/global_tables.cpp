#include "global_tables.h"

#include <windows.h>

const CString SpdifTitleKeys[9] = {
    "IDS_DSP_FUNC_TITLE_SPDIF_PCM",      "IDS_DSP_FUNC_TITLE_SPDIF_PCM_44K", "IDS_DSP_FUNC_TITLE_SPDIF_PCM_48K",
    "IDS_DSP_FUNC_TITLE_SPDIF_PCM_96K",  "IDS_DSP_FUNC_TITLE_SPDIF_PCM_192K", "IDS_DSP_FUNC_LIST_SPDIF_DDL",
    "IDS_DSP_FUNC_LIST_SPDIF_DTS",       "IDS_DSP_FUNC_TITLE_SPDIF_DIGITAL_IN", "IDS_DSP_FUNC_TITLE_SPDIF_ANALOG_IN",
};

const CString OutputTitleKeys[10] = {
    "IDS_DSP_FUNC_TITLE_HEADPHONE", "",
    "IDS_DSP_FUNC_TITLE_2CH",       "IDS_DSP_FUNC_TITLE_Speakers",
    "IDS_DSP_FUNC_TITLE_4CH",       "IDS_DSP_FUNC_TITLE_Speakers",
    "IDS_DSP_FUNC_TITLE_6CH",       "IDS_DSP_FUNC_TITLE_Speakers",
    "IDS_DSP_FUNC_TITLE_8CH",       "IDS_DSP_FUNC_TITLE_Speakers",
};

const CString Shift2xTipKeys[2] = {"IDS_TIP_SHIFT_2x_Mode_Music", "IDS_TIP_SHIFT_2x_Mode_Movie"};
const CString Shift2xTipKeyMovieCinema = "IDS_TIP_SHIFT_2x_Mode_Movie_Cinema";

const CString HeadphoneRoomTables::DolbyHeadphoneKeys[3] = {"IDS_DSP_DH_ROOM_1", "IDS_DSP_DH_ROOM_2",
                                                            "IDS_DSP_DH_ROOM_3"};
const CString HeadphoneRoomTables::DolbyHeadphoneImages[3] = {"DH1.png", "DH2.png", "DH3.png"};
const CString HeadphoneRoomTables::DolbyVirtualSpeakerKeys[2] = {"IDS_DSP_DVS_ROOM_1", "IDS_DSP_DVS_ROOM_2"};
const CString HeadphoneRoomTables::DolbyVirtualSpeakerImages[2] = {"DVS_1.png", "DVS_2.png"};

const CString VoipListButtonTexts[2] = {"Add", "Remove"};
const CString ChannelPairLabels[3] = {"C", "Ls/Rs", "Lb/Rb"};

const CString MessageDlgWindowTitle = "VT_MessageDlg_Wnd_Title";
const CString SpdifInLineName = "SPDIF In";
const CString ListenerHeadImagePrefix = "Head_";
const CString ListenerHeadImageExtension = ".png";
const CString VoipListValuePrefix = "VOIPList";
const CString LumarMessageName = "WM_LUMAR_ZOVOVOVUDA";
CString g_strHardwareId = "";

const char kAppMonitorMainWndMessage[] = "VT App Monitor Main Wnd";
const char kHiFiMessage[] = "Vantrel HiFi Message";
const char kHiFiLedMessage[] = "Vantrel HiFi Led Message";
const char kUsbDhMessage[] = "Vantrel USB DH Message";
const char kUsbDhToUiMessage[] = "Vantrel USB DH Message to ui";

UINT g_uAppMonitorMainWndMessage = 0;
UINT g_uHiFiMessage = 0;
UINT g_uHiFiLedMessage = 0;
UINT g_uUsbDhMessage = 0;
UINT g_uUsbDhToUiMessage = 0;

namespace {

void RegisterProgramMessages() {
    g_uAppMonitorMainWndMessage = RegisterWindowMessageA(kAppMonitorMainWndMessage);
    g_uHiFiMessage = RegisterWindowMessageA(kHiFiMessage);
    g_uHiFiLedMessage = RegisterWindowMessageA(kHiFiLedMessage);
    g_uUsbDhMessage = RegisterWindowMessageA(kUsbDhMessage);
    g_uUsbDhToUiMessage = RegisterWindowMessageA(kUsbDhToUiMessage);
}

// The identifiers are obtained with the tables, at program start.
const struct MessagesAtStart {
    MessagesAtStart() { RegisterProgramMessages(); }
} g_messagesAtStart;

}  // namespace

void ResetGlobalTablesForNewProcess() {
    g_strHardwareId.Empty();
    RegisterProgramMessages();
}
