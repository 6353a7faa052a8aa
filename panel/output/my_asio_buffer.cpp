// CMyAsioBuffer.
#include "my_asio_buffer.h"

#include <new>
#include <string.h>

CMyAsioBuffer::CMyAsioBuffer() : m_pData(NULL), m_nRefs(1), m_nSize(0) {}

CMyAsioBuffer::~CMyAsioBuffer() { delete[] m_pData; }

STDMETHODIMP CMyAsioBuffer::QueryInterface(REFIID, void **out) {
    if (out == NULL) return E_POINTER;
    AddRef();
    *out = static_cast<IAsioBuffer *>(this);
    return S_OK;
}

STDMETHODIMP_(ULONG) CMyAsioBuffer::AddRef() { return ULONG(InterlockedIncrement(&m_nRefs)); }

STDMETHODIMP_(ULONG) CMyAsioBuffer::Release() {
    const LONG refs = InterlockedDecrement(&m_nRefs);
    if (refs == 0) delete this;
    return ULONG(refs);
}

int CMyAsioBuffer::SetBufferSize(ULONG size, USHORT bitsPerSample) {
    if (size == 0) size = 32768;
    if (size == m_nSize && m_pData != NULL) return 0;
    delete[] m_pData;
    m_pData = new (std::nothrow) BYTE[size];
    if (m_pData == NULL) {
        m_nSize = 0;
        return 0;
    }
    m_nSize = size;
    memset(m_pData, bitsPerSample == 8 ? 0x80 : 0, size);
    return 0;
}

int CMyAsioBuffer::Lock(ULONG offset, ULONG length, PVOID *first, ULONG *firstLength, PVOID *second,
                        ULONG *secondLength) {
    if (offset >= m_nSize) return 1;
    *first = m_pData + offset;
    if (ULONGLONG(offset) + length > m_nSize) {
        *firstLength = m_nSize - offset;
        *second = m_pData;
        *secondLength = length - *firstLength;
    } else {
        *firstLength = length;
        *second = NULL;
        *secondLength = 0;
    }
    return 0;
}

STDMETHODIMP_(ULONG) CMyAsioBuffer::GetData(PVOID destination, ULONG bytes, ULONG position) {
    if (destination == NULL || bytes == 0 || position >= m_nSize) return 0;
    if (bytes > m_nSize) bytes = m_nSize;
    BYTE *out = static_cast<BYTE *>(destination);
    const ULONG first = bytes < m_nSize - position ? bytes : m_nSize - position;
    memcpy(out, m_pData + position, first);
    if (first < bytes) memcpy(out + first, m_pData, bytes - first);
    return bytes;
}
