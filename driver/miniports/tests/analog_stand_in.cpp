#include "analog_stand_in.h"

#define KLEVRA_WRAPPED(Ret, Name, Mangled, ...)             \
    Ret Real##Name(__VA_ARGS__) __asm__("__real_" Mangled); \
    Ret Wrap##Name(__VA_ARGS__) __asm__("__wrap_" Mangled)

KLEVRA_WRAPPED(NTSTATUS, CreateAnalogRenderPump, "_Z22CreateAnalogRenderPumpP15CAnalogMiniportPP11IRenderPump",
               CAnalogMiniport *, PRENDERPUMP *);
KLEVRA_WRAPPED(NTSTATUS, CreateAnalogOutputNode,
               "_Z22CreateAnalogOutputNodeP15CAnalogMiniportP14IAdapterCommonPP8IUnknown", CAnalogMiniport *,
               PADAPTERCOMMON, PUNKNOWN *);
KLEVRA_WRAPPED(NTSTATUS, CreateAnalogRenderStream,
               "_Z24CreateAnalogRenderStreamP15CAnalogMiniportPK19AnalogStreamRequestPP8IUnknownPP11IDmaChannel",
               CAnalogMiniport *, const AnalogStreamRequest *, PUNKNOWN *, PDMACHANNEL *);
KLEVRA_WRAPPED(NTSTATUS, CreateAnalogCaptureStream,
               "_Z25CreateAnalogCaptureStreamP15CAnalogMiniportPK19AnalogStreamRequestPP8IUnknownPP11IDmaChannel",
               CAnalogMiniport *, const AnalogStreamRequest *, PUNKNOWN *, PDMACHANNEL *);
// The member function takes its object as its first argument.
KLEVRA_WRAPPED(NTSTATUS, OpenEffectsEngine, "_ZN15CAnalogMiniport17OpenEffectsEngineEv", CAnalogMiniport *);
KLEVRA_WRAPPED(NTSTATUS, CreateAnalogRecordMixer,
               "_Z23CreateAnalogRecordMixerP15CAnalogMiniportP14IAdapterCommonPP8IUnknown", CAnalogMiniport *,
               PADAPTERCOMMON, PUNKNOWN *);
KLEVRA_WRAPPED(NTSTATUS, CreateAnalogControlChannels,
               "_Z27CreateAnalogControlChannelsP15CAnalogMiniportP14_DEVICE_OBJECT", CAnalogMiniport *, PDEVICE_OBJECT);
KLEVRA_WRAPPED(void, ReleaseAnalogControlChannels, "_Z28ReleaseAnalogControlChannelsP15CAnalogMiniport",
               CAnalogMiniport *);

AnalogPieces g_analogPieces = {};

NTSTATUS WrapCreateAnalogRenderPump(CAnalogMiniport *m, PRENDERPUMP *pump) {
    return g_analogPieces.CreateRenderPump != nullptr ? g_analogPieces.CreateRenderPump(m, pump)
                                                      : RealCreateAnalogRenderPump(m, pump);
}

NTSTATUS WrapCreateAnalogOutputNode(CAnalogMiniport *m, PADAPTERCOMMON adapter, PUNKNOWN *node) {
    return g_analogPieces.CreateOutputNode != nullptr ? g_analogPieces.CreateOutputNode(m, adapter, node)
                                                      : RealCreateAnalogOutputNode(m, adapter, node);
}

NTSTATUS WrapCreateAnalogRenderStream(CAnalogMiniport *m, const AnalogStreamRequest *r, PUNKNOWN *s, PDMACHANNEL *d) {
    return g_analogPieces.CreateRenderStream != nullptr ? g_analogPieces.CreateRenderStream(m, r, s, d)
                                                        : RealCreateAnalogRenderStream(m, r, s, d);
}

NTSTATUS WrapCreateAnalogCaptureStream(CAnalogMiniport *m, const AnalogStreamRequest *r, PUNKNOWN *s, PDMACHANNEL *d) {
    return g_analogPieces.CreateCaptureStream != nullptr ? g_analogPieces.CreateCaptureStream(m, r, s, d)
                                                         : RealCreateAnalogCaptureStream(m, r, s, d);
}

NTSTATUS WrapOpenEffectsEngine(CAnalogMiniport *m) {
    return g_analogPieces.OpenEffectsEngine != nullptr ? g_analogPieces.OpenEffectsEngine(m) : RealOpenEffectsEngine(m);
}

NTSTATUS WrapCreateAnalogRecordMixer(CAnalogMiniport *m, PADAPTERCOMMON adapter, PUNKNOWN *mixer) {
    return g_analogPieces.CreateRecordMixer != nullptr ? g_analogPieces.CreateRecordMixer(m, adapter, mixer)
                                                       : RealCreateAnalogRecordMixer(m, adapter, mixer);
}

NTSTATUS WrapCreateAnalogControlChannels(CAnalogMiniport *m, PDEVICE_OBJECT device) {
    return g_analogPieces.CreateControlChannels != nullptr ? g_analogPieces.CreateControlChannels(m, device)
                                                           : RealCreateAnalogControlChannels(m, device);
}

void WrapReleaseAnalogControlChannels(CAnalogMiniport *m) {
    if (g_analogPieces.ReleaseControlChannels != nullptr)
        g_analogPieces.ReleaseControlChannels(m);
    else
        RealReleaseAnalogControlChannels(m);
}
