// The microphone-effect processor: gives the recorded voice an echo (mode 0) or one of five
// voice-changer characters (mode 1), each a pitch shift and an echo level. The pitch shift is a
// key shifter; the echo a private voice reverb fed with the mono mix of the voice.
//
// The setters run at PASSIVE_LEVEL and do not wait: a change takes effect from the next chunk.
// Enable builds and frees the processors at PASSIVE_LEVEL, waiting on the filter's event 2 for a
// block in progress. The process operations run on the capture path and do not allocate.
#pragma once
#include <wdm.h>

#include "fx_unknown.h"
#include "voice_effect_interfaces.h"

class CEffectsFilter;
class CKeyShifter;
class CVoiceReverb;

// A voice-changer character: echo send level (16.16 dB) and pitch shift (semitones).
struct MicEffectPreset {
    LONG EchoLevel;
    LONG KeyShift;
};
extern const MicEffectPreset MicEffectPresetTable[kMicEffectPresetCount];

class CMicEffect : public IMicEffect, public CFxUnknown {
public:
    explicit CMicEffect(CEffectsFilter *Owner);
    ~CMicEffect() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    STDMETHODIMP Enable(ULONG On) override;
    STDMETHODIMP EnableEcho(ULONG On) override;
    STDMETHODIMP SetEchoGain(LONG Level) override;
    STDMETHODIMP SetReverbPreset(const I3dl2ListenerBlock *Block) override;
    STDMETHODIMP EnableKeyShift(ULONG On) override;
    STDMETHODIMP SetKeyShift(LONG Semitones) override;
    STDMETHODIMP ProcessPlanar16(PSHORT Left, PSHORT Right, ULONG Mix) override;
    STDMETHODIMP Process32(PLONG Frames, LONG Count, ULONG Mix) override;
    STDMETHODIMP Process16(PSHORT Frames, LONG Count, ULONG Mix) override;
    STDMETHODIMP SetMode(ULONG Mode) override;
    STDMETHODIMP SetPreset(ULONG Preset) override;

    BOOLEAN IsEnabled() const { return m_Enabled != 0; }
    BOOLEAN IsEchoOn() const { return m_EchoOn != 0; }
    BOOLEAN IsKeyShiftOn() const { return m_KeyShiftOn != 0; }
    ULONG EchoSendLevel() const { return m_EchoSendLevel; }
    LONG KeyShift() const { return m_KeyShift; }
    LONG Mode() const { return m_Mode; }
    LONG Preset() const { return m_Preset; }
    // Null while disabled.
    const CKeyShifter *KeyShifter() const { return m_KeyShifter; }
    const CVoiceReverb *VoiceReverb() const { return m_VoiceReverb; }

private:
    const MicEffectPreset &CurrentPreset() const;
    ULONG PresetSendLevel() const;
    void ApplyKeyShift(LONG Semitones);
    void Teardown();
    template <class Sample>
    HRESULT ProcessInterleaved(Sample *Frames, LONG Count, ULONG Mix);

    CEffectsFilter *m_Owner;
    ULONG m_EchoOn;
    ULONG m_KeyShiftOn;
    ULONG m_Enabled;
    ULONG m_EchoSendLevel;  // linear, 0x4000 = 0 dB
    ULONG m_ChunkFill;
    LONG m_KeyShift;
    CKeyShifter *m_KeyShifter;
    CVoiceReverb *m_VoiceReverb;
    PVOID m_WorkArea;
    PSHORT m_Input[2];
    PSHORT m_Output[2];
    LONG m_Mode;    // -1 until the first SetMode
    LONG m_Preset;  // -1 until the first SetPreset
};
