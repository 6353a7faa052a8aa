// The message the players and the DMA stream post to the window given with a sound when it ends.
#pragma once
#include <windows.h>

const UINT UsrMsg_StreamEnd = WM_USER + 101;  // 1125; wParam 0, lParam 0
