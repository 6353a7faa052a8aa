// QuorConnection.
#include "quor_connection.h"

#include <new>
#include <string.h>

#include "quor_dma.h"

QuorConnection::QuorConnection(IUnknown *outer)
    : QuorObject(outer), m_opened(0), m_header(), m_transport(NULL) {}

IUnknown *QuorConnection::PublicInterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IQuorConnection)) return static_cast<IQuorConnection *>(this);
    return NULL;
}

HRESULT QuorConnection::Create(IQuorConnection **connection, IQuorTransport *transport, const char *devicePath,
                               ULONG type) {
    if (connection == NULL || transport == NULL) return E_FAIL;
    *connection = NULL;
    QuorConnection *object = new (std::nothrow) QuorConnection(NULL);
    if (object == NULL) return E_FAIL;
    HRESULT hr = object->Open(transport, devicePath, type);
    if (FAILED(hr)) {
        object->NonDelegatingRelease();
        return hr;
    }
    return Deliver(object, IID_IQuorConnection, connection);
}

HRESULT QuorConnection::Open(IQuorTransport *transport, const char *devicePath, ULONG type) {
    transport->AddRef();
    m_transport = transport;
    const size_t length = devicePath != NULL ? strlen(devicePath) : 0;
    HRESULT hr;
    if (length >= 1 && length < kRequestSessionNameBytes) {
        hr = SendOpen(type, kRequestOpenNamedSession, devicePath);
    } else {
        hr = SendOpen(type, kRequestOpenSession, NULL);
    }
#ifndef QUOR_HOOK_BUILD
    // The panel settles for an unnamed session; the hook wants the device it named or none.
    if (FAILED(hr)) hr = SendOpen(type, kRequestOpenSession, NULL);
#endif
    if (SUCCEEDED(hr)) {
        m_opened = 1;
    } else {
        Close();
    }
    return hr;
}

HRESULT QuorConnection::SendOpen(ULONG type, ULONG command, const char *name) {
    if (m_header.SessionHandle != 0 || m_transport == NULL) return E_FAIL;
    char payload[kRequestSessionNameBytes] = {};
    RequestPacketHeader header = {type, command, 0, kRequestWrite, 0};
    if (name != NULL) {
        strncpy(payload, name, sizeof(payload) - 1);
        header.PayloadLength = sizeof(payload);
    }
    HRESULT hr = m_transport->Send(&header, name != NULL ? payload : NULL);
    if (FAILED(hr)) return E_FAIL;
    m_header = header;
    return S_OK;
}

void QuorConnection::Close() {
    if (m_transport != NULL) {
        if (m_header.SessionHandle != 0) {
            RequestPacketHeader header = {m_header.ChannelIndex, kRequestCloseSession, m_header.SessionHandle,
                                          kRequestWrite, 0};
            m_transport->Send(&header, NULL);
            m_header.SessionHandle = 0;
        }
        m_transport->Release();
        m_transport = NULL;
    }
    m_opened = 0;
}

HRESULT QuorConnection::SendOnSession(ULONG command, ULONG direction, PVOID payload, ULONG length) {
    RequestPacketHeader header = {m_header.ChannelIndex, command, m_header.SessionHandle, direction, length};
    return SUCCEEDED(m_transport->Send(&header, payload)) ? S_OK : E_FAIL;
}

STDMETHODIMP QuorConnection::SendRequest(PVOID message, ULONG length) {
    if (message == NULL || length == 0 || !m_opened) return E_FAIL;
    return SendOnSession(kRequestMessage, kRequestWrite, message, length);
}

STDMETHODIMP QuorConnection::QueryDma(ULONG type, ULONG *words) {
    if (words == NULL || !m_opened) return E_FAIL;
    ULONG payload[4] = {type & 0xFF, 0, 0, 0};
    HRESULT hr = SendOnSession(kRequestQueryCaps, kRequestRead, payload, sizeof(payload));
    if (SUCCEEDED(hr)) memcpy(words, payload + 1, 3 * sizeof(ULONG));
    return hr;
}

STDMETHODIMP QuorConnection::AcquireDma(ULONG type, QuorDmaFormat *format, ULONG ringFrames, IQuorDma **dma,
                                        PVOID context, QuorCallback callback) {
    if (format == NULL || dma == NULL || !m_opened) return E_FAIL;
    *dma = NULL;
    // The driver holds one DMA per session: it refuses a second while the first lives, and takes a
    // new one once the first was given back.
    HRESULT hr = QuorDma::Create(dma, m_transport, m_header, type, format, ringFrames, context, callback);
    if (FAILED(hr)) return E_FAIL;
    return S_OK;
}
