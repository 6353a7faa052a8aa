// CAdapterCommon: the one object per card that owns the hardware (I/O window, interrupt, codec and
// mixer-control objects, hardware channels) and the board description. The class is visible to
// the driver's hardware layers, which are members of it or read its fields; everyone else uses
// the interfaces of adapter_interfaces.h and driver_interfaces.h.
#pragma once
#include <portcls.h>
#include <stdunk.h>

#include "adapter_interfaces.h"
#include "board_table.h"
#include "pool_tags.h"

class CNotifyEventList;

const ULONG kAdapterPoolTag = KlevraPoolTag("PcCr");
const ULONG kMixerControlsPoolTag = KlevraPoolTag("516w");
const ULONG kAc97MixerControlsPoolTag = KlevraPoolTag("Ac97");

const ULONG kHardwareChannelCount = 7;
const ULONG kJackAvailabilityCount = 37;
const ULONG kRegisterShadowSize = 256;

// Chip models as register 0xE6 reveals them.
const LONG kChipModel5159 = 5159;
const LONG kChipModel5160 = 5160;
const LONG kChipModel5161 = 5161;

struct ChannelInterruptEntry {
    ULONG flags;
    ULONG channel;
    ULONG statusBit;
};

struct JackAvailability {
    ULONG available;
    PCWSTR name;
};

// The board controller's last complete message: a count byte and up to 30 bytes.
struct ControllerMessage {
    UCHAR count;
    UCHAR bytes[30];
};

// The jack state that adapter parameter 38 reports: five unsigned 32-bit values.
struct JackStateRecord {
    ULONG value[5];
};

// Slots of the three anti-pop delays (timer cookies and start times).
enum AntiPopTimer : ULONG { AntiPopOutput = 0, AntiPopSpeaker = 1, AntiPopRecord = 2 };

