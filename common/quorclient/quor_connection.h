// QuorConnection: a session on one of the driver's request channels, and the messages on it.
#pragma once
#include "quor_object.h"

class QuorConnection : public QuorObject, public IQuorConnection {
public:
    // Opens a session on channel `type` named by the device path; the caller's only reference.
    static HRESULT Create(IQuorConnection **connection, IQuorTransport *transport, const char *devicePath, ULONG type);

    explicit QuorConnection(IUnknown *outer);

    QUOR_FORWARD_UNKNOWN()
    STDMETHODIMP QueryDma(ULONG type, ULONG *words) override;
    STDMETHODIMP AcquireDma(ULONG type, QuorDmaFormat *format, ULONG ringFrames, IQuorDma **dma, PVOID context,
                            QuorCallback callback) override;
    STDMETHODIMP SendRequest(PVOID message, ULONG length) override;

protected:
    IUnknown *PublicInterface(REFIID iid) override;
    void FinalRelease() override { Close(); }

private:
    HRESULT Open(IQuorTransport *transport, const char *devicePath, ULONG type);
    // One session-open request (named or unnamed); only while no session is open.
    HRESULT SendOpen(ULONG type, ULONG command, const char *name);
    void Close();
    // A packet addressed to the session.
    HRESULT SendOnSession(ULONG command, ULONG direction, PVOID payload, ULONG length);

    ULONG m_opened;
    RequestPacketHeader m_header;  // the session open's reply: channel and session handle
    IQuorTransport *m_transport;
};
