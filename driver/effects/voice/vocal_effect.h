// The vocal-effect processor: treats the recorded voice for the vocal-effect parameter object in
// one of four modes: 0 environment reverb from an EAX 2.0 listener block of its own, 1 voice filter
// (a reverb character) with key shift, 3 echo, 2 nothing changes. The reverb is a private voice
// reverb; the pitch shift a key shifter.
//
// The control and EAX operations run at PASSIVE_LEVEL and do not wait; a change takes effect at the
// next chunk. Processing runs on the capture path, clearing the filter's event 2 while it works.
#pragma once
#include <wdm.h>

#include "environment_listener.h"
#include "fx_unknown.h"
#include "voice_effect_interfaces.h"

class CEffectsFilter;
class CKeyShifter;
class CVoiceReverb;

constexpr ULONG kVoiceFilterPresetCount = 3;
constexpr ULONG kVoiceKeyShiftPresetCount = 8;
extern const I3dl2ListenerBlock VoicePresetBlocks[kVoiceFilterPresetCount];
extern const LONG KeyShiftPresetTable[kVoiceKeyShiftPresetCount];

class CVocalEffect : public IVocalEffectControl, public IVocalEffect, public CFxUnknown {
public:
    explicit CVocalEffect(CEffectsFilter *Owner);
    ~CVocalEffect() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. S_OK; E_OUTOFMEMORY, or 1 when the voice reverb cannot start. A failure
    // leaves nothing built.
    HRESULT Init();

    // IVocalEffectControl
    STDMETHODIMP EnableEnvironment(ULONG On) override;
    STDMETHODIMP EnableFilter(ULONG On) override;
    STDMETHODIMP SetFilterPreset(LONG Index) override;
    STDMETHODIMP EnableKeyShift(ULONG On) override;
    STDMETHODIMP SetKeyShiftPreset(LONG Index) override;
    STDMETHODIMP EnableEcho(ULONG On) override;
    STDMETHODIMP SetEchoGain(LONG Level) override;
    STDMETHODIMP SetMode(ULONG Mode, ULONGLONG ClientKey) override;
    STDMETHODIMP ProcessFloat(PFLOAT Left, PFLOAT Right, LONG Frames, ULONG Mix) override;
    STDMETHODIMP Process32(PLONG Frames, LONG Count, ULONG Mix) override;
    STDMETHODIMP Process16(PSHORT Frames, LONG Count, ULONG Mix) override;

    // IVocalEffect
    STDMETHODIMP SetAllProperties(const EaxListenerBlock *Block) override;
    STDMETHODIMP SetRoom(LONG Value) override;
    STDMETHODIMP SetRoomHF(LONG Value) override;
    STDMETHODIMP SetRoomRolloffFactor(float Value) override;
    STDMETHODIMP SetDecayTime(float Value) override;
    STDMETHODIMP SetDecayHFRatio(float Value) override;
    STDMETHODIMP SetReflections(LONG Value) override;
    STDMETHODIMP SetReflectionsDelay(float Value) override;
    STDMETHODIMP SetReverb(LONG Value) override;
    STDMETHODIMP SetReverbDelay(float Value) override;
    STDMETHODIMP SetEnvironment(ULONG Value) override;
    STDMETHODIMP SetEnvironmentSize(float Value) override;
    STDMETHODIMP SetEnvironmentDiffusion(float Value) override;
    STDMETHODIMP SetAirAbsorptionHF(float Value) override;
    STDMETHODIMP SetFlags(ULONG Value) override;
    STDMETHODIMP StageChanges() override;
    STDMETHODIMP Commit() override;

    ULONG Mode() const { return m_Mode; }
    BOOLEAN IsKeyShiftActive() const { return m_KeyShiftActive != 0; }
    BOOLEAN IsReverbActive() const { return m_ReverbActive != 0; }
    ULONG EchoSendLevel() const { return m_EchoSendLevel; }
    const EaxListenerBlock &OwnEaxBlock() const { return m_Eax; }
    const CKeyShifter *KeyShifter() const { return m_KeyShifter; }
    const CVoiceReverb *VoiceReverb() const { return m_VoiceReverb; }

private:
    BOOLEAN InEchoMode() const { return m_Mode == kVocalModeIdle || m_Mode == kVocalModeEcho; }
    void ApplyFilterBlock();
    void ApplyKeyShiftPreset();
    void ApplyOwnEnvironment();
    void FreeProcessors();
    void RunChunk16(ULONG Mix);
    template <class Sample>
    HRESULT ProcessInterleaved(Sample *Frames, LONG Count, ULONG Mix);

    CEffectsFilter *m_Owner;
    ULONG m_EnvironmentOn;
    ULONG m_FilterOn;
    ULONG m_KeyShiftOn;
    ULONG m_EchoOn;
    LONG m_FilterPreset;
    LONG m_KeyShiftPreset;
    LONG m_EchoLevel;
    ULONG m_Mode;
    ULONG m_KeyShiftActive;
    ULONG m_ReverbActive;
    ULONG m_EchoSendLevel;
    CEnvironmentListener *m_Listener;  // the voice reverb's
    EaxListenerBlock m_Eax;
    CKeyShifter *m_KeyShifter;
    CVoiceReverb *m_VoiceReverb;
    ULONG m_ChunkFill;
    PVOID m_WorkArea;
    PVOID m_Input[2];
    PVOID m_Output[2];
};