class CAdapterCommon : public IAdapterCommon,
                       public IAdapterPowerManagement,
                       public IAdapterBoard,
                       public IHardwareAccess,
                       public IAdapterMidiPort,
                       public IAdapterAsioChannel,
                       public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CAdapterCommon(PUNKNOWN UnknownOuter);
    ~CAdapterCommon() override;

    // IAdapterCommon
    STDMETHODIMP_(NTSTATUS) Init(PRESOURCELIST ResourceList, PDEVICE_OBJECT DeviceObject,
                                 HardwareIdRecord *HardwareId) override;
    STDMETHODIMP_(PDEVICE_OBJECT) GetDeviceObject() override;
    STDMETHODIMP_(NTSTATUS) OpenHardwareChannel(HardwareChannelRequest *Request, PVOID *Channel) override;
    STDMETHODIMP_(NTSTATUS) GetClockInfo(ClockInfo *Info) override;
    STDMETHODIMP_(NTSTATUS) PreDispatchIrp(PDEVICE_OBJECT DeviceObject, PIRP Irp) override;

    // IAdapterPowerManagement
    STDMETHODIMP_(void) PowerChangeState(POWER_STATE NewState) override;
    STDMETHODIMP_(NTSTATUS) QueryPowerChangeState(POWER_STATE NewStateQuery) override;
    STDMETHODIMP_(NTSTATUS) QueryDeviceCapabilities(PDEVICE_CAPABILITIES PowerDeviceCaps) override;

    // IAdapterBoard
    STDMETHODIMP_(NTSTATUS) Reserved1() override;
    STDMETHODIMP_(NTSTATUS) GetDigitalDeviceMode(LONG *Mode) override;
    STDMETHODIMP_(NTSTATUS) ConnectNodeListeners(ULONG Device) override;
    STDMETHODIMP_(NTSTATUS) GetCardCapabilities(ULONG Kind, CardCapabilities *Capabilities) override;
    STDMETHODIMP_(BOOL) IsInputAvailable(ULONG Direction, ULONG JackId) override;
    STDMETHODIMP_(BOOL) IsOutputAvailable(ULONG Direction, ULONG NodeKind) override;
    STDMETHODIMP_(NTSTATUS) GetMixerControl(ULONG Index, ULONG Unused, MixerControlRecord *Record) override;
    STDMETHODIMP_(NTSTATUS) Reserved2(ULONG First, ULONG Second) override;
    STDMETHODIMP_(NTSTATUS) AccessParameter(LONG Index, PVOID Data, PVOID Extra) override;

    // IHardwareAccess: links
    STDMETHODIMP_(NTSTATUS) Reserved0() override;
    STDMETHODIMP_(NTSTATUS) WriteSerialDword(ULONG Data, UCHAR Control) override;
    STDMETHODIMP_(NTSTATUS) WriteSerialWord(USHORT Data, UCHAR Control) override;
    STDMETHODIMP_(NTSTATUS) Reserved3() override;
    STDMETHODIMP_(NTSTATUS) WriteTwoWireByte(UCHAR Register, UCHAR Data, UCHAR Address) override;
    STDMETHODIMP_(NTSTATUS) WriteTwoWireWord(UCHAR Register, USHORT Data, UCHAR Address) override;
    STDMETHODIMP_(NTSTATUS) ReadCodecRegister(UCHAR Codec, UCHAR Register, PUSHORT Value) override;
    STDMETHODIMP_(NTSTATUS) WriteCodecRegister(UCHAR Codec, UCHAR Register, USHORT Value, USHORT Mask) override;
    // IHardwareAccess: registers
    STDMETHODIMP_(NTSTATUS) ReadRegisterByte(UCHAR Offset, PUCHAR Value) override;
    STDMETHODIMP_(NTSTATUS) ReadRegisterWord(UCHAR Offset, PUSHORT Value) override;
    STDMETHODIMP_(NTSTATUS) WriteRegisterByte(UCHAR Offset, UCHAR Value, UCHAR Mask) override;
    STDMETHODIMP_(NTSTATUS) WriteRegisterWord(UCHAR Offset, USHORT Value, USHORT Mask) override;
    STDMETHODIMP_(NTSTATUS) WriteRegisterDword(UCHAR Offset, ULONG Value) override;
    STDMETHODIMP_(ULONGLONG) DelayMicroseconds(ULONG Count) override;

    // IAdapterMidiPort
    STDMETHODIMP_(NTSTATUS) GetPortAddress(ULONG Kind, ULONG *Address) override;

    // IAdapterAsioChannel
    STDMETHODIMP_(NTSTATUS) GetAsioCaps(CardCapabilities *Capabilities) override;
    STDMETHODIMP_(NTSTATUS) OpenAsioChannel(HardwareChannelRequest *Request, PVOID *Channel) override;

    // Board configuration steps of Init.
    void ReadBoardSettings();
    void ReadLinkSettings();
    void ReadInputSettings();
    void CreateCodecs();
    void DetectFrontPanelCodecs();
    NTSTATUS ReadChipModel();
    void BindOutputNodes();
    void InitialiseOutputCodecs();
    void SendControllerCommand(UCHAR Last);
    // Jack and output-mode routing of the analog outputs (relays, DAC attenuation, codec gain).
    void ApplyJackRouting();
    void CheckOutputRelays();
    // A 24-bit serial frame written byte by byte (0x9B, 0x9A, 0x99, then the control byte at
    // 0x98), as one frame on the serial link.
    void WriteSerialFrameBytes(UCHAR High, UCHAR Middle, UCHAR Low, UCHAR Control);
    // Reads a 4-byte "Settings" value over *Value (a missing one keeps it).
    void ReadSetting(PCWSTR Name, ULONG *Value);

    // ---- Members ----
    PDEVICE_OBJECT deviceObject;
    PUNKNOWN hardwareChannels[kHardwareChannelCount];
    ICodecChip *outputCodecs[4];
    ICodecChip *inputCodec;
    ICodecChip *ac97Codecs[2];
    ULONGLONG ioBase;
    PUNKNOWN propertyHandlers[3];
    PUNKNOWN mixerControls;
    PUNKNOWN ac97MixerControls;
    ULONG powerState;
    // The 2 ms timer resolution asked for on waking, given back on sleep or destruction.
    BOOLEAN timerResolutionHeld;
    HardwareIdRecord hardwareId;
    LONG chipModel;
    LONG codecSetCode;
    PINTERRUPTSYNC interruptSync;
    CardCapabilities capabilities;
    KMUTEX deviceMutex;
    ULONG controllerLinkEnabled;
    ULONG controllerLinkStarted;
    ULONG controllerReceiveCount;
    ControllerMessage controllerMessage;
    JackStateRecord jackStateRecord;
    UCHAR hdmiSupport;
    ULONG hdmiMode;
    ULONG hdmiPresent;
    ULONG maxAnalogChannels;
    LONG echoCancelFlag;
    KSPIN_LOCK registerLock;
    // One frame at a time per link (a frame is several register writes). Zero-filled = free.
    KSPIN_LOCK serialLinkLock;
    KSPIN_LOCK twoWireLinkLock;
    KSPIN_LOCK ac97LinkLock;
    LONG osLevel;
    ChannelInterruptEntry channelInterruptTable[6];
    ULONG channelInterruptCount;
    JackAvailability jackAvailability[kJackAvailabilityCount];
    UCHAR playbackChannelCode;
    UCHAR recordChannelCode;
    UCHAR defaultRecordChannelCode;
    LONG speakerConfig;
    UCHAR jackSelect;
    UCHAR outputCodecCount;
    ULONG interruptCounters[6];
    UCHAR aztecCdSpdifIn;
    UCHAR gpio6SpdifIn;
    UCHAR hwSpdifInMonitor;
    UCHAR convMiniport;
    UCHAR adcFormatOnDemand[2];
    ULONG micBoostDisable;
    ULONG spdifSwitchAssociate;
    UCHAR dumpSwitch;
    WAVEFORMATEX lastCaptureFormat;
    UCHAR manualSpdifInFormat;
    WAVEFORMATEX spdifInFormat;
    WAVEFORMATEX adcFormat;
    USHORT gpioAntiPopMask;
    PUNKNOWN periodicTimer;
    // Anti-pop delays in 100-ns units: output, speaker, record.
    ULONGLONG outputAntiPopDelay;
    ULONGLONG speakerAntiPopDelay;
    ULONGLONG recordAntiPopDelay;
    LONG antiPopTimerCookies[3];
    ULONGLONG antiPopStartTimes[3];
    // "RecSilenceForAntipop": the record anti-pop delay is enabled.
    UCHAR recordSilence;
    // Set while the record anti-pop delay runs: the record channels deliver zeros.
    ULONG recordSilenceFlag;
    ULONG hpImpedanceModeRear;
    ULONG hpImpedanceModeFront;
    ULONG outputEnableBits;
    UCHAR frontPanelType;
    UCHAR frontJackSwitch;
    ULONG speakerChangeMute;
    // Set by the output anti-pop callback once the serial codec path is up; cleared at sleep.
    ULONG serialCodecPath;
    ULONG jackSenseBit;
    ULONG flashProgramming;
    ULONG maxRomSize;
    ULONG icpClockPeriod;
    ULONG icpClockPeriod2;
    CNotifyEventList *eventList;
    USHORT micHardwareGain;
    UCHAR linkRestoreValue;
    // The board as the table and the registry made it; its variant flags decide board differences.
    BoardDescription board;
    UCHAR RegisterShadow[kRegisterShadowSize];
};
