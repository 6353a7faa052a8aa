// The INI seed: the installation's initial settings for each board, imported into "Settings" once
// per version from "\SystemRoot\klevra.ini" or from the scrambled copy in
// "\SystemRoot\system32\klevra.dll", whichever carries the higher version (the plain file on a tie).
#pragma once
#include <wdm.h>

#include "hardware_id.h"

// Every byte of the container's embedded text (marker and length field included) is stored
// exclusive-ored with this value.
#define KLEVRA_INI_SCRAMBLE_KEY 0xA7
#define KLEVRA_INI_MAX_VALUE_BYTES 1024
#define KLEVRA_INI_MAX_NAME_CHARS 255

// One value line ("name = item, item ..."), as it is written to the registry.
struct IniValueLine {
    CHAR Name[KLEVRA_INI_MAX_NAME_CHARS + 1];
    ULONG Type;    // REG_SZ when the last item was text, else REG_BINARY
    ULONG Length;  // data bytes (text items include their 2-byte terminator)
    UCHAR Data[KLEVRA_INI_MAX_VALUE_BYTES];
};

// A number in the items' syntax: 0x or 0X and hexadecimal digits, else decimal digits; a first
// character outside 0-9 gives 0. Reads up to Length characters, stopping at the first non-digit.
ULONG ParseIniNumber(PCSTR Text, ULONG Length);
// FALSE for a line that does not parse: empty, a comment, no name or equals sign, no item, or a
// value of more than 1024 bytes. Line ends at CR, LF or NUL.
BOOLEAN ParseIniValueLine(PCSTR Line, IniValueLine *Value);
// "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx" in lower-case hexadecimal (38 characters and NUL).
void BuildIniHardwareKey(const HardwareIdRecord *Record, PCHAR Key, ULONG KeySize);

// Imports the card's sections when the seed's version is newer than "IniVersion". Every failure
// ends the import silently.
void ImportIniSeed(PDEVICE_OBJECT DeviceObject, const HardwareIdRecord *Record);
