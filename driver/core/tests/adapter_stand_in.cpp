#include "adapter_stand_in.h"

#define KLEVRA_WRAPPED(Ret, Name, Mangled, ...)             \
    Ret Real##Name(__VA_ARGS__) __asm__("__real_" Mangled); \
    Ret Wrap##Name(__VA_ARGS__) __asm__("__wrap_" Mangled)

KLEVRA_WRAPPED(NTSTATUS, InterruptService, "_Z23InterruptServiceRoutineP14IInterruptSyncPv", PINTERRUPTSYNC, PVOID);
KLEVRA_WRAPPED(void, InitializeDpcs, "_Z23InitializeInterruptDpcsP14CAdapterCommon", CAdapterCommon *);
KLEVRA_WRAPPED(void, RemoveDpcs, "_Z19RemoveInterruptDpcsP14CAdapterCommon", CAdapterCommon *);
KLEVRA_WRAPPED(NTSTATUS, StartHardware, "_Z13StartHardwareP14CAdapterCommon", CAdapterCommon *);
KLEVRA_WRAPPED(void, UpdateJackState, "_Z15UpdateJackStateP14CAdapterCommon", CAdapterCommon *);
KLEVRA_WRAPPED(void, UnregisterTimerCallback, "_Z25UnregisterAntiPopCallbackP14CAdapterCommoni", CAdapterCommon *,
               LONG);
KLEVRA_WRAPPED(LONG, RegisterAntiPopCallback, "_Z23RegisterAntiPopCallbackP14CAdapterCommon12AntiPopTimer",
               CAdapterCommon *, AntiPopTimer);
KLEVRA_WRAPPED(ICodecChip *, CreateCodec1796, "_Z15CreateCodec1796P15IHardwareAccesshh", IHardwareAccess *, UCHAR,
               BOOLEAN);
KLEVRA_WRAPPED(ICodecChip *, CreateCodec4398, "_Z15CreateCodec4398P15IHardwareAccessh", IHardwareAccess *, UCHAR);
KLEVRA_WRAPPED(ICodecChip *, CreateCodec4362, "_Z15CreateCodec4362P15IHardwareAccesshh", IHardwareAccess *, UCHAR,
               BOOLEAN);
KLEVRA_WRAPPED(ICodecChip *, CreateCodec4396Spi, "_Z18CreateCodec4396SpiP15IHardwareAccessh", IHardwareAccess *, UCHAR);
KLEVRA_WRAPPED(ICodecChip *, CreateCodec4396, "_Z15CreateCodec4396P15IHardwareAccessh", IHardwareAccess *, UCHAR);
KLEVRA_WRAPPED(ICodecChip *, CreateCodec4245, "_Z15CreateCodec4245P15IHardwareAccesshhh", IHardwareAccess *, UCHAR,
               UCHAR, BOOLEAN);
KLEVRA_WRAPPED(ICodecChip *, CreateCodecPinControlled, "_Z24CreateCodecPinControlledP15IHardwareAccessj",
               IHardwareAccess *, ULONG);
KLEVRA_WRAPPED(ICodecChip *, CreateCodec8785, "_Z15CreateCodec8785P15IHardwareAccessh", IHardwareAccess *, UCHAR);
KLEVRA_WRAPPED(ICodecChip *, CreateCodecAc97, "_Z15CreateCodecAc97P15IHardwareAccesshP14CAdapterCommon",
               IHardwareAccess *, UCHAR, CAdapterCommon *);
KLEVRA_WRAPPED(PUNKNOWN, CreateMixerControls, "_Z19CreateMixerControlsP14CAdapterCommonjjj", CAdapterCommon *, ULONG,
               ULONG, ULONG);
KLEVRA_WRAPPED(void, BindControlNode, "_Z15BindControlNodeP8IUnknownjP10ICodecChip", PUNKNOWN, ULONG, ICodecChip *);
KLEVRA_WRAPPED(NTSTATUS, GetMixerNode, "_Z12GetMixerNodeP8IUnknownPj", PUNKNOWN, ULONG *);
KLEVRA_WRAPPED(LONG, GetControlNodeValue, "_Z19GetControlNodeValueP8IUnknownj", PUNKNOWN, ULONG);
KLEVRA_WRAPPED(NTSTATUS, RegisterNodeHandlers, "_Z20RegisterNodeHandlersP14CAdapterCommonP17IMiniportInternal",
               CAdapterCommon *, IMiniportInternal *);
