#include "aligned_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "km/control.h"

namespace {

const uint32_t kTag = km::TagFromName("Wdm ");

TEST(AlignedPool, BlocksAreAlignedUsableAndTaggedWdm) {
    const SIZE_T sizes[] = {1, 15, 16, 17, 40, 100, 4096, 65537};
    PVOID blocks[sizeof sizes / sizeof sizes[0]];
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        blocks[i] = AlignedPoolAlloc(sizes[i]);
        ASSERT_NE(blocks[i], nullptr) << sizes[i];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u) << sizes[i];
        // Every byte asked for is the caller's (the sanitizer watches the block's end).
        std::memset(blocks[i], 0x5A, sizes[i]);
        EXPECT_EQ(km::pool::LiveBlocks(kTag), i + 1);
    }
    EXPECT_EQ(km::TagName(ENGINE_POOL_TAG), "Wdm ");
    // Each block costs 40 bytes more than asked for.
    uint64_t asked = 0;
    for (SIZE_T s : sizes) asked += s;
    EXPECT_EQ(km::pool::LiveBytes(kTag), asked + 40 * (sizeof sizes / sizeof sizes[0]));
    // Freed in another order than allocated, each by its own address.
    for (size_t i = sizeof sizes / sizeof sizes[0]; i-- > 0;) {
        std::memset(blocks[i], 0xA5, sizes[i]);
        AlignedPoolFree(blocks[i]);
    }
    EXPECT_EQ(km::pool::LiveBlocks(kTag), 0u);
}

TEST(AlignedPool, RawAddressLiesTwentyFourBytesBelowTheBlock) {
    // Other engine code relies on the layout: the pool block begins at most 39 bytes below.
    PVOID block = AlignedPoolAlloc(64);
    ASSERT_NE(block, nullptr);
    PUCHAR raw = *reinterpret_cast<PUCHAR *>(static_cast<PUCHAR>(block) - 24);
    ptrdiff_t below = static_cast<PUCHAR>(block) - raw;
    EXPECT_GE(below, 24);
    EXPECT_LE(below, 39);
    AlignedPoolFree(block);
}

TEST(AlignedPool, ExhaustedPoolGivesNullAndTakesNothing) {
    km::pool::FailTag(kTag);
    EXPECT_EQ(AlignedPoolAlloc(128), nullptr);
    km::pool::ClearFaults();

    km::pool::FailNthAllocation(2);
    PVOID first = AlignedPoolAlloc(32);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(AlignedPoolAlloc(32), nullptr);
    EXPECT_EQ(km::pool::LiveBlocks(kTag), 1u);
    AlignedPoolFree(first);

    // A size that would wrap when the overhead is added is refused before the pool is asked.
    uint64_t before = km::pool::AllocationCount();
    EXPECT_EQ(AlignedPoolAlloc(~SIZE_T(0) - 10), nullptr);
    EXPECT_EQ(km::pool::AllocationCount(), before);
    EXPECT_EQ(km::pool::LiveBlocks(kTag), 0u);

    AlignedPoolFree(nullptr);
}

}  // namespace
