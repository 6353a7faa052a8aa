// QuorDma.
#include "quor_dma.h"

#include <new>
#include <string.h>

namespace {

const ULONG kRingConditionBits = 3;

}  // namespace

QuorDma::QuorDma(IUnknown *outer)
    : QuorObject(outer),
      m_transport(NULL),
      m_header(),
      m_record(),
      m_ringFrames(0),
      m_ring(NULL),
      m_runState(kRequestStopped),
      m_callbackContext(NULL),
      m_callback(NULL),
      m_writePosition(0),
      m_opened(0) {}

IUnknown *QuorDma::PublicInterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IQuorDma)) return static_cast<IQuorDma *>(this);
    return NULL;
}

HRESULT QuorDma::Create(IQuorDma **dma, IQuorTransport *transport, const RequestPacketHeader &session, ULONG type,
                        QuorDmaFormat *format, ULONG ringFrames, PVOID context, QuorCallback callback) {
    if (dma == NULL || transport == NULL || format == NULL) return E_FAIL;
    *dma = NULL;
    QuorDma *object = new (std::nothrow) QuorDma(NULL);
    if (object == NULL) return E_OUTOFMEMORY;
    HRESULT hr = object->Open(transport, session, type, format, ringFrames, context, callback);
    if (FAILED(hr)) {
        object->NonDelegatingRelease();
        return hr;
    }
    return Deliver(object, IID_IQuorDma, dma);
}

HRESULT QuorDma::SendOnSession(ULONG command, ULONG direction, PVOID payload, ULONG length) {
    if (m_transport == NULL) return E_FAIL;
    RequestPacketHeader header = {m_header.ChannelIndex, command, m_header.SessionHandle, direction, length};
    return SUCCEEDED(m_transport->Send(&header, payload)) ? S_OK : E_FAIL;
}

HRESULT QuorDma::Open(IQuorTransport *transport, const RequestPacketHeader &session, ULONG type,
                      QuorDmaFormat *format, ULONG ringFrames, PVOID context, QuorCallback callback) {
    transport->AddRef();
    m_transport = transport;
    m_header = session;
    if (m_opened) return E_FAIL;

    QuorDmaOpenRecord record = {type & 0xFF, *format, ringFrames};
    HRESULT hr = SendOnSession(kRequestCreateDma, kRequestWrite, &record, sizeof(record));
    if (FAILED(hr)) return hr;
    m_opened = 1;
    m_record = record;

    ULONG ring[kRequestGetBufferBytes / sizeof(ULONG)] = {};
    hr = SendOnSession(kRequestGetBuffer, kRequestRead, ring, sizeof(ring));
    if (SUCCEEDED(hr)) {
        m_ringFrames = ring[0];
        ULONG64 address = 0;
        memcpy(&address, &ring[2], sizeof(address));
        m_ring = reinterpret_cast<PBYTE>(static_cast<ULONG_PTR>(address));
        *format = m_record.format;
        // A ring without frames could not be indexed.
        if (m_ring == NULL || m_ringFrames == 0) hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        if (m_record.format.bytesPerFrame != 0) m_writePosition = DriverPosition();
        m_callbackContext = context;
        m_callback = callback;
    } else {
        Close();
    }
    return hr;
}

void QuorDma::Close() {
    if (m_runState != kRequestStopped) Stop();
    if (m_transport != NULL) {
        m_ring = NULL;
        if (m_opened) {
            m_opened = 0;
            SendOnSession(kRequestReleaseDma, kRequestWrite, NULL, 0);
        }
        m_transport->Release();
        m_transport = NULL;
    }
}

ULONG QuorDma::DriverPosition() const {
    const QuorDmaRingHeader *header = reinterpret_cast<const QuorDmaRingHeader *>(m_ring);
    const ULONG position = *reinterpret_cast<const volatile ULONG *>(&header->position);
    return position % m_ringFrames;
}

PBYTE QuorDma::FrameAddress(ULONG frame) const {
    return m_ring + sizeof(QuorDmaRingHeader) + size_t(frame) * m_record.format.bytesPerFrame;
}

HRESULT QuorDma::SetRunState(ULONG state) {
    if (!m_opened || m_transport == NULL) return E_FAIL;
    ULONG word = state;
    HRESULT hr = SendOnSession(kRequestRunState, kRequestWrite, &word, sizeof(word));
    if (SUCCEEDED(hr)) m_runState = word;
    return hr;
}

STDMETHODIMP QuorDma::Start() {
    if (m_runState == kRequestRunning) return S_OK;
    HRESULT hr = SetRunState(kRequestRunning);
    if (FAILED(hr)) Stop();
    return hr;
}

STDMETHODIMP QuorDma::Stop() {
    if (m_runState == kRequestStopped) return S_OK;
    HRESULT hr = SetRunState(kRequestStopped);
    if (SUCCEEDED(hr) && m_ring != NULL && m_ringFrames != 0) m_writePosition = DriverPosition();
    return hr;
}

STDMETHODIMP_(ULONG) QuorDma::GetAvailableFrames() {
    if (!m_opened || m_ring == NULL || m_ringFrames == 0 || m_record.format.bytesPerFrame == 0) return 0;
    if (m_callback != NULL) {
        const ULONG status = *reinterpret_cast<const volatile ULONG *>(m_ring);
        if (status & kRingConditionBits) m_callback(m_callbackContext);
    }
    const ULONG position = DriverPosition();
    return (position + m_ringFrames - m_writePosition) % m_ringFrames;
}

STDMETHODIMP QuorDma::CopyFrames(PVOID data, ULONG frames) {
    if (data == NULL || frames == 0 || frames >= m_ringFrames || !m_opened || m_record.format.bytesPerFrame == 0 ||
        m_ring == NULL) {
        return E_FAIL;
    }
    const ULONG bytesPerFrame = m_record.format.bytesPerFrame;
    const bool render = (m_record.type & 0xFF) != 0;
    const ULONG next = (m_writePosition + frames) % m_ringFrames;
    // Up to the ring's end, then the rest from its start.
    const ULONG first = next < m_writePosition ? m_ringFrames - m_writePosition : frames;
    const ULONG second = frames - first;
    PBYTE bytes = static_cast<PBYTE>(data);
    const size_t firstBytes = size_t(first) * bytesPerFrame;
    if (render) {
        memcpy(FrameAddress(m_writePosition), bytes, firstBytes);
        if (second != 0) memcpy(FrameAddress(0), bytes + firstBytes, size_t(second) * bytesPerFrame);
    } else {
        memcpy(bytes, FrameAddress(m_writePosition), firstBytes);
        if (second != 0) memcpy(bytes + firstBytes, FrameAddress(0), size_t(second) * bytesPerFrame);
    }
    m_writePosition = next;
    return S_OK;
}
