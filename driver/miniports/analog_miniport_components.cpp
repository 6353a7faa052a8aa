#include "analog_miniport_components.h"

#include "analog_miniport.h"

// The pieces of the analog device built into the driver so far.
AnalogMiniportComponents g_AnalogMiniportComponents = {
    NULL,  // CreateRenderPump
    NULL,  // CreateOutputNode
    NULL,  // OutputNodePowerChange
    NULL,  // CreateRenderStream
    NULL,  // CreateCaptureStream
    NULL,  // CreateHardwareStream
    CAnalogMiniport::OpenEffectsEngineEntry,  // OpenEffectsEngine
    CAnalogMiniport::LoadEffectSettingsEntry,  // LoadEffectSettings
    CAnalogMiniport::GetMixFormatEntry,  // GetMixFormat
    NULL,  // CreateRecordMixer
    NULL,  // RecordMixerPowerChange
    NULL,  // SetPlaybackTapActive
    NULL,  // SetRecordSource
    NULL,  // UpdateInputMonitor
    NULL,  // DestroyInputMonitor
    NULL,  // CreateControlChannels
    NULL,  // ReleaseControlChannels
    NULL,  // CreateAsioManager
    NULL,  // ReleaseAsioManager
    {
        NULL,  // ParamChannelVolume
        NULL,  // ParamNeo
        NULL,  // ParamBassManagement
        NULL,  // ParamMicEffect
        NULL,  // ParamVocalEffect
        NULL,  // ParamCalvira
        NULL,  // ParamEchoCancel
    },
    &ControlPropertyAutomationTable,  // ControlPropertyTable
    {NULL, NULL, NULL, NULL},  // TopologyNodeTables
    {NULL, NULL, NULL, NULL},  // WaveNodeTables
};
