#include "stage_stand_in.h"

#define KLEVRA_WRAPPED(Ret, Name, Mangled, ...)             \
    Ret Real##Name(__VA_ARGS__) __asm__("__real_" Mangled); \
    Ret Wrap##Name(__VA_ARGS__) __asm__("__wrap_" Mangled)

KLEVRA_WRAPPED(ISpeakerShifterStage *, CreateSpeakerShifter, "_ZN22CVirtualSpeakerShifter6CreateEjj", ULONG, ULONG);
KLEVRA_WRAPPED(IEqualizerStage *, CreateEqualizer, "_Z20CreateGraphicEqStagePPfjP12IEngineOwner", PFLOAT *, ULONG,
               IEngineOwner *);
KLEVRA_WRAPPED(IKeyShifterStage *, CreateKeyShifter, "_Z21CreateKeyShifterStageP12IEngineOwnerjjj", IEngineOwner *,
               ULONG, ULONG, ULONG);
KLEVRA_WRAPPED(IPlaneStage *, CreateBassManager, "_Z22CreateBassManagerStageP13CEngineParamsjjfjj", CEngineParams *,
               ULONG, ULONG, float, ULONG, ULONG);
KLEVRA_WRAPPED(IVirtualizerStage *, CreateVirtualizer, "_Z27CreateFilterFileVirtualizerP11CFilterDataP12IEngineOwner",
               CFilterData *, IEngineOwner *);
KLEVRA_WRAPPED(IAutoVolumeStage *, CreateAutoVolume, "_ZN11CAutoVolume6CreateEjjP13CEngineParamsj", ULONG, ULONG,
               CEngineParams *, ULONG);
KLEVRA_WRAPPED(IChannelRateStage *, CreateUpsampler4x, "_Z22CreateUpsampler4xStagev");
KLEVRA_WRAPPED(IChannelRateStage *, CreateDecimator6x, "_Z22CreateDecimator6xStagev");
KLEVRA_WRAPPED(IDitherStage *, CreateDither16, "_Z19CreateDither16Stagev");
KLEVRA_WRAPPED(void, ProcessBuiltinHeadphone, "_Z23ProcessBuiltinHeadphoneP28CBuiltinHeadphoneVirtualizerPPfj",
               CBuiltinHeadphoneVirtualizer *, PFLOAT *, ULONG);
KLEVRA_WRAPPED(void, ProcessBuiltinSpeaker, "_Z21ProcessBuiltinSpeakerP26CBuiltinSpeakerVirtualizerPPfj",
               CBuiltinSpeakerVirtualizer *, PFLOAT *, ULONG);
KLEVRA_WRAPPED(IUpmixMatrixDecoderStage *, CreateUpmixMatrixDecoder,
               "_ZN19CUpmixMatrixDecoder6CreateEP12IEngineOwnerjjj", IEngineOwner *, ULONG, ULONG, ULONG);
KLEVRA_WRAPPED(INeoDecoderStage *, CreateNeoDecoder, "_ZN11CNeoDecoder6CreateEP12IEngineOwnerjj", IEngineOwner *, ULONG,
               ULONG);
KLEVRA_WRAPPED(CStereoPostFilter *, CreateStereoPostFilter, "_Z27CreateStereoPostFilterStagev");

const StageMakers kDriverStageMakers = {
    .CreateSpeakerShifter = RealCreateSpeakerShifter,
    .CreateEqualizer = RealCreateEqualizer,
    .CreateKeyShifter = RealCreateKeyShifter,
    .CreateBassManager = RealCreateBassManager,
    .CreateVirtualizer = RealCreateVirtualizer,
    .CreateAutoVolume = RealCreateAutoVolume,
    .CreateUpsampler4x = RealCreateUpsampler4x,
    .CreateDecimator6x = RealCreateDecimator6x,
    .CreateDither16 = RealCreateDither16,
    .ProcessBuiltinHeadphone = RealProcessBuiltinHeadphone,
    .ProcessBuiltinSpeaker = RealProcessBuiltinSpeaker,
    .CreateUpmixMatrixDecoder = RealCreateUpmixMatrixDecoder,
    .CreateNeoDecoder = RealCreateNeoDecoder,
    .CreateStereoPostFilter = RealCreateStereoPostFilter,
};

StageMakers g_stageMakers = kDriverStageMakers;

// Each wrapped call: the table's entry, or nothing when the entry is empty.
#define KLEVRA_MAKER(Ret, Name, Params, Args)                                     \
    Ret Wrap##Name Params {                                                       \
        return g_stageMakers.Name != nullptr ? g_stageMakers.Name Args : nullptr; \
    }

KLEVRA_MAKER(ISpeakerShifterStage *, CreateSpeakerShifter, (ULONG a, ULONG b), (a, b))
KLEVRA_MAKER(IEqualizerStage *, CreateEqualizer, (PFLOAT * a, ULONG b, IEngineOwner *c), (a, b, c))
KLEVRA_MAKER(IKeyShifterStage *, CreateKeyShifter, (IEngineOwner * a, ULONG b, ULONG c, ULONG d), (a, b, c, d))
KLEVRA_MAKER(IPlaneStage *, CreateBassManager, (CEngineParams * a, ULONG b, ULONG c, float d, ULONG e, ULONG f),
             (a, b, c, d, e, f))
KLEVRA_MAKER(IVirtualizerStage *, CreateVirtualizer, (CFilterData * a, IEngineOwner *b), (a, b))
KLEVRA_MAKER(IAutoVolumeStage *, CreateAutoVolume, (ULONG a, ULONG b, CEngineParams *c, ULONG d), (a, b, c, d))
KLEVRA_MAKER(IChannelRateStage *, CreateUpsampler4x, (), ())
KLEVRA_MAKER(IChannelRateStage *, CreateDecimator6x, (), ())
KLEVRA_MAKER(IDitherStage *, CreateDither16, (), ())
KLEVRA_MAKER(IUpmixMatrixDecoderStage *, CreateUpmixMatrixDecoder, (IEngineOwner * a, ULONG b, ULONG c, ULONG d),
             (a, b, c, d))
KLEVRA_MAKER(INeoDecoderStage *, CreateNeoDecoder, (IEngineOwner * a, ULONG b, ULONG c), (a, b, c))
KLEVRA_MAKER(CStereoPostFilter *, CreateStereoPostFilter, (), ())

void WrapProcessBuiltinHeadphone(CBuiltinHeadphoneVirtualizer *v, PFLOAT *planes, ULONG frames) {
    if (g_stageMakers.ProcessBuiltinHeadphone != nullptr) g_stageMakers.ProcessBuiltinHeadphone(v, planes, frames);
}

void WrapProcessBuiltinSpeaker(CBuiltinSpeakerVirtualizer *v, PFLOAT *planes, ULONG frames) {
    if (g_stageMakers.ProcessBuiltinSpeaker != nullptr) g_stageMakers.ProcessBuiltinSpeaker(v, planes, frames);
}