KLEVRA_WRAPPED(NTSTATUS, CreateHardwareChannels, "_Z22CreateHardwareChannelsP14CAdapterCommon", CAdapterCommon *);
KLEVRA_WRAPPED(NTSTATUS, OpenChannel, "_Z25OpenHardwareChannelObjectP8IUnknownP13tWAVEFORMATEXhhy", PUNKNOWN,
               PWAVEFORMATEX, BOOLEAN, BOOLEAN, ULONGLONG);
KLEVRA_WRAPPED(void, UpdateOutputEnableBits, "_Z22UpdateOutputEnableBitsP14CAdapterCommon", CAdapterCommon *);
KLEVRA_WRAPPED(void, SelectCaptureFormat, "_Z19SelectCaptureFormatP14CAdapterCommonP13tWAVEFORMATEX", CAdapterCommon *,
               PWAVEFORMATEX);
KLEVRA_WRAPPED(NTSTATUS, PrepareAsioChannel,
               "_Z18PrepareAsioChannelP14CAdapterCommonP8IUnknownP22HardwareChannelRequestPPv", CAdapterCommon *,
               PUNKNOWN, HardwareChannelRequest *, PVOID *);
KLEVRA_WRAPPED(NTSTATUS, AccessParameter, "_Z22AccessAdapterParameterP14CAdapterCommoniPvS1_", CAdapterCommon *, LONG,
               PVOID, PVOID);
KLEVRA_WRAPPED(NTSTATUS, StartControllerLink, "_Z19StartControllerLinkP14CAdapterCommony", CAdapterCommon *, ULONGLONG);
KLEVRA_WRAPPED(NTSTATUS, SendControllerCommand, "_Z27SendFramedControllerCommandP14CAdapterCommonPKh", CAdapterCommon *,
               const UCHAR *);
KLEVRA_WRAPPED(NTSTATUS, SendRawControllerCommand, "_Z24SendRawControllerCommandP14CAdapterCommonPKh", CAdapterCommon *,
               const UCHAR *);

const AdapterPieces kDriverAdapterPieces = {
    .InterruptService = RealInterruptService,
    .InitializeDpcs = RealInitializeDpcs,
    .RemoveDpcs = RealRemoveDpcs,
    .StartHardware = RealStartHardware,
    .UpdateJackState = RealUpdateJackState,
    .UnregisterTimerCallback = RealUnregisterTimerCallback,
    .RegisterAntiPopCallback = RealRegisterAntiPopCallback,
    .CreateCodec1796 = RealCreateCodec1796,
    .CreateCodec4398 = RealCreateCodec4398,
    .CreateCodec4362 = RealCreateCodec4362,
    .CreateCodec4396Spi = RealCreateCodec4396Spi,
    .CreateCodec4396 = RealCreateCodec4396,
    .CreateCodec4245 = RealCreateCodec4245,
    .CreateCodecPinControlled = RealCreateCodecPinControlled,
    .CreateCodec8785 = RealCreateCodec8785,
    .CreateCodecAc97 = RealCreateCodecAc97,
    .CreateMixerControls = RealCreateMixerControls,
    .BindControlNode = RealBindControlNode,
    .GetMixerNode = RealGetMixerNode,
    .GetControlNodeValue = RealGetControlNodeValue,
    .RegisterNodeHandlers = RealRegisterNodeHandlers,
    .CreateHardwareChannels = RealCreateHardwareChannels,
    .OpenChannel = RealOpenChannel,
    .UpdateOutputEnableBits = RealUpdateOutputEnableBits,
    .SelectCaptureFormat = RealSelectCaptureFormat,
    .PrepareAsioChannel = RealPrepareAsioChannel,
    .AccessParameter = RealAccessParameter,
    .StartControllerLink = RealStartControllerLink,
    .SendControllerCommand = RealSendControllerCommand,
    .SendRawControllerCommand = RealSendRawControllerCommand,
};

AdapterPieces g_adapterPieces = kDriverAdapterPieces;

// Each wrapped call: the table's entry, or what a left-out layer answers.
#define KLEVRA_PIECE(Ret, Name, Params, Args, Absent)                                \
    Ret Wrap##Name Params {                                                          \
        return g_adapterPieces.Name != nullptr ? g_adapterPieces.Name Args : Absent; \
    }
#define KLEVRA_VOID_PIECE(Name, Params, Args)                           \
    void Wrap##Name Params {                                            \
        if (g_adapterPieces.Name != nullptr) g_adapterPieces.Name Args; \
    }

