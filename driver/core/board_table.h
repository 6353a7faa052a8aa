// The boards the driver serves, keyed by PCI subsystem id, and the board description that a row
// turns into before the registry may override it.
#pragma once
#include <wdm.h>

// The board maker's subsystem vendor id and its twelve boards (build settings).
#ifndef KLEVRA_BOARD_MAKER_VENDOR_ID
#define KLEVRA_BOARD_MAKER_VENDOR_ID 0x7F21
#endif
enum BoardMakerDevice : USHORT {
    BoardA = 0x8269,
    BoardB = 0x82B7,
    BoardC = 0x8275,
    BoardD = 0x8314,
    BoardE = 0x834F,
    BoardF = 0x835C,
    BoardG = 0x835D,
    BoardH = 0x838E,
    BoardI = 0x835E,
    BoardJ = 0x8428,
    BoardK = 0x8467,
    BoardL = 0x8521,
};

// Which board-variant flag a row sets.
enum BoardVariant : UCHAR {
    BoardVariantNone = 0,
    BoardVariant4398,
    BoardVariant1796Spi,
    BoardVariant1796Hdmi,
    BoardVariantHdmiIcp,
    BoardVariant1796Hp,
    BoardVariantGpioRelay,
    BoardVariant1796x4362,
    BoardVariant4245,
    BoardVariant4396x4362,
    BoardVariant5385,
};

// Everything a row can set. Delays are in milliseconds here.
struct BoardDescription {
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
    LONG codecSetCode;
    UCHAR outputCodecCount;
    UCHAR hdmiSupport;
    UCHAR jackSense;
    UCHAR jackState;
    UCHAR controllerLink;
    UCHAR frontJackSwitch;
    UCHAR recordSilence;
    ULONG recordDelayMs;
    ULONG outputAntiPopDelayMs;
    ULONG speakerAntiPopDelayMs;
    USHORT gpioAntiPopMask;
    ULONG maxAnalogChannels;
    UCHAR clearReceiveState;
    UCHAR clearBackJacks;  // jackAvailability 29 to 31 cleared
    UCHAR flashProgramming;
    // The row that matched, or NULL for a board no row knows.
    const struct BoardTableRow *row;
};

// A row changes only the fields it names; kKeep marks the others.
const LONG kKeep = -2;

struct BoardTableRow {
    USHORT subsystemVendor;
    USHORT subsystemDevice;
    BoardVariant variant;
    LONG codecSetCode;
    LONG outputCodecCount;
    LONG hdmi;
    LONG jackSense;
    LONG jackState;
    LONG controllerLink;
    LONG frontJackSwitch;
    LONG recordSilenceDelayMs;  // the record-silence flag set with this delay
    LONG outputAntiPopDelayMs;
    LONG gpioAntiPopMask;
    LONG speakerAntiPopDelayMs;
    LONG maxAnalogChannels;
    LONG clearReceiveState;
    LONG clearBackJacks;
    LONG flashProgramming;
};

extern const BoardTableRow BoardTable[];
extern const ULONG BoardTableRowCount;

// The description every board starts from.
void InitBoardDescription(BoardDescription *Board);
// The row for a subsystem id, NULL when there is none.
const BoardTableRow *FindBoardRow(USHORT SubsystemVendor, USHORT SubsystemDevice);
// Applies the row for the subsystem id (if any) over Board's current contents.
void ApplyBoardTable(USHORT SubsystemVendor, USHORT SubsystemDevice, BoardDescription *Board);
