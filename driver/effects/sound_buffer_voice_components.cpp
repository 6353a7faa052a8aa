#include "sound_buffer_voices.h"

#include "mixer_voice.h"
#include "voice_format_adapter.h"

BufferVoiceComponents g_BufferVoiceComponents = {
    CMixerVoice::CreateOnMixer,
    CVoiceFormatAdapter::ConnectForFilter,
};
