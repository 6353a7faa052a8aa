// The sample store of a hooked buffer: the program's Lock and Unlock on its memory, the
// controller's copies out of it, and the two faces of one object.
#include <gtest/gtest.h>
#include <windows.h>
#include <dsound.h>

#include <cstring>
#include <vector>

#include "data_buffer.h"

namespace {

class Store {
public:
    // An empty store (size 0).
    Store() { EXPECT_EQ(NewDataBuffer(&store_), S_OK); }
    Store(DWORD bytes, WORD bits) : Store() { EXPECT_EQ(store_->Allocate(bytes, bits), S_OK); }
    ~Store() { store_->Release(); }
    IDataBuffer *operator->() const { return store_; }
    IDataBuffer *get() const { return store_; }
    // The whole memory as Lock hands it out.
    BYTE *Memory(DWORD *size = nullptr) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        EXPECT_EQ(store_->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), S_OK);
        if (size) *size = n1;
        return static_cast<BYTE *>(p1);
    }
    IDataTransfer *Transfer() {
        IDataTransfer *transfer = nullptr;
        EXPECT_EQ(store_->QueryInterface(IID_IDataTransfer, reinterpret_cast<void **>(&transfer)), S_OK);
        return transfer;
    }

private:
    IDataBuffer *store_ = nullptr;
};

TEST(DataBuffer, AllocateFillsSilenceOfTheSampleWidthAndANewSizeOnly) {
    struct Case {
        DWORD bytes;
        WORD bits;
        DWORD size;
        BYTE silence;
    };
    const Case cases[] = {{0, 16, 32768, 0}, {4410, 8, 4410, 128}, {96000, 16, 96000, 0}, {6, 24, 6, 0}};
    for (const Case &c : cases) {
        Store store(c.bytes, c.bits);
        DWORD size = 0;
        BYTE *memory = store.Memory(&size);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::vector<BYTE>(memory, memory + size), std::vector<BYTE>(size, c.silence));
    }
    // The same size keeps memory, sound and write cursor; another size starts afresh.
    Store store(1000, 8);
    BYTE *memory = store.Memory();
    memory[10] = 0x55;
    ASSERT_EQ(store->Unlock(memory + 100, 50, nullptr, 0), S_OK);
    ASSERT_EQ(store->Allocate(1000, 16), S_OK);
    EXPECT_EQ(store.Memory(), memory);
    EXPECT_EQ(memory[10], 0x55);
    void *p1 = nullptr;
    DWORD n1 = 0;
    ASSERT_EQ(store->Lock(0, 10, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), S_OK);
    EXPECT_EQ(p1, memory + 150);
    ASSERT_EQ(store->Allocate(2000, 8), S_OK);
    DWORD size = 0;
    BYTE *fresh = store.Memory(&size);
    EXPECT_EQ(size, 2000u);
    EXPECT_EQ(fresh[10], 128);
    ASSERT_EQ(store->Lock(0, 10, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), S_OK);
    EXPECT_EQ(p1, fresh) << "the write cursor is back at the start";
}

