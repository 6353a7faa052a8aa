// The DMA stream's data source: a reference-counted block of PCM read with wrap-around.
#pragma once
#include <windows.h>
#include <unknwn.h>

DECLARE_INTERFACE_(IAsioBuffer, IUnknown) {
    // Copies `bytes` bytes from `position` on into `destination`, going on at the start of the
    // data when the end is passed; the count copied.
    STDMETHOD_(ULONG, GetData)(PVOID destination, ULONG bytes, ULONG position) PURE;
};

class CMyAsioBuffer : public IAsioBuffer {
public:
    CMyAsioBuffer();
    virtual ~CMyAsioBuffer();

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP_(ULONG) GetData(PVOID destination, ULONG bytes, ULONG position) override;

    // 0 means 32768 bytes; a new size gets a new block of silence (0x80 for 8-bit samples).
    int SetBufferSize(ULONG size, USHORT bitsPerSample);
    // 1 when the offset lies at or past the end; else the part up to the end and the rest from
    // the start.
    int Lock(ULONG offset, ULONG length, PVOID *first, ULONG *firstLength, PVOID *second, ULONG *secondLength);
    ULONG GetSize() const { return m_nSize; }

private:
    BYTE *m_pData;
    LONG m_nRefs;
    ULONG m_nSize;
};
