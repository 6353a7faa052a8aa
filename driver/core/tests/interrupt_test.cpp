// The interrupt path on the simulated card: the card raises a source, the service routine
// acknowledges it, a DPC starts the work item, the work item sets the event a user process
// registered and enables the source again.
#include <wdm.h>

#include <string>
#include <vector>

#include "adapter_fixture.h"
#include "device_extension.h"
#include "adapter_parameters.h"
#include "interrupt_service.h"
#include "km/control.h"
#include "km/io/user_client.h"
#include "machine/bus.h"
#include "machine/process.h"
#include "notify_event_list.h"
#include "user_events.h"

namespace {

using machine::kMicrosecond;
using machine::kMillisecond;

CNotifyEventList *g_list = nullptr;

class InterruptMachine : public adaptertest::AdapterMachine {
protected:
    InterruptMachine() : panel_(machine::ProcessTable::Current().Create("panel")) {
        g_list = CreateNotifyEventList();
        AdapterPieces &c = g_adapterPieces;
        c.InterruptService = kDriverAdapterPieces.InterruptService;
        // The device record holds the event list before the adapter starts, as StartDevice makes it.
        c.InitializeDpcs = [](CAdapterCommon *adapter) {
            GetDeviceExtensionLayout(adapter->GetDeviceObject())->EventList = g_list;
            kDriverAdapterPieces.InitializeDpcs(adapter);
        };
        c.RemoveDpcs = kDriverAdapterPieces.RemoveDpcs;
        c.StartHardware = kDriverAdapterPieces.StartHardware;
        c.UpdateJackState = kDriverAdapterPieces.UpdateJackState;
    }
    ~InterruptMachine() override {
        ReleaseAdapter();
        DestroyNotifyEventList(g_list);
        ExFreePool(g_list);
        g_list = nullptr;
        machine::ProcessTable::Current().End(panel_);
    }

    void StartBoard(const char *board) {
        Plug(board);
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        ASSERT_NE(Adapter(), nullptr);
    }
    HANDLE Register(ULONG group, ULONG kind) {
        machine::ProcessScope scope(panel_);
        HANDLE handle = km::io::CreateUserEvent(panel_, true, false);
        EXPECT_EQ(RegisterEvent(g_list, handle, group, kind), STATUS_SUCCESS);
        return handle;
    }
    // Whether the process's event is set; clears it for the next look.
    bool TakeSet(HANDLE handle) { return testnodes::TakeUserEventSet(panel_, handle); }
    USHORT Mask() {
        USHORT mask = 0;
        Access()->ReadRegisterWord(0x44, &mask);
        return mask;
    }
    PUCHAR Port(UCHAR offset) { return reinterpret_cast<PUCHAR>(ULONG_PTR(Adapter()->IoBase() + offset)); }
    // Mask values written to 0x44 since the mark.
    std::vector<uint32_t> MaskWrites(size_t mark) {
        std::vector<uint32_t> values;
        for (const Write &w : WritesSince(mark))
            if (w.offset == 0x44) values.push_back(w.value);
        return values;
    }
    size_t Periods(uint32_t engine) {
        size_t n = 0;
        for (const auto &t : Controller().Trace())
            if (t.kind == machine::card::TraceKind::kPeriod && t.a == engine) ++n;
        return n;
    }

