// The effects filter's interfaces: the control interface IEffectsFilter, the sixteen effect
// interfaces, and the module functions that create a filter for its host, the render pump
// (IRenderPump) through which it opens the device's render output.
//
// Every interface lives inside the filter object; its IUnknown entries go to the filter's outer
// unknown. The engine layer answers HRESULTs.
#pragma once
#include <unknwn.h>
#include <winerror.h>

#include "engine_records.h"
#include "stream_node_interfaces.h"

struct tWAVEFORMATEX;
typedef struct tWAVEFORMATEX WAVEFORMATEX;

// An unsupported format, or no voice left.
#define FX_E_BADFORMAT ((HRESULT)0x8878000AL)
// A playing sound buffer asked to change its format.
#define FX_E_PLAYING ((HRESULT)0x88780032L)

// {DD8CF725-08D5-45E4-A2E5-36AF3AEA85E4}
DEFINE_GUID(IID_IEffectsFilter, 0xDD8CF725, 0x08D5, 0x45E4, 0xA2, 0xE5, 0x36, 0xAF, 0x3A, 0xEA, 0x85, 0xE4);
// {3628B958-AEBA-4C5D-A8C2-5F55A41CB84C}
DEFINE_GUID(IID_IVirtualSpeakerPosition, 0x3628B958, 0xAEBA, 0x4C5D, 0xA8, 0xC2, 0x5F, 0x55, 0xA4, 0x1C, 0xB8, 0x4C);
// {D95152C0-5C0E-4B06-94E1-6E70C176FABF}
DEFINE_GUID(IID_IEqualizer, 0xD95152C0, 0x5C0E, 0x4B06, 0x94, 0xE1, 0x6E, 0x70, 0xC1, 0x76, 0xFA, 0xBF);
// {06CCCE43-2B65-4D5E-A80D-C05A7E75F175}
DEFINE_GUID(IID_IKaraoke, 0x06CCCE43, 0x2B65, 0x4D5E, 0xA8, 0x0D, 0xC0, 0x5A, 0x7E, 0x75, 0xF1, 0x75);
// {4FECDFA5-E409-47D4-B2FA-C06B987490A5}
DEFINE_GUID(IID_IMatrixDecoder, 0x4FECDFA5, 0xE409, 0x47D4, 0xB2, 0xFA, 0xC0, 0x6B, 0x98, 0x74, 0x90, 0xA5);
// {394D33A4-746B-461D-81DA-B6A5BD0354C6}
DEFINE_GUID(IID_IHeadphoneVirtualizer, 0x394D33A4, 0x746B, 0x461D, 0x81, 0xDA, 0xB6, 0xA5, 0xBD, 0x03, 0x54, 0xC6);
// {3C648A02-B230-4619-81A7-A27BB7E3BF79}
DEFINE_GUID(IID_ISpeakerVirtualizer, 0x3C648A02, 0xB230, 0x4619, 0x81, 0xA7, 0xA2, 0x7B, 0xB7, 0xE3, 0xBF, 0x79);
// {0678CE9B-400A-40FD-909E-FEBFD996708B}
DEFINE_GUID(IID_INeoDecoder, 0x0678CE9B, 0x400A, 0x40FD, 0x90, 0x9E, 0xFE, 0xBF, 0xD9, 0x96, 0x70, 0x8B);
// {B8BD6E95-4A72-4EE4-BBFD-B694D186BBCB}
DEFINE_GUID(IID_IBassManagement, 0xB8BD6E95, 0x4A72, 0x4EE4, 0xBB, 0xFD, 0xB6, 0x94, 0xD1, 0x86, 0xBB, 0xCB);
// {ECEB3483-6F32-4ED9-B0D6-8ECF4AD614DD}
DEFINE_GUID(IID_ICalvira, 0xECEB3483, 0x6F32, 0x4ED9, 0xB0, 0xD6, 0x8E, 0xCF, 0x4A, 0xD6, 0x14, 0xDD);
// {43455288-5BDF-4DB6-A87C-91D773FC3185}
DEFINE_GUID(IID_IAuxProcessorA, 0x43455288, 0x5BDF, 0x4DB6, 0xA8, 0x7C, 0x91, 0xD7, 0x73, 0xFC, 0x31, 0x85);
// {41FC17DA-09EA-4523-B757-AEC753FDEF99}
DEFINE_GUID(IID_IAuxProcessorB, 0x41FC17DA, 0x09EA, 0x4523, 0xB7, 0x57, 0xAE, 0xC7, 0x53, 0xFD, 0xEF, 0x99);
// {A335D157-AC39-4B76-A465-7C7BAA17E7FC}
DEFINE_GUID(IID_IAuxProcessorC, 0xA335D157, 0xAC39, 0x4B76, 0xA4, 0x65, 0x7C, 0x7B, 0xAA, 0x17, 0xE7, 0xFC);
// {D5D02360-CC29-11D4-AF01-0050044F07BE}
DEFINE_GUID(IID_IEffectsFilterSettings, 0xD5D02360, 0xCC29, 0x11D4, 0xAF, 0x01, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE);
// {681CE8B0-1798-4463-B036-EA39489D2998}
DEFINE_GUID(IID_IEffectsFilterSettings2, 0x681CE8B0, 0x1798, 0x4463, 0xB0, 0x36, 0xEA, 0x39, 0x48, 0x9D, 0x29, 0x98);
// {D5D02361-CC29-11D4-AF01-0050044F07BE}
DEFINE_GUID(IID_IGlobalReverb, 0xD5D02361, 0xCC29, 0x11D4, 0xAF, 0x01, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE);
// {432B19AE-C5E0-4FF1-B6C9-481A02F44A34}
DEFINE_GUID(IID_IFilterOption, 0x432B19AE, 0xC5E0, 0x4FF1, 0xB6, 0xC9, 0x48, 0x1A, 0x02, 0xF4, 0x4A, 0x34);

