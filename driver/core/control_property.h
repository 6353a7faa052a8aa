// The card's private control property set: every card setting user-mode software reads or changes
// is one item of DriverControlPropertySet on the analog topology filter. The item table, the
// dispatch rules and the handlers of the device, output and system items live in driver/core; the
// effect items call accessors of the analog miniport, which it offers through
// IControlPropertyHost together with the state the handlers read and change.
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "adapter_interfaces.h"
#include "dsp_object.h"
#include "klevra_control.h"

struct IEffectsFilter;

// The analog miniport's control side, asked of the request's MajorTarget.
DEFINE_GUID(IID_IControlPropertyHost, 0x4B530C01, 0x7A11, 0x4C56, 0x9E, 0x31, 0x6B, 0x4C, 0x45, 0x56, 0x52, 0x41);

// Control nodes the output logic drives or reads.
const ULONG kControlSpdifSignal = 58;
const ULONG kControlSpdifLoop = 62;

// The values the control items keep, held by the analog miniport. The miniport's constructor
// calls InitControlPropertyState.
struct ControlPropertyState {
    // Output (device, output and system items).
    SpdifOutputItem SpdifOutput;
    ULONG OutputRate;
    ULONG OutputRateReserved;
    ULONG Dual2D;
    ULONG MuteSubwoofer;
    ULONG HeadphoneLRXchg;
    ULONG SideRearXchg;
    ULONG HeadphoneMuteRear;
    UCHAR PanelConfig;
    ULONG WaveoutChannelsLimit;
    ULONG FrontPanelRateLimit;
    ULONG FrontPanelBitLimit;
    ULONG ComponentSelector;
    ULONG InitStatusCode;
    // Shared by every client: the name a GET of item 37 or 106 reads.
    char NamedSettingName[256];
    char WideNamedSettingName[256];
    // Read by the topology build.
    UCHAR HideCenterBass;
    UCHAR DisableWexalSpk;
    UCHAR DisableCommSpk;
    UCHAR StereoMixMonitorEnabled;
    UCHAR CutMsSpeaker;
    UCHAR EchoCancelRecord[40];

    // Effect items.
    SpeakerSettingsItem Speaker;
    LONG GlobalReverb;
    LONG RoomSize;
    UCHAR EqEnable;
    LONG EqGain[10];
    VirtualSpeakerRecord Speakers[8];
    VirtualSpeakerRecord Head;
    UCHAR Wexal3DEnable;
    float ReferenceDistance;
    UCHAR KaraokeEnable;
    UCHAR KeyShiftEnable;
    UCHAR VocalCancelEnable;
    ULONG KeyShiftLevel;
    ULONG VocalCancelLevel;
    ULONG Pl2xParams[5];
    UCHAR HeadphoneVirtualizerEnable;
    ULONG HeadphoneVirtualizerRoom;
    UCHAR SpeakerVirtualizerEnable;
    ULONG SpeakerVirtualizerMode;
    ULONG BassManagement;
    ULONG BassCornerFrequency;
    ULONG BassLevel;
    UCHAR LoadingSettings;
    ULONG EarphonePlusMask;
    // Select-then-get: the pending query of items 9, 16 (8 bytes) and 10 (20 bytes).
    UCHAR PendingEqualizer[8];
    UCHAR PendingKaraoke[8];
    UCHAR PendingVirtualSpeaker[20];
};

// Zero-fills the state and sets the constructor's values (listener mode 1, speaker configuration
// 4, environment 28, status 3).
void InitControlPropertyState(ControlPropertyState *State);

// Stream facts the output items read.
struct ControlStreamState {
    ULONG RunningStreamCount;  // PCM render streams through the effects engine
    ULONG OtherStreamCount;
    ULONG HardwareChannelInUse;
    LONG HookStreamCount;
    WAVEFORMATEX HookStreamFormat;
};

// Accessor operations.
const ULONG kAccessGet = 1;
const ULONG kAccessSet = 2;
const ULONG kAccessValidate = 256;

