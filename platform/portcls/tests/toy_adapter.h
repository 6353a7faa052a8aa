// A toy adapter driver on a toy PCI function: DriverEntry, AddDevice and StartDevice as an adapter
// driver writes them, StartDevice installing the toy topology and wave pair. The fixture loads it
// onto a fresh machine and removes it at the end, checking that nothing is left.
#pragma once
#include <portcls.h>

#include "machine/machine_root.h"
#include "machine/pci.h"
#include "portcls/audio_stack.h"
#include "toy_miniports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace toy {

class Card final : public machine::PciFunction {
public:
    uint32_t ConfigRead(uint32_t, int) override { return 0; }
    void ConfigWrite(uint32_t, int, uint32_t) override {}
    std::vector<std::string> HardwareIds() override {
        return {"PCI\\VEN_1412&DEV_1724&SUBSYS_36771412&REV_01", "PCI\\VEN_1412&DEV_1724&SUBSYS_36771412"};
    }
    std::string InstanceId() override { return "4&1F2E3D4C&0&00E0"; }
    uint32_t IoBase() override { return 0xE000; }
    uint32_t IoLength() override { return 0x100; }
    uint32_t InterruptVector() override { return 17; }
};

// What the toy StartDevice was given.
struct StartRecord {
    int calls = 0;
    PDEVICE_OBJECT device = nullptr;
    ULONG ioBase = 0;
    ULONG ioLength = 0;
    ULONG vector = 0;
    ULONG entries = 0;
    NTSTATUS installStatus = STATUS_SUCCESS;
};
extern StartRecord g_start;
// The topology miniport of the last install (no reference).
extern PUNKNOWN g_topologyMiniport;

// What a driver's subdevice installer does for the pair: ports, Init, registration, connections.
NTSTATUS InstallPair(PDEVICE_OBJECT device);

class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Removal as Plug and Play sends it; TearDown then checks what is left.
    NTSTATUS Remove();

    PDEVICE_OBJECT Device() { return g_start.device; }
    void OpenWavePin(ULONG pin, ULONG rate);

    std::filesystem::path dir_;
    std::unique_ptr<machine::MachineRoot> root_;
    std::unique_ptr<machine::ScopedMachineRoot> scoped_root_;
    Card card_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
    bool removed_ = false;
    std::unique_ptr<pcsim::KsFilter> filter_;
    std::unique_ptr<pcsim::KsPin> pin_;
};

}  // namespace toy