// The I3DL2 environment record: levels in millibels, times in seconds.
struct I3dl2ListenerBlock {
    LONG Room;
    LONG RoomHF;
    float RoomRolloffFactor;
    float DecayTime;
    float DecayHFRatio;
    LONG Reflections;
    float ReflectionsDelay;
    LONG Reverb;
    float ReverbDelay;
    float Diffusion;    // percent
    float Density;      // percent
    float HFReference;  // Hz
};
static_assert(sizeof(I3dl2ListenerBlock) == 48, "I3DL2 listener block is 48 bytes");

inline constexpr I3dl2ListenerBlock I3dl2ListenerDefaults = {-10000, 0,      0.0f,  1.0f,   0.5f,   -10000,
                                                             0.02f,  -10000, 0.04f, 100.0f, 100.0f, 5000.0f};

// The main control interface, in slot order.
DECLARE_INTERFACE_(IEffectsFilter, IUnknown) {
    STDMETHOD(Initialize)(THIS_ ULONG OutputRate, ULONG SpeakerConfig, ULONG ProcessingRate) PURE;
    STDMETHOD(Shutdown)(THIS) PURE;
    STDMETHOD(Configure)(THIS_ ULONG Voices2D, ULONG Voices3D, ULONG OptionA, ULONG OptionB, ULONG Value,
                         ULONG StereoUpmix, ULONG OptionC, ULONG MaxBufferRate, ULONG MaxRate, ULONG LatencyMs) PURE;
    STDMETHOD(CreateSoundBuffer)(THIS_ PVOID * Buffer, PVOID Source, const WAVEFORMATEX *Format, ULONG Is3D,
                                 ULONG DeferVoice, PUNKNOWN OuterUnknown) PURE;
    STDMETHOD(RenderPeriod)(THIS) PURE;
    STDMETHOD(SetSpeakerConfig)(THIS_ ULONG SpeakerConfig) PURE;
    STDMETHOD(SetOutputRate)(THIS_ ULONG SpeakerConfig, ULONG OutputRate) PURE;
    STDMETHOD(SetChannelGains)(THIS_ LONG Gain0, LONG Gain1, LONG Gain2, LONG Gain3, LONG Gain4, LONG Gain5, LONG Gain6,
                               LONG Gain7) PURE;
    STDMETHOD(SetChannelMap)(THIS_ const ULONG *Map) PURE;
    STDMETHOD(NoOperation)(THIS) PURE;
    STDMETHOD(SetBassManagement)(THIS_ ULONG Mode, ULONG Second) PURE;
    STDMETHOD(SetCrossoverFrequency)(THIS_ ULONG Frequency) PURE;
    STDMETHOD(SetEnableLP)(THIS_ ULONG Value) PURE;
    STDMETHOD(CreateStereoInput)(THIS_ PVOID * Node, PVOID Client, const WAVEFORMATEX *Format) PURE;
    STDMETHOD(GetOutputPeaks)(THIS_ SHORT * Peaks, ULONG Count) PURE;
    STDMETHOD(SetMaxChannels)(THIS_ ULONG Channels) PURE;
    STDMETHOD(CreateMicEffect)(THIS_ PVOID * MicEffect) PURE;
    STDMETHOD(EnableStereoUpmix)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetUpmixParams)(THIS_ const UpmixParam *Params) PURE;
    STDMETHOD(SetStreamFlag)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetOutputWidth)(THIS_ ULONG WidthCode) PURE;
    STDMETHOD(EnableMeters)(THIS_ ULONG Enable) PURE;
    STDMETHOD(GetChannelMeters)(THIS_ LONG Levels[kEngineMeters]) PURE;
    STDMETHOD(SetMuteSubwoofer)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetBassBypass)(THIS_ ULONG Value) PURE;
    STDMETHOD(CreateMultichannelBuffer)(THIS_ PVOID * Buffer, PVOID Source, const WAVEFORMATEX *Format,
                                        PUNKNOWN OuterUnknown) PURE;
    STDMETHOD(SetDither)(THIS_ ULONG Enable) PURE;
    STDMETHOD(GetEngineVersion)(THIS_ EngineVersionRecord * Record) PURE;
    STDMETHOD(SetDolbyBoost3dB)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetFoldDownStyle)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetOptionWord)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetForceHighRate)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetRolloffScale)(THIS_ float Scale) PURE;
    STDMETHOD(CreateStereoBuffer)(THIS_ PVOID * Buffer, PVOID Source, const WAVEFORMATEX *Format, PUNKNOWN OuterUnknown)
        PURE;
    STDMETHOD(CreateOutputTap)(THIS_ PVOID * Node, PVOID Client, const WAVEFORMATEX *Format) PURE;
    STDMETHOD(CreateVocalEffect)(THIS_ PVOID * VocalEffect) PURE;
    STDMETHOD(SetMasterAttenuation)(THIS_ LONG Decibels) PURE;
};
typedef IEffectsFilter *PEFFECTSFILTER;

