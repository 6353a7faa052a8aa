#include <algorithm>
#include <optional>
#include <set>

#include "card_fixture.h"
#include "machine/pci.h"

namespace card_test {
namespace {

TEST(CardBoards, EveryBoardShowsItsIdentityInConfigSpaceAndRegisters) {
    std::set<uint32_t> subsystems;
    for (const BoardDescription &board : Boards()) {
        SCOPED_TRACE(board.name);
        ASSERT_EQ(FindBoard(board.name), &board);
        EXPECT_TRUE(subsystems.insert(uint32_t(board.subsystem_vendor) << 16 | board.subsystem_device).second);

        Scheduler scheduler;
        ScopedScheduler scope(scheduler);
        Card card(board, {0xE800, 19, 6});
        auto functions = PciBus::Current().Functions();
        ASSERT_NE(std::find(functions.begin(), functions.end(), &card), functions.end());

        EXPECT_EQ(card.ConfigRead(0x00, 2), kControllerVendorId);
        EXPECT_EQ(card.ConfigRead(0x02, 2), kControllerDeviceId);
        EXPECT_EQ(card.ConfigRead(0x2C, 2), board.subsystem_vendor);
        EXPECT_EQ(card.ConfigRead(0x2E, 2), board.subsystem_device);
        EXPECT_EQ(card.ConfigRead(0x2C, 4), uint32_t(board.subsystem_device) << 16 | board.subsystem_vendor);
        EXPECT_EQ(card.ConfigRead(0x08, 1), board.revision);
        EXPECT_EQ(card.ConfigRead(0x10, 4), 0xE801u);  // I/O BAR
        EXPECT_EQ(card.ConfigRead(0x3C, 1), 19u);

        char subsys[40];
        std::snprintf(subsys, sizeof subsys, "SUBSYS_%04X%04X&REV_%02X", board.subsystem_device,
                      board.subsystem_vendor, board.revision);
        EXPECT_NE(card.HardwareIds().front().find(subsys), std::string::npos) << card.HardwareIds().front();
        EXPECT_EQ(card.HardwareIds().front().rfind("PCI\\VEN_6A4B&DEV_4980&", 0), 0u);
        EXPECT_LE(card.InstanceId().size(), 63u);
        EXPECT_EQ(card.InstanceId().rfind(card.HardwareIds().front() + "\\", 0), 0u);

        auto read = [&](uint8_t off) { return IoSpace::Current().Read(0xE800 + off, 1); };
        EXPECT_EQ(read(reg::kChipRevision), board.revision);
        EXPECT_EQ(read(reg::kOutputConfig), board.output_config);
        EXPECT_EQ(read(reg::kAc97Presence) & 0x30, board.ac97_presence);
        IoSpace::Current().Write(0xE800 + reg::kChipRevision, 1, 13);  // read-only
        EXPECT_EQ(read(reg::kChipRevision), board.revision);
    }
    // Unplugged on destruction: the window reads as an empty bus.
    EXPECT_EQ(IoSpace::Current().Read(0xE800 + reg::kChipRevision, 1), 0xFFu);
    EXPECT_TRUE(PciBus::Current().Functions().empty());
    EXPECT_EQ(FindBoard("no such board"), nullptr);
}

class CardRegisters : public CardTest {};

TEST_F(CardRegisters, ConfigSpaceKeepsOnlyItsWritableFields) {
    card_.ConfigWrite(0x0D, 1, 0x20);
    EXPECT_EQ(card_.ConfigRead(0x0D, 1), 0x20u);
    card_.ConfigWrite(0x00, 4, 0xFFFFFFFF);
    card_.ConfigWrite(0x2C, 4, 0);
    EXPECT_EQ(card_.ConfigRead(0x00, 2), kControllerVendorId);
    EXPECT_EQ(card_.ConfigRead(0x2E, 2), card_.board().subsystem_device);
}

TEST_F(CardRegisters, MixedWidthAccessesReachEachRegisterOnce) {
    // A word at 0xA5 spans 0xA5 and the low byte of the GPIO data word.
    Write16(reg::kGpioDirection, 0x00FF);
    Write8(reg::kGpioData, 0x5A);
    EXPECT_EQ(Read16(0xA5), 0x5A00u);
    Write16(0xA5, Read16(0xA5) | 1);
    EXPECT_EQ(Read8(0xA5), 1u);
    EXPECT_EQ(Read8(reg::kGpioData), 0x5Au);

    // Dwords across plain bytes and word registers.
    Write32(reg::kSpdifOutControl, 0x11223344);
    EXPECT_EQ(Read8(reg::kSpdifOutControl), 0x44u);
    EXPECT_EQ(Read8(reg::kSpdifOutRate), 0x11u);
    Write32(reg::kIrqMask, 0xFFFF0110);  // the status half is read-only
    EXPECT_EQ(Read16(reg::kIrqMask), 0x0110u);
    EXPECT_EQ(Read16(reg::kIrqStatus), 0u);

    // Detection bit 3 of 0xD0 is kept; the presence bits are the board's.
    Write8(reg::kAc97Presence, 0xFF);
    EXPECT_EQ(Read8(reg::kAc97Presence), 0xCFu | card_.board().ac97_presence);
}

class Wiring : public GpioWiring {
public:
    void OnGpioOutputs(uint16_t data, uint16_t direction) override { calls.push_back({data, direction}); }
    uint16_t InputLevels(uint16_t current) override { return driven ? uint16_t((current & ~0x80) | *driven) : current; }
    std::vector<std::pair<uint16_t, uint16_t>> calls;
    std::optional<uint16_t> driven;
};

TEST_F(CardRegisters, GpioOutputsReachTheWiringAndInputsReadItsLevels) {
    Wiring wiring;
    card_.controller().AttachGpioWiring(&wiring);
    Write16(reg::kGpioDirection, 0x01C0);
    Write16(reg::kGpioData, 0x0180);
    ASSERT_EQ(wiring.calls.size(), 2u);
    EXPECT_EQ(wiring.calls.back(), (std::pair<uint16_t, uint16_t>{0x0180, 0x01C0}));

    card_.controller().SetGpioInputs(0x0031);
    EXPECT_EQ(Read16(reg::kGpioData), 0x0180u | 0x0031u);  // outputs read the latch
    Write16(reg::kGpioDirection, 0x0140);                    // bit 7 becomes an input
    wiring.driven = 0x0080;                                  // a chip drives it high
    EXPECT_EQ(Read16(reg::kGpioData) & 0x80, 0x80u);
    wiring.driven = 0x0000;
    EXPECT_EQ(Read16(reg::kGpioData) & 0x80, 0u);
    card_.controller().AttachGpioWiring(nullptr);
    EXPECT_EQ(Read16(reg::kGpioData) & 0x80, 0u);  // the line's own level: low
}

TEST_F(CardRegisters, GpioInputChangeRaisesStatusWhenEnabled) {
    struct Case {
        const char *what;
        uint16_t irq_mask;   // 0x44
        uint16_t gpio_mask;  // 0xAA
        uint16_t direction;  // 0xA8
        uint16_t change;
        bool raised;
    };
    const Case cases[] = {
        {"enabled input", reg::kIrqGpio, 0x0020, 0x008C, 0x0020, true},
        {"other input", reg::kIrqGpio, 0x0020, 0x008C, 0x0010, false},
        {"line driven as output", reg::kIrqGpio, 0x0020, 0x00AC, 0x0020, false},
        {"source masked", 0, 0x0020, 0x008C, 0x0020, false},
        {"several enabled", reg::kIrqGpio, 0x0030, 0x0000, 0x0030, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        card_.controller().Reset();
        card_.controller().SetGpioInputs(0);
        Write16(reg::kIrqMask, c.irq_mask);
        Write16(reg::kGpioIrqMask, c.gpio_mask);
        Write16(reg::kGpioDirection, c.direction);
        card_.controller().SetGpioInputs(c.change);
        EXPECT_EQ(Read16(reg::kIrqStatus), c.raised ? reg::kIrqGpio : 0);
        EXPECT_EQ(card_.controller().LineRaised(), c.raised);
        card_.controller().SetGpioInputs(c.change);  // no change: nothing new
        if (c.raised) {
            ClearBits16(reg::kIrqMask, reg::kIrqGpio);
            SetBits16(reg::kIrqMask, reg::kIrqGpio);
            EXPECT_EQ(Read16(reg::kIrqStatus), 0u);
            card_.controller().SetGpioInputs(0);  // back low: a change again
            EXPECT_EQ(Read16(reg::kIrqStatus), reg::kIrqGpio);
        }
    }
}

TEST(CardJack, EachBoardSeesItsJackOnItsOwnLine) {
    for (const BoardDescription &board : Boards()) {
        if (board.jack == JackLine::kNone) continue;
        SCOPED_TRACE(board.name);
        Scheduler scheduler;
        ScopedScheduler scope(scheduler);
        Card card(board);
        auto io = [&](uint8_t off, int size) { return IoSpace::Current().Read(card.IoBase() + off, size); };
        auto write = [&](uint8_t off, int size, uint32_t v) { IoSpace::Current().Write(card.IoBase() + off, size, v); };
        write(reg::kIrqMask, 2, reg::kIrqGpio);
        if (board.jack == JackLine::kInputsBit0)
            write(reg::kGpioInputsIrqEnable, 1, 0x01);
        else
            write(reg::kGpioIrqMask, 2, board.jack == JackLine::kGpioBit4 ? 0x10 : 0x20);
        const auto jack = [&] {
            switch (board.jack) {
                case JackLine::kInputsBit0: return io(reg::kGpioInputs, 1) & 0x01;
                case JackLine::kGpioBit4: return io(reg::kGpioData, 1) & 0x10;
                default: return io(reg::kGpioData, 1) & 0x20;
            }
        };
        EXPECT_EQ(jack(), 0u);
        card.controller().SetJack(true);
        EXPECT_NE(jack(), 0u);
        EXPECT_EQ(io(reg::kIrqStatus, 2), reg::kIrqGpio);
        card.controller().SetJack(false);
        EXPECT_EQ(jack(), 0u);
    }
}

TEST(CardStraps, StrapsReadOnTheInputLines) {
    struct Case {
        const char *board;
        uint16_t straps;
    };
    for (const Case &c : {Case{"D", 0x20}, Case{"G", 0x00}, Case{"H", 0x10}}) {
        Scheduler scheduler;
        ScopedScheduler scope(scheduler);
        Card card(*FindBoard(c.board));
        EXPECT_EQ(IoSpace::Current().Read(card.IoBase() + reg::kGpioData, 1) & 0x30, c.straps) << c.board;
    }
}

TEST_F(CardRegisters, SpdifInputPresenceRateAndChangeEvents) {
    // What the driver makes of 0x78 / 0x7B.
    auto detected_rate = [this] {
        if (Read8(reg::kSpdifInRate) & 1) {
            switch (Read8(reg::kSpdifInRate) >> 6) {
                case 0: return 96000;
                case 1: return 44100;
                default: return 48000;
            }
        }
        switch (Read8(reg::kSpdifInRateCode) & 0x0F) {
            case 0: case 8: return 44100;
            case 5: case 10: case 13: return 96000;
            case 14: case 15: return 192000;
            default: return 48000;
        }
    };
    Write16(reg::kIrqMask, reg::kIrqSpdifIn);
    EXPECT_EQ(Read8(reg::kSpdifInStatus) & reg::kSpdifInPresent, 0u);
    for (uint32_t rate : {44100u, 48000u, 96000u, 192000u}) {
        SCOPED_TRACE(rate);
        card_.controller().SetSpdifInput(0, {true, rate});
        EXPECT_EQ(Read8(reg::kSpdifInStatus) & (reg::kSpdifInPresent | reg::kSpdifInChanged),
                  reg::kSpdifInPresent | reg::kSpdifInChanged);
        EXPECT_EQ(Read16(reg::kIrqStatus), reg::kIrqSpdifIn);
        EXPECT_EQ(detected_rate(), int(rate));
        // The ISR masks the source; the work item acknowledges 0x71 and unmasks.
        ClearBits16(reg::kIrqMask, reg::kIrqSpdifIn);
        SetBits8(reg::kSpdifInStatus, reg::kSpdifInChanged);
        SetBits16(reg::kIrqMask, reg::kIrqSpdifIn);
        EXPECT_EQ(Read8(reg::kSpdifInStatus) & reg::kSpdifInChanged, 0u);
        EXPECT_EQ(Read16(reg::kIrqStatus), 0u);
    }
    // The second input: a signal there changes nothing until it is selected.
    card_.controller().SetSpdifInput(1, {true, 44100});
    EXPECT_EQ(Read16(reg::kIrqStatus), 0u);
    card_.controller().SetSpdifInput(0, {false, 48000});
    ClearBits16(reg::kIrqMask, reg::kIrqSpdifIn);
    SetBits8(reg::kSpdifInStatus, reg::kSpdifInChanged);
    EXPECT_EQ(Read8(reg::kSpdifInStatus) & reg::kSpdifInPresent, 0u);
    Write8(reg::kSpdifInSelect, 1);
    EXPECT_EQ(Read8(reg::kSpdifInStatus), reg::kSpdifInPresent);
    EXPECT_EQ(detected_rate(), 44100);
}

class FakeLinks : public LinkPorts {
public:
    bool Handles(uint32_t offset) const override { return offset >= 0x98 && offset <= 0x9C; }
    uint32_t Read(uint32_t offset, int size) override {
        reads.push_back({offset, size});
        return 0x01;
    }
    void Write(uint32_t offset, int size, uint32_t value) override { writes.push_back({offset, size, value}); }
    struct Access {
        uint32_t offset;
        int size;
        uint32_t value = 0;
    };
    std::vector<Access> reads, writes;
};

TEST_F(CardRegisters, LinkPortsGoToTheLinkModelsAndTheirEventsLatch) {
    FakeLinks links;
    card_.controller().AttachLinks(&links);
    Write32(0x99, 0x009E0621);
    Write8(0x98, 0x8F);
    EXPECT_EQ(Read8(0x98), 0x01u);
    Write8(reg::kBoardControl, 0x42);  // the controller's own
    ASSERT_EQ(links.writes.size(), 2u);
    EXPECT_EQ(links.writes[0].offset, 0x99u);
    EXPECT_EQ(links.writes[0].size, 4);
    EXPECT_EQ(links.writes[0].value, 0x009E0621u);
    EXPECT_EQ(links.reads.size(), 1u);
    EXPECT_EQ(Read8(reg::kBoardControl), 0x42u);

    ControllerEvents &events = card_.controller();
    events.LatchStatus(reg::kIrqMpu);  // masked: dropped
    EXPECT_EQ(Read16(reg::kIrqStatus), 0u);
    Write16(reg::kIrqMask, reg::kIrqMpu);
    events.LatchStatus(reg::kIrqMpu);
    EXPECT_EQ(Read16(reg::kIrqStatus), reg::kIrqMpu);
    EXPECT_TRUE(card_.controller().LineRaised());
    card_.controller().AttachLinks(nullptr);
}

TEST_F(CardRegisters, ResetRestoresDefaultsAndStopsTheEngines) {
    DmaBuffer buf(9600);
    ProgramMultichannel(buf, 2, 2, false);
    Write16(reg::kIrqMask, 0xFFFF);
    Write8(reg::kDmaStart, reg::kEngineMultiPlay);
    scheduler_.Advance(30 * kMillisecond);
    ASSERT_TRUE(card_.controller().LineRaised());
    card_.controller().Reset();
    EXPECT_FALSE(card_.controller().LineRaised());
    EXPECT_EQ(Read16(reg::kIrqMask), 0u);
    EXPECT_EQ(Read8(reg::kDmaStart), 0u);
    EXPECT_EQ(Read32(reg::kMultiPlayBase), 0u);
    EXPECT_EQ(Read8(reg::kDacFormat), 0x02u);
    EXPECT_EQ(scheduler_.PendingCount(), 0u);
}

}  // namespace
}  // namespace card_test
