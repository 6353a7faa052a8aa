// CRequestChannel, CRequestSession and CRequestDma. Every field of a packet comes from user mode:
// lengths are checked before the payload is read, and a session is acted on only after it is
// found in the list under the client that opened it.
#include "request_channel.h"
#include "miniport_interfaces.h"

namespace {

const ULONG64 kSerialMask = (ULONG64(1) << 48) - 1;

BOOLEAN PacketFits(PVOID Packet, ULONG InputLength) {
    if (Packet == NULL || InputLength < sizeof(RequestPacketHeader)) return FALSE;
    const RequestPacketHeader *header = static_cast<const RequestPacketHeader *>(Packet);
    return ULONG64(InputLength) >= ULONG64(header->PayloadLength) + sizeof(RequestPacketHeader);
}

void LockMutex(PKMUTEX Mutex) {
    KeWaitForSingleObject(Mutex, Executive, KernelMode, FALSE, NULL);
}

}  // namespace

// ---- CRequestChannel

CRequestChannel::CRequestChannel(PUNKNOWN OuterUnknown)
    : CUnknown(OuterUnknown),
      m_Router(NULL),
      m_ChannelIndex(kRequestChannelCount),
      m_Registered(FALSE),
      m_Sessions(NULL),
      m_NextSerial(1) {
    KeInitializeMutex(&m_ListMutex, 0);
}

CRequestChannel::~CRequestChannel() {
    Cleanup();
}

NTSTATUS CRequestChannel::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRequestChannel, PVOID(static_cast<IRequestChannel *>(this))},
                            InterfaceFace{&IID_IRequestHandler, PVOID(static_cast<IRequestHandler *>(this))});
}

NTSTATUS CRequestChannel::Init(PREQUESTROUTER Router, ULONG Index) {
    PAGED_CODE();
    if (Router == NULL || Index >= kRequestChannelCount || m_Registered) return STATUS_INSUFFICIENT_RESOURCES;
    Router->AddRef();
    m_Router = Router;
    m_ChannelIndex = Index;
    NTSTATUS ntStatus = Router->Register(Index, static_cast<IRequestHandler *>(this));
    if (NT_SUCCESS(ntStatus)) {
        m_Registered = TRUE;
    } else {
        Cleanup();
    }
    return ntStatus;
}

void CRequestChannel::Cleanup() {
    PAGED_CODE();
    if (m_Router != NULL) {
        // A slot that another handler holds is left to it.
        if (m_Registered) m_Router->Register(m_ChannelIndex, NULL);
        m_Router->Release();
        m_Router = NULL;
    }
    FreeNodes(Unlink(0, NULL, TRUE));
    m_Registered = FALSE;
    m_ChannelIndex = kRequestChannelCount;
}

NTSTATUS CRequestChannel::IsSession(ULONG64 Handle, PFILE_OBJECT Client) {
    IRequestHandler *session = FindSession(Handle, Client);
    if (session == NULL) return STATUS_INVALID_PARAMETER;
    session->Release();
    return STATUS_SUCCESS;
}

NTSTATUS CRequestChannel::CreateSession(IRequestSession **Session) {
    UNREFERENCED_PARAMETER(Session);
    return STATUS_SUCCESS;
}

NTSTATUS CRequestChannel::CreateNamedSession(IRequestSession **Session, const CHAR *Name) {
    UNREFERENCED_PARAMETER(Session);
    UNREFERENCED_PARAMETER(Name);
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS CRequestChannel::Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) {
    PAGED_CODE();
    if (!m_Registered || !PacketFits(Packet, InputLength)) return STATUS_INVALID_PARAMETER;
    RequestPacketHeader *header = static_cast<RequestPacketHeader *>(Packet);
    switch (header->Command) {
        case kRequestOpenSession:
            return STATUS_INVALID_PARAMETER;
        case kRequestCloseSession: {
            SessionNode *node = Unlink(header->SessionHandle, Client, FALSE);
            if (node == NULL) return STATUS_INVALID_PARAMETER;
            FreeNodes(node);
            return STATUS_SUCCESS;
        }
        case kRequestOpenNamedSession:
            return OpenNamedSession(header, Client);
        default: {
            IRequestHandler *session = FindSession(header->SessionHandle, Client);
            if (session == NULL) return STATUS_INVALID_PARAMETER;
            NTSTATUS ntStatus = session->Dispatch(Packet, InputLength, Client);
            session->Release();
            return ntStatus;
        }
    }
}

