// The bases of every request channel of the control router: the channel with its list of open
// sessions, a client's session, and the session's DMA object with its shared ring. Derived
// channels fill in the virtual operations.
//
// A session belongs to the file object it was opened through: only requests through that object
// reach it, and the clean-up of that object's handle closes it (in the client's process, where its
// ring is mapped). Handles given to clients are serial numbers, never addresses.
#pragma once
#include <stdunk.h>

#include "pool_tags.h"
#include "request_interfaces.h"

const ULONG kRequestSessionNodePoolTag = KlevraPoolTag("QuoM");

// A 4-byte word of a client's packet at a byte offset, which need not be aligned.
inline ULONG ReadPayloadWord(const UCHAR *Payload, ULONG Offset) {
    ULONG value;
    RtlCopyMemory(&value, Payload + Offset, sizeof(value));
    return value;
}
inline void WritePayloadWord(PUCHAR Payload, ULONG Offset, ULONG Value) {
    RtlCopyMemory(Payload + Offset, &Value, sizeof(Value));
}

// NonDelegatingQueryInterface of a class that adds one face (Face, of FaceId) to what its Base
// answers.
template <class Base, class Face, class Self>
NTSTATUS QueryAddedFace(Self *This, const IID &FaceId, REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    if (IsEqualGUIDAligned(InterfaceId, FaceId)) {
        *Interface = PVOID(static_cast<Face *>(This));
        This->AddRef();
        return STATUS_SUCCESS;
    }
    return This->Base::NonDelegatingQueryInterface(InterfaceId, Interface);
}

// Sessions a channel keeps open: per process, and in all. A hooked application needs one per
// buffer it plays, and the engine renders at most 129 plain and 129 3-D voices of all programs.
const ULONG kMaxRequestSessionsPerProcess = 256;
const ULONG kMaxRequestSessionsPerChannel = 512;

class CRequestChannel : public IRequestChannel, public IRequestHandler, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CRequestChannel(PUNKNOWN OuterUnknown);
    ~CRequestChannel() override;

    // Registers the channel at Index of Router.
    NTSTATUS Init(PREQUESTROUTER Router, ULONG Index);
    // Unregisters and drops every session.
    void Cleanup();

    NTSTATUS IsSession(ULONG64 Handle, PFILE_OBJECT Client) override;
    NTSTATUS CreateSession(IRequestSession **Session) override;
    NTSTATUS CreateNamedSession(IRequestSession **Session, const CHAR *Name) override;

    NTSTATUS Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) override;
    NTSTATUS Close() override;
    NTSTATUS CloseClient(PFILE_OBJECT Client) override;

    ULONG SessionCount();

protected:
    // The client's session of Handle, referenced; NULL when there is none.
    IRequestHandler *FindSession(ULONG64 Handle, PFILE_OBJECT Client);
    // Calls Visit for every open session in list order, under the list's mutex.
    void VisitSessions(void (*Visit)(IRequestHandler *Session, PVOID Context), PVOID Context);

private:
    struct SessionNode {
        IRequestHandler *Session;  // one reference
        ULONG64 Handle;
        PFILE_OBJECT Client;  // not referenced: its clean-up removes the node first
        PEPROCESS Process;    // the opening process: its sessions count against its bound
        SessionNode *Next;
    };

    NTSTATUS OpenNamedSession(RequestPacketHeader *Header, PFILE_OBJECT Client);
    // Under the list's mutex: whether Process may open one more session.
    BOOLEAN HasRoomFor(PEPROCESS Process) const;
    // Takes the matching kNodes out of the list (all when Client is NULL); the caller frees them.
    SessionNode *Unlink(ULONG64 Handle, PFILE_OBJECT Client, BOOLEAN AllOfClient);
    static void FreeNodes(SessionNode *Nodes);

    PREQUESTROUTER m_Router;
    KMUTEX m_ListMutex;
    ULONG m_ChannelIndex;
    BOOLEAN m_Registered;
    SessionNode *m_Sessions;
    ULONG64 m_NextSerial;
};

class CRequestSession : public IRequestSession, public IRequestHandler, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CRequestSession(PUNKNOWN OuterUnknown);
    ~CRequestSession() override;

    NTSTATUS GetDma(IRequestDma **Dma) override;
    NTSTATUS OnClose() override { return STATUS_SUCCESS; }
    NTSTATUS QueryCaps(PUCHAR) override { return STATUS_SUCCESS; }
    NTSTATUS CreateDma(PUCHAR, IRequestDma **) override { return STATUS_SUCCESS; }
    NTSTATUS ReleaseDma() override { return STATUS_SUCCESS; }
    NTSTATUS OnMessage(PUCHAR, ULONG) override { return STATUS_SUCCESS; }

    NTSTATUS Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) override;
    NTSTATUS Close() override;
    NTSTATUS CloseClient(PFILE_OBJECT) override { return STATUS_SUCCESS; }

private:
    NTSTATUS DispatchCommand(RequestPacketHeader *Header, PUCHAR Payload);

    PREQUESTDMA m_Dma;
    // One command at a time: a second thread of the client must not release the DMA object that
    // a command is using.
    KMUTEX m_CommandMutex;
};

class CRequestDma : public IRequestDma, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CRequestDma(PUNKNOWN OuterUnknown)
        : CUnknown(OuterUnknown), m_Initialised(FALSE), m_Buffer(NULL), m_Running(0), m_Format() {}
    ~CRequestDma() override;

    // Called by the derived class after its own set-up: makes the ring through OnCreate.
    NTSTATUS Init(const DmaFormatRecord *Format, ULONG Frames);

    NTSTATUS GetBuffer(ULONG *Frames, ULONG *DataOffset, ULONG64 *UserAddress) override;
    NTSTATUS GetRunState(ULONG *State) override;
    NTSTATUS SetRunState(ULONG Run) override;
    NTSTATUS OnCreate(const DmaFormatRecord *, ULONG *, ISharedBuffer **) override { return STATUS_SUCCESS; }
    NTSTATUS OnGetBuffer(ULONG *, ULONG *, ULONG64 *) override { return STATUS_SUCCESS; }
    NTSTATUS OnRun(ULONG) override { return STATUS_SUCCESS; }

protected:
    PSHAREDBUFFER Buffer() const { return m_Buffer; }
    const DmaFormatRecord *Format() const { return &m_Format; }

private:
    BOOLEAN m_Initialised;
    PSHAREDBUFFER m_Buffer;
    ULONG m_Running;
    DmaFormatRecord m_Format;
};
