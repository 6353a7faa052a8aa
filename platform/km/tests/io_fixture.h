// A fresh machine root per test (temporary folders and hive) with processes, device interfaces
// and the fault log emptied afterwards, and a plain PCI function with a 256-byte config space.
#pragma once
#include <gtest/gtest.h>
#include <wdm.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/device_interfaces.h"
#include "machine/fault_log.h"
#include "machine/machine_root.h"
#include "machine/pci.h"
#include "machine/process.h"

namespace iotest {

class PlainPciFunction : public machine::PciFunction {
public:
    PlainPciFunction() {
        const uint32_t ids = 0x00081102;  // vendor 1102, device 0008
        std::memcpy(config, &ids, 4);
        config[0x08] = 0x05;  // revision
    }
    uint32_t ConfigRead(uint32_t offset, int size) override {
        reads.push_back({offset, size});
        uint32_t v = 0;
        std::memcpy(&v, config + offset, size);
        return v;
    }
    void ConfigWrite(uint32_t offset, int size, uint32_t value) override {
        writes.push_back({offset, size});
        std::memcpy(config + offset, &value, size);
    }
    std::vector<std::string> HardwareIds() override {
        return {"PCI\\VEN_1102&DEV_0008&SUBSYS_00211102&REV_05", "PCI\\VEN_1102&DEV_0008&SUBSYS_00211102",
                "PCI\\VEN_1102&DEV_0008"};
    }
    std::string InstanceId() override { return "4&1A2B3C4D&0&00E0"; }
    uint32_t IoBase() override { return 0xE000; }
    uint32_t IoLength() override { return 256; }
    uint32_t InterruptVector() override { return 17; }

    struct Access {
        uint32_t offset;
        int size;
        bool operator==(const Access &) const = default;
    };
    uint8_t config[256] = {};
    std::vector<Access> reads, writes;
};

class MachineTest : public ::testing::Test {
protected:
    MachineTest() : root_(std::make_unique<machine::MachineRoot>(dir_.Path())), scope_(std::in_place, *root_) {
        machine::FaultLog::Current().Clear();
    }
    ~MachineTest() override {
        machine::ProcessTable::Current().Reset();
        machine::DeviceInterfaceList::Current().Reset();
    }
    // The machine stops and starts again on the same root.
    void RestartMachine() {
        scope_.reset();
        root_.reset();
        root_ = std::make_unique<machine::MachineRoot>(dir_.Path());
        scope_.emplace(*root_);
    }
    std::filesystem::path DriveC() const { return dir_.Path() / "drive_c"; }

    machine::TemporaryDirectory dir_;
    std::unique_ptr<machine::MachineRoot> root_;
    std::optional<machine::ScopedMachineRoot> scope_;
};

inline UNICODE_STRING Name(const wchar_t *text) {
    UNICODE_STRING s;
    RtlInitUnicodeString(&s, text);
    return s;
}

}  // namespace iotest