NTSTATUS CRequestChannel::OpenNamedSession(RequestPacketHeader *Header, PFILE_OBJECT Client) {
    if (Header->PayloadLength < kRequestSessionNameBytes) return STATUS_INVALID_PARAMETER;
    const CHAR *name = reinterpret_cast<const CHAR *>(Header + 1);
    // The name must end inside its field: factories read it as a string.
    BOOLEAN terminated = FALSE;
    for (ULONG i = 0; i < kRequestSessionNameBytes && !terminated; ++i) terminated = name[i] == 0;
    if (!terminated) return STATUS_INVALID_PARAMETER;

    // A client past its bound, or a full channel, is refused before anything is made.
    const PEPROCESS process = PsGetCurrentProcess();
    LockMutex(&m_ListMutex);
    const BOOLEAN room = HasRoomFor(process);
    KeReleaseMutex(&m_ListMutex, FALSE);
    if (!room) return STATUS_INSUFFICIENT_RESOURCES;

    IRequestSession *created = NULL;
    NTSTATUS ntStatus = CreateNamedSession(&created, name);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (created == NULL) return STATUS_UNSUCCESSFUL;
    IRequestHandler *session = NULL;
    ntStatus = created->QueryInterface(IID_IRequestHandler, reinterpret_cast<PVOID *>(&session));
    created->Release();
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    SessionNode *node = static_cast<SessionNode *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(SessionNode), kRequestSessionNodePoolTag));
    if (node == NULL) {
        session->Release();
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    node->Session = session;
    node->Client = Client;
    node->Process = process;
    node->Next = NULL;
    LockMutex(&m_ListMutex);
    // Other threads may have opened sessions while this one was made.
    if (!HasRoomFor(process)) {
        KeReleaseMutex(&m_ListMutex, FALSE);
        FreeNodes(node);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    node->Handle = (ULONG64(m_ChannelIndex + 1) << 48) | (m_NextSerial++ & kSerialMask);
    SessionNode **tail = &m_Sessions;
    while (*tail != NULL) tail = &(*tail)->Next;
    *tail = node;
    KeReleaseMutex(&m_ListMutex, FALSE);
    Header->SessionHandle = node->Handle;
    return STATUS_SUCCESS;
}

NTSTATUS CRequestChannel::Close() {
    PAGED_CODE();
    LockMutex(&m_ListMutex);
    for (SessionNode *node = m_Sessions; node != NULL; node = node->Next) node->Session->Close();
    SessionNode *kNodes = m_Sessions;
    m_Sessions = NULL;
    KeReleaseMutex(&m_ListMutex, FALSE);
    FreeNodes(kNodes);
    return STATUS_SUCCESS;
}

NTSTATUS CRequestChannel::CloseClient(PFILE_OBJECT Client) {
    PAGED_CODE();
    if (Client == NULL) return STATUS_INVALID_PARAMETER;
    FreeNodes(Unlink(0, Client, TRUE));
    return STATUS_SUCCESS;
}

BOOLEAN CRequestChannel::HasRoomFor(PEPROCESS Process) const {
    ULONG total = 0, owned = 0;
    for (const SessionNode *node = m_Sessions; node != NULL; node = node->Next) {
        ++total;
        if (node->Process == Process) ++owned;
    }
    return total < kMaxRequestSessionsPerChannel && owned < kMaxRequestSessionsPerProcess;
}

ULONG CRequestChannel::SessionCount() {
    LockMutex(&m_ListMutex);
    ULONG count = 0;
    for (SessionNode *node = m_Sessions; node != NULL; node = node->Next) ++count;
    KeReleaseMutex(&m_ListMutex, FALSE);
    return count;
}

void CRequestChannel::VisitSessions(void (*Visit)(IRequestHandler *Session, PVOID Context), PVOID Context) {
    PAGED_CODE();
    LockMutex(&m_ListMutex);
    for (SessionNode *node = m_Sessions; node != NULL; node = node->Next) Visit(node->Session, Context);
    KeReleaseMutex(&m_ListMutex, FALSE);
}

IRequestHandler *CRequestChannel::FindSession(ULONG64 Handle, PFILE_OBJECT Client) {
    if (Handle == 0) return NULL;
    IRequestHandler *found = NULL;
    LockMutex(&m_ListMutex);
    for (SessionNode *node = m_Sessions; node != NULL; node = node->Next) {
        if (node->Handle == Handle && node->Client == Client) {
            found = node->Session;
            found->AddRef();
            break;
        }
    }
    KeReleaseMutex(&m_ListMutex, FALSE);
    return found;
}

CRequestChannel::SessionNode *CRequestChannel::Unlink(ULONG64 Handle, PFILE_OBJECT Client, BOOLEAN AllOfClient) {
    SessionNode *taken = NULL;
    SessionNode **takenTail = &taken;
    LockMutex(&m_ListMutex);
    SessionNode **link = &m_Sessions;
    while (*link != NULL) {
        SessionNode *node = *link;
        BOOLEAN match = AllOfClient ? (Client == NULL || node->Client == Client)
                                    : (Handle != 0 && node->Handle == Handle && node->Client == Client);
        if (!match) {
            link = &node->Next;
            continue;
        }
        *link = node->Next;
        node->Next = NULL;
        *takenTail = node;
        takenTail = &node->Next;
        if (!AllOfClient) break;
    }
    KeReleaseMutex(&m_ListMutex, FALSE);
    return taken;
}

void CRequestChannel::FreeNodes(SessionNode *Nodes) {
    while (Nodes != NULL) {
        SessionNode *next = Nodes->Next;
        Nodes->Session->Release();
        ExFreePoolWithTag(Nodes, kRequestSessionNodePoolTag);
        Nodes = next;
    }
}

// ---- CRequestSession

CRequestSession::CRequestSession(PUNKNOWN OuterUnknown) : CUnknown(OuterUnknown), m_Dma(NULL) {
    KeInitializeMutex(&m_CommandMutex, 0);
}

CRequestSession::~CRequestSession() {
    if (m_Dma != NULL) m_Dma->Release();
    m_Dma = NULL;
}

NTSTATUS CRequestSession::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRequestSession, PVOID(static_cast<IRequestSession *>(this))},
                            InterfaceFace{&IID_IRequestHandler, PVOID(static_cast<IRequestHandler *>(this))});
}

