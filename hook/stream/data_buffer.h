// The sample store of a hooked DirectSound buffer: the application writes it through Lock and
// Unlock (IDataBuffer), the buffer's DMA controller reads it (IDataTransfer). Both faces share one
// reference count.
#pragma once
#include <windows.h>
#include <unknwn.h>

// {7479106D-F4D3-42E9-9D33-587389F44E73}
DEFINE_GUID(IID_IDataBuffer, 0x7479106D, 0xF4D3, 0x42E9, 0x9D, 0x33, 0x58, 0x73, 0x89, 0xF4, 0x4E, 0x73);
// {5BABEA3C-744D-4DC4-A8A1-0921BB5A8761}
DEFINE_GUID(IID_IDataTransfer, 0x5BABEA3C, 0x744D, 0x4DC4, 0xA8, 0xA1, 0x09, 0x21, 0xBB, 0x5A, 0x87, 0x61);

DECLARE_INTERFACE_(IDataBuffer, IUnknown) {
    // DirectSound's Lock: the store's memory itself, in one or two spans (the second from the
    // store's start). flags 1: from the write cursor; 2: the entire store.
    STDMETHOD(Lock)(DWORD offset, DWORD bytes, LPVOID * ptr1, LPDWORD bytes1, LPVOID * ptr2, LPDWORD bytes2,
                    DWORD flags) PURE;
    // The write cursor moves behind what was locked.
    STDMETHOD(Unlock)(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) PURE;
    // bytes 0: 32768. A new size brings new memory filled with silence for that sample width.
    STDMETHOD(Allocate)(DWORD bytes, WORD bits) PURE;
};

DECLARE_INTERFACE_(IDataTransfer, IUnknown) {
    // Copies `bytes` bytes from `offset` on into dst, going on from the store's start as often as
    // the end is reached; the bytes copied, 0 when there is nothing to copy.
    STDMETHOD_(DWORD, CopyOut)(LPVOID dst, DWORD bytes, DWORD offset) PURE;
};

// A new empty store (size 0) with one reference, given out as its IDataBuffer.
HRESULT NewDataBuffer(IDataBuffer **store);

// The byte that is silence for samples of that width.
inline BYTE SilenceByte(WORD bits) { return bits == 8 ? 128 : 0; }