// What the control handlers need of the analog miniport. Pointers it hands out carry no reference
// and stay valid while the miniport lives; NULL where the object does not exist.
class IControlPropertyHost : public IUnknown {
public:
    virtual ControlPropertyState *GetControlState() = 0;
    virtual IAdapterCommon *GetControlAdapter() = 0;
    virtual IAdapterBoard *GetControlBoard() = 0;
    virtual IEffectsFilter *GetControlFilter() = 0;
    // One of the effect interfaces queried from the filter (IGlobalReverb, IEqualizer, ...).
    virtual PUNKNOWN GetEffectInterface(REFIID Iid) = 0;
    // The newest object registered for a property id.
    virtual IDspObject *FindRegisteredHandler(ULONG Id) = 0;
    virtual void GetStreamState(ControlStreamState *State) = 0;
    virtual NTSTATUS ReconfigureEngine() = 0;
    // ReconfigureEngine with the input monitor switched off around it; plain ReconfigureEngine
    // without a monitor.
    virtual NTSTATUS ReconfigureWithMonitor() = 0;
    virtual NTSTATUS RestartInputMonitor() = 0;
    virtual NTSTATUS GetControlValue(ULONG ControlId, LONG *Value) = 0;
    virtual NTSTATUS SetControlValue(ULONG ControlId, LONG Value) = 0;
    // Tells the digital miniport whether the S/PDIF output was switched off.
    virtual void NotifyDigitalOutputOff(BOOLEAN Off) = 0;
    // Channel 1's hook support: the Wave-line levels. STATUS_INVALID_PARAMETER without it.
    virtual NTSTATUS SetWaveLineLevels(const ULONG Levels[2], const ULONG Mutes[2]) = 0;

    // Effect accessors: operation 1 get, 2 set (AccessSpeakerSettings also 256, validate).
    virtual NTSTATUS AccessSpeakerSettings(ULONG Operation, SpeakerSettingsItem *Record) = 0;
    virtual NTSTATUS AccessReverb(ULONG Operation, LONG *Environment, LONG *RoomSize) = 0;
    virtual NTSTATUS AccessEqualizer(ULONG Operation, ULONG *Record) = 0;
    virtual NTSTATUS AccessVirtualSpeakers(ULONG Operation, UCHAR *Record) = 0;
    virtual NTSTATUS AccessKaraoke(ULONG Operation, ULONG *Record) = 0;
    virtual NTSTATUS AccessMatrixDecoder(ULONG Operation, ULONG *Record) = 0;
    virtual NTSTATUS AccessHeadphoneVirtualizer(ULONG Operation, UCHAR *Record) = 0;
    virtual NTSTATUS AccessSpeakerVirtualizer(ULONG Operation, UCHAR *Record) = 0;
    virtual NTSTATUS AccessBassManagement(ULONG Operation, ULONG *Record) = 0;
    virtual NTSTATUS GetOutputStatus(OutputStatusRecord *Record) = 0;
};
typedef IControlPropertyHost *PCONTROLPROPERTYHOST;


// The analog topology filter's automation table: the 52 items of DriverControlPropertySet.
extern const PCAUTOMATION_TABLE kControlPropertyAutomationTable;
extern const PCPROPERTY_ITEM kControlPropertyItems[];
const ULONG kControlPropertyItemCount = 52;

// Listener mode 0 or 1 and one of the speaker configurations the engine renders (1 to 7, 19, 20):
// what item 4 accepts and what a start takes from "Settings".
bool IsSpeakerSettingAllowed(LONG ListenerMode, LONG SpeakerConfig);

// Items 3, 24, 112, 25-28, 41-44, 38, 36, 100, 64: the newest registered object answers. A GET
// reports the bytes the object says it wrote (IDspObject::Get sets Request->ValueSize).
NTSTATUS RegisteredItemHandler(PPCPROPERTY_REQUEST Request);

// Output logic shared by the items and the miniport.
// The base map 0, 1, 4, 5, 2, 3, 6, 7 with the exchanges of State applied (SpeakerConfig: the
// configuration to use for the headphone exchange).
void BuildChannelMap(const ControlPropertyState *State, LONG SpeakerConfig, ULONG Map[8]);
// Applies an S/PDIF output mode (byte 0 of Record). STATUS_UNSUCCESSFUL for an unknown mode.
NTSTATUS SetDigitalOutputMode(IControlPropertyHost *Host, const SpdifOutputItem *Record, BOOLEAN ForceOff);
// Rebuilds the S/PDIF output record from the adapter and the settings and applies it.
NTSTATUS ReloadDigitalOutput(IControlPropertyHost *Host);
// The format the effects engine renders to; SpeakerConfig (when given) receives the configuration
// the engine should run.
NTSTATUS GetMixFormat(IControlPropertyHost *Host, WAVEFORMATEX *Format, LONG *SpeakerConfig);
// Hands the current channel map to the effects filter (nothing without one).
void ApplyChannelMap(IControlPropertyHost *Host, LONG SpeakerConfig);

// Settings helpers of the control code: 4-byte values under "Settings".
NTSTATUS ReadControlSetting(IControlPropertyHost *Host, PCWSTR Name, PVOID Value, ULONG Size);
NTSTATUS WriteControlSetting(IControlPropertyHost *Host, PCWSTR Name, const void *Value, ULONG Size);
