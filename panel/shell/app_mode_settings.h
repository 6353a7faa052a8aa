// The application modes and the two start-up flags, as the settings file keeps them: shared by
// the application object, the main window, the status panel and the effect pages.
#pragma once
#include <afx.h>

// AppModeIndex: 0 movie, 1 music, 2 game, 3 Hi-Fi; -1 none.
enum { kAppModeNone = -1, kAppModeMovie = 0, kAppModeMusic = 1, kAppModeGame = 2, kAppModeHifi = 3 };

BOOL IsValidAppMode(int mode);
// [CUSTOMER] APP_MODE; -1 when the key is missing.
int ReadAppModeSetting();
void WriteAppModeSetting(int mode);
// The mode's display name ("FPS" and "RACING" on the Pavik board), empty for other values.
CString GetAppModeName(int mode);
// [AppMain] ShowMainDlg: a second start asked for the main window.
BOOL ReadShowMainDlg();
void WriteShowMainDlg(BOOL show);
// [AppMain] ExeCalled: start-up found the auxiliary power unplugged.
BOOL ReadExeCalled();
void WriteExeCalled(BOOL called);
// The "HiFiMode" switch: toggles the Hi-Fi application mode. The mode it replaced is kept for the
// process's lifetime only (-1 in a fresh process).
void ToggleHifiMode();
extern int g_nSavedAppMode;
