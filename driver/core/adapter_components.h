// The hardware layers that the adapter-common object calls but that other parts of the driver
// provide: interrupt service and DPCs, codec and AC'97 codec objects, mixer controls, hardware
// channels, adapter parameters, the board controller link and the flash programmer. The driver
// fills every entry; tests put stand-ins in. The interrupt service and the codec factories must be
// there (a codec factory that makes nothing fails the start, as an allocation failure does); for
// the others a test may leave out, the adapter leaves that member empty or answers
// STATUS_NOT_IMPLEMENTED, never pretending the step ran.
#pragma once
#include "adapter_common.h"
#include "adapter_interfaces.h"

class CAdapterCommon;
class IMiniportInternal;

struct AdapterComponents {
    // ---- Interrupts, DPCs and work items ----
    // The service routine registered with the interrupt sync object (context: the adapter).
    PINTERRUPTSYNCROUTINE InterruptService;
    // Initialises the DPCs that the board's switches ask for.
    void (*InitializeDpcs)(CAdapterCommon *Adapter);
    // Removes the queued DPCs that were initialised (jack-sense and controller DPCs excepted: the
    // destructor asks for those with the timer, below).
    void (*RemoveDpcs)(CAdapterCommon *Adapter);
    void (*RemoveControllerDpc)(CAdapterCommon *Adapter);
    void (*RemoveJackSenseDpc)(CAdapterCommon *Adapter);
    NTSTATUS (*StartHardware)(CAdapterCommon *Adapter);
    void (*UpdateJackState)(CAdapterCommon *Adapter);
    // Unregisters one anti-pop callback from the periodic timer.
    void (*UnregisterTimerCallback)(CAdapterCommon *Adapter, LONG Cookie);
    // Registers that delay's anti-pop callback with the periodic timer; its cookie, or -1.
    LONG (*RegisterAntiPopCallback)(CAdapterCommon *Adapter, AntiPopTimer Which);

    // ---- Codec objects: one reference each, NULL when the allocation fails ----
    ICodecChip *(*CreateCodec1796)(IHardwareAccess *Access, UCHAR AddressOrSelect, BOOLEAN TwoWire);
    ICodecChip *(*CreateCodec4398)(IHardwareAccess *Access, UCHAR Address);
    ICodecChip *(*CreateCodec4362)(IHardwareAccess *Access, UCHAR Ignored, BOOLEAN TwoWire);
    ICodecChip *(*CreateCodec4396Spi)(IHardwareAccess *Access, UCHAR Select);
    ICodecChip *(*CreateCodec4396)(IHardwareAccess *Access, UCHAR Ignored);
    ICodecChip *(*CreateCodec4245)(IHardwareAccess *Access, UCHAR Ignored1, UCHAR Ignored2, BOOLEAN AdcSide);
    // Pool tag '5381' or '5385'.
    ICodecChip *(*CreateCodecPinControlled)(IHardwareAccess *Access, ULONG PoolTag);
    ICodecChip *(*CreateCodec8785)(IHardwareAccess *Access, UCHAR Control);
    // AC'97 codec on link index 0 (primary) or 1 (secondary).
    ICodecChip *(*CreateCodecAc97)(IHardwareAccess *Access, UCHAR Index);

    // ---- Mixer controls ----
    // One reference; NULL when it cannot be allocated.
    PUNKNOWN (*CreateMixerControls)(CAdapterCommon *Adapter, ULONG PoolTag, ULONG Field1, ULONG Field2);
    // Codec NULL detaches the node.
    void (*BindControlNode)(PUNKNOWN MixerControls, ULONG NodeId, ICodecChip *Codec);
    // The mixer-control object's Get: its node description's stereo flag.
    NTSTATUS (*GetMixerNode)(PUNKNOWN MixerControls, ULONG *Stereo);
    // Left value of a control node.
    LONG (*GetControlNodeValue)(PUNKNOWN MixerControls, ULONG NodeId);
    // Creates the property-id handlers not yet created and registers them and the mixer controls
    // with the analog miniport.
    NTSTATUS (*RegisterNodeHandlers)(CAdapterCommon *Adapter, IMiniportInternal *Miniport);

    // ---- Hardware channels ----
    NTSTATUS (*CreateHardwareChannels)(CAdapterCommon *Adapter);
    NTSTATUS (*OpenChannel)
    (PUNKNOWN Channel, PWAVEFORMATEX Format, BOOLEAN Capture, BOOLEAN Digital, ULONGLONG Parameter);
    // Writes the output enable bits (OutputEnableBits()) to the controller.
    void (*UpdateOutputEnableBits)(CAdapterCommon *Adapter);
    // The hardware capture format for a requested one, written over Format.
    void (*SelectCaptureFormat)(CAdapterCommon *Adapter, PWAVEFORMATEX Format);
    // OpenAsioChannel's steps after the open: DMA buffer and format; Channel gets the private
    // channel interface.
    NTSTATUS (*PrepareAsioChannel)
    (CAdapterCommon *Adapter, PUNKNOWN Hardware, HardwareChannelRequest *Request, PVOID *Channel);

    // ---- Adapter parameters ----
    NTSTATUS (*AccessParameter)(CAdapterCommon *Adapter, LONG Index, PVOID Data, PVOID Extra);

    // ---- Board controller link and flash programmer ----
    NTSTATUS (*StartControllerLink)(CAdapterCommon *Adapter, ULONGLONG IoBase);
    NTSTATUS (*SendControllerCommand)(CAdapterCommon *Adapter, const UCHAR Command[4]);
    // Record: a count byte (at most 30) and that many bytes, sent bare (no header, no checksum).
    NTSTATUS (*SendRawControllerCommand)(CAdapterCommon *Adapter, const UCHAR *Record);
    void (*CloseFlashImage)(CAdapterCommon *Adapter);
};

// The driver's table.
extern AdapterComponents g_AdapterComponents;
