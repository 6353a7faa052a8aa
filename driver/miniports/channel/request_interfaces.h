// The private interfaces behind the control router: the router itself, the shared ring buffers,
// and the channels, sessions and DMA objects of the request channels.
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"
#include "request_packets.h"

DEFINE_GUID(IID_IRequestRouter, 0xDE2DE661, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);
DEFINE_GUID(IID_ISharedBuffer, 0xDE2DE662, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);
DEFINE_GUID(IID_IRequestDma, 0xDE2DE663, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);
DEFINE_GUID(IID_IRequestSession, 0xDE2DE664, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);
DEFINE_GUID(IID_IRequestChannel, 0xDE2DE665, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);

class IRequestRouter : public IUnknown {
public:
    // A handler for a slot, or NULL to free it. The router holds no reference on the handler.
    virtual NTSTATUS Register(ULONG Index, IRequestHandler *Handler) = 0;
};
typedef IRequestRouter *PREQUESTROUTER;

// Non-paged memory that a client maps: an 8-byte header (status word, position) and the data.
class ISharedBuffer : public IUnknown {
public:
    virtual PVOID DataAddress() = 0;
    virtual ULONG Size() = 0;
    virtual NTSTATUS SetHeaderWord1(ULONG Value) = 0;
    virtual NTSTATUS SetHeaderWord0(ULONG Value) = 0;
    // Maps the block into the calling process (once); the data's offset and the mapping's address.
    virtual NTSTATUS MapToUser(ULONG *DataOffset, PVOID *UserAddress) = 0;
};
typedef ISharedBuffer *PSHAREDBUFFER;

class IRequestDma : public IUnknown {
public:
    virtual NTSTATUS GetBuffer(ULONG *Frames, ULONG *DataOffset, ULONG64 *UserAddress) = 0;
    virtual NTSTATUS GetRunState(ULONG *State) = 0;
    virtual NTSTATUS SetRunState(ULONG Run) = 0;
    // Makes the ring; *Frames: the client's request in (0: the stream's default), the ring's out.
    virtual NTSTATUS OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) = 0;
    // At least *Frames; the other two may be left for the shared buffer's mapping.
    virtual NTSTATUS OnGetBuffer(ULONG *Frames, ULONG *DataOffset, ULONG64 *UserAddress) = 0;
    virtual NTSTATUS OnRun(ULONG Run) = 0;
};
typedef IRequestDma *PREQUESTDMA;

class IRequestSession : public IUnknown {
public:
    virtual NTSTATUS GetDma(IRequestDma **Dma) = 0;
    virtual NTSTATUS OnClose() = 0;
    virtual NTSTATUS QueryCaps(PUCHAR Payload) = 0;
    virtual NTSTATUS CreateDma(PUCHAR Payload, IRequestDma **Dma) = 0;
    virtual NTSTATUS ReleaseDma() = 0;
    virtual NTSTATUS OnMessage(PUCHAR Payload, ULONG PayloadLength) = 0;
};
typedef IRequestSession *PREQUESTSESSION;

class IRequestChannel : public IUnknown {
public:
    // For the session's own client only; STATUS_INVALID_PARAMETER otherwise.
    virtual NTSTATUS IsSession(ULONG64 Handle, PFILE_OBJECT Client) = 0;
    virtual NTSTATUS CreateSession(IRequestSession **Session) = 0;
    // Name: zero-terminated within its 512 bytes.
    virtual NTSTATUS CreateNamedSession(IRequestSession **Session, const CHAR *Name) = 0;
};
typedef IRequestChannel *PREQUESTCHANNEL;

// The last step of making a channel's object, whose first reference the maker took before its
// Init: the object's interface Id into *Out once InitStatus is a success. The maker's reference
// goes either way, so a failed object is deleted here.
template <class Object, class Interface>
NTSTATUS HandOutMade(Object *Made, NTSTATUS InitStatus, const IID &Id, Interface **Out) {
    PUNKNOWN unknown = Made->GetNonDelegatingUnknown();
    NTSTATUS ntStatus = InitStatus;
    if (NT_SUCCESS(ntStatus)) ntStatus = unknown->QueryInterface(Id, reinterpret_cast<PVOID *>(Out));
    unknown->Release();
    return ntStatus;
}