DECLARE_INTERFACE_(IEffectsFilterSettings, IUnknown) {
    STDMETHOD(SetValue0)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetValue1)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetValue2)(THIS_ ULONG Value) PURE;
};

DECLARE_INTERFACE_(IGlobalReverb, IUnknown) {
    // Flags: bit 0 defers the environment, bit 1 uses the given block (else the defaults).
    STDMETHOD(SetEnvironment)(THIS_ const I3dl2ListenerBlock *Block, ULONG Flags) PURE;
    STDMETHOD(SetReturnLevels)(THIS_ LONG Front, LONG Rear) PURE;
};

DECLARE_INTERFACE_(IFilterOption, IUnknown) {
    STDMETHOD(SetOption)(THIS_ ULONG Value) PURE;
};

DECLARE_INTERFACE_(IVirtualSpeakerPosition, IUnknown) {
    STDMETHOD(Enable)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetSpeakerPosition)(THIS_ ULONG Index, float X, float Y, float Z) PURE;
    STDMETHOD(SetReferenceDistance)(THIS_ float Distance) PURE;
    STDMETHOD(GetSpeakerGain)(THIS_ ULONG Index, LONG * Gain) PURE;
    STDMETHOD(NoOperation1)(THIS) PURE;
    STDMETHOD(NoOperation2)(THIS) PURE;
};

DECLARE_INTERFACE_(IEqualizer, IUnknown) {
    STDMETHOD(Enable)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetAllChannels)(THIS_ ULONG Band, LONG Gain) PURE;
    STDMETHOD(SetBand)(THIS_ ULONG Channel, ULONG Band, LONG Gain) PURE;
};