    machine::Process &panel_;
};

TEST_F(InterruptMachine, AJackChangeSetsTheRegisteredEventAndEnablesItsSourceAgain) {
    struct Case {
        const char *board;
        ULONG kind;   // what the board reports a jack change as
        ULONG other;  // what it does not
    };
    for (const Case &c :
         {Case{"J", kEventKindJackState, kEventKindJackSense}, Case{"B", kEventKindJackSense, kEventKindJackState}}) {
        SCOPED_TRACE(c.board);
        StartBoard(c.board);
        HANDLE wanted = Register(1, c.kind);
        HANDLE other = Register(1, c.other);
        HANDLE swapped = Register(c.kind, 1);
        ASSERT_TRUE(Mask() & kIrqGpio) << "the start-up enables the GPIO source";

        const size_t mark = Mark();
        Controller().SetJack(true);
        scheduler_.Advance(1 * kMillisecond);
        EXPECT_TRUE(TakeSet(wanted));
        EXPECT_FALSE(TakeSet(other));
        EXPECT_FALSE(TakeSet(swapped));
        // Acknowledged by clearing the bit, enabled again by the work item.
        const std::vector<uint32_t> writes = MaskWrites(mark);
        ASSERT_GE(writes.size(), 2u);
        EXPECT_EQ(writes.front() & kIrqGpio, 0u);
        EXPECT_NE(writes.back() & kIrqGpio, 0u);
        EXPECT_TRUE(Mask() & kIrqGpio);
        EXPECT_FALSE(machine::InterruptController::Current().IsRaised(Card().InterruptVector()));

        // The source works again: the next change is reported too.
        Controller().SetJack(false);
        scheduler_.Advance(1 * kMillisecond);
        EXPECT_TRUE(TakeSet(wanted));
        if (c.kind == kEventKindJackState) {
            JackStateRecord record = {};
            ASSERT_EQ(GetJackStateRecord(Adapter(), &record), STATUS_SUCCESS);
            EXPECT_EQ(record.Value[1], 1u);
            EXPECT_EQ(record.Value[3], 32u);
        }
        Stop();
    }
}

TEST_F(InterruptMachine, ABoardControllerReplySetsItsEventAndIsKeptForTheReader) {
    StartBoard("D");  // the board controller answers on the MPU-401 port
    HANDLE reply = Register(1, kEventKindControllerReply);
    HANDLE hdmi = Register(1, kEventKindHdmiMessage);
    ASSERT_TRUE(Mask() & kIrqMpuReceive);
    machine::card::chips::BoardController *controller = Card().links().Controller();
    ASSERT_NE(controller, nullptr);
    controller->SetReply(machine::card::chips::kOpPower, {'A', 'B', 'O', 'K'});

    // UART mode as the controller link enters it: its 0xFE acknowledgement stays out of messages.
    SetActiveSensingFilter(Adapter(), TRUE);
    WRITE_PORT_UCHAR(Port(0xA1), 0x3F);
    scheduler_.Advance(1 * kMillisecond);
    EXPECT_EQ(ExchangeLastByteWasFE(Adapter(), 0), 1);
    const UCHAR frame[] = {0xFB, 0xEF, 0x74, 0x01, 0x01, UCHAR(0xFB + 0xEF + 0x74 + 0x01 + 0x01)};
    for (UCHAR byte : frame) {
        while (READ_PORT_UCHAR(Port(0xA1)) & 0x40) scheduler_.Advance(50 * kMicrosecond);
        WRITE_PORT_UCHAR(Port(0xA0), byte);
    }
    scheduler_.Advance(10 * kMillisecond);

    EXPECT_TRUE(TakeSet(reply));
    EXPECT_FALSE(TakeSet(hdmi));
    ControllerMessage message = {};
    // Adapter parameter 30 hands the reply out and empties it.
    ASSERT_EQ(kDriverAdapterPieces.AccessParameter(Adapter(), kAdapterParameterControllerMessage, &message, NULL),
              STATUS_SUCCESS);
    EXPECT_EQ(message.Count, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(message.Bytes), 4), "ABOK");
    EXPECT_EQ(message.Bytes[4], 0);
    ASSERT_EQ(ReadControllerMessage(Adapter(), &message, FALSE), STATUS_SUCCESS);
    EXPECT_EQ(message.Count, 0) << "read and cleared";
    // The receive source stays enabled for the next reply.
    EXPECT_TRUE(Mask() & kIrqMpuReceive);

    // Thirty bytes without an end are dropped; an HDMI message ends in "NCOK".
    std::vector<uint8_t> bytes(30, 'x');
    for (uint8_t b : {'N', 'C', 'O', 'K'}) bytes.push_back(b);
    Card().links().Mpu().Receive(bytes, 100 * kMicrosecond);
    scheduler_.Advance(30 * kMillisecond);
    EXPECT_TRUE(TakeSet(hdmi));
    EXPECT_FALSE(TakeSet(reply));
    ASSERT_EQ(ReadControllerMessage(Adapter(), &message, TRUE), STATUS_SUCCESS);
    EXPECT_EQ(message.Count, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(message.Bytes), 4), "NCOK");
}

TEST_F(InterruptMachine, WithoutTheControllerLinkTheReceiveSourceIsMaskedNotLeftRaised) {
    StartBoard("B");
    ASSERT_FALSE(Mask() & kIrqMpuReceive);
    // Something enabled the source although the port is the MIDI port's.
    ASSERT_EQ(UpdateInterruptMask(Adapter(), kIrqMpuReceive, kIrqMpuReceive), STATUS_SUCCESS);
    WRITE_PORT_UCHAR(Port(0xA1), 0x3F);
    Card().links().Mpu().Receive({0x90, 0x40, 0x7F}, 100 * kMicrosecond);
    scheduler_.Advance(5 * kMillisecond);
    EXPECT_FALSE(Mask() & kIrqMpuReceive);
    EXPECT_FALSE(Controller().LineRaised());
    // The MIDI bytes are left for the MIDI port.
    EXPECT_GE(Card().links().Mpu().FifoCount(), 3u);
}

