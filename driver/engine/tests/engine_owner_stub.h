// An owner for engine objects tested on their own: a parameter block and nothing else. A test
// derives from it to answer a query of its own.
#pragma once
#include <winerror.h>

#include "engine_owner.h"
#include "engine_params.h"

namespace enginetest {

class OwnerStub : public IEngineOwner {
public:
    CEngineParams *EngineParams() const override { return params; }
    ULONG ActiveSpeakerConfig() const override { return kSpeakerMode51; }
    ULONG MaxOutputChannels() const override { return 8; }
    ULONG OptionFlags() const override { return 0; }
    ULONG MaxBufferRate() const override { return 48000; }
    ULONG VoiceManagementMode() const override { return 0; }
    CMixer *MainMixer() const override { return nullptr; }
    CMixer *StereoMixer() const override { return nullptr; }
    CMixer *MultichannelMixer() const override { return nullptr; }
    HRESULT UpdateVoiceCount(FxVoiceAccount *, ULONG, ULONG) override { return E_NOTIMPL; }
    void AddBuffer(CSoundBuffer *) override {}
    void RemoveBuffer(CSoundBuffer *) override {}
    HRESULT AcquireHardwareVoice(CSoundBuffer *, ULONG) override { return E_NOTIMPL; }
    HRESULT ConnectBufferToMixer(PSAMPLESOURCE, WAVEFORMATEX *, ULONG, PULONG, ULONG, ULONG) override {
        return E_NOTIMPL;
    }
    void EnterRenderGate() override {}
    void LeaveRenderGate() override {}
    IUpmixMatrixDecoderStage *CreateUpmixMatrixDecoder(ULONG, ULONG, ULONG) override { return nullptr; }
    INeoDecoderStage *CreateNeoDecoder(ULONG, ULONG) override { return nullptr; }

    CEngineParams *params = new CEngineParams();
    ~OwnerStub() { delete params; }
};

}  // namespace enginetest
