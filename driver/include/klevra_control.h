// The card's private control property set, shared by the driver and its user-mode clients: the
// set's GUID, its item ids, the records the items carry and the event keys a client registers
// for. Only types that kernel and user mode both have.
#pragma once
#include <ntdef.h>

// {F048A425-D1F0-4E1B-AADE-22C4374918F0}
DEFINE_GUID(DriverControlPropertySet, 0xF048A425, 0xD1F0, 0x4E1B, 0xAA, 0xDE, 0x22, 0xC4, 0x37, 0x49, 0x18, 0xF0);
// {F5AF8C9D-AD19-4263-A3D9-7E22BF0F4881}: the wave-in device's set on its topology filter. Its items
// share the ids and records of the control set's items 1, 29, 30, 31, 37, 48, 64 and 106.
DEFINE_GUID(WaveInControlPropertySet, 0xF5AF8C9D, 0xAD19, 0x4263, 0xA3, 0xD9, 0x7E, 0x22, 0xBF, 0x0F, 0x48, 0x81);
// {3821E0E8-4500-4C52-892B-EDAF71C17ECD}: the converter device's set on its topology filter, with the
// same ids and records as the wave-in set.
DEFINE_GUID(ConverterControlPropertySet, 0x3821E0E8, 0x4500, 0x4C52, 0x89, 0x2B, 0xED, 0xAF, 0x71, 0xC1, 0x7E, 0xCD);
// The items' ids (a namespace: the event registration record shares its item's name).
namespace ControlItem {
enum ControlPropertyId : ULONG {
    CardIdentifyProperty = 1,
    SpDigitalOutProperty = 2,
    ChannelVolumeProperty = 3,
    SpeakerSettingsProperty = 4,
    ReverbProperty = 5,
    SpeakerSettingsCheckProperty = 6,
    EqualizerProperty = 9,
    Wexal3DProperty = 10,
    InterfaceVersionProperty = 11,
    PanelPolicyProperty = 12,
    KaraokeProperty = 16,
    MixFormatProperty = 17,
    MicEffectProperty = 24,
    Pl2xProperty = 29,
    DolbyHeadphoneProperty = 30,
    DolbyVirtualSpeakerProperty = 31,
    BassManagementProperty = 32,
    LevelMeterProperty = 33,
    StreamLimitsProperty = 34,
    ChannelSwapProperty = 35,
    BassParamsProperty = 36,
    NamedSettingProperty = 37,
    NeoProperty = 38,
    JackSelectProperty = 40,
    AdapterRecordProperty = 45,
    ComponentVersionProperty = 48,
    PanelConfigProperty = 49,
    RolloffFactorProperty = 51,
    CardCapsProperty = 61,
    CalviraProperty = 64,
    MonitorFormatProperty = 90,
    EchoCancelProperty = 100,
    MiniportStatusProperty = 104,
    OutputFormatProperty = 105,
    WideNamedSettingProperty = 106,
    AdapterStatusProperty = 107,
    EventRegistrationProperty = 109,
    WaveLineLevelProperty = 110,
    MelbrinProperty = 112,
    HdmiModeProperty = 114,
    BoardCommandProperty = 115,
    HeadphoneImpedanceProperty = 118,
    FlashRomUpdateProperty = 128,
    FrontPanelTypeProperty = 129,
};
}  // namespace ControlItem

// S/PDIF output modes (byte 0 of the record).
enum SpdifOutputMode : UCHAR {
    kSpdifOff = 0,
    kSpdifPcm48 = 1,
    kSpdifPcm44 = 2,
    kSpdifLoop = 4,
    kSpdifAc3 = 16,
    kSpdifDts = 32,
    kSpdifPcm96 = 64,
    kSpdifPcm192 = 128,
};

// Keys the driver signals (group, kind).
const ULONG kEventGroupDevice = 1;
const ULONG kEventKindJackState = 3;
const ULONG kEventKindJackSense = 4;
const ULONG kEventKindControllerReply = 5;
const ULONG kEventKindHdmiMessage = 6;
const ULONG kEventKindDmaWork = 10;
const ULONG kEventGroupDirectSound = 2;
const ULONG kEventKindSpeakerChange = 3;

