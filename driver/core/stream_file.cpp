#include "stream_file.h"

#include "core_debug.h"

namespace {

const ULONG kStopRounds = 1000;
const LONGLONG kStopPause = -10000;  // 1 ms
const ULONG kRiffHeaderBytes = 12;
const ULONG kChunkHeaderBytes = 8;
const ULONG kListChunkBytes = 44;
const ULONG kFormatMinimum = 18;
const CHAR kCompanyName[24] = {'V', 'a', 'n', 't', 'r', 'e', 'l', ' ', 'E', 'l', 'e', 'c',
                               't', 'r', 'o', 'n', 'i', 'c', 's', ' ', 'I', 'n', 'c', '.'};

void PutTag(PUCHAR At, const char *Tag) {
    RtlCopyMemory(At, Tag, 4);
}
void PutLong(PUCHAR At, ULONG Value) {
    for (ULONG i = 0; i < 4; ++i) At[i] = UCHAR(Value >> (8 * i));
}
ULONG GetLong(const UCHAR *At) {
    return ULONG(At[0]) | ULONG(At[1]) << 8 | ULONG(At[2]) << 16 | ULONG(At[3]) << 24;
}
bool IsTag(const UCHAR *At, const char *Tag) {
    return RtlCompareMemory(At, Tag, 4) == 4;
}

}  // namespace

// ---- Stream layer ----

CStreamFile::CStreamFile(PDEVICE_OBJECT DeviceObject)
    : m_File(NULL),
      m_Open(FALSE),
      m_WriteMode(FALSE),
      m_Error(0),
      m_Streaming(FALSE),
      m_StopState(0),
      m_Total(0),
      m_StreamOffset(0),
      m_DeviceObject(DeviceObject),
      m_Requests(NULL),
      m_BlockSize(kStreamFileBlockSize),
      m_Current(0),
      m_Offset(0) {
    RtlZeroMemory(m_Blocks, sizeof(m_Blocks));
    RtlZeroMemory(&m_IoStatus, sizeof(m_IoStatus));
    KeInitializeMutex(&m_Mutex, 0);
    KeInitializeEvent(&m_Idle, SynchronizationEvent, FALSE);
}

CStreamFile::~CStreamFile() {
    PAGED_CODE();
    Close();
}

void CStreamFile::FreeBlocks() {
    for (ULONG i = 0; i < kStreamFileBlocks; ++i) {
        if (m_Blocks[i] != NULL) ExFreePoolWithTag(m_Blocks[i], kStreamFilePoolTag);
        m_Blocks[i] = NULL;
    }
    if (m_Requests != NULL) ExFreePoolWithTag(m_Requests, kStreamFilePoolTag);
    m_Requests = NULL;
}

NTSTATUS CStreamFile::Open(PCWSTR Path, BOOLEAN Write) {
    PAGED_CODE();
    if (m_Open) Close();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    Lock();
    m_BlockSize = kStreamFileBlockSize;
    m_Requests = static_cast<StreamFileRequest *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(StreamFileRequest) * kStreamFileBlocks, kStreamFilePoolTag));
    if (m_Requests == NULL) {
        ntStatus = STATUS_UNSUCCESSFUL;
        goto Done;
    }
    RtlZeroMemory(m_Requests, sizeof(StreamFileRequest) * kStreamFileBlocks);
    for (ULONG i = 0; i < kStreamFileBlocks; ++i) {
        m_Blocks[i] =
            static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, m_BlockSize, kStreamFilePoolTag));
        if (m_Blocks[i] == NULL) {
            ntStatus = STATUS_UNSUCCESSFUL;
            goto Done;
        }
    }
    {
        UNICODE_STRING name;
        RtlInitUnicodeString(&name, Path);
        OBJECT_ATTRIBUTES attributes;
        InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
        ntStatus = ZwCreateFile(&m_File, Write ? GENERIC_WRITE : GENERIC_READ, &attributes, &m_IoStatus, NULL,
                                FILE_ATTRIBUTE_NORMAL, Write ? 0 : FILE_SHARE_READ,
                                Write ? FILE_OVERWRITE_IF : FILE_OPEN, FILE_SYNCHRONOUS_IO_NONALERT, NULL, 0);
    }
    if (!NT_SUCCESS(ntStatus)) {
        m_File = NULL;
        goto Done;
    }
    m_Open = TRUE;
    m_WriteMode = Write;
    m_Streaming = TRUE;
    m_Current = 0;
    m_Offset = 0;
    m_Total = 0;
    m_Error = 0;
    m_StopState = 0;
    m_StreamOffset = 0;
