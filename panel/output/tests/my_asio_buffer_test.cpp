// The DMA stream's data block: reads that wrap at its end, the lock a file is read into, and its
// sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "my_asio_buffer.h"

namespace {

// A block holding "0123456789".
void Fill(CMyAsioBuffer *buffer) {
    buffer->SetBufferSize(10, 16);
    PVOID first = nullptr, second = nullptr;
    ULONG a = 0, b = 0;
    ASSERT_EQ(buffer->Lock(0, 10, &first, &a, &second, &b), 0);
    std::memcpy(first, "0123456789", 10);
}

TEST(MyAsioBuffer, ReadsWrapAtTheEndAndAreCutToTheData) {
    CMyAsioBuffer buffer;
    Fill(&buffer);
    struct Case {
        ULONG bytes, position;
        ULONG copied;
        const char *data;
    };
    const Case cases[] = {
        {4, 0, 4, "0123"},
        {4, 8, 4, "8901"},          // past the end: on from the start
        {25, 3, 10, "3456789012"},  // longer than the data: one whole turn
        {0, 0, 0, ""},
        {4, 10, 0, ""},  // at the end
        {4, 11, 0, ""},
    };
    for (const Case &c : cases) {
        char out[32] = {};
        EXPECT_EQ(buffer.GetData(out, c.bytes, c.position), c.copied) << c.bytes << " at " << c.position;
        EXPECT_EQ(std::string(out), c.data) << c.bytes << " at " << c.position;
    }
    EXPECT_EQ(buffer.GetData(nullptr, 4, 0), 0u);
}

TEST(MyAsioBuffer, LockSplitsAtTheEnd) {
    CMyAsioBuffer buffer;
    Fill(&buffer);
    PVOID first = nullptr, second = nullptr;
    ULONG a = 0, b = 0;
    ASSERT_EQ(buffer.Lock(6, 8, &first, &a, &second, &b), 0);
    EXPECT_EQ(std::string(static_cast<char *>(first), a), "6789");
    EXPECT_EQ(std::string(static_cast<char *>(second), b), "0123");
    ASSERT_EQ(buffer.Lock(2, 3, &first, &a, &second, &b), 0);
    EXPECT_EQ(std::string(static_cast<char *>(first), a), "234");
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(buffer.Lock(10, 1, &first, &a, &second, &b), 1);
}

TEST(MyAsioBuffer, SizesAndTheSilenceOfNewBlocks) {
    CMyAsioBuffer buffer;
    Fill(&buffer);
    buffer.SetBufferSize(10, 16);
    char out[11] = {};
    buffer.GetData(out, 10, 0);
    EXPECT_EQ(std::string(out), "0123456789") << "the same size keeps the data";
    buffer.SetBufferSize(4, 8);
    unsigned char bytes[4] = {};
    ASSERT_EQ(buffer.GetData(bytes, 4, 0), 4u);
    EXPECT_EQ(bytes[0], 0x80) << "8-bit silence";
    EXPECT_EQ(bytes[3], 0x80);
    buffer.SetBufferSize(0, 16);
    EXPECT_EQ(buffer.GetSize(), 32768u);
    buffer.AddRef();
    IAsioBuffer *same = nullptr;
    ASSERT_EQ(buffer.QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&same)), S_OK);
    EXPECT_EQ(same, &buffer);
    EXPECT_EQ(buffer.Release(), 2u);
    EXPECT_EQ(buffer.Release(), 1u);
}

}  // namespace
