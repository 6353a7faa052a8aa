#include "control_node_names.h"

const PCWSTR ControlNodeNames[kControlNodeCount] = {
    L"WaveOutVol",             // 0
    L"WaveOutMute",            // 1
    L"LineInVol",              // 2
    L"LineInMute",             // 3
    L"AuxVol",                 // 4
    L"AuxMute",                // 5
    L"CDVol",                  // 6
    L"CDMute",                 // 7
    L"MicVol",                 // 8
    L"MicMute",                // 9
    L"MicBoost",               // 10
    L"FrontMicBoost",          // 11
    L"MicSel",                 // 12
    L"PcBeepVol",              // 13
    L"PcBeepMute",             // 14
    L"VideoVol",               // 15
    L"VideoMute",              // 16
    L"PhoneVol",               // 17
    L"PhoneMute",              // 18
    NULL,                      // 19 the sum node
    L"MasterVol",              // 20
    L"MasterMute",             // 21
    L"MasterLoudness",         // 22
    L"RecordSel",              // 23
    L"InputLineInVol",         // 24
    L"InputAuxVol",            // 25
    L"InputCDVol",             // 26
    L"InputMicVol",            // 27
    L"InputVideoVol",          // 28
    L"InputPhoneVol",          // 29
    L"InputSpdifVol",          // 30
    L"InputWaveOutVol",        // 31
    L"InputSMixVol",           // 32
    L"InputAltVol",            // 33
    L"InputFrontMicxVol",      // 34
    L"InputMMixVol",           // 35
    L"RearVol",                // 36
    L"CentreLfeVol",           // 37
    L"SideVol",                // 38
    L"RearMute",               // 39
    L"CentrelfeMute",          // 40
    L"SideMute",               // 41
    L"InputLineInMonitor",     // 42
    L"InputAuxMonitor",        // 43
    L"InputCdMonitor",         // 44
    L"InputMicMonitor",        // 45
    L"InputVideoMonitor",      // 46
    L"InputPhoneMonitor",      // 47
    L"InputSpdifMonitor",      // 48
    L"InputStereoMixMonitor",  // 49
    L"InputFrontMicMonitor",   // 50
    NULL,                      // 51 placeholders up to 56
    NULL,                      // 52
    NULL,                      // 53
    NULL,                      // 54
    NULL,                      // 55
    NULL,                      // 56
    NULL,                      // 57 the wave-in mute
    L"SpdifSignal",            // 58
    NULL,                      // 59
    NULL,                      // 60
    NULL,                      // 61
    L"SpdifLoop",              // 62
    NULL,                      // 63
    L"SpdifVaild",             // 64
    NULL,                      // 65
    L"SpdifReverse",           // 66
    L"SpdifInSel2",            // 67
    NULL,                      // 68
    NULL,                      // 69 the S/PDIF-in path
    L"InputPhoneVol",          // 70 the S/PDIF-out mute, under id 29's name
    L"InputWaveVol",           // 71
    L"MonoOutVol",             // 72
    NULL,                      // 73
    NULL,                      // 74
    NULL,                      // 75
    NULL,                      // 76
    NULL,                      // 77
    L"Ac3Mute",                // 78
};