Done:
    if (!NT_SUCCESS(ntStatus)) {
        KLEVRA_TRACE("stream file: %ls not opened: 0x%08X", Path, ULONG(ntStatus));
        CloseLocked();
    }
    Unlock();
    return ntStatus;
}

NTSTATUS CStreamFile::Close() {
    PAGED_CODE();
    if (m_Open && m_StopState != 2) Stop();
    Lock();
    const NTSTATUS ntStatus = CloseLocked();
    Unlock();
    return ntStatus;
}

NTSTATUS CStreamFile::CloseLocked() {
    // A block still queued after Stop gave up would be written from freed memory.
    WaitAllIdle();
    m_Open = FALSE;
    m_Streaming = FALSE;
    FreeBlocks();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (m_File != NULL) ntStatus = ZwClose(m_File);
    m_File = NULL;
    return ntStatus;
}

NTSTATUS CStreamFile::SetBlockSize(ULONG Bytes) {
    PAGED_CODE();
    if (Bytes <= m_BlockSize) return STATUS_SUCCESS;
    Lock();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    WaitAllIdle();
    for (ULONG i = 0; i < kStreamFileBlocks && m_Requests != NULL; ++i) {
        PUCHAR block = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, Bytes, kStreamFilePoolTag));
        if (block == NULL) {
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
        if (m_Blocks[i] != NULL) ExFreePoolWithTag(m_Blocks[i], kStreamFilePoolTag);
        m_Blocks[i] = block;
    }
    if (NT_SUCCESS(ntStatus)) m_BlockSize = Bytes;
    Unlock();
    return ntStatus;
}

NTSTATUS CStreamFile::Prefill() {
    PAGED_CODE();
    Lock();
    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    if (m_Open && !m_WriteMode && m_Requests != NULL) {
        m_Total = 0;
        ntStatus = STATUS_SUCCESS;
        for (ULONG i = 0; i < 2; ++i) {
            ULONG done = 0;
            LARGE_INTEGER offset;
            offset.QuadPart = LONGLONG(m_StreamOffset);
            ReadLocked(m_Blocks[i], m_BlockSize, &done, &offset);
            if (done < m_BlockSize) RtlZeroMemory(m_Blocks[i] + done, m_BlockSize - done);
            m_StreamOffset += m_BlockSize;
        }
        m_Current = 0;
        m_Offset = 0;
    }
    Unlock();
    return ntStatus;
}

NTSTATUS CStreamFile::ResetTotal() {
    PAGED_CODE();
    Lock();
    m_Total = 0;
    Unlock();
    return STATUS_SUCCESS;
}

NTSTATUS CStreamFile::ReadLocked(PVOID Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset) {
    if (Done != NULL) *Done = 0;
    if (!m_Open || m_Error != 0) return STATUS_UNSUCCESSFUL;
    m_IoStatus.Information = 0;
    const NTSTATUS ntStatus = ZwReadFile(m_File, NULL, NULL, NULL, &m_IoStatus, Buffer, Length, Offset, NULL);
    if (!NT_SUCCESS(ntStatus) && ntStatus != STATUS_END_OF_FILE) {
        m_Error = 1;
        return ntStatus;
    }
    InterlockedExchangeAdd64(&m_Total, LONGLONG(m_IoStatus.Information));
    if (Done != NULL) *Done = ULONG(m_IoStatus.Information);
    return STATUS_SUCCESS;
}

NTSTATUS CStreamFile::WriteLocked(const VOID *Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset) {
    if (Done != NULL) *Done = 0;
    if (!m_Open || m_Error != 0) return STATUS_UNSUCCESSFUL;
    m_IoStatus.Information = 0;
    const NTSTATUS ntStatus =
        ZwWriteFile(m_File, NULL, NULL, NULL, &m_IoStatus, const_cast<PVOID>(Buffer), Length, Offset, NULL);
    if (!NT_SUCCESS(ntStatus)) {
        m_Error = 1;
        return ntStatus;
    }
    InterlockedExchangeAdd64(&m_Total, LONGLONG(m_IoStatus.Information));
    if (Done != NULL) *Done = ULONG(m_IoStatus.Information);
    return STATUS_SUCCESS;
}

NTSTATUS CStreamFile::Read(PVOID Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset) {
    PAGED_CODE();
    Lock();
    const NTSTATUS ntStatus = ReadLocked(Buffer, Length, Done, Offset);
    Unlock();
    return ntStatus;
}