// Every span Lock hands out lies inside the store: a length past the store's end continues at its
// start, a length longer than the store is the store, and an offset and length whose sum passes
// 32 bits are no way past its end.
TEST(DataBuffer, LockHandsOutSpansInsideTheStoreOnly) {
    const DWORD size = 1000;
    struct Case {
        DWORD offset, bytes, flags;
        HRESULT result;
        DWORD first, firstBytes;
        bool second;
        DWORD secondBytes;
    };
    const Case cases[] = {
        {0, 100, 0, S_OK, 0, 100, false, 0},
        {999, 1, 0, S_OK, 999, 1, false, 0},
        {900, 100, 0, S_OK, 900, 100, false, 0},
        {900, 200, 0, S_OK, 900, 100, true, 100},
        {500, 5000, 0, S_OK, 500, 500, true, 500},
        {100, 0xFFFFFFF0u, 0, S_OK, 100, 900, true, 100},
        {0xFFFFFF00u, 0x200, 0, E_INVALIDARG, 0, 0, false, 0},
        {1000, 1, 0, E_INVALIDARG, 0, 0, false, 0},
        {123, 7, DSBLOCK_ENTIREBUFFER, S_OK, 123, 877, true, 123},
        {0, 10, DSBLOCK_FROMWRITECURSOR, S_OK, 640, 10, false, 0},
    };
    Store store(size, 16);
    BYTE *memory = store.Memory();
    ASSERT_EQ(store->Unlock(memory + 600, 40, nullptr, 0), S_OK);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " + " + std::to_string(c.bytes) + " flags " + std::to_string(c.flags));
        void *p1 = nullptr, *p2 = reinterpret_cast<void *>(1);
        DWORD n1 = 99, n2 = 99;
        ASSERT_EQ(store->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, c.flags), c.result);
        if (c.result != S_OK) continue;
        EXPECT_EQ(p1, memory + c.first);
        EXPECT_EQ(n1, c.firstBytes);
        EXPECT_EQ(p2, c.second ? memory : nullptr);
        EXPECT_EQ(n2, c.secondBytes);
        EXPECT_LE(c.first + uint64_t(n1), size);
        EXPECT_LE(n2, c.first);
    }
    void *p1 = nullptr;
    DWORD n1 = 0;
    EXPECT_EQ(store->Lock(0, 1, nullptr, &n1, nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(store->Lock(0, 1, &p1, nullptr, nullptr, nullptr, 0), E_INVALIDARG);
    // A caller without a second span gets the first only.
    ASSERT_EQ(store->Lock(900, 200, &p1, &n1, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(n1, 100u);
    // An empty store has nothing to lock.
    Store empty;
    EXPECT_EQ(empty->Lock(0, 1, &p1, &n1, nullptr, nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(empty->Unlock(nullptr, 0, nullptr, 0), S_OK);
}

TEST(DataBuffer, UnlockLeavesTheWriteCursorBehindTheLockedSpans) {
    Store store(1000, 16);
    BYTE *memory = store.Memory();
    struct Case {
        DWORD first, firstBytes, secondBytes, cursor;
    };
    const Case cases[] = {{0, 100, 0, 100}, {900, 100, 0, 0}, {900, 100, 50, 50}, {0, 1000, 0, 0}};
    for (const Case &c : cases) {
        ASSERT_EQ(store->Unlock(memory + c.first, c.firstBytes, memory, c.secondBytes), S_OK);
        void *p1 = nullptr;
        DWORD n1 = 0;
        ASSERT_EQ(store->Lock(0, 1, &p1, &n1, nullptr, nullptr, DSBLOCK_FROMWRITECURSOR), S_OK);
        EXPECT_EQ(p1, memory + c.cursor) << c.first << " " << c.firstBytes << " " << c.secondBytes;
    }
}

TEST(DataBuffer, CopyOutGoesRoundTheStoreAsOftenAsAsked) {
    Store store(64, 16);
    BYTE *memory = store.Memory();
    for (int i = 0; i < 64; ++i) memory[i] = BYTE(i + 1);
    IDataTransfer *transfer = store.Transfer();
    // 1920 bytes (10 ms at 48 kHz stereo) from 40 on, into a buffer with a guard behind it.
    std::vector<BYTE> out(1920 + 16, 0xEE);
    EXPECT_EQ(transfer->CopyOut(out.data(), 1920, 40), 1920u);
    for (size_t i = 0; i < 1920; ++i) ASSERT_EQ(out[i], BYTE((40 + i) % 64 + 1)) << i;
    EXPECT_EQ(std::vector<BYTE>(out.begin() + 1920, out.end()), std::vector<BYTE>(16, 0xEE));
    EXPECT_EQ(transfer->CopyOut(out.data(), 24, 0), 24u);
    EXPECT_EQ(out[23], 24);
    EXPECT_EQ(transfer->CopyOut(nullptr, 4, 0), 0u);
    EXPECT_EQ(transfer->CopyOut(out.data(), 0, 0), 0u);
    EXPECT_EQ(transfer->CopyOut(out.data(), 4, 64), 0u);
    transfer->Release();
    Store empty;
    IDataTransfer *none = empty.Transfer();
    EXPECT_EQ(none->CopyOut(out.data(), 4, 0), 0u);
    none->Release();
}

TEST(DataBuffer, BothFacesShareOneReferenceCount) {
    IDataBuffer *store = nullptr;
    ASSERT_EQ(NewDataBuffer(&store), S_OK);
    void *unknown = nullptr, *buffer = nullptr, *transfer = nullptr, *other = reinterpret_cast<void *>(1);
    ASSERT_EQ(store->QueryInterface(IID_IUnknown, &unknown), S_OK);
    ASSERT_EQ(store->QueryInterface(IID_IDataBuffer, &buffer), S_OK);
    ASSERT_EQ(store->QueryInterface(IID_IDataTransfer, &transfer), S_OK);
    EXPECT_EQ(unknown, static_cast<void *>(store));
    EXPECT_EQ(buffer, static_cast<void *>(store));
    EXPECT_NE(transfer, static_cast<void *>(store)) << "the second face";
    EXPECT_EQ(store->QueryInterface(IID_IDirectSoundBuffer, &other), E_INVALIDARG);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(store->QueryInterface(IID_IDataBuffer, nullptr), E_INVALIDARG);
    IDataTransfer *copier = static_cast<IDataTransfer *>(transfer);
    EXPECT_EQ(copier->AddRef(), 5u) << "one count for both faces";
    EXPECT_EQ(copier->Release(), 4u);
    EXPECT_EQ(store->Release(), 3u);
    EXPECT_EQ(store->Release(), 2u);
    EXPECT_EQ(store->Release(), 1u);
    // The last reference, through the other face, frees it (the leak check of the sanitizer build
    // and the pool's count would see it otherwise).
    EXPECT_EQ(copier->Release(), 0u);
}

}  // namespace
