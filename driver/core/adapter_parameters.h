// IAdapterBoard::AccessParameter: the adapter's numbered board facts and adapter-wide switches.
// Feature tests answer STATUS_SUCCESS when the board has the feature; an index not listed here
// and a failed test both answer STATUS_NOT_IMPLEMENTED.
#pragma once
#include "adapter_common.h"

enum AdapterParameterIndex : LONG {
    AdapterParameterChipModel = 0,             // get LONG
    AdapterParameterFeature7 = 7,              // test
    AdapterParameterFeature8 = 8,              // test
    AdapterParameterOutputMode = 10,           // set LONG: the speaker configuration, then the jack routing
    AdapterParameterFeature12 = 12,            // test
    AdapterParameterFeature13 = 13,            // test
    AdapterParameterJackSelect = 14,           // set UCHAR: 0 rear, 1 front, then the jack routing
    AdapterParameterJackSelectQuery = 15,      // get UCHAR: JackSelect(), or 0xFF without a front jack choice
    AdapterParameterFeature16 = 16,            // test
    AdapterParameterSpdifInMonitor = 17,       // test
    AdapterParameterHardwareCaps = 18,         // get 7 x ULONG
    AdapterParameterSpdifInFormat = 19,        // set WAVEFORMATEX
    AdapterParameterFeature20 = 20,            // test
    AdapterParameterAdcFormat = 21,            // set WAVEFORMATEX
    AdapterParameterOutputAntiPop = 22,        // command
    AdapterParameterJackSense = 23,            // get ULONG
    AdapterParameterEchoCancel = 24,           // set LONG
    AdapterParameterRecordAntiPop = 25,        // command
    AdapterParameterEchoCancelSupport = 26,    // test
    AdapterParameterVocalSupport = 27,         // test
    AdapterParameterHdmiState = 28,            // get 3 x ULONG
    AdapterParameterHdmiMode = 29,             // set ULONG
    AdapterParameterControllerMessage = 30,    // get ControllerMessage (31 bytes)
    AdapterParameterControllerCommand = 31,    // command: count byte and up to 30 bytes
    AdapterParameterSubsystemId = 32,          // get 8 bytes
    AdapterParameterImpedanceQuery = 33,       // get LONG
    AdapterParameterImpedance = 34,            // set LONG, or no data to apply the stored mode
    AdapterParameterOutputEnableQuery = 35,    // get ULONG
    AdapterParameterOutputEnable = 36,         // set ULONG
    AdapterParameterJackState = 38,            // get JackStateRecord
    AdapterParameterFlashUpdate = 39,          // command
    AdapterParameterVoiceChangerSupport = 40,  // test
    AdapterParameterSpeakerAntiPop = 41,       // command
    AdapterParameterFrontPanelType = 42,       // get or set AdapterFrontPanelRequest
};

// Parameter 42: operation 1 reads the front panel type into value, 2 sets it from value.
struct AdapterFrontPanelRequest {
    ULONG operation;
    UCHAR value;
};

// Parameter 18's record.
struct AdapterHardwareCaps {
    ULONG value[7];
};

// The adapter's AccessParameter (adapter_components.h, AccessParameter). PASSIVE_LEVEL.
NTSTATUS AccessAdapterParameter(CAdapterCommon *Adapter, LONG Index, PVOID Data, PVOID Extra);
