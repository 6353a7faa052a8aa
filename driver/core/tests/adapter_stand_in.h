// The tests stand in for the hardware layers the adapter-common object calls. The test program
// wraps the driver's calls to them at link time (driver/testing/stand_ins.cmake); a wrapped call
// goes to the entry of g_adapterPieces, which starts as the driver's own layers. An empty entry is
// a layer the test leaves out: a maker makes nothing, an operation does nothing and answers
// STATUS_NOT_IMPLEMENTED (0 or -1 for a value), and the hardware channels are made as none.
#pragma once
#include "adapter_common.h"
#include "adapter_interfaces.h"

class IMiniportInternal;

struct AdapterPieces {
    // ---- Interrupts, DPCs and work items ----
    PINTERRUPTSYNCROUTINE InterruptService;
    void (*InitializeDpcs)(CAdapterCommon *Adapter);
    void (*RemoveDpcs)(CAdapterCommon *Adapter);
    NTSTATUS (*StartHardware)(CAdapterCommon *Adapter);
    void (*UpdateJackState)(CAdapterCommon *Adapter);
    void (*UnregisterTimerCallback)(CAdapterCommon *Adapter, LONG Cookie);
    LONG (*RegisterAntiPopCallback)(CAdapterCommon *Adapter, AntiPopTimer Which);

    // ---- Codec objects ----
    ICodecChip *(*CreateCodec1796)(IHardwareAccess *Access, UCHAR AddressOrSelect, BOOLEAN TwoWire);
    ICodecChip *(*CreateCodec4398)(IHardwareAccess *Access, UCHAR Address);
    ICodecChip *(*CreateCodec4362)(IHardwareAccess *Access, UCHAR Ignored, BOOLEAN TwoWire);
    ICodecChip *(*CreateCodec4396Spi)(IHardwareAccess *Access, UCHAR Select);
    ICodecChip *(*CreateCodec4396)(IHardwareAccess *Access, UCHAR Ignored);
    ICodecChip *(*CreateCodec4245)(IHardwareAccess *Access, UCHAR Ignored1, UCHAR Ignored2, BOOLEAN AdcSide);
    ICodecChip *(*CreateCodecPinControlled)(IHardwareAccess *Access, ULONG PoolTag);
    ICodecChip *(*CreateCodec8785)(IHardwareAccess *Access, UCHAR Control);
    ICodecChip *(*CreateCodecAc97)(IHardwareAccess *Access, UCHAR Index, CAdapterCommon *Adapter);

    // ---- Mixer controls ----
    PUNKNOWN (*CreateMixerControls)(CAdapterCommon *Adapter, ULONG PoolTag, ULONG Field1, ULONG Field2);
    void (*BindControlNode)(PUNKNOWN MixerControls, ULONG NodeId, ICodecChip *Codec);
    NTSTATUS (*GetMixerNode)(PUNKNOWN MixerControls, ULONG *Stereo);
    LONG (*GetControlNodeValue)(PUNKNOWN MixerControls, ULONG NodeId);
    NTSTATUS (*RegisterNodeHandlers)(CAdapterCommon *Adapter, IMiniportInternal *Miniport);

    // ---- Hardware channels ----
    NTSTATUS (*CreateHardwareChannels)(CAdapterCommon *Adapter);
    NTSTATUS(*OpenChannel)
    (PUNKNOWN Channel, PWAVEFORMATEX Format, BOOLEAN Capture, BOOLEAN Digital, ULONGLONG Parameter);
    void (*UpdateOutputEnableBits)(CAdapterCommon *Adapter);
    void (*SelectCaptureFormat)(CAdapterCommon *Adapter, PWAVEFORMATEX Format);
    NTSTATUS(*PrepareAsioChannel)
    (CAdapterCommon *Adapter, PUNKNOWN Hardware, HardwareChannelRequest *Request, PVOID *Channel);

    // ---- Adapter parameters, board controller link ----
    NTSTATUS (*AccessParameter)(CAdapterCommon *Adapter, LONG Index, PVOID Data, PVOID Extra);
    NTSTATUS (*StartControllerLink)(CAdapterCommon *Adapter, ULONGLONG IoBase);
    NTSTATUS (*SendControllerCommand)(CAdapterCommon *Adapter, const UCHAR Command[4]);
    NTSTATUS (*SendRawControllerCommand)(CAdapterCommon *Adapter, const UCHAR *Record);
};

// The driver's own layers (the real ones behind the wrapped calls), and the table the wrapped calls
// use.
extern const AdapterPieces kDriverAdapterPieces;
extern AdapterPieces g_adapterPieces;
