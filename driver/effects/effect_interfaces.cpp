// The effects filter's effect interfaces: each turns a control value into engine parameter-block
// fields and the change marks the stages poll; a few also reach the running output stream.
//
// PASSIVE_LEVEL under the analog miniport's mutex. The stages take what is written here at their
// next block; nothing here allocates except the first enable of a built-in virtualiser.
#include <math.h>

#include "effect_interfaces.h"

#include "builtin_virtualizers.h"
#include "engine_params.h"
#include "output_stream.h"

namespace {

// The smallest distance and reference distance the speaker shifter works with (2^-23).
constexpr float kMinDistance = 1.1920929e-7f;
constexpr float kMaxDistanceFactor = 2.37f;
constexpr double kRadiansToDegrees = 180.0 / 3.14159265358979323846;

// Interface channel index -> engine channel slot.
constexpr ULONG kChannelSlot[kEngineChannels] = {0, 1, 4, 7, 2, 3, 5, 6};

// 16.16 dB of a distance gain factor, truncated.
LONG DistanceGainOf(float Factor) {
    return LONG(20.0 * log10(double(Factor)) * 65536.0);
}

float DistanceFactorOf(float Reference, float Distance) {
    if (Distance <= kMinDistance) return kMaxDistanceFactor;
    const float ratio = Reference / Distance;
    const float factor = ratio * ratio;
    return factor > kMaxDistanceFactor ? kMaxDistanceFactor : factor;
}

float Clamp(float Value, float Low, float High) {
    return Value < Low ? Low : Value > High ? High : Value;
}

// The channels whose equaliser the active layout uses.
ULONG EqualizerChannels(ULONG SpeakerConfig) {
    switch (SpeakerConfig & 0xFF) {
        case kSpeakerModeQuad:
        case kSpeakerModeLcrs:
        case kSpeakerModeQuadAlt:
            return 4;
        case kSpeakerMode51:
            return 6;
        case kSpeakerMode71:
            return 8;
        default:
            return 2;
    }
}

// A channel's applied band gains: a positive mean of the requested gains is taken off every band,
// so the equaliser never raises the overall level.
void RecomputeApplied(CEngineParams *Engine, ULONG Channel) {
    LONGLONG sum = 0;
    for (ULONG band = 0; band < kEngineEqBands; ++band) sum += Engine->EqRequested[Channel][band];
    const LONGLONG mean = sum / LONGLONG(kEngineEqBands);
    for (ULONG band = 0; band < kEngineEqBands; ++band) {
        const LONG requested = Engine->EqRequested[Channel][band];
        Engine->EqApplied[Channel][band] = mean > 0 ? LONG(requested - mean) : requested;
    }
}

// The running output stream when its layout is Mode, the layout a filter-file virtualiser
// interface serves; else null.
CFxOutputStream *StreamInLayout(IEffectInterfaceHost *Host, ULONG Mode) {
    CFxOutputStream *stream = Host->OutputStream();
    return stream != NULL && (Host->ActiveSpeakerConfig() & 0xFF) == Mode ? stream : NULL;
}

// A filter-file virtualiser's switch: the running stream in its layout first, so that one that
// cannot be switched on leaves the engine value as it was.
HRESULT SwitchFileVirtualizer(IEffectInterfaceHost *Host, ULONG Mode, ULONG (CEngineParams::*Keep)(ULONG),
                              ULONG Enable) {
    CFxOutputStream *stream = StreamInLayout(Host, Mode);
    if (stream != NULL && stream->EnableVirtualizer(Enable) != 1) return E_OUTOFMEMORY;
    (Host->EngineParams()->*Keep)(Enable);
    return S_OK;
}

// A filter-file virtualiser's room (the speaker one's mode): the engine value, then the running
// stream in its layout.
HRESULT SetFileVirtualizerRoom(IEffectInterfaceHost *Host, ULONG Mode, ULONG (CEngineParams::*Keep)(ULONG),
                               ULONG Room) {
    (Host->EngineParams()->*Keep)(Room);
    CFxOutputStream *stream = StreamInLayout(Host, Mode);
    if (stream != NULL) stream->SetVirtualizerRoom(Room);
    return S_OK;
}

// A built-in virtualiser's switch. Off keeps the object; the first on makes it, and on without one
// answers E_OUTOFMEMORY with the switch left off.
template <class Virtualizer>
HRESULT SwitchBuiltinVirtualizer(CEngineParams *Engine, Virtualizer *CEngineParams::*Object,
                                 ULONG CEngineParams::*Switch, ULONG Enable) {
    if (!Enable) {
        Engine->*Switch = 0;
        return S_OK;
    }
    if (Engine->*Object == NULL) Engine->*Object = Virtualizer::Create(Engine);
    if (Engine->*Object == NULL) return E_OUTOFMEMORY;
    Engine->*Switch = 1;
    return S_OK;
}

}  // namespace