NTSTATUS CStreamFile::Write(const VOID *Buffer, ULONG Length, PULONG Done, PLARGE_INTEGER Offset) {
    PAGED_CODE();
    Lock();
    const NTSTATUS ntStatus = WriteLocked(Buffer, Length, Done, Offset);
    Unlock();
    return ntStatus;
}

NTSTATUS CStreamFile::GetTotal(ULONGLONG *Total) {
    PAGED_CODE();
    if (Total == NULL) return STATUS_UNSUCCESSFUL;
    Lock();
    *Total = ULONGLONG(InterlockedCompareExchange64(&m_Total, 0, 0));
    Unlock();
    return STATUS_SUCCESS;
}

NTSTATUS CStreamFile::GetCurrentIndex(ULONG *Index) {
    PAGED_CODE();
    if (Index == NULL) return STATUS_UNSUCCESSFUL;
    Lock();
    *Index = m_Current;
    Unlock();
    return STATUS_SUCCESS;
}

// Record i serves block i, so a block is never refilled while its last write is still queued.
NTSTATUS CStreamFile::QueueBlock(ULONG Index, ULONG Length, ULONGLONG Offset) {
    if (m_Requests == NULL || m_StopState != 0) return STATUS_UNSUCCESSFUL;
    StreamFileRequest *request = &m_Requests[Index];
    if (InterlockedCompareExchange(&request->Busy, 1, 0) != 0) return STATUS_UNSUCCESSFUL;
    request->WorkItem = IoAllocateWorkItem(m_DeviceObject);
    if (request->WorkItem == NULL) {
        InterlockedDecrement(&request->Busy);
        return STATUS_UNSUCCESSFUL;
    }
    request->Owner = this;
    request->Block = m_Blocks[Index];
    request->Length = Length;
    request->Offset.QuadPart = LONGLONG(Offset);
    IoQueueWorkItem(request->WorkItem, BlockWorker, DelayedWorkQueue, request);
    return STATUS_SUCCESS;
}

// PASSIVE_LEVEL: a system work item.
void CStreamFile::BlockWorker(PDEVICE_OBJECT, PVOID Context) {
    StreamFileRequest *request = static_cast<StreamFileRequest *>(Context);
    CStreamFile *file = request->Owner;
    IO_STATUS_BLOCK io = {};
    if (file->m_Error == 0) {
        NTSTATUS ntStatus;
        if (file->m_WriteMode) {
            ntStatus = ZwWriteFile(file->m_File, NULL, NULL, NULL, &io, request->Block, request->Length,
                                   &request->Offset, NULL);
        } else {
            ntStatus = ZwReadFile(file->m_File, NULL, NULL, NULL, &io, request->Block, request->Length,
                                  &request->Offset, NULL);
            if (ntStatus == STATUS_END_OF_FILE) ntStatus = STATUS_SUCCESS;
            if (NT_SUCCESS(ntStatus) && io.Information < request->Length)
                RtlZeroMemory(request->Block + io.Information, request->Length - io.Information);
        }
        if (NT_SUCCESS(ntStatus))
            InterlockedExchangeAdd64(&file->m_Total, LONGLONG(io.Information));
        else
            InterlockedExchange(&file->m_Error, 1);
    }
    IoFreeWorkItem(request->WorkItem);
    request->WorkItem = NULL;
    InterlockedDecrement(&request->Busy);
    KeSetEvent(&file->m_Idle, IO_NO_INCREMENT, FALSE);
}

// Any IRQL up to DISPATCH_LEVEL.
NTSTATUS CStreamFile::WriteStream(const VOID *Source, ULONG Length) {
    if (!m_Streaming || !m_WriteMode || m_Error != 0 || Length == 0 || Length > m_BlockSize) return STATUS_UNSUCCESSFUL;
    const ULONG index = m_Current;
    if (m_Blocks[index] == NULL || m_Requests[index].Busy != 0) return STATUS_UNSUCCESSFUL;
    RtlCopyMemory(m_Blocks[index], Source, Length);
    const NTSTATUS ntStatus = QueueBlock(index, Length, m_StreamOffset);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_StreamOffset += Length;
    m_Current = (index + 1) % kStreamFileBlocks;
    return STATUS_SUCCESS;
}

