// How the effects filter makes the mixer voices of its sound buffers.
//
// The voices and the voice format adapter are pieces of their own; their builder fills the
// entries of g_BufferVoiceComponents. An empty entry means the piece is not in the driver: a
// buffer that needs it gets no voice (FX_E_BADFORMAT for a plain voice, E_OUTOFMEMORY for the
// adapter path, as when the piece fails). Both run at PASSIVE_LEVEL inside the render gate.
#pragma once
#include <wdm.h>

#include <mmreg.h>

#include "sound_buffer_interfaces.h"

class IEngineOwner;
class CMixer;

struct BufferVoiceComponents {
    // A voice on Mixer mixing Source at Format's rate, channels and width. The voice hands
    // itself to Source (ISampleSource::Connect), which keeps it; the caller keeps no reference.
    HRESULT (*CreateMixerVoice)
    (CMixer *Mixer, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D, ULONG SpeakerConfig);
    // A multichannel 2-D buffer: the voice format adapter between Source and its two voices.
    // MixFormat: the mixing format the filter chose (rate, channels capped at the maximum output
    // channels, mixing width); on success the adapter has handed itself to Source and
    // BufferFormat (18 bytes) receives the format of the multichannel voice.
    HRESULT (*ConnectFormatAdapter)
    (IEngineOwner *Filter, PSAMPLESOURCE Source, const WAVEFORMATEX *MixFormat, WAVEFORMATEX *BufferFormat);
};

extern BufferVoiceComponents g_BufferVoiceComponents;
