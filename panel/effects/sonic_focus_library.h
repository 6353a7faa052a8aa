// The binding of the Sonic Focus effect library "SFFXComm.dll": loaded on first need and never
// unloaded, one wrapper per entry, every call written to the log. The library is looked for only
// in the program's folder and the system folder, never in the current folder.
#pragma once
#include <windows.h>

const int kSffxCallFailed = int(0x80000001);
const int kSffxDeepBassOn = 0x7FFF;

void SffxLoadLibrary();
HMODULE SffxGetModule();

BOOL s_psffxInit();
int s_psffxGetNumPresets();
int s_psffxGetPreset();
BOOL s_psffxSetPreset(int n);
int s_psffxSetPower(int on);
int s_psffxGetPower();
int s_psffxSetDeepBass(int value);
int s_psffxGetDeepBass();
