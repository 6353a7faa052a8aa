// The boards the driver serves, keyed by PCI subsystem id, and the board description that a row
// turns into before the registry may override it.
#pragma once
#include <wdm.h>

// The board maker's subsystem vendor id and its twelve boards (build settings).
#ifndef KLEVRA_BOARD_MAKER_VENDOR_ID
#define KLEVRA_BOARD_MAKER_VENDOR_ID 0x7F21
#endif
enum BoardMakerDevice : USHORT {
    kBoardA = 0x8269,
    kBoardB = 0x82B7,
    kBoardC = 0x8275,
    kBoardD = 0x8314,
    kBoardE = 0x834F,
    kBoardF = 0x835C,
    kBoardG = 0x835D,
    kBoardH = 0x838E,
    kBoardI = 0x835E,
    kBoardJ = 0x8428,
    kBoardK = 0x8467,
    kBoardL = 0x8521,
};

// Which board-variant flag a row sets.
enum BoardVariant : UCHAR {
    kBoardVariantNone = 0,
    kBoardVariant4398,
    kBoardVariant1796Spi,
    kBoardVariant1796Hdmi,
    kBoardVariantHdmiIcp,
    kBoardVariant1796Hp,
    kBoardVariantGpioRelay,
    kBoardVariant1796x4362,
    kBoardVariant4245,
    kBoardVariant4396x4362,
    kBoardVariant5385,
};

// What differs between the boards, by what it changes. A variant's capabilities are one row of
// the capability table in board_table.cpp; boards of no variant have the plain card's.
enum BoardCapability : ULONG {
    // Jack sense on bit 0 of the GPIO inputs (0xA4) with its interrupt, not on bit 5 of 0xA6.
    kBoardCapJackSenseOnGpioInputs = 1u << 0,
    // A GPIO relay (bit 8 of 0xA6) switches the record input.
    kBoardCapRecordRelay = 1u << 1,
    // GPIO relays (bits 7 and 1 of 0xA6) switch the analog outputs; levels go to the '1796' DAC.
    kBoardCapOutputRelays = 1u << 2,
    // The headphone impedance setting becomes the '1796' DAC's attenuation.
    kBoardCapHeadphoneLevelOnDac = 1u << 3,
    // A clock generator on the two-wire bus (device 0x9C) follows the playback rate.
    kBoardCapClockGenerator = 1u << 4,
    // The headphone impedance (adapter parameters 33 and 34) can be chosen.
    kBoardCapHeadphoneImpedance = 1u << 5,
    // The reduced effect feature mask (0x1F), without features 13 and 20.
    kBoardCapReducedFeatures = 1u << 6,
    // A front end (gain and input link) ahead of the ADC.
    kBoardCapInputFrontEnd = 1u << 7,
    // Recording stops at 96 kHz.
    kBoardCapRecordAtMost96k = 1u << 8,
    // Inputs that exist on the board.
    kBoardCapCdInput = 1u << 9,
    kBoardCapSpdifInput = 1u << 10,
    kBoardCapSecondMicInput = 1u << 11,
    // The board maker's cards that support acoustic echo cancellation.
    kBoardCapEchoCancel = 1u << 12,
    // The second output DAC on the two-wire bus (device 0x30) is powered down when idle.
    kBoardCapSecondDacPowerDown = 1u << 13,
    // A board controller (HDMI) sits on the MPU-401 port and follows power changes.
    kBoardCapBoardController = 1u << 14,
    // The default record engine is engine 2 whatever the output configuration says.
    kBoardCapRecordEngine2Default = 1u << 15,
    // The ADC's speed range goes to GPIO bits 2-3 rather than bits 0-1.
    kBoardCapAdcSpeedOnGpioHigh = 1u << 16,
    // Chip revision 14 is the 5161 controller.
    kBoardCapRevision14Is5161 = 1u << 17,
    // Bit 3 of the DAC format register is cleared after the format is written.
    kBoardCapDacFormatBit3Clear = 1u << 18,
    // The microphone choice (MicSel) is switched on the board, not by the front-panel codec.
    kBoardCapMicSelectOnBoard = 1u << 19,
    // GPIO relays (bits 5-6 of 0xA6) select the record input.
    kBoardCapInputSelectRelays = 1u << 20,
    // Jack state (bit 4 of 0xA6) raises the GPIO interrupt.
    kBoardCapJackStateInterrupt = 1u << 21,
    // The board control bits 0x82 of 0x50 are set at start (other boards set them with their codecs).
    kBoardCapBoardControlAtStart = 1u << 22,
};

// Everything a row can set. Delays are in milliseconds here.
struct BoardDescription {
    bool Has(BoardCapability Capability) const { return (Capabilities & Capability) != 0; }

    ULONG Variant4398;
    ULONG Variant1796Spi;
    ULONG Variant1796Hdmi;
    ULONG VariantHdmiIcp;
    ULONG Variant1796Hp;
    ULONG VariantGpioRelay;
    ULONG Variant1796x4362;
    ULONG Variant4245;
    ULONG Variant4396x4362;
    ULONG Variant5385;
    LONG CodecSetCode;
    UCHAR OutputCodecCount;
    UCHAR HdmiSupport;
    UCHAR JackSense;
    UCHAR JackState;
    UCHAR ControllerLink;
    UCHAR FrontJackSwitch;
    UCHAR RecordSilence;
    ULONG RecordDelayMs;
    ULONG OutputAntiPopDelayMs;
    ULONG SpeakerAntiPopDelayMs;
    USHORT GpioAntiPopMask;
    ULONG MaxAnalogChannels;
    UCHAR ClearReceiveState;
    UCHAR ClearBackJacks;  // jackAvailability 29 to 31 cleared
    UCHAR FlashProgramming;
    ULONG Capabilities;  // BoardCapability bits
    // The row that matched, or NULL for a board no row knows.
    const struct BoardTableRow *Row;
};

// A row changes only the fields it names; kKeep marks the others.
const LONG kKeep = -2;

struct BoardTableRow {
    USHORT SubsystemVendor;
    USHORT SubsystemDevice;
    BoardVariant Variant;
    LONG CodecSetCode;
    LONG OutputCodecCount;
    LONG Hdmi;
    LONG JackSense;
    LONG JackState;
    LONG ControllerLink;
    LONG FrontJackSwitch;
    LONG RecordSilenceDelayMs;  // the record-silence flag set with this delay
    LONG OutputAntiPopDelayMs;
    LONG GpioAntiPopMask;
    LONG SpeakerAntiPopDelayMs;
    LONG MaxAnalogChannels;
    LONG ClearReceiveState;
    LONG ClearBackJacks;
    LONG FlashProgramming;
};

extern const BoardTableRow BoardTable[];
extern const ULONG kBoardTableRowCount;

// The description every board starts from.
void InitBoardDescription(BoardDescription *Board);
// The row for a subsystem id, NULL when there is none.
const BoardTableRow *FindBoardRow(USHORT SubsystemVendor, USHORT SubsystemDevice);
// Applies the row for the subsystem id (if any) over Board's current contents.
void ApplyBoardTable(USHORT SubsystemVendor, USHORT SubsystemDevice, BoardDescription *Board);