// Any IRQL up to DISPATCH_LEVEL.
NTSTATUS CStreamFile::ReadStream(PVOID Destination, ULONG Length) {
    if (!m_Streaming || m_WriteMode || m_Requests == NULL) return STATUS_UNSUCCESSFUL;
    PUCHAR out = static_cast<PUCHAR>(Destination);
    while (Length > 0) {
        const ULONG index = m_Current;
        if (m_Requests[index].Busy != 0) return STATUS_UNSUCCESSFUL;  // its refill has not landed yet
        ULONG part = m_BlockSize - m_Offset;
        if (part > Length) part = Length;
        RtlCopyMemory(out, m_Blocks[index] + m_Offset, part);
        out += part;
        Length -= part;
        m_Offset += part;
        if (m_Offset == m_BlockSize) {
            // The block two places ahead refills from the file while these two are read.
            const ULONG ahead = (index + 2) % kStreamFileBlocks;
            const NTSTATUS ntStatus = QueueBlock(ahead, m_BlockSize, m_StreamOffset);
            if (!NT_SUCCESS(ntStatus)) return ntStatus;
            m_StreamOffset += m_BlockSize;
            m_Offset = 0;
            m_Current = (index + 1) % kStreamFileBlocks;
        }
    }
    return STATUS_SUCCESS;
}

BOOLEAN CStreamFile::AllIdle(LONG Idle) {
    if (m_Requests == NULL) return TRUE;
    for (ULONG i = 0; i < kStreamFileBlocks; ++i)
        if (InterlockedCompareExchange(&m_Requests[i].Busy, 0, 0) != Idle) return FALSE;
    return TRUE;
}

void CStreamFile::WaitAllIdle() {
    LARGE_INTEGER pause;
    pause.QuadPart = kStopPause;
    while (!AllIdle(0)) KeWaitForSingleObject(&m_Idle, Executive, KernelMode, FALSE, &pause);
}

NTSTATUS CStreamFile::Stop() {
    PAGED_CODE();
    Lock();
    const NTSTATUS ntStatus = StopLocked();
    Unlock();
    return ntStatus;
}

NTSTATUS CStreamFile::StopLocked() {
    if (!m_Open || m_StopState != 0) return STATUS_SUCCESS;
    m_StopState = 1;
    // Raised by one: no record can be taken while the queued ones drain.
    for (ULONG i = 0; i < kStreamFileBlocks; ++i) InterlockedIncrement(&m_Requests[i].Busy);
    KeClearEvent(&m_Idle);
    Unlock();
    BOOLEAN idle = FALSE;
    LARGE_INTEGER pause;
    pause.QuadPart = kStopPause;
    for (ULONG round = 0; round < kStopRounds && !idle; ++round) {
        idle = AllIdle(1);
        if (!idle) KeWaitForSingleObject(&m_Idle, Executive, KernelMode, FALSE, &pause);
    }
    Lock();
    for (ULONG i = 0; i < kStreamFileBlocks; ++i) InterlockedDecrement(&m_Requests[i].Busy);
    if (idle) {
        m_StopState = 2;
        return STATUS_SUCCESS;
    }
    m_StopState = 0;
    return STATUS_TIMEOUT;
}

// ---- WAV layer ----

CWaveFileWriter::CWaveFileWriter(PDEVICE_OBJECT DeviceObject)
    : CStreamFile(DeviceObject), m_FormatSize(kWaveFormatAreaBytes) {
    RtlZeroMemory(m_Format, sizeof(m_Format));
}

CWaveFileWriter::~CWaveFileWriter() {
    PAGED_CODE();
    // Here, while Stop is still this class's: the header gets its final sizes.
    Close();
}

NTSTATUS CWaveFileWriter::WriteHeader(ULONG DataSize) {
    UCHAR header[28 + kWaveFormatAreaBytes];
    PutTag(header, "RIFF");
    PutLong(header + 4, DataSize + 24 + m_FormatSize + kListChunkBytes - 4);
    PutTag(header + 8, "WAVE");
    PutTag(header + 12, "fmt ");
    PutLong(header + 16, m_FormatSize);
    RtlCopyMemory(header + 20, m_Format, m_FormatSize);
    PutTag(header + 20 + m_FormatSize, "data");
    PutLong(header + 24 + m_FormatSize, DataSize);
    LARGE_INTEGER at;
    at.QuadPart = 0;
    return WriteLocked(header, HeaderSize(), NULL, &at);
}

