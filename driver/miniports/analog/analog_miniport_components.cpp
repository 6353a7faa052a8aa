#include "analog_miniport_components.h"

#include "analog_miniport.h"
#include "analog_render_owner.h"
#include "control_channels.h"
#include "record_mixer.h"
#include "record_stream.h"

AnalogMiniportComponents g_AnalogMiniportComponents = {
    CreateAnalogRenderPump,                   // CreateRenderPump
    CreateAnalogOutputNode,                   // CreateOutputNode
    AnalogOutputNodePowerChange,              // OutputNodePowerChange
    CreateAnalogRenderStream,                 // CreateRenderStream
    CreateAnalogCaptureStream,                // CreateCaptureStream
    CAnalogMiniport::OpenEffectsEngineEntry,  // OpenEffectsEngine
    CreateAnalogRecordMixer,                  // CreateRecordMixer
    AnalogRecordMixerPowerChange,             // RecordMixerPowerChange
    CreateAnalogControlChannels,              // CreateControlChannels
    ReleaseAnalogControlChannels,             // ReleaseControlChannels
};