#pragma pack(push, 1)
struct SpdifOutputItem {
    UCHAR Mode;
    UCHAR RestrictedModes;  // a set bit marks a mode (by its value) the card cannot offer
    UCHAR Zero1[3];
    UCHAR Marker1;  // 0xFF
    UCHAR Zero2[3];
    UCHAR Marker2;  // 0xFF
    UCHAR Zero3[2];
};
static_assert(sizeof(SpdifOutputItem) == 12, "the item's layout");

struct SpeakerSettingsItem {
    LONG ListenerMode;   // 1 virtual-speaker listening, 0 plain
    LONG SpeakerConfig;  // 1 headphones, 3/5 four, 4 two, 6 5.1, 7 7.1, 19/20 other six-channel
    UCHAR CenterBassXchg;
    UCHAR FrontRearXchg;
    UCHAR Reserved;
    UCHAR HeadphonesAsRear;
};
static_assert(sizeof(SpeakerSettingsItem) == 12, "the item's layout");

struct CardIdentityRecord {
    USHORT VendorId;
    USHORT DeviceId;
    USHORT SubsystemVendorId;
    USHORT SubsystemId;
    LONG ChipModel;
};
static_assert(sizeof(CardIdentityRecord) == 12, "the item's layout");

struct NamedSettingRecord {
    char Name[256];
    LONG Value;
};
static_assert(sizeof(NamedSettingRecord) == 260, "the item's layout");

struct ComponentVersionRecord {
    ULONG Selector;
    char Text[64];
};
static_assert(sizeof(ComponentVersionRecord) == 68, "the item's layout");

struct VirtualSpeakerRecord {
    float X, Y, Z;
    ULONG Flag;  // first byte
};
static_assert(sizeof(VirtualSpeakerRecord) == 16, "one speaker of \"VSpeakerPos\"");

// Item 17's answer.
struct OutputStatusRecord {
    ULONG Channels;
    SHORT Peaks[8];
    SHORT RecordPeak[2];
};
static_assert(sizeof(OutputStatusRecord) == 24, "the item's layout");

// Item 24, the microphone effect: the item, then its value. Switches (items 0, 2 and 5) use only
// the value's first byte. A negative item selects what the next GET answers.
struct MicEffectRecord {
    LONG Item;
    ULONG Value;
};
static_assert(sizeof(MicEffectRecord) == 8, "the item's layout");
enum MicEffectItem : LONG {
    kMicEffectEnable = 0,      // "EnableMicEffect"
    kMicEffectMode = 1,        // "MicEffectMode": 0 echo, 1 voice changer
    kMicEffectEchoEnable = 2,  // "EnableMicEcho"
    kMicEffectEchoGain = 3,    // "MicEchoGain", 16.16 dB
    kMicEffectVoice = 4,       // "ZindelMode": voice-changer preset 0-4
    kMicEffectVoiceEnable = 5, // "EnableZindel"
};

// Item 112, the vocal effects: the item, then up to three values. A negative item selects what the
// next GET answers.
struct MelbrinItemRecord {
    LONG Item;
    ULONG Values[3];
};
static_assert(sizeof(MelbrinItemRecord) == 16, "the item's layout");
enum MelbrinItem : LONG {
    kMelbrinEnvironment = 1,  // on
    kMelbrinMonitorMode = 2,  // 1: monitor the voice while an environment client is active
    kMelbrinFilter = 3,       // on, preset
    kMelbrinKeyShift = 4,     // on, preset
    kMelbrinEcho = 5,         // on, level (16.16 dB)
    kMelbrinClient = 6,       // SET only: operation, key low half, key high half
};
enum MelbrinClientOperation : ULONG {
    kMelbrinOpenEnvironmentClient = 0,
    kMelbrinOpenVoiceChangerClient = 1,
    kMelbrinCloseClient = 3,
};

// The control property value that registers or unregisters an event.
struct EventRegistrationProperty {
    ULONGLONG EventHandle;  // a handle of the calling process
    ULONG RegisterFlag;     // 1 register, 0 unregister
    ULONG Reserved;
    ULONG Kind;
    ULONG Group;
};
#pragma pack(pop)
static_assert(sizeof(EventRegistrationProperty) == 24, "the property's layout");
