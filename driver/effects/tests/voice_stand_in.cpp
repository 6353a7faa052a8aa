#include "voice_stand_in.h"

HRESULT RealCreateOnMixer(CMixer *, PSAMPLESOURCE, const WAVEFORMATEX *, ULONG, ULONG) __asm__(
    "__real__ZN11CMixerVoice13CreateOnMixerEP6CMixerP13ISampleSourcePK13tWAVEFORMATEXjj");
HRESULT WrapCreateOnMixer(CMixer *, PSAMPLESOURCE, const WAVEFORMATEX *, ULONG, ULONG) __asm__(
    "__wrap__ZN11CMixerVoice13CreateOnMixerEP6CMixerP13ISampleSourcePK13tWAVEFORMATEXjj");
HRESULT RealConnectForFilter(IEngineOwner *, PSAMPLESOURCE, const WAVEFORMATEX *, WAVEFORMATEX *) __asm__(
    "__real__ZN19CVoiceFormatAdapter16ConnectForFilterEP12IEngineOwnerP13ISampleSourcePK13tWAVEFORMATEXPS4_");
HRESULT WrapConnectForFilter(IEngineOwner *, PSAMPLESOURCE, const WAVEFORMATEX *, WAVEFORMATEX *) __asm__(
    "__wrap__ZN19CVoiceFormatAdapter16ConnectForFilterEP12IEngineOwnerP13ISampleSourcePK13tWAVEFORMATEXPS4_");

namespace voicetest {

MakeVoice g_makeVoice = nullptr;
ConnectAdapter g_connectAdapter = nullptr;

}  // namespace voicetest

HRESULT WrapCreateOnMixer(CMixer *mixer, PSAMPLESOURCE source, const WAVEFORMATEX *format, ULONG is3D, ULONG speakers) {
    if (voicetest::g_makeVoice != nullptr) return voicetest::g_makeVoice(mixer, source, format, is3D, speakers);
    return RealCreateOnMixer(mixer, source, format, is3D, speakers);
}

HRESULT WrapConnectForFilter(IEngineOwner *filter, PSAMPLESOURCE source, const WAVEFORMATEX *mixFormat,
                             WAVEFORMATEX *bufferFormat) {
    if (voicetest::g_connectAdapter != nullptr)
        return voicetest::g_connectAdapter(filter, source, mixFormat, bufferFormat);
    return RealConnectForFilter(filter, source, mixFormat, bufferFormat);
}