NTSTATUS CRequestSession::GetDma(IRequestDma **Dma) {
    if (Dma == NULL) return STATUS_INVALID_PARAMETER;
    *Dma = m_Dma;
    return STATUS_SUCCESS;
}

NTSTATUS CRequestSession::Close() {
    PAGED_CODE();
    OnClose();
    return STATUS_SUCCESS;
}

NTSTATUS CRequestSession::Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(Client);
    if (!PacketFits(Packet, InputLength)) return STATUS_INVALID_PARAMETER;
    RequestPacketHeader *header = static_cast<RequestPacketHeader *>(Packet);
    LockMutex(&m_CommandMutex);
    NTSTATUS ntStatus = DispatchCommand(header, reinterpret_cast<PUCHAR>(header + 1));
    KeReleaseMutex(&m_CommandMutex, FALSE);
    return ntStatus;
}

NTSTATUS CRequestSession::DispatchCommand(RequestPacketHeader *Header, PUCHAR Payload) {
    const ULONG length = Header->PayloadLength;
    const ULONG direction = Header->Direction;
    switch (Header->Command) {
        case kRequestMessage:
            if (length == 0 || direction != kRequestWrite) break;
            return OnMessage(Payload, length);
        case kRequestQueryCaps:
            if (length < kRequestQueryCapsBytes || direction != kRequestRead) break;
            return QueryCaps(Payload);
        case kRequestCreateDma: {
            if (length < kRequestCreateDmaBytes || direction != kRequestWrite || m_Dma != NULL) break;
            IRequestDma *dma = NULL;
            NTSTATUS ntStatus = CreateDma(Payload, &dma);
            if (NT_SUCCESS(ntStatus)) {
                m_Dma = dma;
            } else if (dma != NULL) {
                dma->Release();
            }
            return ntStatus;
        }
        case kRequestReleaseDma:
            if (direction != kRequestWrite) break;
            ReleaseDma();
            if (m_Dma != NULL) m_Dma->Release();
            m_Dma = NULL;
            return STATUS_SUCCESS;
        case kRequestGetBuffer: {
            if (length < kRequestGetBufferBytes || direction != kRequestRead || m_Dma == NULL) break;
            ULONG frames = 0, offset = 0;
            ULONG64 address = 0;
            NTSTATUS ntStatus = m_Dma->GetBuffer(&frames, &offset, &address);
            if (NT_SUCCESS(ntStatus)) {
                WritePayloadWord(Payload, 0, frames);
                WritePayloadWord(Payload, 4, offset);
                RtlCopyMemory(Payload + 8, &address, sizeof(address));
            }
            return ntStatus;
        }
        case kRequestRunState: {
            if (length < sizeof(ULONG) || m_Dma == NULL) break;
            if (direction == kRequestRead) {
                ULONG state = 0;
                NTSTATUS ntStatus = m_Dma->GetRunState(&state);
                WritePayloadWord(Payload, 0, state == 1 ? kRequestRunning : kRequestStopped);
                return ntStatus;
            }
            return m_Dma->SetRunState(ReadPayloadWord(Payload, 0) == kRequestRunning ? 1 : 0);
        }
        default:
            break;
    }
    return STATUS_INVALID_PARAMETER;
}

