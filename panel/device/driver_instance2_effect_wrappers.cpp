// The wrappers of CDriverInstance2 for the engine's effects: environment, equaliser, karaoke and
// the microphone effect, the virtualisers, the upmixers, bass management, automatic volume and
// the two effect units.
#include "driver_instance2.h"

#include "feature_call.h"
#include "vista_karaoake_func.h"
#include "vt_log.h"

namespace {

// Registered by name, so that every program that listens gets the same identifier.
const char kDolbyHeadphoneMessage[] = "Vantrel USB DH Message";

// Two bytes of the system code page between a wrapper's name and its values: a full-width comma.
#define FULL_WIDTH_COMMA "\xA3\xAC"

// The karaoke and mixer pages read the switch from the endpoint helper's copy.
void RememberMicEffect(int on) {
    CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
    if (karaoke != NULL) karaoke->SetMicEchoOn(on);
}

}  // namespace

// ---- Environment ----

BOOL CDriverInstance2::VTSUP_W_GetEnvironmentEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtEnvironment, &IVtEnvironment::GetEnvironmentEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetEnvironmentEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEnvironment, &IVtEnvironment::SetEnvironmentEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetEnvironmentMode(int *room) {
    return GetFeatureValueKeeping(m_pIVtAudio, IID_IVtEnvironment, &IVtEnvironment::GetEnvironmentMode, room);
}

BOOL CDriverInstance2::VTSUP_W_SetEnvironmentMode(int room) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEnvironment, &IVtEnvironment::SetEnvironmentMode, room);
}

BOOL CDriverInstance2::VTSUP_W_GetEnvironmentSize(int *size) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtEnvironment, &IVtEnvironment::GetEnvironmentSize, size);
}

BOOL CDriverInstance2::VTSUP_W_SetEnvironmentSize(int size) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEnvironment, &IVtEnvironment::SetEnvironmentSize, size);
}

// ---- Equaliser ----

BOOL CDriverInstance2::VTSUP_W_GetEqEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtEqualizer, &IVtEqualizer::GetEqEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetEqEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEqualizer, &IVtEqualizer::SetEqEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetEqMode(int *preset) {
    return GetFeatureValueKeeping(m_pIVtAudio, IID_IVtEqualizer, &IVtEqualizer::GetEqMode, preset);
}

BOOL CDriverInstance2::VTSUP_W_SetEqMode(int preset) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEqualizer, &IVtEqualizer::SetEqMode, preset);
}

BOOL CDriverInstance2::VTSUP_W_GetEqBandData(int bands[10]) {
    return CallFeature<IVtEqualizer>(m_pIVtAudio, IID_IVtEqualizer, [&](IVtEqualizer *e) { return e->GetEqBands(bands); });
}

BOOL CDriverInstance2::VTSUP_W_SetEqBandData(const int bands[10]) {
    return CallFeature<IVtEqualizer>(m_pIVtAudio, IID_IVtEqualizer, [&](IVtEqualizer *e) { return e->SetEqBands(bands); });
}

// ---- Karaoke and the microphone effect ----

BOOL CDriverInstance2::VTSUP_W_GetKaraokeEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetKaraokeEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetKaraokeEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeKeyShiftEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetKeyShiftEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeKeyShiftEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetKeyShiftEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeKeyShift(int *semitones) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetKeyShift, semitones);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeKeyShift(int semitones) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetKeyShift, semitones);
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeVocalCancelEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetVocalCancelEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeVocalCancelEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetVocalCancelEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeVocalCancelLevel(int *level) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetVocalCancelLevel, level);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeVocalCancelLevel(int level) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetVocalCancelLevel, level);
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeMicEffectState(int *on) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetMicEffectState, on);
    VtLogPrintf("VTSUP_W_GetKaraokeMicEffectState" FULL_WIDTH_COMMA " bEnable(%d), return (%d) \n", *on, result);
    if (result) RememberMicEffect(*on);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeMicEffectState(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetMicEffectState, on);
    VtLogPrintf("VTSUP_W_SetKaraokeMicEffectState, bEnable(%d), return (%d) \n", on, result);
    if (result) RememberMicEffect(on);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeMicEffectType(int *type) {
    return GetFeatureValueKeeping(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetMicEffectType, type);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeMicEffectType(int type) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetMicEffectType, type);
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeMicEchoLevel(int *level) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetMicEchoLevel, level);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeMicEchoLevel(int level) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetMicEchoLevel, level);
}

BOOL CDriverInstance2::VTSUP_W_GetKaraokeZindelMode(int *voice) {
    return GetFeatureValueKeeping(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::GetZindelMode, voice);
}

BOOL CDriverInstance2::VTSUP_W_SetKaraokeZindelMode(int voice) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtKaraoke, &IVtKaraoke::SetZindelMode, voice);
}

// ---- Virtualisers ----

