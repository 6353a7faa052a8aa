// The effects data file's coefficient blocks: thirteen blocks in non-paged pool (tag "DspC"), the
// set owned by whoever loaded it. The set counts as loaded when block 0 exists.
//
// The file keeps the blocks from byte kFilterDataFileOffset on, back to back and scrambled as one
// stream with the driver's 29-character key. Each block starts with an 11-byte header (format 2,
// then its size in bytes, header included); the virtualisers parse the rest.
#pragma once
#include <wdm.h>

constexpr ULONG kFilterDataBlocks = 13;
constexpr ULONG kFilterDataPoolTag = 0x43707344;  // "DspC"
constexpr ULONG kFilterDataFileOffset = 24752;
constexpr ULONG kFilterDataHeaderSize = 11;
constexpr ULONG kFilterDataKeyLength = 29;

// The largest block the format can describe: 70 bytes of fields, a label of at most 128 bytes and
// 44 chunks (24 tail, 20 early) of 32 groups, each a 5-bit width and 16 values of at most 31 bits.
// Nothing of a block past this is ever parsed, so a larger size can only come from a damaged file.
constexpr ULONG kFilterDataMaxBlockSize = 70 + 128 + 44 * 32 * (5 + 16 * 31) / 8;

struct CFilterData {
    PVOID Blocks[kFilterDataBlocks];

    // PASSIVE_LEVEL. Loads the blocks of the file Name (ANSI): the name itself, else "System\"
    // Name under the system root. 1 when the set is loaded (also when it was already, without
    // reading), 0 when nothing was loaded; a failure part-way frees what it allocated.
    ULONG Load(PCSTR Name);
    // Frees every block and clears its slot.
    void Free();
    // Copies the 13 pointers into Target (borrowed); 0 with Target cleared when nothing is loaded.
    ULONG CopyBlocks(PVOID Target[kFilterDataBlocks]) const;
};

// Reads a file in kernel mode, from a position the caller sets. One lives on the loader's stack;
// its destructor closes the file. PASSIVE_LEVEL throughout.
class CKernelFile {
public:
    CKernelFile() : m_Handle(NULL), m_Position(0) {}
    ~CKernelFile() { Close(); }
    CKernelFile(const CKernelFile &) = delete;
    CKernelFile &operator=(const CKernelFile &) = delete;

    // Opens Name (ANSI) for reading, under "\SystemRoot\" when UnderSystemRoot is set. 1 on
    // success; 0 otherwise, also when the name cannot be converted. The position goes to 0.
    ULONG Open(PCSTR Name, BOOLEAN UnderSystemRoot);
    ULONG Seek(ULONG Offset);
    // Reads up to Length bytes at the position; *BytesRead gets the count (0 when the read fails)
    // and the position moves by it. 1 when the read succeeded.
    ULONG Read(PVOID Buffer, ULONG Length, PULONG BytesRead);
    // 0 only when closing an open handle failed.
    ULONG Close();

private:
    HANDLE m_Handle;
    ULONG m_Position;
};
