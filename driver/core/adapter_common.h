// CAdapterCommon: the one object per card that owns the hardware (I/O window, interrupt, codec and
// mixer-control objects, hardware channels) and the board description. The class is visible to
// the driver's hardware layers (core), which use its methods; everyone else uses the interfaces of
// adapter_interfaces.h and driver_interfaces.h.
#pragma once
#include <portcls.h>
#include <stdunk.h>

#include "adapter_interfaces.h"
#include "board_table.h"
#include "pool_tags.h"

class CNotifyEventList;
struct InterruptState;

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
    ULONG Flags;
    ULONG Channel;
    ULONG StatusBit;
};

struct JackAvailability {
    ULONG Available;
    PCWSTR Name;
};

// The board controller's last complete message: a count byte and up to 30 bytes.
struct ControllerMessage {
    UCHAR Count;
    UCHAR Bytes[30];
};

// The jack state that adapter parameter 38 reports: five unsigned 32-bit values.
struct JackStateRecord {
    ULONG Value[5];
};

// Slots of the three anti-pop delays (timer cookies and start times).
enum AntiPopTimer : ULONG { kAntiPopOutput = 0, kAntiPopSpeaker = 1, kAntiPopRecord = 2 };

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
    // STATUS_INSUFFICIENT_RESOURCES when an object the board calls for could not be made.
    NTSTATUS CreateCodecs();
    NTSTATUS DetectFrontPanelCodecs();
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
    // The setting's value over Default (a shorter value replaces only its low bytes).
    ULONG ReadSettingOr(PCWSTR Name, ULONG Default);

    // IAdapterBoard::AccessParameter's worker (adapter_parameters.cpp).
    NTSTATUS AccessBoardParameter(LONG Index, PVOID Data);

    // ---- What Init found and decided ----
    const BoardDescription &Board() const { return m_Board; }
    const HardwareIdRecord &HardwareId() const { return m_HardwareId; }
    ULONGLONG IoBase() const { return m_IoBase; }
    PINTERRUPTSYNC InterruptSync() const { return m_InterruptSync; }
    LONG OsLevel() const { return m_OsLevel; }
    LONG ChipModel() const { return m_ChipModel; }
    LONG CodecSetCode() const { return m_CodecSetCode; }
    UCHAR OutputCodecCount() const { return m_OutputCodecCount; }
    ULONG PowerState() const { return m_PowerState; }
    ULONG HasControllerLink() const { return m_ControllerLinkEnabled; }
    BOOLEAN IsControllerLinkStarted() const { return m_ControllerLinkStarted != 0; }
    // Held while one frame goes out on the board-controller link.
    PKMUTEX ControllerLinkMutex() { return &m_ControllerLinkMutex; }
    // Held for the whole of a flash ROM request: they share the programming lines.
    PKMUTEX FlashMutex() { return &m_FlashMutex; }
    UCHAR HasHdmi() const { return m_HdmiSupport; }
    ULONG HdmiMode() const { return m_HdmiMode; }
    ULONG IsHdmiPresent() const { return m_HdmiPresent; }
    ULONG MaxAnalogChannels() const { return m_MaxAnalogChannels; }
    USHORT MicHardwareGain() const { return m_MicHardwareGain; }
    // Where the S/PDIF input's switch sits: GPIO 4/6 (the CD input's line) or GPIO 6 alone.
    UCHAR SpdifInOnCdGpio() const { return m_AztecCdSpdifIn; }
    UCHAR SpdifInOnGpio6() const { return m_Gpio6SpdifIn; }
    UCHAR HasSpdifInMonitor() const { return m_HwSpdifInMonitor; }
    ULONG AssociatesSpdifSwitches() const { return m_SpdifSwitchAssociate; }
    // "Settings" facts the flash programmer runs with.
    ULONG MaxRomSize() const { return m_MaxRomSize; }
    ULONG IcpClockPeriod() const { return m_IcpClockPeriod; }
    ULONG IcpClockPeriod2() const { return m_IcpClockPeriod2; }

    // ---- Objects the adapter owns (no reference is handed out) ----
    ICodecChip *OutputCodec(ULONG Index) const { return m_OutputCodecs[Index]; }
    ICodecChip *InputCodec() const { return m_InputCodec; }
    ICodecChip *Ac97Codec(ULONG Index) const { return m_Ac97Codecs[Index]; }
    PUNKNOWN MixerControls() const { return m_MixerControls; }
    PUNKNOWN Ac97MixerControls() const { return m_Ac97MixerControls; }
    PUNKNOWN PeriodicTimer() const { return m_PeriodicTimer; }
    PUNKNOWN HardwareChannel(ULONG Slot) const { return m_HardwareChannels[Slot]; }
    // The channel layer fills the slots; the adapter holds the reference from then on.
    void SetHardwareChannel(ULONG Slot, PUNKNOWN Channel) { m_HardwareChannels[Slot] = Channel; }
    // Releases every channel under the device mutex.
    void ReleaseHardwareChannels();
    PUNKNOWN PropertyHandler(ULONG Slot) const { return m_PropertyHandlers[Slot]; }
    void SetPropertyHandler(ULONG Slot, PUNKNOWN Handler) { m_PropertyHandlers[Slot] = Handler; }
    ULONG ChannelInterruptCount() const { return m_ChannelInterruptCount; }
    const ChannelInterruptEntry *ChannelInterruptTable() const { return m_ChannelInterruptTable; }

    // ---- Routing state ----
    UCHAR PlaybackChannelCode() const { return m_PlaybackChannelCode; }
    UCHAR RecordChannelCode() const { return m_RecordChannelCode; }
    UCHAR DefaultRecordChannelCode() const { return m_DefaultRecordChannelCode; }
    // The record source moved the capture to another engine (the mixer controls).
    void SetRecordChannelCode(UCHAR Code) { m_RecordChannelCode = Code; }
    // The gain the record source left on the codec link, written again when the link is restored.
    void SetLinkRestoreValue(UCHAR Value) { m_LinkRestoreValue = Value; }
    LONG SpeakerConfig() const { return m_SpeakerConfig; }
    UCHAR JackSelect() const { return m_JackSelect; }
    UCHAR FrontPanelType() const { return m_FrontPanelType; }
    ULONG OutputEnableBits() const { return m_OutputEnableBits; }
    void SetOutputEnableBits(ULONG Bits) { m_OutputEnableBits = Bits; }

    // ---- Capture formats ----
    BOOLEAN IsSpdifInFormatManual() const { return m_ManualSpdifInFormat != 0; }
    const WAVEFORMATEX &SpdifInFormat() const { return m_SpdifInFormat; }
    const WAVEFORMATEX &AdcFormat() const { return m_AdcFormat; }
    UCHAR AdcFormatOnDemand(ULONG Index) const { return m_AdcFormatOnDemand[Index]; }
    const WAVEFORMATEX &LastCaptureFormat() const { return m_LastCaptureFormat; }

    // ---- Anti-pop delays ----
    ULONGLONG AntiPopDelay(AntiPopTimer Which) const;
    USHORT GpioAntiPopMask() const { return m_GpioAntiPopMask; }
    // "RecSilenceForAntipop": the record channels deliver zeros while the record delay runs.
    UCHAR SilencesRecordForAntiPop() const { return m_RecordSilence; }
    void SetRecordSilence(UCHAR On) { m_RecordSilence = On; }
    // Set while the record delay runs: the record channels deliver zeros.
    ULONG IsRecordAntiPopRunning() const { return m_RecordSilenceFlag; }
    void EndRecordSilence() { m_RecordSilenceFlag = 0; }
    ULONGLONG AntiPopStartTime(AntiPopTimer Which) const { return m_AntiPopStartTimes[Which]; }
    LONG AntiPopCookie(AntiPopTimer Which) const { return m_AntiPopTimerCookies[Which]; }
    // A delay's callback has run out: the delay may start again.
    void EndAntiPop(AntiPopTimer Which) { m_AntiPopTimerCookies[Which] = -1; }
    // The output anti-pop callback brought the serial codec path up.
    void MarkSerialCodecPathUp() { m_SerialCodecPath = 1; }
    LONG EchoCancelFlag() const { return m_EchoCancelFlag; }

    // ---- The interrupt layer's state ----
    // Sets the events registered for (kEventGroupDevice, Kind); FALSE when the card has no event list.
    BOOLEAN SignalDeviceEvent(ULONG Kind);
    void SetJackSenseBit(ULONG Bit) { m_JackSenseBit = Bit; }
    const JackStateRecord &JackState() const { return m_JackStateRecord; }
    void SetJackState(const JackStateRecord &Record) { m_JackStateRecord = Record; }
    // The board controller link delivered a complete message.
    void StoreControllerMessage(const ControllerMessage &Message) { m_ControllerMessage = Message; }
    // Copies the last complete controller message; Clear empties it afterwards.
    void ReadControllerMessage(ControllerMessage *Message, BOOLEAN Clear);
    // The card's interrupt state, made by the interrupt layer at Init and freed at destruction.
    InterruptState *Interrupts() const { return m_InterruptState; }
    void SetInterrupts(InterruptState *State) { m_InterruptState = State; }
    // Node 58: the S/PDIF output is selected. Kept here because the node is set before the
    // hardware channels exist.
    ULONG SpdifOutputSelected() const { return m_SpdifOutputSelected; }
    void SetSpdifOutputSelected(ULONG On) { m_SpdifOutputSelected = On; }
    // The register shadow keeps what was last written to a write-only register.
    UCHAR ShadowedRegister(UCHAR Offset) const { return m_RegisterShadow[Offset]; }
    void ShadowRegister(UCHAR Offset, UCHAR Value) { m_RegisterShadow[Offset] = Value; }

