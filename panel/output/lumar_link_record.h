// The record exchanged with the video-enhancement agent through WM_COPYDATA, and its codes.
#pragma once
#include <windows.h>

#pragma pack(push, 1)
struct LumarLinkRecord {
    INT32 Parameter;
    INT32 Behavior;
    INT32 Value;
    char String[256];  // zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(LumarLinkRecord) == 268, "the agent reads exactly 268 bytes");

// Parameter
enum {
    SPPARAM_EVENT = 0,
    SPPARAM_POWER = 1,
    SPPARAM_DEMO = 2,
    SPPARAM_TYPE = 3,
    SPPARAM_PHOTO = 4,
    SPPARAM_VIDEO = 5,
    SPPARAM_GAME = 6,
    SPPARAM_CUSTOM = 7,
    SPPARAM_VERSION = 8,
};

// Behavior of every Parameter but SPPARAM_CUSTOM; a get (even) is answered with the next code.
enum {
    SPBEHAVIOR_GET = 0,
    SPBEHAVIOR_SET = 1,
    SPBEHAVIOR_GETMODE = 2,
    SPBEHAVIOR_SETMODE = 3,
    SPBEHAVIOR_GETNAME = 4,
    SPBEHAVIOR_SETNAME = 5,
    SPBEHAVIOR_GETHOTKEY = 6,
    SPBEHAVIOR_SETHOTKEY = 7,
    SPBEHAVIOR_GETENABLE = 8,
    SPBEHAVIOR_SETENABLE = 9,
};

// Behavior of SPPARAM_CUSTOM: the picture commands, get / set pairs, then enter and exit.
enum {
    SPCUSTOM_GET_BASE = 0,
    SPCUSTOM_SET_BASE = 1,
    SPCUSTOM_GET_NAME = 2,
    SPCUSTOM_SET_NAME = 3,
    SPCUSTOM_GET_BRIGHTNESS = 4,
    SPCUSTOM_SET_BRIGHTNESS = 5,
    SPCUSTOM_ENTER = 14,
    SPCUSTOM_EXIT = 15,
};

// lParam of the connect message "WM_LUMAR_ZOVOVOVUDA".
enum { CONNECT_ON = 0, CONNECT_OFF = 1 };

// The page's message carrying a heap copy of an agent record in wParam.
const UINT UsrMsg_AgentRecord = 1280;
