#include "analog_miniport_components.h"

#include "analog_miniport.h"
#include "analog_render_owner.h"
#include "channel_volume_params.h"
#include "control_channels.h"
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
        CChannelVolumeParams::Create,  // ParamChannelVolume
        NULL,                          // ParamNeo: not built yet
        NULL,                          // ParamBassManagement: not built yet
        NULL,                          // ParamMicEffect: not built yet
        NULL,                          // ParamVocalEffect: not built yet
        NULL,                          // ParamCalvira: not built yet
        NULL,                          // ParamEchoCancel: not built yet
    },
    &ControlPropertyAutomationTable,  // ControlPropertyTable
    {
        &TopologyVolumeAutomationTable,  // TopologyVolumeTable
        &TopologyMuteAutomationTable,    // TopologyMuteTable
        &TopologySwitchAutomationTable,  // TopologySwitchTable
        &TopologyMuxAutomationTable,     // TopologyMuxTable
    },
    {NULL, NULL, NULL, NULL},  // WaveNodeTables
};
