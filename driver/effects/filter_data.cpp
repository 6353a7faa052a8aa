#include "filter_data.h"

#include <ntstrsafe.h>

namespace {

// The key the effects data file is scrambled with; file and driver must agree on it.
const UCHAR kScrambleKey[] = "Klevra room filters: 13 sets!";
static_assert(sizeof(kScrambleKey) - 1 == kFilterDataKeyLength, "the key has 29 characters");

// "System\" and the name must fit here, terminator included.
constexpr size_t kSystemNameCapacity = 80;

// The file's blocks form one scrambled stream: byte i is XOR-ed with key[i mod 29] plus the passes
// made through the key so far, both counters running on across blocks.
struct CDescrambler {
    ULONG KeyIndex = 0;
    ULONG Passes = 0;

    void Apply(PUCHAR Bytes, ULONG Count) {
        for (ULONG i = 0; i < Count; ++i) {
            Bytes[i] ^= static_cast<UCHAR>(kScrambleKey[KeyIndex] + Passes);
            if (++KeyIndex == kFilterDataKeyLength) {
                KeyIndex = 0;
                ++Passes;
            }
        }
    }
};

ULONG ReadLittleEndian32(const UCHAR *Bytes) {
    return ULONG(Bytes[0]) | ULONG(Bytes[1]) << 8 | ULONG(Bytes[2]) << 16 | ULONG(Bytes[3]) << 24;
}

// Reads the 13 blocks into the empty set from the file's current position. FALSE when a header is
// cut short or states an impossible size, or the pool runs out; the caller then frees the set.
// A body cut short keeps zeros where the file ended.
BOOLEAN ReadBlocks(CFilterData *Set, CKernelFile *File) {
    CDescrambler descrambler;
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        UCHAR header[kFilterDataHeaderSize];
        ULONG got = 0;
        if (!File->Read(header, sizeof(header), &got) || got != sizeof(header)) return FALSE;
        descrambler.Apply(header, got);
        const ULONG size = ReadLittleEndian32(&header[1]);
        if (size < kFilterDataHeaderSize || size > kFilterDataMaxBlockSize) return FALSE;

        PUCHAR block = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, size, kFilterDataPoolTag));
        if (block == NULL) return FALSE;
        RtlZeroMemory(block, size);
        RtlCopyMemory(block, header, sizeof(header));
        Set->Blocks[i] = block;

        File->Read(block + kFilterDataHeaderSize, size - kFilterDataHeaderSize, &got);
        descrambler.Apply(block + kFilterDataHeaderSize, got);
    }
    return TRUE;
}

}  // namespace

ULONG CFilterData::Load(PCSTR Name) {
    PAGED_CODE();
    if (Blocks[0] != NULL) return 1;
    if (Name == NULL) return 0;

    CKernelFile file;
    if (!file.Open(Name, FALSE)) {
        CHAR systemName[kSystemNameCapacity];
        if (!NT_SUCCESS(RtlStringCbPrintfA(systemName, sizeof(systemName), "System\\%s", Name))) return 0;
        if (!file.Open(systemName, TRUE)) return 0;
    }
    file.Seek(kFilterDataFileOffset);
    if (!ReadBlocks(this, &file)) {
        Free();
        return 0;
    }
    file.Close();
    return 1;
}

void CFilterData::Free() {
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        if (Blocks[i] != NULL) {
            ExFreePoolWithTag(Blocks[i], kFilterDataPoolTag);
            Blocks[i] = NULL;
        }
    }
}

ULONG CFilterData::CopyBlocks(PVOID Target[kFilterDataBlocks]) const {
    if (Blocks[0] == NULL) {
        for (ULONG i = 0; i < kFilterDataBlocks; ++i) Target[i] = NULL;
        return 0;
    }
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) Target[i] = Blocks[i];
    return 1;
}

ULONG CKernelFile::Open(PCSTR Name, BOOLEAN UnderSystemRoot) {
    PAGED_CODE();
    Close();
    m_Position = 0;

    // "\SystemRoot\" and the longest name the loader passes.
    CHAR rooted[12 + kSystemNameCapacity];
    PCSTR path = Name;
    if (UnderSystemRoot) {
        if (!NT_SUCCESS(RtlStringCbPrintfA(rooted, sizeof(rooted), "\\SystemRoot\\%s", Name))) return 0;
        path = rooted;
    }
    ANSI_STRING ansiPath;
    UNICODE_STRING unicodePath;
    RtlInitAnsiString(&ansiPath, path);
    if (!NT_SUCCESS(RtlAnsiStringToUnicodeString(&unicodePath, &ansiPath, TRUE))) return 0;

    // A kernel handle: the loader may run in the context of any process.
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicodePath, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    IO_STATUS_BLOCK ioStatus;
    HANDLE handle = NULL;
    const NTSTATUS ntStatus = ZwCreateFile(&handle, GENERIC_READ, &attributes, &ioStatus, NULL, FILE_ATTRIBUTE_NORMAL,
                                           FILE_SHARE_READ, FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    RtlFreeUnicodeString(&unicodePath);
    if (!NT_SUCCESS(ntStatus)) return 0;
    m_Handle = handle;
    return 1;
}

ULONG CKernelFile::Seek(ULONG Offset) {
    m_Position = Offset;
    return m_Position;
}

ULONG CKernelFile::Read(PVOID Buffer, ULONG Length, PULONG BytesRead) {
    PAGED_CODE();
    *BytesRead = 0;
    if (m_Handle == NULL) return 0;
    LARGE_INTEGER offset;
    offset.QuadPart = m_Position;
    IO_STATUS_BLOCK ioStatus;
    const NTSTATUS ntStatus = ZwReadFile(m_Handle, NULL, NULL, NULL, &ioStatus, Buffer, Length, &offset, NULL);
    if (!NT_SUCCESS(ntStatus)) return 0;
    *BytesRead = static_cast<ULONG>(ioStatus.Information);
    m_Position += *BytesRead;
    return 1;
}

ULONG CKernelFile::Close() {
    PAGED_CODE();
    if (m_Handle == NULL) return 1;
    const NTSTATUS ntStatus = ZwClose(m_Handle);
    m_Handle = NULL;
    return NT_SUCCESS(ntStatus) ? 1 : 0;
}
