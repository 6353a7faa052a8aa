// Physical addresses of DMA memory: fresh ones while they last below 4 GiB, so that a stale
// address finds nothing; freed ranges come back once they run out, so a long-running machine
// keeps serving 32-bit DMA.
#include <gtest/gtest.h>

#include "machine/bus.h"

namespace {

constexpr uint64_t k4G = 0x100000000ull;

TEST(PhysicalMemory, FreedAddressesComeBackOnlyWhenFreshOnesBelow4GRunOut) {
    machine::PhysicalMemory &memory = machine::PhysicalMemory::Current();
    char a[16], b[16], filler[1], c[16];
    const uint64_t pa = memory.Register(a, 0x40000);
    memory.Unregister(a);
    const uint64_t pb = memory.Register(b, 4096);
    EXPECT_GT(pb, pa) << "a freed address is not handed out again while fresh ones remain";
    EXPECT_EQ(memory.Resolve(pa, 1), nullptr);
    EXPECT_EQ(memory.Resolve(pb + 8, 1), b + 8);

    // Everything up to 64 KiB short of 4 GiB, then a block that no longer fits above it.
    const uint64_t fillerAt = pb + 0x2000;
    ASSERT_LT(fillerAt + 0x11000, k4G);
    EXPECT_EQ(memory.Register(filler, size_t(k4G - 0x10000 - 0x1000 - fillerAt)), fillerAt);
    // 128 KiB no longer fits above; a freed range below b (a's at least) takes it, guard included.
    const uint64_t pc = memory.Register(c, 0x20000);
    EXPECT_LE(pc + 0x21000, pb);
    EXPECT_EQ(memory.Resolve(pc + 8, 1), c + 8);
    memory.Unregister(b);
    memory.Unregister(filler);
    memory.Unregister(c);
}

}  // namespace
