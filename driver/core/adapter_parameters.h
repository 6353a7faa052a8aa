// IAdapterBoard::AccessParameter: the adapter's numbered board facts and adapter-wide switches.
// Feature tests answer STATUS_SUCCESS when the board has the feature; an index not listed here
// and a failed test both answer STATUS_NOT_IMPLEMENTED.
#pragma once
#include "adapter_common.h"

enum AdapterParameterIndex : LONG {
    kAdapterParameterChipModel = 0,             // get LONG
    kAdapterParameterFeature7 = 7,              // test
    kAdapterParameterFeature8 = 8,              // test
    kAdapterParameterOutputMode = 10,           // set LONG: the speaker configuration, then the jack routing
    kAdapterParameterFeature12 = 12,            // test
    kAdapterParameterFeature13 = 13,            // test
    kAdapterParameterJackSelect = 14,           // set UCHAR: 0 rear, 1 front, then the jack routing
    kAdapterParameterJackSelectQuery = 15,      // get UCHAR: JackSelect(), or 0xFF without a front jack choice
    kAdapterParameterFeature16 = 16,            // test
    kAdapterParameterSpdifInMonitor = 17,       // test
    kAdapterParameterHardwareCaps = 18,         // get 7 x ULONG
    kAdapterParameterSpdifInFormat = 19,        // set WAVEFORMATEX
    kAdapterParameterFeature20 = 20,            // test
    kAdapterParameterAdcFormat = 21,            // set WAVEFORMATEX
    kAdapterParameterOutputAntiPop = 22,        // command
    kAdapterParameterJackSense = 23,            // get ULONG
    kAdapterParameterEchoCancel = 24,           // set LONG
    kAdapterParameterRecordAntiPop = 25,        // command
    kAdapterParameterEchoCancelSupport = 26,    // test
    kAdapterParameterVocalSupport = 27,         // test
    kAdapterParameterHdmiState = 28,            // get 3 x ULONG
    kAdapterParameterHdmiMode = 29,             // set ULONG
    kAdapterParameterControllerMessage = 30,    // get ControllerMessage (31 bytes)
    kAdapterParameterControllerCommand = 31,    // command: count byte and up to 30 bytes
    kAdapterParameterSubsystemId = 32,          // get 8 bytes
    kAdapterParameterImpedanceQuery = 33,       // get LONG
    kAdapterParameterImpedance = 34,            // set LONG, or no data to apply the stored mode
    kAdapterParameterOutputEnableQuery = 35,    // get ULONG
    kAdapterParameterOutputEnable = 36,         // set ULONG
    kAdapterParameterJackState = 38,            // get JackStateRecord
    kAdapterParameterFlashUpdate = 39,          // command
    kAdapterParameterVoiceChangerSupport = 40,  // test
    kAdapterParameterSpeakerAntiPop = 41,       // command
    kAdapterParameterFrontPanelType = 42,       // get or set AdapterFrontPanelRequest
};

// Parameter 42: operation 1 reads the front panel type into value, 2 sets it from value.
struct AdapterFrontPanelRequest {
    ULONG Operation;
    UCHAR Value;
};

// Parameter 18's record.
struct AdapterHardwareCaps {
    ULONG Value[7];
};

// The adapter's AccessParameter. PASSIVE_LEVEL.
NTSTATUS AccessAdapterParameter(CAdapterCommon *Adapter, LONG Index, PVOID Data, PVOID Extra);