BOOL CDriverInstance2::VTSUP_W_GetDolbyHeadphoneEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtDolbyHeadphone, &IVtDolbyHeadphone::GetHeadphoneEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetDolbyHeadphoneEnable(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtDolbyHeadphone, &IVtDolbyHeadphone::SetHeadphoneEnable, on);
    // Other programs that follow the headphone virtualiser hear of the change.
    if (result) PostMessageA(HWND_BROADCAST, RegisterWindowMessageA(kDolbyHeadphoneMessage), WPARAM(on), 0);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetDolbyHeadphoneRoomType(int *room) {
    return GetFeatureValueKeeping(m_pIVtAudio, IID_IVtDolbyHeadphone, &IVtDolbyHeadphone::GetHeadphoneRoom, room);
}

BOOL CDriverInstance2::VTSUP_W_SetDolbyHeadphoneRoomType(int room) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDolbyHeadphone, &IVtDolbyHeadphone::SetHeadphoneRoom, room);
}

BOOL CDriverInstance2::GetDolbyHeadphoneVersion(char *text) {
    BOOL result = CallFeature<IVtDolbyHeadphone>(m_pIVtAudio, IID_IVtDolbyHeadphone,
                                                 [&](IVtDolbyHeadphone *h) { return h->GetHeadphoneVersion(text); });
    VtLogPrintf("GetDolbyHeadphoneVersion, get:(%s), return(%d)\n", text, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetDolbyVirtualSpeakerEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtDolbyVirtualSpeaker, &IVtDolbyVirtualSpeaker::GetVirtualSpeakerEnable,
                           on);
}

BOOL CDriverInstance2::VTSUP_W_SetDolbyVirtualSpeakerEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDolbyVirtualSpeaker, &IVtDolbyVirtualSpeaker::SetVirtualSpeakerEnable,
                           on);
}

BOOL CDriverInstance2::GetDolbyVirtualSpeakerMode(int *mode) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtDolbyVirtualSpeaker,
                                  &IVtDolbyVirtualSpeaker::GetVirtualSpeakerMode, mode);
    VtLogPrintf("GetDolbyVirtualSpeakerMode (%d), return (%d) \n", *mode, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetDolbyVirtualSpeakerMode(int mode) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDolbyVirtualSpeaker, &IVtDolbyVirtualSpeaker::SetVirtualSpeakerMode,
                           mode);
}

BOOL CDriverInstance2::VTSUP_W_GetDolbyVirtualSpeakerState(char *text) {
    BOOL result = CallFeature<IVtDolbyVirtualSpeaker>(
        m_pIVtAudio, IID_IVtDolbyVirtualSpeaker,
        [&](IVtDolbyVirtualSpeaker *v) { return v->GetVirtualSpeakerVersion(text); });
    VtLogPrintf("VTSUP_W_GetDolbyVirtualSpeakerState, get:(%s), return(%d)\n", text, result);
    return result;
}

// ---- Upmixers ----

BOOL CDriverInstance2::VTSUP_W_GetPrologic2XState(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtProLogicIIx, &IVtProLogicIIx::GetEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetPrologic2XState(int on) {
    BOOL result = SetFeatureValue(m_pIVtAudio, IID_IVtProLogicIIx, &IVtProLogicIIx::SetEnable, on);
    VtLogPrintf("VTSUP_W_SetPrologic2XState: %d, return (%d)\n", on, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetPrologic2XMode(int *mode) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtProLogicIIx, &IVtProLogicIIx::GetMode, mode);
}

BOOL CDriverInstance2::VTSUP_W_SetPrologic2XMode(int mode) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtProLogicIIx, &IVtProLogicIIx::SetMode, mode);
}

BOOL CDriverInstance2::VTSUP_W_GetPrologic2XData(int *width, int *dimension, int *panorama) {
    BOOL result = CallFeature<IVtProLogicIIx>(m_pIVtAudio, IID_IVtProLogicIIx, [&](IVtProLogicIIx *p) {
        HRESULT hr = p->GetDimension(dimension);
        if (SUCCEEDED(hr)) hr = p->GetWidth(width);
        if (SUCCEEDED(hr)) hr = p->GetPanorama(panorama);
        return hr;
    });
    VtLogPrintf("VTSUP_W_GetPrologic2XData, Dimention(%d), Width(%d), Panorama(%d)\n", *dimension, *width, *panorama);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetPrologic2XData(int width, int dimension, int panorama) {
    return CallFeature<IVtProLogicIIx>(m_pIVtAudio, IID_IVtProLogicIIx, [&](IVtProLogicIIx *p) {
        HRESULT hr = p->SetDimension(dimension);
        if (SUCCEEDED(hr)) hr = p->SetWidth(width);
        if (SUCCEEDED(hr)) hr = p->SetPanorama(panorama);
        return hr;
    });
}

BOOL CDriverInstance2::GetPrologicIIxVersion(char *text) {
    BOOL result = CallFeature<IVtProLogicIIx>(m_pIVtAudio, IID_IVtProLogicIIx,
                                              [&](IVtProLogicIIx *p) { return p->GetVersion(text); });
    VtLogPrintf("GetPrologicIIxVersion, get:(%s), return(%d)\n", text, result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetDTSNeoEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::GetEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetDTSNeoEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::SetEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetDTSNeoMode(int *mode) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::GetMode, mode);
}

BOOL CDriverInstance2::VTSUP_W_SetDTSNeoMode(int mode) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::SetMode, mode);
}

