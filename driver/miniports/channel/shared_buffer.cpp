// CSharedBuffer. A mapping into a process maps whole pages, so the block is allocated in whole
// pages of its own: a client sees its ring and zeros, never a neighbour's kernel memory. The
// mapping is removed in the process that holds it, whichever thread lets the buffer go.
#include "shared_buffer.h"

#include <stdunk.h>

#include "user_mapping.h"

namespace {

class CSharedBuffer : public ISharedBuffer, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CSharedBuffer() : CUnknown(NULL) {}
    ~CSharedBuffer() override;

    NTSTATUS Init(ULONG Size);
    PVOID DataAddress() override;
    ULONG Size() override { return m_Size; }
    NTSTATUS SetHeaderWord1(ULONG Value) override;
    NTSTATUS SetHeaderWord0(ULONG Value) override;
    NTSTATUS MapToUser(ULONG *DataOffset, PVOID *UserAddress) override;

private:
    void Unmap();

    ULONG m_Size;
    PUCHAR m_Block;
    PVOID m_UserAddress;
    PMDL m_Mdl;
    PEPROCESS m_Process;  // where m_UserAddress is mapped
    BOOLEAN m_Initialised;
};

ULONG BlockBytes(ULONG Size) {
    return ULONG(ROUND_TO_PAGES(ULONG64(Size) + kSharedBufferHeaderBytes));
}

NTSTATUS CSharedBuffer::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
        *Interface = PVOID(PUNKNOWN(static_cast<INonDelegatingUnknown *>(this)));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_ISharedBuffer)) {
        *Interface = PVOID(static_cast<ISharedBuffer *>(this));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    PUNKNOWN(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

NTSTATUS CSharedBuffer::Init(ULONG Size) {
    PAGED_CODE();
    if (Size == 0 || m_Initialised || ULONG64(Size) + kSharedBufferHeaderBytes > 0x7FFFF000) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    const ULONG bytes = BlockBytes(Size);
    m_Block = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, bytes, kSharedBufferPoolTag));
    if (m_Block == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(m_Block, bytes);
    m_Size = Size;
    m_Initialised = TRUE;
    return STATUS_SUCCESS;
}

PVOID CSharedBuffer::DataAddress() {
    return m_Block != NULL ? m_Block + kSharedBufferHeaderBytes : NULL;
}

NTSTATUS CSharedBuffer::SetHeaderWord1(ULONG Value) {
    if (m_Block == NULL) return STATUS_INVALID_PARAMETER;
    reinterpret_cast<volatile ULONG *>(m_Block)[1] = Value;
    return STATUS_SUCCESS;
}

NTSTATUS CSharedBuffer::SetHeaderWord0(ULONG Value) {
    if (m_Block == NULL) return STATUS_INVALID_PARAMETER;
    reinterpret_cast<volatile ULONG *>(m_Block)[0] = Value;
    return STATUS_SUCCESS;
}

NTSTATUS CSharedBuffer::MapToUser(ULONG *DataOffset, PVOID *UserAddress) {
    PAGED_CODE();
    if (m_Block == NULL || DataOffset == NULL || UserAddress == NULL) return STATUS_INVALID_PARAMETER;
    if (m_UserAddress != NULL && m_Process != PsGetCurrentProcess()) {
        // The ring is another process's; it is not mapped a second time.
        return STATUS_INVALID_PARAMETER;
    }
    if (m_UserAddress == NULL) {
        Unmap();
        m_Mdl = IoAllocateMdl(m_Block, m_Size + kSharedBufferHeaderBytes, FALSE, TRUE, NULL);
        if (m_Mdl == NULL) return STATUS_INSUFFICIENT_RESOURCES;
        MmBuildMdlForNonPagedPool(m_Mdl);
        NTSTATUS ntStatus = STATUS_SUCCESS;
        m_UserAddress = MapLockedPagesToUser(m_Mdl, &ntStatus);
        if (m_UserAddress == NULL) {
            Unmap();
            return ntStatus;
        }
        m_Process = PsGetCurrentProcess();
    }
    *DataOffset = kSharedBufferHeaderBytes;
    *UserAddress = m_UserAddress;
    return STATUS_SUCCESS;
}

void CSharedBuffer::Unmap() {
    if (m_Mdl == NULL) return;
    if (m_UserAddress != NULL) {
        if (m_Process != PsGetCurrentProcess()) {
            KAPC_STATE state;
            KeStackAttachProcess(m_Process, &state);
            MmUnmapLockedPages(m_UserAddress, m_Mdl);
            KeUnstackDetachProcess(&state);
        } else {
            MmUnmapLockedPages(m_UserAddress, m_Mdl);
        }
    }
    IoFreeMdl(m_Mdl);
    m_Mdl = NULL;
    m_UserAddress = NULL;
    m_Process = NULL;
}

CSharedBuffer::~CSharedBuffer() {
    PAGED_CODE();
    Unmap();
    if (m_Block != NULL) ExFreePoolWithTag(m_Block, kSharedBufferPoolTag);
    m_Block = NULL;
    m_Initialised = FALSE;
}

}  // namespace

NTSTATUS CreateSharedBuffer(PSHAREDBUFFER *Buffer, ULONG Size) {
    PAGED_CODE();
    if (Buffer == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Buffer = NULL;
    CSharedBuffer *object = new (NonPagedPool, kSharedBufferPoolTag) CSharedBuffer();
    if (object == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    object->AddRef();
    return HandOutMade(object, object->Init(Size), IID_ISharedBuffer, Buffer);
}
