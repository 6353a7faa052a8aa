// The card's private control property set, shared by the driver and its user-mode clients: the
// set's GUID, its item ids, the records the items carry and the event keys a client registers
// for. Only types that kernel and user mode both have.
#pragma once
#include <ntdef.h>

// {F048A425-D1F0-4E1B-AADE-22C4374918F0}
DEFINE_GUID(DriverControlPropertySet, 0xF048A425, 0xD1F0, 0x4E1B, 0xAA, 0xDE, 0x22, 0xC4, 0x37, 0x49, 0x18, 0xF0);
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
