// The DSP functions of the analog output as the list page names them: row ids (also the wParam of
// a row's click message) and the messages between a row, the list page and the main settings page.
#pragma once
#include <windows.h>

enum DspFunctionId {
    kDspFuncDolbyHeadphone = 2410,
    kDspFuncDolbyVirtualSpeaker = 2411,
    kDspFuncShifter = 2415,
    kDspFuncProLogicIIx = 2416,
    kDspFuncDtsNeo = 2417,
    kDspFuncSpeakerTest = 2425,  // selectable, never switched
};

// The facade's numbers of the switchable functions (usability and switching off).
enum DspFacadeFunction {
    kFacadeShifter = 1001,
    kFacadeProLogicIIx = 1002,
    kFacadeDtsNeo = 1003,
    kFacadeDolbyHeadphone = 1004,
    kFacadeDolbyVirtualSpeaker = 1005,
};

// From a row to its page: wParam the function id, lParam 1 title area, 0 check area.
const UINT UsrMsg_RowClick = 3001;
// From the list page to the main settings page.
const UINT UsrMsg_DspRefresh = 1224;
enum DspRefreshKind {
    kDspRefreshLevels = 101,
    kDspRefreshSelection = 200,
    kDspRefreshFunctionState = 201,
    kDspRefreshOutput = 210,
};