// ---- Settings values and filter option ---------------------------------------------------------

STDMETHODIMP CFilterSettings::SetValue0(ULONG Value) {
    m_Host->StoreSettingsValue(0, Value);
    return S_OK;
}

STDMETHODIMP CFilterSettings::SetValue1(ULONG Value) {
    m_Host->StoreSettingsValue(1, Value);
    return S_OK;
}

STDMETHODIMP CFilterSettings::SetValue2(ULONG Value) {
    m_Host->StoreSettingsValue(2, Value);
    return S_OK;
}

STDMETHODIMP CFilterOption::SetOption(ULONG Value) {
    m_Host->StoreFilterOption(Value);
    return S_OK;
}

// ---- Global reverb -------------------------------------------------------------------------------

STDMETHODIMP CFilterGlobalReverb::SetEnvironment(const I3dl2ListenerBlock *Block, ULONG Flags) {
    PAGED_CODE();
    const ULONG useBlock = (Flags >> 1) & 1;
    if (useBlock && Block == NULL) return E_INVALIDARG;
    m_Host->StoreGlobalEnvironment(Block, useBlock, Flags & 1);
    return m_Host->SelectI3dl2Reverb();
}

STDMETHODIMP CFilterGlobalReverb::SetReturnLevels(LONG Front, LONG Rear) {
    CEngineParams *engine = m_Host->EngineParams();
    engine->ReverbReturnFront = Front;
    engine->ReverbReturnRear = Rear;
    engine->ReverbReturnChanged = 1;
    return S_OK;
}

// ---- Virtual speaker positions -------------------------------------------------------------------

STDMETHODIMP CFilterSpeakerPosition::Enable(ULONG Enable) {
    m_Host->EngineParams()->SetShifterEnable(Enable);
    return S_OK;
}

STDMETHODIMP CFilterSpeakerPosition::SetSpeakerPosition(ULONG Index, float X, float Y, float Z) {
    PAGED_CODE();
    if (Index >= kEngineChannels) return E_INVALIDARG;
    const ULONG slot = kChannelSlot[Index];
    CEngineParams *engine = m_Host->EngineParams();

    // Only a position at the listener has no direction: it is taken as straight ahead. Comparing
    // the magnitudes keeps speakers with no positive coordinate (rear left) where they are.
    if (fabsf(X) < kMinDistance && fabsf(Y) < kMinDistance && fabsf(Z) < kMinDistance) Z = kMinDistance;
    float distance = sqrtf(X * X + Y * Y + Z * Z);
    if (!(distance > kMinDistance)) distance = kMinDistance;
    const float azimuth = Clamp(float(atan2(double(X), double(Z)) * kRadiansToDegrees), -180.0f, 180.0f);
    const float elevation =
        Clamp(float(asin(double(Clamp(Y / distance, -1.0f, 1.0f))) * kRadiansToDegrees), -90.0f, 90.0f);
    const float factor = DistanceFactorOf(engine->ReferenceDistance, distance);

    engine->Azimuth[slot] = azimuth;
    engine->Elevation[slot] = elevation;
    engine->Distance[slot] = distance;
    engine->DistanceFactor[slot] = factor;
    engine->DistanceGain[slot] = DistanceGainOf(factor);
    CFxOutputStream *stream = m_Host->OutputStream();
    if (stream != NULL) stream->SetVirtualChannelPosition(slot, azimuth, engine->DistanceGain[slot]);
    return S_OK;
}

