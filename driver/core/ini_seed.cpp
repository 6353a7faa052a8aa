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
    HANDLE File;
    IO_STATUS_BLOCK IoStatus;
    PCHAR Line;    // paged, kLineBufferBytes + 1 (a NUL after CR LF)
    ULONG Offset;  // next byte to read
    ULONG TextStart;
    ULONG TextEnd;  // kNoLimit for the plain file
    PDEVICE_OBJECT DeviceObject;
    CHAR Section[kSectionChars + 1];
    UCHAR Plain;  // 1 plain file, 0 container
    WCHAR WideName[KLEVRA_INI_MAX_NAME_CHARS + 1];
    WCHAR SubKey[kSectionChars + 1];
    IniValueLine Value;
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
    if (Value->Length + Count > KLEVRA_INI_MAX_VALUE_BYTES) return false;
    RtlCopyMemory(Value->Data + Value->Length, Bytes, Count);
    Value->Length += Count;
    return true;
}

// ---- Files -----------------------------------------------------------------------------------

bool OpenFile(IniImportState *State, PCWSTR Name) {
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, Name);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    State->File = NULL;
    NTSTATUS ntStatus =
        ZwCreateFile(&State->File, GENERIC_READ | SYNCHRONIZE, &attributes, &State->IoStatus, NULL,
                     FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    if (!NT_SUCCESS(ntStatus)) {
        State->File = NULL;
        return false;
    }
    return true;
}

void CloseFile(IniImportState *State) {
    if (State->File != NULL) ZwClose(State->File);
    State->File = NULL;
}

// Count bytes at Offset (descrambled for the container); the bytes actually read.
ULONG ReadAt(IniImportState *State, ULONG Offset, PUCHAR Buffer, ULONG Count) {
    LARGE_INTEGER at;
    at.QuadPart = Offset;
    NTSTATUS ntStatus = ZwReadFile(State->File, NULL, NULL, NULL, &State->IoStatus, Buffer, Count, &at, NULL);
    if (!NT_SUCCESS(ntStatus)) return 0;
    ULONG got = ULONG(State->IoStatus.Information);
    if (got > Count) got = Count;
    if (!State->Plain) {
        for (ULONG i = 0; i < got; ++i) Buffer[i] ^= KLEVRA_INI_SCRAMBLE_KEY;
    }
    return got;
}

// The container's text: find the scrambled marker at any byte offset, read the length field after it.
bool LocateContainerText(IniImportState *State) {
    UCHAR *window = reinterpret_cast<UCHAR *>(State->Line);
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
                State->TextStart = marker + kTextAfterMarker;
                State->TextEnd = (length > kNoLimit - State->TextStart) ? kNoLimit : State->TextStart + length;
                return true;
            }
        }
        if (got < kLineChars) return false;  // the end of the file
        // The next window overlaps this one by the marker's length less one.
        base += got - (kLengthMarkerChars - 1);
    }
}

bool OpenText(IniImportState *State, bool Plain) {
    State->Plain = Plain ? 1 : 0;
    if (!OpenFile(State, Plain ? kPlainFile : kContainerFile)) return false;
    if (Plain) {
        State->TextStart = 0;
        State->TextEnd = kNoLimit;
    } else if (!LocateContainerText(State)) {
        CloseFile(State);
        return false;
    }
    State->Offset = State->TextStart;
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
        if (State->Offset >= State->TextEnd) break;
        UCHAR c;
        if (!ReadByteAt(State, State->Offset, &c)) break;
        State->Offset++;
        any = true;
        if (c == '\r') {
            UCHAR next;
            if (State->Offset < State->TextEnd && ReadByteAt(State, State->Offset, &next) && next == '\n')
                State->Offset++;
            break;
        }
        if (length < kLineChars) State->Line[length++] = CHAR(c);  // the rest of a long line is dropped
    }
    if (!any) return false;
    State->Line[length++] = '\r';
    State->Line[length++] = '\n';
    State->Line[length] = 0;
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
        if (IsSectionHeader(State->Line, Name)) return true;
    }
    return false;
}

// ---- Version -------------------------------------------------------------------------------

