// The program's fixed texts that several of its parts share, and the window messages it registers
// with Windows. Built while the program's globals are, before the application object runs; never
// changed afterwards. Text keys (IDS_...) are looked up in the language file before they are shown.
#pragma once
#include <afx.h>

// S/PDIF title keys, by the status panel's S/PDIF title index.
extern const CString SpdifTitleKeys[9];
// Output title keys in pairs (channel title, word after it) by output index: 0 headphone, 1 two,
// 2 four, 3 six, 4 eight speakers. Row 1 is no key but the empty text.
extern const CString OutputTitleKeys[10];
// Tooltip keys of the 2x shifter's mode buttons (0 music, 1 movie), and the movie button's other
// state.
extern const CString Shift2xTipKeys[2];
extern const CString Shift2xTipKeyMovieCinema;

// The rooms of the Dolby selector: text keys and images, matched by position.
struct HeadphoneRoomTables {
    static const CString DolbyHeadphoneKeys[3];
    static const CString DolbyHeadphoneImages[3];
    static const CString DolbyVirtualSpeakerKeys[2];
    static const CString DolbyVirtualSpeakerImages[2];
};

// Shown as they stand, in every language.
extern const CString VoipListButtonTexts[2];
extern const CString ChannelPairLabels[3];

extern const CString MessageDlgWindowTitle;      // the skinned message dialog's window title
extern const CString SpdifInLineName;            // the Windows mixer line taken as the S/PDIF input
extern const CString ListenerHeadImagePrefix;    // the speaker shifter's listener-head images...
extern const CString ListenerHeadImageExtension; // ...are prefix + name + extension
extern const CString VoipListValuePrefix;        // registry value names of the voice-chat list
extern const CString LumarMessageName;           // the video-agent link's registered message
// The card's "VEN_..&DEV_..&SUBSYS_.." text: empty until it is first read, then kept.
extern CString g_strHardwareId;

// The names of the registered window messages, and their identifiers in this process (0 when the
// registration failed).
extern const char kAppMonitorMainWndMessage[];  // "VT App Monitor Main Wnd"
extern const char kHiFiMessage[];               // "Vantrel HiFi Message"
extern const char kHiFiLedMessage[];            // "Vantrel HiFi Led Message"
extern const char kUsbDhMessage[];              // "Vantrel USB DH Message"
extern const char kUsbDhToUiMessage[];          // "Vantrel USB DH Message to ui"
extern UINT g_uAppMonitorMainWndMessage;
extern UINT g_uHiFiMessage;
extern UINT g_uHiFiLedMessage;
extern UINT g_uUsbDhMessage;
extern UINT g_uUsbDhToUiMessage;

// A test host runs several processes of the machine one after another in one process of its own:
// this gives the next one the state a process starts with (messages registered anew, no hardware
// id yet).
void ResetGlobalTablesForNewProcess();
