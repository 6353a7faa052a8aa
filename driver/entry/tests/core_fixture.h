// A machine with the card on its PCI bus and the driver loaded onto it, with stand-ins for the
// pieces the driver's spine starts but that are built elsewhere (adapter-common object, combined
// miniports, converter and wave-in installers, timer, event list). The test program wraps the
// spine's calls into them at link time (tests/CMakeLists.txt); a fixture that wants the driver as
// built turns the stand-ins off. Every call of the spine into a stand-in is logged, so the order
// of the start shows; nothing of them may be left after removal.
#pragma once
#include <gtest/gtest.h>

#include <portcls.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_extension.h"
#include "subdevice_install.h"
#include "card_machine.h"
#include "machine/registry_hive.h"

namespace coretest {

// The Windows the machine runs: highest WDM version, and whether PortCls has port events.
struct MachineOs {
    UCHAR wdmMajor = 6;
    UCHAR wdmMinor = 1;
    bool portEvents = true;
};
extern MachineOs g_os;

// What the stand-ins saw, in order ("timer", "adapter Init", "install CP", "PostStart AA"...).
extern std::vector<std::string> g_calls;
// Live stand-in objects (adapter, miniports, timer).
extern int g_live;

struct FakeBehaviour {
    LONG digitalMode = 2;
    bool analogCapturePin = true;  // the analog miniport's capture bridge pins exist
    bool digitalCapturePin = true;
    NTSTATUS analogCreate = STATUS_SUCCESS;   // the analog miniport factory's answer
    NTSTATUS timerCreate = STATUS_SUCCESS;    // the timer factory's answer
    bool timerMade = true;                    // the timer factory gives a timer with its success
    bool eventListMade = true;                // the event list can be allocated
    NTSTATUS adapterCreate = STATUS_SUCCESS;  // the adapter factory's answer
    HardwareIdRecord seenHardwareId = {};
};
extern FakeBehaviour g_fake;

// Set while a CoreMachine lives (its default), the spine's pieces are the stand-ins; false: the
// driver's own pieces run.
extern bool g_standIns;
// The stand-ins' release of a client's ASIO buffers at its clean-up; NULL: nothing is released.
extern void (*g_releaseAsio)(PVOID AsioContext, PFILE_OBJECT FileObject);

class CoreMachine : public ::testing::Test, protected testnodes::CardMachine {
protected:
    explicit CoreMachine(const char *board = nullptr);
    ~CoreMachine() override;

    NTSTATUS Load();
    // AddDevice and the start request; the status of the start.
    NTSTATUS Start();
    NTSTATUS Remove();
    PDEVICE_OBJECT Fdo();
    DeviceExtensionLayout *Record() { return GetDeviceExtensionLayout(Fdo()); }

    // The device's "Settings" key (sub key when given) in the machine's hive.
    machine::RegistryHive::KeyPtr SettingsKey(const std::u16string &sub = u"", bool create = false);
    void PresetSetting(const std::u16string &name, ULONG value);
    std::optional<machine::RegistryHive::Value> Setting(const std::u16string &name, const std::u16string &sub = u"");
    // Names registered with PortCls, in order.
    std::vector<std::string> Subdevices();

    bool added_ = false;
    bool removed_ = false;
};

}  // namespace coretest