// ---- CRequestDma

CRequestDma::~CRequestDma() {
    if (m_Buffer != NULL) m_Buffer->Release();
    m_Buffer = NULL;
    RtlZeroMemory(&m_Format, sizeof(m_Format));
    m_Initialised = FALSE;
}

NTSTATUS CRequestDma::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRequestDma, PVOID(static_cast<IRequestDma *>(this))});
}

NTSTATUS CRequestDma::Init(const DmaFormatRecord *Format, ULONG Frames) {
    PAGED_CODE();
    if (Format == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    if (m_Buffer != NULL || Format->Channels == 0 || Format->SamplesPerSecond == 0 || Format->BlockAlign == 0 ||
        Format->BitsPerSample == 0) {
        return STATUS_UNSUCCESSFUL;
    }
    ULONG frames = Frames;
    PSHAREDBUFFER buffer = NULL;
    NTSTATUS ntStatus = OnCreate(Format, &frames, &buffer);
    if (NT_SUCCESS(ntStatus) && buffer == NULL) ntStatus = STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(ntStatus)) {
        if (buffer != NULL) buffer->Release();
        RtlZeroMemory(&m_Format, sizeof(m_Format));
        return ntStatus;
    }
    m_Buffer = buffer;
    m_Format = *Format;
    m_Initialised = TRUE;
    return STATUS_SUCCESS;
}

NTSTATUS CRequestDma::GetBuffer(ULONG *Frames, ULONG *DataOffset, ULONG64 *UserAddress) {
    PAGED_CODE();
    if (m_Buffer == NULL || Frames == NULL || DataOffset == NULL || UserAddress == NULL) {
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS ntStatus = OnGetBuffer(Frames, DataOffset, UserAddress);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    PVOID address = NULL;
    ntStatus = m_Buffer->MapToUser(DataOffset, &address);
    if (NT_SUCCESS(ntStatus)) *UserAddress = ULONG64(ULONG_PTR(address));
    return ntStatus;
}

NTSTATUS CRequestDma::GetRunState(ULONG *State) {
    if (State == NULL) return STATUS_INVALID_PARAMETER;
    *State = m_Running;
    return STATUS_SUCCESS;
}

NTSTATUS CRequestDma::SetRunState(ULONG Run) {
    PAGED_CODE();
    if (Run == m_Running) return STATUS_SUCCESS;
    if (m_Buffer == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = OnRun(Run);
    if (NT_SUCCESS(ntStatus)) m_Running = Run;
    return ntStatus;
}