STDMETHODIMP CFilterSpeakerPosition::SetReferenceDistance(float Distance) {
    PAGED_CODE();
    if (!(Distance > kMinDistance)) return E_INVALIDARG;
    CEngineParams *engine = m_Host->EngineParams();
    engine->ReferenceDistance = Distance;
    CFxOutputStream *stream = m_Host->OutputStream();
    for (ULONG slot = 0; slot < kEngineChannels; ++slot) {
        const float factor = DistanceFactorOf(Distance, engine->Distance[slot]);
        engine->DistanceFactor[slot] = factor;
        engine->DistanceGain[slot] = DistanceGainOf(factor);
        if (stream != NULL) stream->SetVirtualChannelPosition(slot, engine->Azimuth[slot], engine->DistanceGain[slot]);
    }
    return S_OK;
}

STDMETHODIMP CFilterSpeakerPosition::GetSpeakerGain(ULONG Index, LONG *Gain) {
    if (Index >= kEngineChannels || Gain == NULL) return E_INVALIDARG;
    *Gain = m_Host->EngineParams()->DistanceGain[kChannelSlot[Index]];
    return S_OK;
}

// ---- Equaliser -----------------------------------------------------------------------------------

STDMETHODIMP CFilterEqualizer::Enable(ULONG Enable) {
    return Store(&CEngineParams::EqEnable, Enable);
}

STDMETHODIMP CFilterEqualizer::SetAllChannels(ULONG Band, LONG Gain) {
    if (Band >= kEngineEqBands) return E_INVALIDARG;
    CEngineParams *engine = m_Host->EngineParams();
    for (ULONG channel = 0; channel < kEngineChannels; ++channel) {
        engine->EqRequested[channel][Band] = Gain;
        RecomputeApplied(engine, channel);
    }
    const ULONG channels = EqualizerChannels(m_Host->ActiveSpeakerConfig());
    engine->RaiseEqChange((1u << channels) - 1);
    return S_OK;
}

STDMETHODIMP CFilterEqualizer::SetBand(ULONG Channel, ULONG Band, LONG Gain) {
    if (Channel >= kEngineChannels || Band >= kEngineEqBands) return E_INVALIDARG;
    CEngineParams *engine = m_Host->EngineParams();
    engine->EqRequested[Channel][Band] = Gain;
    RecomputeApplied(engine, Channel);
    // Added to the pending bits: channels changed just before must still reach the stage.
    engine->RaiseEqChange(1u << Channel);
    return S_OK;
}

// ---- Karaoke -------------------------------------------------------------------------------------

STDMETHODIMP CFilterKaraoke::EnableKaraoke(ULONG Enable) {
    return Store(&CEngineParams::EnableKaraoke, Enable, &CEngineParams::RaiseKaraokeChange, kKaraokeChangeEnable);
}

STDMETHODIMP CFilterKaraoke::EnableKeyShift(ULONG Enable) {
    return Store(&CEngineParams::EnableKeyShift, Enable, &CEngineParams::RaiseKaraokeChange, kKaraokeChangeKeyShift);
}

STDMETHODIMP CFilterKaraoke::SetKeyShiftLevel(ULONG Level) {
    return Store(&CEngineParams::KeyShiftLevel, Level, &CEngineParams::RaiseKaraokeChange, kKaraokeChangeKeyShiftLevel);
}

STDMETHODIMP CFilterKaraoke::EnableVocalCancel(ULONG Enable) {
    return Store(&CEngineParams::EnableVocalCancel, Enable, &CEngineParams::RaiseKaraokeChange,
                 kKaraokeChangeVocalCancel);
}

STDMETHODIMP CFilterKaraoke::SetVocalCancelLevel(ULONG Level) {
    return Store(&CEngineParams::VocalCancelLevel, Level, &CEngineParams::RaiseKaraokeChange,
                 kKaraokeChangeVocalCancelLevel);
}