DECLARE_INTERFACE_(IKaraoke, IUnknown) {
    STDMETHOD(EnableKaraoke)(THIS_ ULONG Enable) PURE;
    STDMETHOD(EnableKeyShift)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetKeyShiftLevel)(THIS_ ULONG Level) PURE;
    STDMETHOD(EnableVocalCancel)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetVocalCancelLevel)(THIS_ ULONG Level) PURE;
};

DECLARE_INTERFACE_(IMatrixDecoder, IUnknown) {
    STDMETHOD(SetParams)(THIS_ Pl2xParam * Params) PURE;
    STDMETHOD(GetParams)(THIS_ Pl2xParam * Params) PURE;
    STDMETHOD(NoOperation)(THIS) PURE;
};

DECLARE_INTERFACE_(IHeadphoneVirtualizer, IUnknown) {
    STDMETHOD(Enable)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetRoom)(THIS_ ULONG Room) PURE;
};

DECLARE_INTERFACE_(ISpeakerVirtualizer, IUnknown) {
    STDMETHOD(Enable)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetMode)(THIS_ ULONG Mode) PURE;
};

DECLARE_INTERFACE_(INeoDecoder, IUnknown) {
    STDMETHOD(SetParams)(THIS_ const NeoParam *Params) PURE;
    STDMETHOD(SetMode)(THIS_ ULONG Mode) PURE;
};

DECLARE_INTERFACE_(IBassManagement, IUnknown) {
    STDMETHOD(SetBassManagement)(THIS_ ULONG Mode, ULONG Second) PURE;
    STDMETHOD(SetCrossoverFrequency)(THIS_ ULONG Frequency) PURE;
    STDMETHOD(SetSpeakerSize)(THIS_ ULONG Channel, ULONG Size) PURE;
    STDMETHOD(SetSpeakerCompensation)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetChannelPair)(THIS_ ULONG Index, float First, float Second) PURE;
    STDMETHOD(SetDelays)(THIS_ ULONG Centre, ULONG Side, ULONG Back) PURE;
};

DECLARE_INTERFACE_(ICalvira, IUnknown) {
    STDMETHOD(SetCalvira)(THIS_ ULONG Value) PURE;
    STDMETHOD(SetMasterLevel)(THIS_ LONG Level) PURE;
};

DECLARE_INTERFACE_(IAuxProcessorA, IUnknown) {
    STDMETHOD(Enable)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetCentreEnable)(THIS_ LONG Enable) PURE;
    STDMETHOD(SetCentreAmount)(THIS_ float Amount) PURE;
    STDMETHOD(SetBassEnable)(THIS_ LONG Enable) PURE;
    STDMETHOD(SetBassLevel)(THIS_ float Level) PURE;
};

DECLARE_INTERFACE_(IAuxProcessorB, IUnknown) {
    STDMETHOD(Enable)(THIS_ ULONG Enable) PURE;
    STDMETHOD(SetSpread)(THIS_ float Spread) PURE;
    STDMETHOD(SetCentreEnable)(THIS_ LONG Enable) PURE;
    STDMETHOD(SetCentreAmount)(THIS_ float Amount) PURE;
    STDMETHOD(SetBassEnable)(THIS_ LONG Enable) PURE;
    STDMETHOD(SetBassLevel)(THIS_ float Level) PURE;
};

DECLARE_INTERFACE_(IAuxProcessorC, IUnknown) {
    STDMETHOD(SetPostFilterSet)(THIS_ LONG Set) PURE;
    STDMETHOD(SetValue)(THIS_ LONG Value) PURE;
};

// Creates a filter for the host (kept without a reference) and stores its IEffectsFilter with one
// reference. E_OUTOFMEMORY when the filter cannot be allocated, E_FAIL when its set-up fails;
// nothing stays allocated after a failure.
HRESULT CreateEffectsFilter(PEFFECTSFILTER *EffectsFilter, PRENDERPUMP Host, PUNKNOWN OuterUnknown);

// The effects data file that every later filter loads ("VtlFltr.dll" until set). E_INVALIDARG
// for a null name or one that does not fit, leaving the previous name.
HRESULT SetFilterDataFileName(PCSTR Name);
