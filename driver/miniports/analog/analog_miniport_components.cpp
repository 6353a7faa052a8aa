#include "analog_miniport_components.h"

#include "analog_miniport.h"
#include "analog_render_owner.h"
#include "analog_wave_properties.h"
#include "asio_buffer_manager.h"
#include "channel_volume_params.h"
#include "control_channels.h"
#include "echo_cancel_params.h"
#include "effect_settings_params.h"
#include "record_mixer.h"
#include "record_stream.h"
#include "topology_node_handlers.h"
#include "voice_params.h"

// The pieces of the analog device built into the driver so far.
AnalogMiniportComponents g_AnalogMiniportComponents = {
    CreateAnalogRenderPump,                    // CreateRenderPump
    CreateAnalogOutputNode,                    // CreateOutputNode
    AnalogOutputNodePowerChange,               // OutputNodePowerChange
    CreateAnalogRenderStream,                  // CreateRenderStream
    CreateAnalogCaptureStream,                 // CreateCaptureStream
    CAnalogMiniport::CreateHardwareStreamEntry,  // CreateHardwareStream
    CAnalogMiniport::OpenEffectsEngineEntry,   // OpenEffectsEngine
    CAnalogMiniport::LoadEffectSettingsEntry,  // LoadEffectSettings
    CAnalogMiniport::GetMixFormatEntry,        // GetMixFormat
    CreateAnalogRecordMixer,                   // CreateRecordMixer
    AnalogRecordMixerPowerChange,              // RecordMixerPowerChange
    SetAnalogPlaybackTapActive,                // SetPlaybackTapActive
    CAnalogMiniport::SetRecordSourceEntry,     // SetRecordSource
    UpdateAnalogInputMonitor,                  // UpdateInputMonitor
    DestroyAnalogInputMonitor,                 // DestroyInputMonitor
    CreateAnalogControlChannels,               // CreateControlChannels
    ReleaseAnalogControlChannels,              // ReleaseControlChannels
    CreateAnalogAsioManager,                   // CreateAsioManager
    ReleaseAnalogAsioManager,                  // ReleaseAsioManager
    {
        CChannelVolumeParams::Create,  // kParamChannelVolume
        CNeoParams::Create,             // kParamNeo
        CBassManagementParams::Create,  // kParamBassManagement
        CZindelParams::Create,          // kParamMicEffect
        CMelbrinParams::Create,         // kParamVocalEffect
        CCalviraParams::Create,         // kParamCalvira
        CEchoCancelParams::Create,      // kParamEchoCancel
    },
    &kControlPropertyAutomationTable,  // ControlPropertyTable
    {
        &kTopologyVolumeAutomationTable,  // kTopologyVolumeTable
        &kTopologyMuteAutomationTable,    // kTopologyMuteTable
        &kTopologySwitchAutomationTable,  // kTopologySwitchTable
        &kTopologyMuxAutomationTable,     // kTopologyMuxTable
    },
    {
        &WaveVolumeAutomation,  // kWaveVolumeTable
        &Wave3dAutomation,      // kWave3DTable
        &WaveSrcAutomation,     // kWaveSrcTable
        &WaveDacAutomation,     // kWaveDacTable
    },
};
