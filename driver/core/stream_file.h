// Kernel files for diagnostic output. CStreamFile writes (or reads) a file through 32 rotating
// memory blocks whose disk I/O runs in system work items, so a caller at DISPATCH_LEVEL can hand
// it audio without touching the file system. CWaveFileWriter writes a RIFF/WAVE file with the
// stream's format and an information chunk naming the maker.
//
// Streamed blocks are written at the file offset they were queued for, so the file holds them
// in the order they were handed over whatever order the work items run in.
#pragma once
#include <portcls.h>

#include "pool_tags.h"

const ULONG kStreamFileBlocks = 32;
const ULONG kStreamFileBlockSize = 24000;
const ULONG kStreamFilePoolTag = KlevraPoolTag("FBAS");
const ULONG kWaveFilePoolTag = KlevraPoolTag("FWAV");
const ULONG kWaveFormatAreaBytes = 40;

class CStreamFile;

// One block's disk request. Busy 0: free.
struct StreamFileRequest {
    PIO_WORKITEM WorkItem;
    CStreamFile *Owner;
    PUCHAR Block;
    ULONG Length;
    LONG Busy;
    LARGE_INTEGER Offset;
};

class CStreamFile {
public:
    explicit CStreamFile(PDEVICE_OBJECT DeviceObject);
    virtual ~CStreamFile();

    // PASSIVE_LEVEL unless noted.
    virtual NTSTATUS Open(PCWSTR Path, BOOLEAN Write);
    virtual NTSTATUS Close();
    virtual NTSTATUS SetBlockSize(ULONG Bytes);
    // Read mode: the first two blocks read ahead for ReadStream.
    virtual NTSTATUS Prefill();
    virtual NTSTATUS ResetTotal();
    // Offset NULL: the current position.
    virtual NTSTATUS Read(PVOID Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset);
    virtual NTSTATUS Write(const VOID *Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset);
    // Waits for the queued blocks; STATUS_TIMEOUT when some are still busy after the wait.
    virtual NTSTATUS Stop();
    virtual NTSTATUS GetTotal(ULONGLONG *Total);
    virtual NTSTATUS GetCurrentIndex(ULONG *Index);
    // DISPATCH_LEVEL allowed: memory copies and queued work items only.
    virtual NTSTATUS ReadStream(PVOID Destination, ULONG Length);
    virtual NTSTATUS WriteStream(const VOID *Source, ULONG Length);

    BOOLEAN IsOpen() const { return m_Open; }
    // Streamed writes go from here on (after a header, say).
    void SetStreamOffset(ULONGLONG Offset) { m_StreamOffset = Offset; }

protected:
    NTSTATUS StopLocked();
    void Lock() { KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, NULL); }
    void Unlock() { KeReleaseMutex(&m_Mutex, FALSE); }
    NTSTATUS CloseLocked();
    NTSTATUS ReadLocked(PVOID Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset);
    NTSTATUS WriteLocked(const VOID *Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset);

    HANDLE m_File;
    IO_STATUS_BLOCK m_IoStatus;
    BOOLEAN m_Open;
    BOOLEAN m_WriteMode;
    LONG m_Error;
    BOOLEAN m_Streaming;
    LONG m_StopState;  // 0 running, 1 stopping, 2 stopped
    LONGLONG m_Total;
    ULONGLONG m_StreamOffset;

private:
    static IO_WORKITEM_ROUTINE BlockWorker;
    NTSTATUS QueueBlock(ULONG Index, ULONG Length, ULONGLONG Offset);
    void FreeBlocks();
    BOOLEAN AllIdle(LONG Idle);
    void WaitAllIdle();

    PDEVICE_OBJECT m_DeviceObject;
    PUCHAR m_Blocks[kStreamFileBlocks];
    StreamFileRequest *m_Requests;
    ULONG m_BlockSize;
    ULONG m_Current;
    ULONG m_Offset;
    KMUTEX m_Mutex;
    KEVENT m_Idle;
};

class CWaveFileWriter : public CStreamFile {
public:
    explicit CWaveFileWriter(PDEVICE_OBJECT DeviceObject);
    ~CWaveFileWriter() override;

    // Write mode: the header with data size 0. Read mode: the file parsed up to its "data" chunk,
    // the format copied to Format (40 bytes) and the stream prefilled.
    NTSTATUS OpenWave(PCWSTR Path, BOOLEAN Write, PWAVEFORMATEX Format);
    // Stop replaced: the LIST chunk appended and the header rewritten with the final sizes.
    NTSTATUS Stop() override;
    NTSTATUS Finish() { return Stop(); }
    ULONG FormatSize() const { return m_FormatSize; }
    ULONG HeaderSize() const { return 28 + m_FormatSize; }

private:
    NTSTATUS WriteHeader(ULONG DataSize);

    ULONG m_FormatSize;
    UCHAR m_Format[kWaveFormatAreaBytes];
};
