// The hook's per-process record: how process attach classified this process and what the per-user
// settings asked for. Every part of the hook reads it; attach writes it, and afterwards only device
// discovery (voice-chat flag, the driver's policy) and the focus timer change it.
#pragma once
#include <windows.h>

#include "quor_client.h"

struct ProcessPolicy {
    char processName[256];  // executable's file name without folder and extension, lower-cased
    bool isMeasurementProgram;
    bool isRightMark3D;
    bool isVoipApp;
    bool hasFocus;
    bool useHookSwitch;
    bool enable;
    bool overwritePolicy;
    bool fakeEax50;
    bool fakeEax40;
    bool fakeEax30;
    bool translateEax30;
    bool translateEax40;
    bool translateEax50;
    bool logToFile;
    bool dumpOscPcm;
    DWORD digitalOutEncoder;  // read and kept; nothing depends on it
    char logFilePrefix[256];
    char logApiTable[256];
};

extern ProcessPolicy g_ProcessPolicy;
// The one record every device lookup of the process passes through.
extern QuorDevicePathRecord g_QuorDevicePath;

// The per-user settings key (under HKEY_CURRENT_USER).
extern const char kHookSettingsKey[];

// Fills g_ProcessPolicy from the executable's name and the per-user settings.
void LoadHookSettings();
// Whether the process is on the card's voice-chat list (the card's id is read from the path record).
bool CheckExtraVoIPList();
