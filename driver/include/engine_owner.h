// What the engine's objects (sound buffers, voice format adapters, upmix kNodes, mixers) use of
// the effects filter that owns them. The filter implements it and outlives every object it made;
// nothing is referenced through it.
#pragma once
#include <mmreg.h>

#include "listener_host.h"
#include "sound_buffer_interfaces.h"
#include "upmix_decoder_stages.h"
#include "voice_accounting.h"

class CEngineParams;
class CMixer;
class CSoundBuffer;

class IEngineOwner {
public:
    virtual CEngineParams *EngineParams() const = 0;
    virtual ULONG ActiveSpeakerConfig() const = 0;
    virtual ULONG MaxOutputChannels() const = 0;
    virtual ULONG OptionFlags() const = 0;
    // The largest client rate (Hz) the sound buffers size their work buffers for.
    virtual ULONG MaxBufferRate() const = 0;
    virtual ULONG VoiceManagementMode() const = 0;
    virtual CMixer *MainMixer() const = 0;
    virtual CMixer *StereoMixer() const = 0;
    virtual CMixer *MultichannelMixer() const = 0;

    // Voice accounting and the buffer list. PASSIVE_LEVEL.
    // A buffer's voices change by N; its table entry follows its count going to or from 0.
    virtual HRESULT UpdateVoiceCount(FxVoiceAccount *Buffer, ULONG N, ULONG Add) = 0;
    virtual void AddBuffer(CSoundBuffer *Buffer) = 0;
    virtual void RemoveBuffer(CSoundBuffer *Buffer) = 0;
    // Repeats the buffer's Prepare until it connects, freeing stopped voices and, for 3-D
    // buffers, stealing playing ones by the voice-management mode.
    virtual HRESULT AcquireHardwareVoice(CSoundBuffer *Buffer, ULONG Force) = 0;
    // Makes the buffer's voice on the mixer the format and flags choose; MixFormat (18 bytes) is
    // written back with the mixing width and block alignment, *VoiceCount is the voice slots used.
    virtual HRESULT ConnectBufferToMixer(PSAMPLESOURCE Node, WAVEFORMATEX *MixFormat, ULONG Is3D, PULONG VoiceCount,
                                         ULONG Multichannel, ULONG StereoBuffer) = 0;

    // Graph changes (PASSIVE_LEVEL): keep the render path out, wait for a running period to end.
    virtual void EnterRenderGate() = 0;
    virtual void LeaveRenderGate() = 0;

    // The upmix node's decoders, initialised; null when they cannot be made.
    // PASSIVE_LEVEL, rendering kept out. OutputConfig: 6 (a surround pair), 7 (5.1) or 9 (7.1).
    virtual IUpmixMatrixDecoderStage *CreateUpmixMatrixDecoder(ULONG OutputConfig, ULONG Multichannel, ULONG Rate) = 0;
    // PASSIVE_LEVEL, rendering kept out. OutputChannels: 5 or 7.
    virtual INeoDecoderStage *CreateNeoDecoder(ULONG OutputChannels, ULONG Rate) = 0;

    // The 3-D listeners and what the buffer property requests reach; null for an owner that
    // keeps none, whose 3-D buffers then stay where they were created.
    virtual IListenerHost *ListenerHost() { return NULL; }

    // The environment reverb: whether a reverb processor runs, and the tap through which a
    // buffer's reverb send feeds the reverb-send mixer at Rate. PASSIVE_LEVEL.
    virtual BOOLEAN HasReverbProcessor() const { return FALSE; }
    virtual HRESULT AddReverbSendTap(PBLOCKSINK, ULONG) { return E_FAIL; }
    // A node that feeds the main mixer from outside (the reverb send node), at Rate.
    virtual HRESULT AddMainMixTap(PBLOCKSINK, ULONG) { return E_FAIL; }

protected:
    ~IEngineOwner() = default;
};
typedef IEngineOwner *PENGINEOWNER;
