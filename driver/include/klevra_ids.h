// Ids that the adapter and the miniports share: the jacks and hardware controls the adapter
// reports (IAdapterBoard::IsInputAvailable and IsOutputAvailable) and the slots of the card's
// capability record (GetCardCapabilities).
#pragma once
#include <wdm.h>

// IsInputAvailable's jack ids (direction 0; direction 1 knows only the S/PDIF output).
enum AdapterJackId : ULONG {
    JackLineIn = 0,
    JackAux = 1,
    JackCd = 2,
    JackMic = 3,
    JackPcBeep = 4,
    JackVideo = 5,
    JackStereoMix = 6,
    JackMonoMix = 7,
    JackPhone = 8,
    JackSurround = 9,
    JackCenterLfe = 10,
    JackBack = 11,
    JackSpdifOut = 12,
    JackSpdifIn = 13,
    JackMic2 = 14,
    JackAlt = 15,
    JackFrontMic = 16,
};

// IsOutputAvailable's hardware controls (direction 0).
enum AdapterControlId : ULONG {
    ControlLineInPlayback = 0,
    ControlAuxPlayback = 1,
    ControlMicPlayback = 2,
    ControlCdPlayback = 3,
    ControlVideoPlayback = 4,
    ControlPhonePlayback = 5,
    ControlMicBoost = 6,
    ControlFrontMicBoost = 7,
    ControlLineInRecord = 8,
    ControlAuxRecord = 9,
    ControlMicRecord = 10,
    ControlCdRecord = 11,
    ControlVideoRecord = 12,
    ControlPhoneRecord = 13,
    ControlSpdifInMonitor = 14,
    ControlSpdifInSelect = 16,
    ControlLoudness = 17,
    ControlAltRecord = 18,
    ControlFrontMicRecord = 19,
};

// Slots of CardCapabilities.field.
enum CardCapabilitySlot : ULONG {
    CardCapDeviceMask = 0,
    CardCapFeatureMask = 6,
};
// The device mask's bit for a card that records.
const ULONG CardDeviceRecording = 0x02;
