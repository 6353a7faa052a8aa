#include "analog_miniport_components.h"

#include "analog_miniport.h"
#include "analog_render_owner.h"
#include "channel_volume_params.h"
#include "control_channels.h"
#include "effect_settings_params.h"
#include "topology_node_handlers.h"

// The pieces of the analog device built into the driver so far.
AnalogMiniportComponents g_AnalogMiniportComponents = {
    CreateAnalogRenderPump,                    // CreateRenderPump
    CreateAnalogOutputNode,                    // CreateOutputNode
    AnalogOutputNodePowerChange,               // OutputNodePowerChange
    CreateAnalogRenderStream,                  // CreateRenderStream
    NULL,                                      // CreateCaptureStream
    NULL,                                      // CreateHardwareStream
    CAnalogMiniport::OpenEffectsEngineEntry,   // OpenEffectsEngine
    CAnalogMiniport::LoadEffectSettingsEntry,  // LoadEffectSettings
    CAnalogMiniport::GetMixFormatEntry,        // GetMixFormat
    NULL,                                      // CreateRecordMixer
    NULL,                                      // RecordMixerPowerChange
    SetAnalogPlaybackTapActive,                // SetPlaybackTapActive
    CAnalogMiniport::SetRecordSourceEntry,     // SetRecordSource
    NULL,                                      // UpdateInputMonitor
    NULL,                                      // DestroyInputMonitor
    CreateAnalogControlChannels,               // CreateControlChannels
    ReleaseAnalogControlChannels,              // ReleaseControlChannels
    NULL,                                      // CreateAsioManager
    NULL,                                      // ReleaseAsioManager
    {
        CChannelVolumeParams::Create,  // kParamChannelVolume
        CNeoParams::Create,             // kParamNeo
        CBassManagementParams::Create,  // kParamBassManagement
        NULL,                          // kParamMicEffect: not built yet
        NULL,                          // kParamVocalEffect: not built yet
        CCalviraParams::Create,         // kParamCalvira
        NULL,                          // kParamEchoCancel: not built yet
    },
    &kControlPropertyAutomationTable,  // ControlPropertyTable
    {
        &kTopologyVolumeAutomationTable,  // kTopologyVolumeTable
        &kTopologyMuteAutomationTable,    // kTopologyMuteTable
        &kTopologySwitchAutomationTable,  // kTopologySwitchTable
        &kTopologyMuxAutomationTable,     // kTopologyMuxTable
    },
    {NULL, NULL, NULL, NULL},  // WaveNodeTables
};