BOOL CDriverInstance2::VTSUP_W_GetDTSNeoMusicCenterGain(float *gain) {
    BOOL result = GetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::GetCenterGain, gain);
    if (result) *gain = 1.0f - *gain;
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetDTSNeoMusicCenterGain(float gain) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::SetCenterGain, 1.0f - gain);
}

BOOL CDriverInstance2::VTSUP_W_GetDTSNeoDimension(int *dimension) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::GetDimension, dimension);
}

BOOL CDriverInstance2::VTSUP_W_SetDTSNeoDimension(int dimension) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDTSNeo, &IVtDTSNeo::SetDimension, dimension);
}

BOOL CDriverInstance2::GetNeoPCVersion(char *text) {
    BOOL result = CallFeature<IVtDTSNeo>(m_pIVtAudio, IID_IVtDTSNeo, [&](IVtDTSNeo *n) { return n->GetVersion(text); });
    VtLogPrintf("GetNeoPCVersion, get:(%s), return(%d)\n", text, result);
    return result;
}

// ---- Bass management, automatic volume, effect units ----

BOOL CDriverInstance2::VTSUP_W_GetDurmondEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtDurmond, &IVtDurmond::GetEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetDurmondEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDurmond, &IVtDurmond::SetEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetDurmondCrossover(int *hz) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtDurmond, &IVtDurmond::GetCrossover, hz);
}

BOOL CDriverInstance2::VTSUP_W_SetDurmondCrossover(int hz) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtDurmond, &IVtDurmond::SetCrossover, hz);
}

BOOL CDriverInstance2::VTSUP_W_GetLargeSpeakers(int speaker, int *large) {
    BOOL result = CallFeature<IVtDurmond>(m_pIVtAudio, IID_IVtDurmond,
                                          [&](IVtDurmond *d) { return d->GetLargeSpeaker(speaker, large); });
    VtLogPrintf("VTSUP_W_GetLargeSpeakers" FULL_WIDTH_COMMA "get iSpeaker(%d) bLarge(%d), return (%d)\n", speaker, *large,
                result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_SetLargeSpeakers(int speaker, int large) {
    BOOL result = CallFeature<IVtDurmond>(m_pIVtAudio, IID_IVtDurmond,
                                          [&](IVtDurmond *d) { return d->SetLargeSpeaker(speaker, large); });
    VtLogPrintf("VTSUP_W_SetLargeSpeakers" FULL_WIDTH_COMMA "set iSpeaker(%d) bLarge(%d), return (%d)\n", speaker, large,
                result);
    return result;
}

BOOL CDriverInstance2::VTSUP_W_GetCalviraEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtCalvira, &IVtCalvira::GetEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetCalviraEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtCalvira, &IVtCalvira::SetEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetEffectUnitAEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtEffectUnitA, &IVtEffectUnitA::GetUnitAEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetEffectUnitAEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEffectUnitA, &IVtEffectUnitA::SetUnitAEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetEffectUnitAMode(int *mode) {
    return GetFeatureValueKeeping(m_pIVtAudio, IID_IVtEffectUnitA, &IVtEffectUnitA::GetUnitAMode, mode);
}

BOOL CDriverInstance2::VTSUP_W_SetEffectUnitAMode(int mode) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEffectUnitA, &IVtEffectUnitA::SetUnitAMode, mode);
}

BOOL CDriverInstance2::VTSUP_W_GetEffectUnitBEnable(int *on) {
    return GetFeatureValue(m_pIVtAudio, IID_IVtEffectUnitB, &IVtEffectUnitB::GetUnitBEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_SetEffectUnitBEnable(int on) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEffectUnitB, &IVtEffectUnitB::SetUnitBEnable, on);
}

BOOL CDriverInstance2::VTSUP_W_GetEffectUnitBMode(int *mode) {
    return GetFeatureValueKeeping(m_pIVtAudio, IID_IVtEffectUnitB, &IVtEffectUnitB::GetUnitBMode, mode);
}

BOOL CDriverInstance2::VTSUP_W_SetEffectUnitBMode(int mode) {
    return SetFeatureValue(m_pIVtAudio, IID_IVtEffectUnitB, &IVtEffectUnitB::SetUnitBMode, mode);
}
