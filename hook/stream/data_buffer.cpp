// myDataBuffer: the sample store behind IDataBuffer and IDataTransfer.
#include "data_buffer.h"

#include <dsound.h>

#include <new>
#include <stdint.h>
#include <string.h>

namespace {

const DWORD kDefaultStoreBytes = 32768;

class myDataBuffer final : public IDataBuffer, public IDataTransfer {
public:
    myDataBuffer() : refCount(1), size(0), writeCursor(0), memory(NULL) {}

    // Both faces.
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refCount)); }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Lock(DWORD offset, DWORD bytes, LPVOID *ptr1, LPDWORD bytes1, LPVOID *ptr2, LPDWORD bytes2,
                      DWORD flags) override;
    STDMETHODIMP Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) override;
    STDMETHODIMP Allocate(DWORD bytes, WORD bits) override;
    STDMETHODIMP_(DWORD) CopyOut(LPVOID dst, DWORD bytes, DWORD offset) override;

private:
    ~myDataBuffer() { delete[] memory; }

    LONG refCount;
    DWORD size;
    DWORD writeCursor;
    BYTE *memory;
};

STDMETHODIMP myDataBuffer::QueryInterface(REFIID iid, void **out) {
    if (out == NULL) return E_INVALIDARG;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataBuffer)) {
        *out = static_cast<IDataBuffer *>(this);
    } else if (IsEqualIID(iid, IID_IDataTransfer)) {
        *out = static_cast<IDataTransfer *>(this);
    } else {
        *out = NULL;
        return E_INVALIDARG;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) myDataBuffer::Release() {
    const LONG count = InterlockedDecrement(&refCount);
    if (count == 0) delete this;
    return ULONG(count);
}

STDMETHODIMP myDataBuffer::Allocate(DWORD bytes, WORD bits) {
    if (bytes == 0) bytes = kDefaultStoreBytes;
    if (bytes != size) {
        delete[] memory;
        memory = new (std::nothrow) BYTE[bytes];
        size = memory != NULL ? bytes : 0;
        if (memory != NULL) memset(memory, SilenceByte(bits), bytes);
        writeCursor = 0;
    }
    return memory != NULL ? S_OK : E_OUTOFMEMORY;
}

// The application gets the store's own memory. A span never reaches past the store: a request
// for more than the store holds gets the whole store, and the end is worked out in 64 bits so
// that an offset and length whose sum overflows 32 bits cannot wrap into a short first span.
STDMETHODIMP myDataBuffer::Lock(DWORD offset, DWORD bytes, LPVOID *ptr1, LPDWORD bytes1, LPVOID *ptr2,
                                LPDWORD bytes2, DWORD flags) {
    if (ptr1 == NULL || bytes1 == NULL) return E_INVALIDARG;
    if (flags == DSBLOCK_ENTIREBUFFER) bytes = size;
    if (flags == DSBLOCK_FROMWRITECURSOR) offset = writeCursor;
    if (offset >= size) return E_INVALIDARG;
    if (bytes > size) bytes = size;
    *ptr1 = memory + offset;
    const bool wraps = uint64_t(offset) + bytes > size;
    const DWORD first = wraps ? size - offset : bytes;
    *bytes1 = first;
    if (ptr2 != NULL) *ptr2 = wraps ? memory : NULL;
    if (bytes2 != NULL) *bytes2 = wraps && ptr2 != NULL ? bytes - first : 0;
    return S_OK;
}

STDMETHODIMP myDataBuffer::Unlock(LPVOID ptr1, DWORD bytes1, LPVOID, DWORD bytes2) {
    if (size == 0) return S_OK;
    const uintptr_t end = uintptr_t(ptr1) + bytes1 + bytes2 - uintptr_t(memory);
    writeCursor = DWORD(end % size);
    return S_OK;
}

STDMETHODIMP_(DWORD) myDataBuffer::CopyOut(LPVOID dst, DWORD bytes, DWORD offset) {
    if (memory == NULL || dst == NULL || bytes == 0 || offset >= size) return 0;
    BYTE *out = static_cast<BYTE *>(dst);
    DWORD left = bytes;
    while (left != 0) {
        const DWORD run = left < size - offset ? left : size - offset;
        memcpy(out, memory + offset, run);
        out += run;
        left -= run;
        offset = 0;
    }
    return bytes;
}

}  // namespace

HRESULT NewDataBuffer(IDataBuffer **store) {
    if (store == NULL) return E_INVALIDARG;
    myDataBuffer *object = new (std::nothrow) myDataBuffer();
    *store = object;
    return object != NULL ? S_OK : E_OUTOFMEMORY;
}
