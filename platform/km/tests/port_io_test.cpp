// Port I/O reaches the machine's I/O space and costs bus time.
#include <gtest/gtest.h>
#include <wdm.h>

#include "machine/bus.h"
#include "machine/scheduler.h"

namespace {

class Latch : public machine::PortDevice {
public:
    uint32_t PortRead(uint32_t offset, int size) override { return (value + offset) & (size == 1 ? 0xFF : size == 2 ? 0xFFFF : 0xFFFFFFFF); }
    void PortWrite(uint32_t offset, int size, uint32_t v) override {
        last_offset = offset;
        last_size = size;
        value = v;
    }
    uint32_t value = 0;
    uint32_t last_offset = 0;
    int last_size = 0;
};

TEST(PortIo, ForwardsToTheDeviceAtThePortNumber) {
    Latch latch;
    machine::IoSpace::Current().Map(0xE000, 0x100, &latch);
    auto base = reinterpret_cast<PUCHAR>(ULONG_PTR(0xE000));
    uint64_t before = machine::Scheduler::Current().Now();

    WRITE_PORT_ULONG(reinterpret_cast<PULONG>(base + 0x40), 0x12345678);
    EXPECT_EQ(latch.last_offset, 0x40u);
    EXPECT_EQ(latch.last_size, 4);
    EXPECT_EQ(READ_PORT_ULONG(reinterpret_cast<PULONG>(base)), 0x12345678u);
    EXPECT_EQ(READ_PORT_USHORT(reinterpret_cast<PUSHORT>(base + 1)), 0x5679);
    WRITE_PORT_UCHAR(base + 3, 0xAB);
    EXPECT_EQ(latch.last_size, 1);
    EXPECT_EQ(READ_PORT_UCHAR(base), 0xAB);
    WRITE_PORT_USHORT(reinterpret_cast<PUSHORT>(base + 2), 0xBEEF);
    EXPECT_EQ(latch.value, 0xBEEFu);
    EXPECT_EQ(READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(0x80))), 0xFF);  // nothing there

    EXPECT_EQ(machine::Scheduler::Current().Now() - before, 7 * machine::kMicrosecond);  // one bus charge per access
}

}  // namespace
