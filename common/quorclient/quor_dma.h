// QuorDma: a session's stream and the ring the driver maps into this process.
#pragma once
#include "quor_object.h"

class QuorDma : public QuorObject, public IQuorDma {
public:
    // Opens the stream of the session that `session` (a connection's header) addresses and maps
    // its ring; the caller's only reference. The format is overwritten with the driver's.
    static HRESULT Create(IQuorDma **dma, IQuorTransport *transport, const RequestPacketHeader &session, ULONG type,
                          QuorDmaFormat *format, ULONG ringFrames, PVOID context, QuorCallback callback);

    explicit QuorDma(IUnknown *outer);

    QUOR_FORWARD_UNKNOWN()
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP_(ULONG) GetDmaSize() override { return m_ringFrames; }
    STDMETHODIMP_(ULONG) GetAvailableFrames() override;
    STDMETHODIMP CopyFrames(PVOID data, ULONG frames) override;

protected:
    IUnknown *PublicInterface(REFIID iid) override;
    void FinalRelease() override { Close(); }

private:
    HRESULT Open(IQuorTransport *transport, const RequestPacketHeader &session, ULONG type, QuorDmaFormat *format,
                 ULONG ringFrames, PVOID context, QuorCallback callback);
    void Close();
    HRESULT SendOnSession(ULONG command, ULONG direction, PVOID payload, ULONG length);
    HRESULT SetRunState(ULONG state);
    // The driver's position word, modulo the ring's length.
    ULONG DriverPosition() const;
    PBYTE FrameAddress(ULONG frame) const;

    IQuorTransport *m_transport;
    RequestPacketHeader m_header;
    QuorDmaOpenRecord m_record;  // as the driver returned it
    ULONG m_ringFrames;
    PBYTE m_ring;  // the ring header; 0 when none
    ULONG m_runState;
    PVOID m_callbackContext;
    QuorCallback m_callback;
    ULONG m_writePosition;
    ULONG m_opened;
};
