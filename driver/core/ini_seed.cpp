#include "ini_seed.h"

#include "pool_tags.h"
#include "settings_store.h"

namespace {

const ULONG kStateTag = KlevraPoolTag("PINI");
const ULONG kLineTag = KlevraPoolTag(" INI");
const ULONG kLineChars = 4096;                  // a longer line is cut
const ULONG kLineBufferBytes = kLineChars + 2;  // and CR LF after it
const ULONG kSectionChars = 80;
const ULONG kSubKeyLineChars = 128;  // a header line is cut here before its sub key is read
const ULONG kNoLimit = 0xFFFFFFFF;
const ULONG kReadBlockBytes = 4096;  // lines are cut from blocks read this size

const WCHAR kPlainFile[] = L"\\SystemRoot\\klevra.ini";
const WCHAR kContainerFile[] = L"\\SystemRoot\\system32\\klevra.dll";
const CHAR kLengthMarker[] = "IniLength=";
const ULONG kLengthMarkerChars = 10;
const ULONG kLengthFieldChars = 10;
const ULONG kTextAfterMarker = kLengthMarkerChars + kLengthFieldChars + 2;

struct IniImportState {
    HANDLE file;
    IO_STATUS_BLOCK ioStatus;
    PCHAR line;    // paged, kLineBufferBytes + 1 (a NUL after CR LF)
    ULONG offset;  // next byte to read
    ULONG textStart;
    ULONG textEnd;  // kNoLimit for the plain file
    PDEVICE_OBJECT deviceObject;
    CHAR section[kSectionChars + 1];
    UCHAR plain;  // 1 plain file, 0 container
    WCHAR wideName[KLEVRA_INI_MAX_NAME_CHARS + 1];
    WCHAR subKey[kSectionChars + 1];
    IniValueLine value;
    // The text's bytes from BlockStart, descrambled; empty after the file is opened.
    UCHAR Block[kReadBlockBytes];
    ULONG BlockStart;
    ULONG BlockLength;
};

bool IsBlank(CHAR c) {
    return c == ' ' || c == '\t';
}
bool IsLineEnd(CHAR c) {
    return c == '\r' || c == '\n' || c == 0;
}
bool IsDigit(CHAR c) {
    return c >= '0' && c <= '9';
}
int HexDigit(CHAR c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
CHAR Lower(CHAR c) {
    return (c >= 'A' && c <= 'Z') ? CHAR(c - 'A' + 'a') : c;
}

// Appends Bytes to the value; false when the value would pass its limit.
bool Append(IniValueLine *Value, const void *Bytes, ULONG Count) {
    if (Value->length + Count > KLEVRA_INI_MAX_VALUE_BYTES) return false;
    RtlCopyMemory(Value->data + Value->length, Bytes, Count);
    Value->length += Count;
    return true;
}

// ---- Files -----------------------------------------------------------------------------------

bool OpenFile(IniImportState *State, PCWSTR Name) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, Name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    State->file = NULL;
    NTSTATUS ntStatus =
        ZwCreateFile(&State->file, GENERIC_READ | SYNCHRONIZE, &attributes, &State->ioStatus, NULL,
                     FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (!NT_SUCCESS(ntStatus)) {
        State->file = NULL;
        return false;
    }
    return true;
}

void CloseFile(IniImportState *State) {
    if (State->file != NULL) ZwClose(State->file);
    State->file = NULL;
}

// Count bytes at Offset (descrambled for the container); the bytes actually read.
ULONG ReadAt(IniImportState *State, ULONG Offset, PUCHAR Buffer, ULONG Count) {
    LARGE_INTEGER at;
    at.QuadPart = Offset;
    NTSTATUS ntStatus = ZwReadFile(State->file, NULL, NULL, NULL, &State->ioStatus, Buffer, Count, &at, NULL);
    if (!NT_SUCCESS(ntStatus)) return 0;
    ULONG got = ULONG(State->ioStatus.Information);
    if (got > Count) got = Count;
    if (!State->plain) {
        for (ULONG i = 0; i < got; ++i) Buffer[i] ^= KLEVRA_INI_SCRAMBLE_KEY;
    }
    return got;
}

// The container's text: find the scrambled marker at any byte offset, read the length field after it.
bool LocateContainerText(IniImportState *State) {
    UCHAR *window = reinterpret_cast<UCHAR *>(State->line);
    ULONG base = 0;
    for (;;) {
        ULONG got = ReadAt(State, base, window, kLineChars);
        if (got < kLengthMarkerChars) return false;
        for (ULONG i = 0; i + kLengthMarkerChars <= got; ++i) {
            if (RtlEqualMemory(window + i, kLengthMarker, kLengthMarkerChars)) {
                ULONG marker = base + i;
                CHAR field[kLengthFieldChars + 1];
                if (ReadAt(State, marker + kLengthMarkerChars, reinterpret_cast<PUCHAR>(field), kLengthFieldChars) !=
                    kLengthFieldChars)
                    return false;
                field[kLengthFieldChars] = 0;
                ULONG length = ParseIniNumber(field, kLengthFieldChars);
                State->textStart = marker + kTextAfterMarker;
                State->textEnd = (length > kNoLimit - State->textStart) ? kNoLimit : State->textStart + length;
                return true;
            }
        }
        if (got < kLineChars) return false;  // the end of the file
        // The next window overlaps this one by the marker's length less one.
        base += got - (kLengthMarkerChars - 1);
    }
}

bool OpenText(IniImportState *State, bool Plain) {
    State->plain = Plain ? 1 : 0;
    if (!OpenFile(State, Plain ? kPlainFile : kContainerFile)) return false;
    if (Plain) {
        State->textStart = 0;
        State->textEnd = kNoLimit;
    } else if (!LocateContainerText(State)) {
        CloseFile(State);
        return false;
    }
    State->offset = State->textStart;
    State->BlockStart = 0;
    State->BlockLength = 0;
    return true;
}

// The byte at Offset, from the block that holds it.
bool ReadByteAt(IniImportState *State, ULONG Offset, UCHAR *Byte) {
    if (Offset < State->BlockStart || Offset - State->BlockStart >= State->BlockLength) {
        State->BlockStart = Offset;
        State->BlockLength = ReadAt(State, Offset, State->Block, kReadBlockBytes);
        if (State->BlockLength == 0) return false;
    }
    *Byte = State->Block[Offset - State->BlockStart];
    return true;
}

// The next line into State->line, ended by CR LF and NUL; false at the end of the text.
bool ReadLine(IniImportState *State) {
    ULONG length = 0;
    bool any = false;
    for (;;) {
        if (State->offset >= State->textEnd) break;
        UCHAR c;
        if (!ReadByteAt(State, State->offset, &c)) break;
        State->offset++;
        any = true;
        if (c == '\r') {
            UCHAR next;
            if (State->offset < State->textEnd && ReadByteAt(State, State->offset, &next) && next == '\n')
                State->offset++;
            break;
        }
        if (length < kLineChars) State->line[length++] = CHAR(c);  // the rest of a long line is dropped
    }
    if (!any) return false;
    State->line[length++] = '\r';
    State->line[length++] = '\n';
    State->line[length] = 0;
    return true;
}

bool IsHeader(PCSTR Line) {
    return Line[0] == '[';
}

// Whether Line is "[Name]" (case-sensitive).
bool IsSectionHeader(PCSTR Line, PCSTR Name) {
    if (Line[0] != '[') return false;
    ULONG i = 0;
    while (Name[i] != 0) {
        if (Line[i + 1] != Name[i]) return false;
        ++i;
    }
    return Line[i + 1] == ']';
}

bool FindSection(IniImportState *State, PCSTR Name) {
    while (ReadLine(State)) {
        if (IsSectionHeader(State->line, Name)) return true;
    }
    return false;
}

// ---- Version -------------------------------------------------------------------------------

// The first item of the first value line of section "VERSION"; 0 when anything fails.
ULONG ReadTextVersion(IniImportState *State, bool Plain) {
    ULONG version = 0;
    if (!OpenText(State, Plain)) return 0;
    if (FindSection(State, "VERSION")) {
        while (ReadLine(State) && !IsHeader(State->line)) {
            if (ParseIniValueLine(State->line, &State->value)) {
                ULONG first = 0;
                if (State->value.type == REG_BINARY) {
                    // A one-byte item reads as that byte; a number as its four bytes.
                    RtlCopyMemory(&first, State->value.data, State->value.length < 4 ? 1 : 4);
                }
                version = first;
                break;
            }
        }
    }
    CloseFile(State);
    return version;
}

// ---- Card sections -------------------------------------------------------------------------

// Finds the card's line in section "VANTREL" and takes its section name.
bool FindCardSection(IniImportState *State, const HardwareIdRecord *Record) {
    CHAR key[48];
    BuildIniHardwareKey(Record, key, sizeof(key));
    ULONG keyLength = 0;
    while (key[keyLength] != 0) ++keyLength;

    if (!FindSection(State, "VANTREL")) return false;
    while (ReadLine(State)) {
        PCSTR line = State->line;
        if (IsHeader(line)) return false;
        ULONG i = 0;
        while (i < keyLength && Lower(line[i]) == Lower(key[i])) ++i;
        if (i < keyLength) continue;
        while (IsBlank(line[i])) ++i;
        if (IsLineEnd(line[i])) return false;
        ++i;  // the separator, normally '='
        while (IsBlank(line[i])) ++i;
        ULONG n = 0;
        while (!IsBlank(line[i]) && line[i] != ';' && !IsLineEnd(line[i]) && n < kSectionChars)
            State->section[n++] = line[i++];
        State->section[n] = 0;
        return n > 0;
    }
    return false;
}

// Whether Line is the card's header "[name]" or "[name:sub]"; the sub key goes to State->subKey.
bool IsCardHeader(IniImportState *State, PCSTR Line) {
    if (Line[0] != '[') return false;
    ULONG i = 0;
    while (State->section[i] != 0) {
        if (Line[i + 1] != State->section[i]) return false;
        ++i;
    }
    CHAR after = Line[i + 1];
    State->subKey[0] = 0;
    if (after == ']') return true;
    if (after != ':') return false;
    // Sub key: between the colon and the closing bracket, the line cut at 128 characters first.
    ULONG at = i + 2;
    ULONG n = 0;
    while (at < kSubKeyLineChars && Line[at] != ']' && !IsLineEnd(Line[at]) && n < kSectionChars)
        State->subKey[n++] = WCHAR(UCHAR(Line[at++]));
    State->subKey[n] = 0;
    return true;
}

void WriteValue(IniImportState *State) {
    ULONG i = 0;
    for (; State->value.name[i] != 0; ++i) State->wideName[i] = WCHAR(UCHAR(State->value.name[i]));
    State->wideName[i] = 0;
    AccessSettingsValue(State->deviceObject, SettingsWrite, State->subKey[0] != 0 ? State->subKey : NULL,
                        State->wideName, State->value.type, State->value.data, State->value.length);
}

void ImportCardSections(IniImportState *State) {
    bool havePending = false;  // the line that ended the last section is still to be looked at
    for (;;) {
        // The next header of the card's sections.
        bool found = false;
        if (havePending && IsCardHeader(State, State->line)) found = true;
        while (!found && ReadLine(State)) found = IsCardHeader(State, State->line);
        if (!found) return;
        havePending = false;

        // Its value lines, up to the next header; the first line that does not parse ends them.
        bool parsing = true;
        while (ReadLine(State)) {
            if (IsHeader(State->line)) {
                havePending = true;
                break;
            }
            if (!parsing) continue;
            if (ParseIniValueLine(State->line, &State->value)) {
                WriteValue(State);
            } else {
                parsing = false;
            }
        }
        if (!havePending) return;
    }
}

}  // namespace

ULONG ParseIniNumber(PCSTR Text, ULONG Length) {
    ULONG value = 0;
    if (Length >= 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X')) {
        for (ULONG i = 2; i < Length; ++i) {
            int d = HexDigit(Text[i]);
            if (d < 0) break;
            value = value * 16 + ULONG(d);
        }
        return value;
    }
    for (ULONG i = 0; i < Length && IsDigit(Text[i]); ++i) value = value * 10 + ULONG(Text[i] - '0');
    return value;
}

BOOLEAN ParseIniValueLine(PCSTR Line, IniValueLine *Value) {
    ULONG i = 0;
    while (Line[i] == ' ') ++i;
    if (IsLineEnd(Line[i]) || Line[i] == ';') return FALSE;

    ULONG n = 0;
    while (!IsBlank(Line[i]) && Line[i] != '=' && !IsLineEnd(Line[i])) {
        if (n == KLEVRA_INI_MAX_NAME_CHARS) return FALSE;
        Value->name[n++] = Line[i++];
    }
    Value->name[n] = 0;
    while (IsBlank(Line[i])) ++i;
    if (n == 0 || Line[i] != '=') return FALSE;
    ++i;

    Value->length = 0;
    Value->type = REG_BINARY;
    ULONG items = 0;
    for (;;) {
        while (IsBlank(Line[i]) || Line[i] == ',') ++i;
        if (IsLineEnd(Line[i]) || Line[i] == ';') break;
        ULONG start = i;
        while (!IsBlank(Line[i]) && Line[i] != ',' && Line[i] != ';' && !IsLineEnd(Line[i])) ++i;
        ULONG length = i - start;
        PCSTR item = Line + start;
        bool ok;
        if (length == 4 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X') && HexDigit(item[2]) >= 0 &&
            HexDigit(item[3]) >= 0) {
            UCHAR byte = UCHAR(HexDigit(item[2]) * 16 + HexDigit(item[3]));
            ok = Append(Value, &byte, 1);
            Value->type = REG_BINARY;
        } else if (IsDigit(item[0])) {
            ULONG number = ParseIniNumber(item, length);
            UCHAR bytes[4] = {UCHAR(number), UCHAR(number >> 8), UCHAR(number >> 16), UCHAR(number >> 24)};
            ok = Append(Value, bytes, 4);
            Value->type = REG_BINARY;
        } else {
            ok = true;
            for (ULONG k = 0; k < length && ok; ++k) {
                WCHAR wide = WCHAR(UCHAR(item[k]));
                ok = Append(Value, &wide, sizeof(wide));
            }
            WCHAR terminator = 0;
            ok = ok && Append(Value, &terminator, sizeof(terminator));
            Value->type = REG_SZ;
        }
        if (!ok) return FALSE;
        ++items;
    }
    return items > 0 ? TRUE : FALSE;
}

void BuildIniHardwareKey(const HardwareIdRecord *Record, PCHAR Key, ULONG KeySize) {
    static const CHAR kHex[] = "0123456789abcdef";
    static const CHAR kPrefix[] = "PCI\\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx";
    if (KeySize < sizeof(kPrefix)) {
        if (KeySize > 0) Key[0] = 0;
        return;
    }
    RtlCopyMemory(Key, kPrefix, sizeof(kPrefix));
    auto put = [&](ULONG at, ULONG value, ULONG digits) {
        for (ULONG d = 0; d < digits; ++d) Key[at + d] = kHex[(value >> (4 * (digits - 1 - d))) & 0xF];
    };
    put(8, Record->vendor, 4);
    put(17, Record->device, 4);
    put(29, Record->subsystemDevice, 4);
    put(33, Record->subsystemVendor, 4);
}

void ImportIniSeed(PDEVICE_OBJECT DeviceObject, const HardwareIdRecord *Record) {
    PAGED_CODE();
    IniImportState *state =
        static_cast<IniImportState *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IniImportState), kStateTag));
    if (state == NULL) return;
    RtlZeroMemory(state, sizeof(*state));
    state->deviceObject = DeviceObject;
    state->line = static_cast<PCHAR>(ExAllocatePoolWithTag(PagedPool, kLineBufferBytes + 1, kLineTag));
    if (state->line == NULL) {
        ExFreePoolWithTag(state, kStateTag);
        return;
    }

    ULONG plainVersion = ReadTextVersion(state, true);
    ULONG containerVersion = ReadTextVersion(state, false);
    bool plain = containerVersion <= plainVersion;
    ULONG version = plain ? plainVersion : containerVersion;

    ULONG recorded = 0;
    AccessSettingsBinary(DeviceObject, SettingsRead, &recorded, sizeof(recorded), L"IniVersion");
    if (recorded < version && OpenText(state, plain)) {
        if (FindCardSection(state, Record)) {
            ImportCardSections(state);
            AccessSettingsBinary(DeviceObject, SettingsWrite, &version, sizeof(version), L"IniVersion");
        }
        CloseFile(state);
    }

    ExFreePoolWithTag(state->line, kLineTag);
    ExFreePoolWithTag(state, kStateTag);
}