// The first item of the first value line of section "VERSION"; 0 when anything fails.
ULONG ReadTextVersion(IniImportState *State, bool Plain) {
    ULONG version = 0;
    if (!OpenText(State, Plain)) return 0;
    if (FindSection(State, "VERSION")) {
        while (ReadLine(State) && !IsHeader(State->Line)) {
            if (ParseIniValueLine(State->Line, &State->Value)) {
                ULONG first = 0;
                if (State->Value.Type == REG_BINARY) {
                    // A one-byte item reads as that byte; a number as its four bytes.
                    RtlCopyMemory(&first, State->Value.Data, State->Value.Length < 4 ? 1 : 4);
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
        PCSTR line = State->Line;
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
            State->Section[n++] = line[i++];
        State->Section[n] = 0;
        return n > 0;
    }
    return false;
}

// Whether Line is the card's header "[name]" or "[name:sub]"; the sub key goes to State->SubKey.
bool IsCardHeader(IniImportState *State, PCSTR Line) {
    if (Line[0] != '[') return false;
    ULONG i = 0;
    while (State->Section[i] != 0) {
        if (Line[i + 1] != State->Section[i]) return false;
        ++i;
    }
    CHAR after = Line[i + 1];
    State->SubKey[0] = 0;
    if (after == ']') return true;
    if (after != ':') return false;
    // Sub key: between the colon and the closing bracket, the line cut at 128 characters first.
    ULONG at = i + 2;
    ULONG n = 0;
    while (at < kSubKeyLineChars && Line[at] != ']' && !IsLineEnd(Line[at]) && n < kSectionChars)
        State->SubKey[n++] = WCHAR(UCHAR(Line[at++]));
    State->SubKey[n] = 0;
    return true;
}

void WriteValue(IniImportState *State) {
    ULONG i = 0;
    for (; State->Value.Name[i] != 0; ++i) State->WideName[i] = WCHAR(UCHAR(State->Value.Name[i]));
    State->WideName[i] = 0;
    AccessSettingsValue(State->DeviceObject, kSettingsWrite, State->SubKey[0] != 0 ? State->SubKey : NULL,
                        State->WideName, State->Value.Type, State->Value.Data, State->Value.Length);
}

void ImportCardSections(IniImportState *State) {
    bool havePending = false;  // the line that ended the last section is still to be looked at
    for (;;) {
        // The next header of the card's sections.
        bool found = false;
        if (havePending && IsCardHeader(State, State->Line)) found = true;
        while (!found && ReadLine(State)) found = IsCardHeader(State, State->Line);
        if (!found) return;
        havePending = false;

        // Its value lines, up to the next header; the first line that does not parse ends them.
        bool parsing = true;
        while (ReadLine(State)) {
            if (IsHeader(State->Line)) {
                havePending = true;
                break;
            }
            if (!parsing) continue;
            if (ParseIniValueLine(State->Line, &State->Value)) {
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
        Value->Name[n++] = Line[i++];
    }
    Value->Name[n] = 0;
    while (IsBlank(Line[i])) ++i;
    if (n == 0 || Line[i] != '=') return FALSE;
    ++i;

    Value->Length = 0;
    Value->Type = REG_BINARY;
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
            Value->Type = REG_BINARY;
        } else if (IsDigit(item[0])) {
            ULONG number = ParseIniNumber(item, length);
            UCHAR bytes[4] = {UCHAR(number), UCHAR(number >> 8), UCHAR(number >> 16), UCHAR(number >> 24)};
            ok = Append(Value, bytes, 4);
            Value->Type = REG_BINARY;
        } else {
            ok = true;
            for (ULONG k = 0; k < length && ok; ++k) {
                WCHAR wide = WCHAR(UCHAR(item[k]));
                ok = Append(Value, &wide, sizeof(wide));
            }
            WCHAR terminator = 0;
            ok = ok && Append(Value, &terminator, sizeof(terminator));
            Value->Type = REG_SZ;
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
    put(8, Record->Vendor, 4);
    put(17, Record->Device, 4);
    put(29, Record->SubsystemDevice, 4);
    put(33, Record->SubsystemVendor, 4);
}

void ImportIniSeed(PDEVICE_OBJECT DeviceObject, const HardwareIdRecord *Record) {
    PAGED_CODE();
    IniImportState *state =
        static_cast<IniImportState *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IniImportState), kStateTag));
    if (state == NULL) return;
    RtlZeroMemory(state, sizeof(*state));
    state->DeviceObject = DeviceObject;
    state->Line = static_cast<PCHAR>(ExAllocatePoolWithTag(PagedPool, kLineBufferBytes + 1, kLineTag));
    if (state->Line == NULL) {
        ExFreePoolWithTag(state, kStateTag);
        return;
    }

    ULONG plainVersion = ReadTextVersion(state, true);
    ULONG containerVersion = ReadTextVersion(state, false);
    bool plain = containerVersion <= plainVersion;
    ULONG version = plain ? plainVersion : containerVersion;

    ULONG recorded = 0;
    AccessSettingsBinary(DeviceObject, kSettingsRead, &recorded, sizeof(recorded), L"IniVersion");
    if (recorded < version && OpenText(state, plain)) {
        if (FindCardSection(state, Record)) {
            ImportCardSections(state);
            AccessSettingsBinary(DeviceObject, kSettingsWrite, &version, sizeof(version), L"IniVersion");
        }
        CloseFile(state);
    }

    ExFreePoolWithTag(state->Line, kLineTag);
    ExFreePoolWithTag(state, kStateTag);
}