private:
    // A register write of T's width under the register lock, kept in the shadow; a Mask short of
    // all ones reads the register and changes only the masked bits.
    template <class T>
    NTSTATUS WriteRegister(UCHAR Offset, T Value, T Mask);
    // AccessBoardParameter's steps.
    bool IsOldChip() const;
    bool IsBoardMakerCard() const;
    bool IsSettingOn(PCWSTR Name);
    void StoreSetting(PCWSTR Name, ULONG Value);
    NTSTATUS StartAntiPop(AntiPopTimer Which);
    bool ImpedanceApplies() const;
    NTSTATUS SetImpedance(const LONG *Data);
    NTSTATUS SetHdmiMode(const ULONG *Data);
    NTSTATUS SendRawCommand(const UCHAR *Data);
    NTSTATUS TakeControllerMessage(ControllerMessage *Data);

    PDEVICE_OBJECT m_DeviceObject;
    PUNKNOWN m_HardwareChannels[kHardwareChannelCount];
    ICodecChip *m_OutputCodecs[4];
    ICodecChip *m_InputCodec;
    ICodecChip *m_Ac97Codecs[2];
    ULONGLONG m_IoBase;
    PUNKNOWN m_PropertyHandlers[3];
    PUNKNOWN m_MixerControls;
    PUNKNOWN m_Ac97MixerControls;
    ULONG m_PowerState;
    // The 2 ms timer resolution asked for on waking, given back on sleep or destruction.
    BOOLEAN m_TimerResolutionHeld;
    HardwareIdRecord m_HardwareId;
    LONG m_ChipModel;
    LONG m_CodecSetCode;
    PINTERRUPTSYNC m_InterruptSync;
    CardCapabilities m_Capabilities;
    KMUTEX m_DeviceMutex;
    ULONG m_ControllerLinkEnabled;
    ULONG m_ControllerLinkStarted;
    KMUTEX m_ControllerLinkMutex;
    KMUTEX m_FlashMutex;
    ULONG m_ControllerReceiveCount;
    ControllerMessage m_ControllerMessage;
    JackStateRecord m_JackStateRecord;
    UCHAR m_HdmiSupport;
    ULONG m_HdmiMode;
    ULONG m_HdmiPresent;
    ULONG m_MaxAnalogChannels;
    LONG m_EchoCancelFlag;
    KSPIN_LOCK m_RegisterLock;
    // One frame at a time per link (a frame is several register writes). Zero-filled = free.
    KSPIN_LOCK m_SerialLinkLock;
    KSPIN_LOCK m_TwoWireLinkLock;
    KSPIN_LOCK m_Ac97LinkLock;
    LONG m_OsLevel;
    ChannelInterruptEntry m_ChannelInterruptTable[6];
    ULONG m_ChannelInterruptCount;
    JackAvailability m_JackAvailability[kJackAvailabilityCount];
    UCHAR m_PlaybackChannelCode;
    UCHAR m_RecordChannelCode;
    UCHAR m_DefaultRecordChannelCode;
    LONG m_SpeakerConfig;
    UCHAR m_JackSelect;
    UCHAR m_OutputCodecCount;
    UCHAR m_AztecCdSpdifIn;
    UCHAR m_Gpio6SpdifIn;
    UCHAR m_HwSpdifInMonitor;
    UCHAR m_ConvMiniport;
    UCHAR m_AdcFormatOnDemand[2];
    ULONG m_MicBoostDisable;
    ULONG m_SpdifSwitchAssociate;
    UCHAR m_DumpSwitch;
    WAVEFORMATEX m_LastCaptureFormat;
    UCHAR m_ManualSpdifInFormat;
    WAVEFORMATEX m_SpdifInFormat;
    WAVEFORMATEX m_AdcFormat;
    USHORT m_GpioAntiPopMask;
    PUNKNOWN m_PeriodicTimer;
    // Anti-pop delays in 100-ns units: output, speaker, record.
    ULONGLONG m_OutputAntiPopDelay;
    ULONGLONG m_SpeakerAntiPopDelay;
    ULONGLONG m_RecordAntiPopDelay;
    LONG m_AntiPopTimerCookies[3];
    ULONGLONG m_AntiPopStartTimes[3];
    // "RecSilenceForAntipop": the record anti-pop delay is enabled.
    UCHAR m_RecordSilence;
    // Set while the record anti-pop delay runs: the record channels deliver zeros.
    ULONG m_RecordSilenceFlag;
    ULONG m_HpImpedanceModeRear;
    ULONG m_HpImpedanceModeFront;
    ULONG m_OutputEnableBits;
    UCHAR m_FrontPanelType;
    UCHAR m_FrontJackSwitch;
    ULONG m_SpeakerChangeMute;
    // Set by the output anti-pop callback once the serial codec path is up; cleared at sleep.
    ULONG m_SerialCodecPath;
    ULONG m_JackSenseBit;
    ULONG m_FlashProgramming;
    ULONG m_MaxRomSize;
    ULONG m_IcpClockPeriod;
    ULONG m_IcpClockPeriod2;
    CNotifyEventList *m_EventList;
    USHORT m_MicHardwareGain;
    UCHAR m_LinkRestoreValue;
    InterruptState *m_InterruptState;
    ULONG m_SpdifOutputSelected;
    // The board as the table and the registry made it; its variant flags decide board differences.
    BoardDescription m_Board;
    UCHAR m_RegisterShadow[kRegisterShadowSize];
};