// ---- Decoders ------------------------------------------------------------------------------------

STDMETHODIMP CFilterMatrixDecoder::SetParams(Pl2xParam *Params) {
    PAGED_CODE();
    if (Params == NULL) return E_INVALIDARG;
    m_Host->EngineParams()->SetPl2xParams(Params);
    // The decoders are made here rather than on the render path; a failed one leaves the kNodes on
    // their next choice.
    m_Host->SwitchUpmixMatrixDecoders();
    return S_OK;
}

STDMETHODIMP CFilterMatrixDecoder::GetParams(Pl2xParam *Params) {
    if (Params == NULL) return E_INVALIDARG;
    *Params = m_Host->EngineParams()->Pl2x;
    return S_OK;
}

STDMETHODIMP CFilterNeoDecoder::SetParams(const NeoParam *Params) {
    PAGED_CODE();
    if (Params == NULL) return E_INVALIDARG;
    m_Host->EngineParams()->SetNeoParams(Params);
    // As with the matrix decoder: made here, never on the render path.
    m_Host->SwitchUpmixNeoDecoder();
    return S_OK;
}

STDMETHODIMP CFilterNeoDecoder::SetMode(ULONG Mode) {
    return Store(&CEngineParams::NeoModeValue, Mode);
}

// ---- Filter-file virtualisers ----------------------------------------------------------------------
// A running stream in the interface's own layout gets the change at once; any other layout takes
// the engine values at its next graph build.

STDMETHODIMP CFilterHeadphoneVirtualizer::Enable(ULONG Enable) {
    PAGED_CODE();
    return SwitchFileVirtualizer(m_Host, kSpeakerModeHeadphones, &CEngineParams::SetDHEnable, Enable);
}

STDMETHODIMP CFilterHeadphoneVirtualizer::SetRoom(ULONG Room) {
    PAGED_CODE();
    return SetFileVirtualizerRoom(m_Host, kSpeakerModeHeadphones, &CEngineParams::SetDHRoom, Room);
}

STDMETHODIMP CFilterSpeakerVirtualizer::Enable(ULONG Enable) {
    PAGED_CODE();
    return SwitchFileVirtualizer(m_Host, kSpeakerModeStereo, &CEngineParams::SetDVSEnable, Enable);
}

STDMETHODIMP CFilterSpeakerVirtualizer::SetMode(ULONG Mode) {
    PAGED_CODE();
    return SetFileVirtualizerRoom(m_Host, kSpeakerModeStereo, &CEngineParams::SetDVSMode, Mode);
}

// ---- Bass management -----------------------------------------------------------------------------

STDMETHODIMP CFilterBassManagement::SetBassManagement(ULONG Mode, ULONG Second) {
    CEngineParams *engine = m_Host->EngineParams();
    engine->BassMode = Mode;
    engine->BassSecond = Second;
    engine->RaiseBassChange(kBassChangeModes);
    return S_OK;
}

STDMETHODIMP CFilterBassManagement::SetCrossoverFrequency(ULONG Frequency) {
    return Store(&CEngineParams::CrossoverFrequency, Frequency, &CEngineParams::RaiseBassChange, kBassChangeCrossover);
}

STDMETHODIMP CFilterBassManagement::SetSpeakerSize(ULONG Channel, ULONG Size) {
    if (Channel >= kEngineChannels) return E_INVALIDARG;
    m_Host->EngineParams()->SpeakerSize[Channel] = Size;
    m_Host->EngineParams()->RaiseBassChange(kBassChangeSpeakerSizes);
    return S_OK;
}

STDMETHODIMP CFilterBassManagement::SetSpeakerCompensation(ULONG Value) {
    return Store(&CEngineParams::SpeakerCompensation, Value, &CEngineParams::RaiseBassChange, kBassChangeCompensation);
}