NTSTATUS CWaveFileWriter::OpenWave(PCWSTR Path, BOOLEAN Write, PWAVEFORMATEX Format) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = Open(Path, Write);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    Lock();
    if (Write) {
        ULONG size = kFormatMinimum + Format->cbSize;
        if (size > kWaveFormatAreaBytes) size = kWaveFormatAreaBytes;
        m_FormatSize = size;
        RtlZeroMemory(m_Format, sizeof(m_Format));
        RtlCopyMemory(m_Format, Format, size);
        ntStatus = WriteHeader(0);
        m_Total = 0;
        m_StreamOffset = HeaderSize();
        Unlock();
    } else {
        // The chunks up to "data": the first 18 bytes of "fmt " are the format.
        UCHAR riff[kRiffHeaderBytes];
        ULONG done = 0;
        ULONGLONG at = 0;
        bool found = false;
        ntStatus = ReadLocked(riff, sizeof(riff), &done, NULL);
        if (NT_SUCCESS(ntStatus) && (done != sizeof(riff) || !IsTag(riff, "RIFF") || !IsTag(riff + 8, "WAVE")))
            ntStatus = STATUS_UNSUCCESSFUL;
        at = kRiffHeaderBytes;
        RtlZeroMemory(m_Format, sizeof(m_Format));
        while (NT_SUCCESS(ntStatus) && !found) {
            UCHAR chunk[kChunkHeaderBytes];
            LARGE_INTEGER offset;
            offset.QuadPart = LONGLONG(at);
            ntStatus = ReadLocked(chunk, sizeof(chunk), &done, &offset);
            if (!NT_SUCCESS(ntStatus)) break;
            if (done != sizeof(chunk)) {
                ntStatus = STATUS_UNSUCCESSFUL;
                break;
            }
            const ULONG size = GetLong(chunk + 4);
            at += kChunkHeaderBytes;
            if (IsTag(chunk, "data")) {
                found = true;
                break;
            }
            if (size == 0) continue;
            PUCHAR body = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, size, kWaveFilePoolTag));
            if (body == NULL) {
                ntStatus = STATUS_INSUFFICIENT_RESOURCES;
                break;
            }
            offset.QuadPart = LONGLONG(at);
            ntStatus = ReadLocked(body, size, &done, &offset);
            if (NT_SUCCESS(ntStatus) && IsTag(chunk, "fmt ")) {
                if (done >= kFormatMinimum)
                    RtlCopyMemory(m_Format, body, kFormatMinimum);
                else
                    ntStatus = STATUS_UNSUCCESSFUL;
            }
            ExFreePoolWithTag(body, kWaveFilePoolTag);
            at += size + (size & 1);
        }
        if (NT_SUCCESS(ntStatus)) {
            RtlCopyMemory(Format, m_Format, kWaveFormatAreaBytes);
            m_StreamOffset = at;
        }
        Unlock();
        const ULONG perSecond = reinterpret_cast<PWAVEFORMATEX>(m_Format)->nAvgBytesPerSec;
        if (NT_SUCCESS(ntStatus) && perSecond != 0) {
            if (perSecond >= 4) SetBlockSize(perSecond / 4);
            // The stream reads from the audio on (m_StreamOffset).
            ntStatus = Prefill();
        }
    }
    if (!NT_SUCCESS(ntStatus)) Close();
    return ntStatus;
}

NTSTATUS CWaveFileWriter::Stop() {
    PAGED_CODE();
    Lock();
    if (!m_Open || m_StopState == 2) {
        Unlock();
        return STATUS_SUCCESS;
    }
    const NTSTATUS stopped = StopLocked();
    NTSTATUS ntStatus = stopped;
    if (m_WriteMode) {
        const ULONG dataSize = ULONG(m_Total);
        UCHAR list[kListChunkBytes];
        PutTag(list, "LIST");
        PutLong(list + 4, 36);
        PutTag(list + 8, "INFO");
        PutTag(list + 12, "ICOP");
        PutLong(list + 16, sizeof(kCompanyName));
        RtlCopyMemory(list + 20, kCompanyName, sizeof(kCompanyName));
        LARGE_INTEGER end;
        end.QuadPart = LONGLONG(HeaderSize()) + dataSize;
        ntStatus = WriteLocked(list, sizeof(list), NULL, &end);
        const NTSTATUS header = WriteHeader(dataSize);
        if (NT_SUCCESS(ntStatus)) ntStatus = header;
        if (NT_SUCCESS(ntStatus)) ntStatus = stopped;
    }
    Unlock();
    return ntStatus;
}