// An interrupt nothing serves is not the card's.
KLEVRA_PIECE(NTSTATUS, InterruptService, (PINTERRUPTSYNC s, PVOID c), (s, c), STATUS_UNSUCCESSFUL)
KLEVRA_VOID_PIECE(InitializeDpcs, (CAdapterCommon * a), (a))
KLEVRA_VOID_PIECE(RemoveDpcs, (CAdapterCommon * a), (a))
KLEVRA_PIECE(NTSTATUS, StartHardware, (CAdapterCommon * a), (a), STATUS_NOT_IMPLEMENTED)
KLEVRA_VOID_PIECE(UpdateJackState, (CAdapterCommon * a), (a))
KLEVRA_VOID_PIECE(UnregisterTimerCallback, (CAdapterCommon * a, LONG cookie), (a, cookie))
KLEVRA_PIECE(LONG, RegisterAntiPopCallback, (CAdapterCommon * a, AntiPopTimer which), (a, which), -1)
KLEVRA_PIECE(ICodecChip *, CreateCodec1796, (IHardwareAccess * a, UCHAR b, BOOLEAN c), (a, b, c), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodec4398, (IHardwareAccess * a, UCHAR b), (a, b), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodec4362, (IHardwareAccess * a, UCHAR b, BOOLEAN c), (a, b, c), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodec4396Spi, (IHardwareAccess * a, UCHAR b), (a, b), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodec4396, (IHardwareAccess * a, UCHAR b), (a, b), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodec4245, (IHardwareAccess * a, UCHAR b, UCHAR c, BOOLEAN d), (a, b, c, d), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodecPinControlled, (IHardwareAccess * a, ULONG b), (a, b), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodec8785, (IHardwareAccess * a, UCHAR b), (a, b), nullptr)
KLEVRA_PIECE(ICodecChip *, CreateCodecAc97, (IHardwareAccess * a, UCHAR b, CAdapterCommon *c), (a, b, c), nullptr)
KLEVRA_PIECE(PUNKNOWN, CreateMixerControls, (CAdapterCommon * a, ULONG b, ULONG c, ULONG d), (a, b, c, d), nullptr)
KLEVRA_VOID_PIECE(BindControlNode, (PUNKNOWN m, ULONG n, ICodecChip *c), (m, n, c))
KLEVRA_PIECE(NTSTATUS, GetMixerNode, (PUNKNOWN m, ULONG *s), (m, s), STATUS_NOT_IMPLEMENTED)
KLEVRA_PIECE(LONG, GetControlNodeValue, (PUNKNOWN m, ULONG n), (m, n), 0)
KLEVRA_PIECE(NTSTATUS, RegisterNodeHandlers, (CAdapterCommon * a, IMiniportInternal *m), (a, m), STATUS_NOT_IMPLEMENTED)
// No channels made: the device connects without them.
KLEVRA_PIECE(NTSTATUS, CreateHardwareChannels, (CAdapterCommon * a), (a), STATUS_SUCCESS)
KLEVRA_PIECE(NTSTATUS, OpenChannel, (PUNKNOWN c, PWAVEFORMATEX f, BOOLEAN cap, BOOLEAN dig, ULONGLONG p),
             (c, f, cap, dig, p), STATUS_NOT_IMPLEMENTED)
KLEVRA_VOID_PIECE(UpdateOutputEnableBits, (CAdapterCommon * a), (a))
KLEVRA_VOID_PIECE(SelectCaptureFormat, (CAdapterCommon * a, PWAVEFORMATEX f), (a, f))
KLEVRA_PIECE(NTSTATUS, PrepareAsioChannel, (CAdapterCommon * a, PUNKNOWN h, HardwareChannelRequest *r, PVOID *c),
             (a, h, r, c), STATUS_NOT_IMPLEMENTED)
KLEVRA_PIECE(NTSTATUS, AccessParameter, (CAdapterCommon * a, LONG i, PVOID d, PVOID e), (a, i, d, e),
             STATUS_NOT_IMPLEMENTED)
KLEVRA_PIECE(NTSTATUS, StartControllerLink, (CAdapterCommon * a, ULONGLONG b), (a, b), STATUS_NOT_IMPLEMENTED)
KLEVRA_PIECE(NTSTATUS, SendControllerCommand, (CAdapterCommon * a, const UCHAR *c), (a, c), STATUS_NOT_IMPLEMENTED)
KLEVRA_PIECE(NTSTATUS, SendRawControllerCommand, (CAdapterCommon * a, const UCHAR *r), (a, r), STATUS_NOT_IMPLEMENTED)