STDMETHODIMP CFilterBassManagement::SetChannelPair(ULONG Index, float First, float Second) {
    if (Index >= kEngineChannels) return E_INVALIDARG;
    const ULONG slot = kChannelSlot[Index];
    CEngineParams *engine = m_Host->EngineParams();
    engine->ChannelPairFirst[slot] = First;
    engine->ChannelPairSecond[slot] = Second;
    engine->RaiseBassChange(kBassChangeChannelPairs);
    return S_OK;
}

STDMETHODIMP CFilterBassManagement::SetDelays(ULONG Centre, ULONG Side, ULONG Back) {
    CEngineParams *engine = m_Host->EngineParams();
    engine->DelayCentre = Centre;
    engine->DelaySide = Side;
    engine->DelayBack = Back;
    engine->RaiseBassChange(kBassChangeDelays);
    return S_OK;
}

// ---- Automatic volume and master level -------------------------------------------------------------

STDMETHODIMP CFilterCalvira::SetCalvira(ULONG Value) {
    m_Host->EngineParams()->CalviraParams = Value;
    if (m_Host->OutputStream() != NULL) m_Host->OutputStream()->SetCalvira(Value);
    return S_OK;
}

STDMETHODIMP CFilterCalvira::SetMasterLevel(LONG Level) {
    m_Host->EngineParams()->MasterLevel = Level;
    m_Host->EngineParams()->MarkChannelVolumesChanged();
    return S_OK;
}

// ---- Built-in virtualisers -----------------------------------------------------------------------

STDMETHODIMP CFilterAuxProcessorA::Enable(ULONG Enable) {
    return SwitchBuiltinVirtualizer(m_Host->EngineParams(), &CEngineParams::BuiltinHeadphone,
                                    &CEngineParams::BuiltinHeadphoneEnable, Enable);
}

STDMETHODIMP CFilterAuxProcessorA::SetCentreEnable(LONG Enable) {
    return Store(&CEngineParams::HeadphoneCentreOn, Enable);
}

STDMETHODIMP CFilterAuxProcessorA::SetCentreAmount(float Amount) {
    return Store(&CEngineParams::HeadphoneCentreAmount, Amount);
}

STDMETHODIMP CFilterAuxProcessorA::SetBassEnable(LONG Enable) {
    return Store(&CEngineParams::HeadphoneBassOn, Enable);
}

STDMETHODIMP CFilterAuxProcessorA::SetBassLevel(float Level) {
    return Store(&CEngineParams::HeadphoneBassLevel, Level);
}

STDMETHODIMP CFilterAuxProcessorB::Enable(ULONG Enable) {
    return SwitchBuiltinVirtualizer(m_Host->EngineParams(), &CEngineParams::BuiltinSpeaker,
                                    &CEngineParams::BuiltinSpeakerEnable, Enable);
}

STDMETHODIMP CFilterAuxProcessorB::SetSpread(float Spread) {
    if (!(Spread >= 0.0f && Spread <= 10.0f)) return E_INVALIDARG;
    m_Host->EngineParams()->SpeakerSpread = Spread;
    return S_OK;
}

STDMETHODIMP CFilterAuxProcessorB::SetCentreEnable(LONG Enable) {
    return Store(&CEngineParams::SpeakerCentreOn, Enable);
}

STDMETHODIMP CFilterAuxProcessorB::SetCentreAmount(float Amount) {
    return Store(&CEngineParams::SpeakerCentreAmount, Amount);
}

STDMETHODIMP CFilterAuxProcessorB::SetBassEnable(LONG Enable) {
    return Store(&CEngineParams::SpeakerBassOn, Enable);
}

STDMETHODIMP CFilterAuxProcessorB::SetBassLevel(float Level) {
    return Store(&CEngineParams::SpeakerBassLevel, Level);
}

STDMETHODIMP CFilterAuxProcessorC::SetPostFilterSet(LONG Set) {
    return Store(&CEngineParams::PostFilterSet, Set);
}

STDMETHODIMP CFilterAuxProcessorC::SetValue(LONG Value) {
    return Store(&CEngineParams::AuxValue, Value);
}
