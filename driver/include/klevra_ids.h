// Ids that the adapter and the miniports share: the jacks and hardware controls the adapter
// reports (IAdapterBoard::IsInputAvailable and IsOutputAvailable) and the slots of the card's
// capability record (GetCardCapabilities).
#pragma once
#include <wdm.h>

// IsInputAvailable's jack ids (direction 0; direction 1 knows only the S/PDIF output).
enum AdapterJackId : ULONG {
    kJackLineIn = 0,
    kJackAux = 1,
    kJackCd = 2,
    kJackMic = 3,
    kJackPcBeep = 4,
    kJackVideo = 5,
    kJackStereoMix = 6,
    kJackMonoMix = 7,
    kJackPhone = 8,
    kJackSurround = 9,
    kJackCenterLfe = 10,
    kJackBack = 11,
    kJackSpdifOut = 12,
    kJackSpdifIn = 13,
    kJackMic2 = 14,
    kJackAlt = 15,
    kJackFrontMic = 16,
};

// IsOutputAvailable's hardware controls (direction 0).
enum AdapterControlId : ULONG {
    kControlLineInPlayback = 0,
    kControlAuxPlayback = 1,
    kControlMicPlayback = 2,
    kControlCdPlayback = 3,
    kControlVideoPlayback = 4,
    kControlPhonePlayback = 5,
    kControlMicBoost = 6,
    kControlFrontMicBoost = 7,
    kControlLineInRecord = 8,
    kControlAuxRecord = 9,
    kControlMicRecord = 10,
    kControlCdRecord = 11,
    kControlVideoRecord = 12,
    kControlPhoneRecord = 13,
    kControlSpdifInMonitor = 14,
    kControlSpdifInSelect = 16,
    kControlLoudness = 17,
    kControlAltRecord = 18,
    kControlFrontMicRecord = 19,
};

// Slots of CardCapabilities.field.
enum CardCapabilitySlot : ULONG {
    kCardCapDeviceMask = 0,
    kCardCapFeatureMask = 6,
};
// The device mask's bit for a card that records.
const ULONG kCardDeviceRecording = 0x02;
