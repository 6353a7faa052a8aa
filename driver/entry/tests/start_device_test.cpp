// The driver's own StartDevice creating the adapter-common object on the card.
#include "adapter_fixture.h"

#include <algorithm>

#include "device_extension.h"
#include "km/control.h"
#include "km/io/pnp_loader.h"
#include "portcls/audio_stack.h"

namespace {

// StartDevice of the driver itself creates the adapter, runs its Init on the card and installs
// the analog device; removal releases the adapter again.
TEST(StartDevice, CreatesAndInitialisesTheAdapterOnTheCard) {
    machine::TemporaryDirectory dir;
    machine::MachineRoot root(dir.Path());
    machine::ScopedMachineRoot rootScope(root);
    machine::Scheduler scheduler;
    machine::ScopedScheduler schedulerScope(scheduler);
    machine::card::Card card(*machine::card::FindBoard("B"));
    PDEVICE_OBJECT pdo = km::io::CreatePciPdo(card);
    PDRIVER_OBJECT driver = nullptr;
    ASSERT_EQ(km::io::LoadDriver(DriverEntry, u"klevra", &driver), STATUS_SUCCESS);
    const uint64_t adapters = km::pool::LiveBlocks(kAdapterPoolTag);
    NTSTATUS status = km::io::AddAndStartDevice(driver, pdo);
    EXPECT_EQ(status, STATUS_SUCCESS) << km::debug::Output();
    std::vector<std::u16string> names;
    for (const pcsim::Subdevice &s : pcsim::ListSubdevices(IoGetAttachedDevice(pdo))) names.push_back(s.name);
    EXPECT_NE(std::find(names.begin(), names.end(), u"AA_Wave"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), u"AA_Topology"), names.end());
    EXPECT_GT(km::pool::LiveBlocks(kAdapterPoolTag), adapters);
    // Init ran on board B: the DAC format is programmed.
    bool format = false;
    for (const auto &e : card.controller().Trace()) {
        if (e.kind == machine::card::TraceKind::kWrite && e.a == 0x60 && (e.c & 0xF7) == 0xD2) format = true;
    }
    EXPECT_TRUE(format);
    EXPECT_EQ(km::io::RemoveDevice(pdo), STATUS_SUCCESS);
    // The last word written to the interrupt mask: removal leaves every source masked.
    LONG lastMask = -1;
    for (const auto &e : card.controller().Trace()) {
        if (e.kind == machine::card::TraceKind::kWrite && e.a == 0x44) lastMask = LONG(e.c);
    }
    EXPECT_EQ(lastMask, 0) << "removal released the adapter";
    EXPECT_EQ(km::pool::LiveBlocks(kAdapterPoolTag), adapters);
    km::io::UnloadDriver(driver);
    km::io::DeletePciPdo(pdo);
    machine::InterruptController::Current().Disconnect(card.InterruptVector());
}

}  // namespace
