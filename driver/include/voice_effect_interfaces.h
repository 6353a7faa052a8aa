// The engine's two voice processors of the capture path, as the effect-parameter objects and the
// effects filter see them: the microphone effect (echo or voice changer) and the vocal effect
// (environment reverb, voice filter with key shift, echo), with its EAX 2.0 listener interface.
// Setters answer S_OK; the process operations work in place and hand the voice back one 128-frame
// chunk late.
#pragma once
#include <unknwn.h>
#include <wdm.h>

struct EaxListenerBlock;
struct I3dl2ListenerBlock;

// {2B3F7187-9DD3-485A-90D3-5E54351BE5D1}
DEFINE_GUID(IID_IMicEffect, 0x2B3F7187, 0x9DD3, 0x485A, 0x90, 0xD3, 0x5E, 0x54, 0x35, 0x1B, 0xE5, 0xD1);
// {1A5B0823-EC6F-4836-B3C4-FB66C2B1C28A}
DEFINE_GUID(IID_IVocalEffectControl, 0x1A5B0823, 0xEC6F, 0x4836, 0xB3, 0xC4, 0xFB, 0x66, 0xC2, 0xB1, 0xC2, 0x8A);
// {697A90F8-D285-49B6-BF65-1944F2B39709}
DEFINE_GUID(IID_IVocalEffect, 0x697A90F8, 0xD285, 0x49B6, 0xBF, 0x65, 0x19, 0x44, 0xF2, 0xB3, 0x97, 0x09);

// The chunk the voice processors work in, and so their latency.
constexpr ULONG kVoiceChunkFrames = 128;

// Microphone-effect modes and presets.
enum : ULONG {
    kMicEffectModeEcho = 0,
    kMicEffectModeVoiceChanger = 1,
    kMicEffectPresetCount = 5,
};

DECLARE_INTERFACE_(IMicEffect, IUnknown) {
    // On builds the key shifter, the voice reverb and the work area and applies the stored mode;
    // off waits for a block in progress and frees them. E_OUTOFMEMORY, or 1 when the voice reverb
    // cannot start; the effect then stays off.
    STDMETHOD(Enable)(THIS_ ULONG On) PURE;
    STDMETHOD(EnableEcho)(THIS_ ULONG On) PURE;
    // 16.16 dB.
    STDMETHOD(SetEchoGain)(THIS_ LONG Level) PURE;
    STDMETHOD(SetReverbPreset)(THIS_ const I3dl2ListenerBlock *Block) PURE;
    STDMETHOD(EnableKeyShift)(THIS_ ULONG On) PURE;
    // Semitones, clamped to -12..12.
    STDMETHOD(SetKeyShift)(THIS_ LONG Semitones) PURE;
    // One planar block of kVoiceChunkFrames, without latency.
    STDMETHOD(ProcessPlanar16)(THIS_ PSHORT Left, PSHORT Right, ULONG Mix) PURE;
    STDMETHOD(Process32)(THIS_ PLONG Frames, LONG Count, ULONG Mix) PURE;
    // Interleaved 16-bit stereo. Mix 1: the dry voice with the echo; 0: the echo alone.
    STDMETHOD(Process16)(THIS_ PSHORT Frames, LONG Count, ULONG Mix) PURE;
    // kMicEffectModeEcho or kMicEffectModeVoiceChanger; E_INVALIDARG above.
    STDMETHOD(SetMode)(THIS_ ULONG Mode) PURE;
    // 0-4; E_INVALIDARG above.
    STDMETHOD(SetPreset)(THIS_ ULONG Preset) PURE;
};
typedef IMicEffect *PMICEFFECT;

// Vocal-effect modes: which client the effect serves.
enum : ULONG {
    kVocalModeEnvironment = 0,
    kVocalModeVoiceChanger = 1,
    kVocalModeIdle = 2,
    kVocalModeEcho = 3,
};

DECLARE_INTERFACE_(IVocalEffectControl, IUnknown) {
    STDMETHOD(EnableEnvironment)(THIS_ ULONG On) PURE;
    STDMETHOD(EnableFilter)(THIS_ ULONG On) PURE;
    STDMETHOD(SetFilterPreset)(THIS_ LONG Index) PURE;
    STDMETHOD(EnableKeyShift)(THIS_ ULONG On) PURE;
    STDMETHOD(SetKeyShiftPreset)(THIS_ LONG Index) PURE;
    STDMETHOD(EnableEcho)(THIS_ ULONG On) PURE;
    STDMETHOD(SetEchoGain)(THIS_ LONG Level) PURE;
    // The client key is not used.
    STDMETHOD(SetMode)(THIS_ ULONG Mode, ULONGLONG ClientKey) PURE;
    STDMETHOD(ProcessFloat)(THIS_ PFLOAT Left, PFLOAT Right, LONG Frames, ULONG Mix) PURE;
    STDMETHOD(Process32)(THIS_ PLONG Frames, LONG Count, ULONG Mix) PURE;
    STDMETHOD(Process16)(THIS_ PSHORT Frames, LONG Count, ULONG Mix) PURE;
};
typedef IVocalEffectControl *PVOCALEFFECTCONTROL;

// The vocal effect's own EAX 2.0 listener; it reaches the voice reverb only in the environment mode.
DECLARE_INTERFACE_(IVocalEffect, IUnknown) {
    STDMETHOD(SetAllProperties)(THIS_ const EaxListenerBlock *Block) PURE;
    STDMETHOD(SetRoom)(THIS_ LONG Value) PURE;
    STDMETHOD(SetRoomHF)(THIS_ LONG Value) PURE;
    STDMETHOD(SetRoomRolloffFactor)(THIS_ float Value) PURE;
    STDMETHOD(SetDecayTime)(THIS_ float Value) PURE;
    STDMETHOD(SetDecayHFRatio)(THIS_ float Value) PURE;
    STDMETHOD(SetReflections)(THIS_ LONG Value) PURE;
    STDMETHOD(SetReflectionsDelay)(THIS_ float Value) PURE;
    STDMETHOD(SetReverb)(THIS_ LONG Value) PURE;
    STDMETHOD(SetReverbDelay)(THIS_ float Value) PURE;
    STDMETHOD(SetEnvironment)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetEnvironmentSize)(THIS_ float Value) PURE;
    STDMETHOD(SetEnvironmentDiffusion)(THIS_ float Value) PURE;
    STDMETHOD(SetAirAbsorptionHF)(THIS_ float Value) PURE;
    STDMETHOD(SetFlags)(THIS_ ULONG Value) PURE;
    STDMETHOD(StageChanges)(THIS) PURE;
    STDMETHOD(Commit)(THIS) PURE;
};
typedef IVocalEffect *PVOCALEFFECT;