TEST_F(InterruptMachine, EveryPlaybackPeriodSetsTheDmaEvent) {
    StartBoard("B");
    HANDLE dma = Register(1, kEventKindDmaWork);
    HANDLE jack = Register(1, kEventKindJackSense);

    // The eight-channel engine (code 0, the default playback code) on a 4 KB buffer of four periods.
    std::vector<uint8_t> buffer(4096);
    const uint64_t physical = machine::PhysicalMemory::Current().Register(buffer.data(), buffer.size());
    WRITE_PORT_ULONG(reinterpret_cast<PULONG>(Port(0x20)), ULONG(physical));
    WRITE_PORT_ULONG(reinterpret_cast<PULONG>(Port(0x24)), 4096 / 4 - 1);
    WRITE_PORT_ULONG(reinterpret_cast<PULONG>(Port(0x28)), 1024 / 4 - 1);
    ASSERT_EQ(UpdateInterruptMask(Adapter(), kIrqMultiPlay, kIrqMultiPlay), STATUS_SUCCESS);
    WRITE_PORT_UCHAR(Port(0x40), 0x10);

    const uint32_t kMultiEngine = 4;
    size_t seen = Periods(kMultiEngine);
    int signalled = 0;
    for (int step = 0; step < 200; ++step) {
        scheduler_.Advance(500 * kMicrosecond);
        const size_t now = Periods(kMultiEngine);
        if (now == seen) continue;
        ASSERT_EQ(now, seen + 1) << "one period per step";
        seen = now;
        // Bus time of the service routine may carry its DPC past the step's end.
        scheduler_.Advance(100 * kMicrosecond);
        EXPECT_TRUE(TakeSet(dma)) << "period " << seen;
        EXPECT_TRUE(Mask() & kIrqMultiPlay);
        ++signalled;
    }
    EXPECT_GE(signalled, 4);
    EXPECT_FALSE(TakeSet(jack));
    InterruptCounters counters = {};
    ASSERT_EQ(GetInterruptCounters(Adapter(), &counters), STATUS_SUCCESS);
    EXPECT_EQ(counters.DmaWork, ULONG(signalled));
    EXPECT_EQ(counters.PlaybackInterrupts, ULONG(signalled));
    EXPECT_EQ(counters.RecordInterrupts, 0u);

    WRITE_PORT_UCHAR(Port(0x40), 0);
    machine::PhysicalMemory::Current().Unregister(buffer.data());
}

// Without memory for its interrupt state the routine could claim nothing and the board's raised
// GPIO line would stay raised: the start fails instead, and the machine runs on quietly.
TEST_F(InterruptMachine, WithoutItsInterruptStateTheStartFails) {
    Plug("D");
    km::pool::FailTag(kInterruptStatePoolTag);
    EXPECT_EQ(Start(), STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_EQ(km::pool::LiveBlocks(kInterruptStatePoolTag), 0u);
    scheduler_.Advance(10 * kMillisecond);
}

TEST_F(InterruptMachine, OutsideD0TheServiceRoutineLeavesTheCardAlone) {
    StartBoard("B");
    IAdapterPowerManagement *power = Adapter();
    POWER_STATE d3;
    d3.DeviceState = PowerDeviceD3;
    power->PowerChangeState(d3);
    const USHORT mask = Mask();
    const size_t mark = Mark();
    EXPECT_EQ(InterruptServiceRoutine(Adapter()->InterruptSync(), Adapter()), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(WritesSince(mark).empty());
    EXPECT_EQ(Mask(), mask);
}

TEST_F(InterruptMachine, TheStartUpRunsInOrder) {
    StartBoard("B");  // 4398 board with both AC'97 codecs and jack sense
    // Over the started card again, from a cleared mask and S/PDIF control.
    Card().ConfigWrite(0x0D, 1, 0);
    ASSERT_EQ(UpdateInterruptMask(Adapter(), 0, 0xFFFF), STATUS_SUCCESS);
    Access()->WriteRegisterByte(0x70, 0, 0xFF);
    adaptertest::g_log.clear();
    const size_t mark = Mark();
    ASSERT_EQ(StartHardware(Adapter()), STATUS_SUCCESS);
    EXPECT_EQ(Card().ConfigRead(0x0D, 1), 0x20u);

    std::vector<std::string> steps;
    for (const Write &w : WritesSince(mark)) {
        char text[32];
        switch (w.offset) {
            case 0x50:
            case 0xD4:
            case 0xD8:
            case 0xC2:
            case 0x44:
            case 0x70:
            case 0xA8:
            case 0xA5:
            case 0xAA:
                std::snprintf(text, sizeof text, "%02X=%X", w.offset, w.value);
                steps.push_back(text);
                break;
            default:
                break;
        }
    }
    const std::vector<std::string> expected = {
        "D4=11", "D8=11", "C2=10", "44=100", "70=20", "A8=1CC", "44=900", "A5=1", "70=22",
    };
    EXPECT_EQ(steps, expected);
    const std::vector<std::string> calls = {"parameter 22", "init ac97-0", "init ac97-1"};
    EXPECT_EQ(adaptertest::g_log, calls);
}

}  // namespace
