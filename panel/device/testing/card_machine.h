// The machine the control panel meets: the card of a chosen board on the PCI bus with the klevra
// driver started on it (or the machine alone), the Windows version chosen, the device server
// installed (or not), and the test thread acting as a program of the machine (the shell that
// starts programs and looks at their windows). One per test; the control panel's libraries, which
// the test runs in its own process, start each test as a new process of the program would.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "machine/os_config.h"
#include "win32/user_mode.h"

namespace klevra::sim {
class SimSession;
}
namespace machine::card {
class Card;
class Controller;
}

namespace paneltest {

// The boards the driver starts on, by name.
std::vector<std::string> BoardNames();

struct MachineOptions {
    std::string board = "A";
    bool card = true;  // the card on the bus with the driver started
    machine::OsVersion os = machine::OsVersion::kSeven;
    bool device_server = true;
    // The driver's "Settings" values (4-byte binary) written before it starts.
    std::vector<std::pair<std::u16string, uint32_t>> settings;
};

// The values of an HKCU key by name, in enumeration order (data up to the first zero); none when
// the key is missing.
std::vector<std::pair<std::string, std::string>> UserKeyValues(const std::string &path);

class CardMachineTest : public ::testing::Test {
protected:
    CardMachineTest();
    ~CardMachineTest() override;

    // What the machine is made of; tests of a table override it.
    virtual MachineOptions Options() const { return MachineOptions(); }

    void SetUp() override;
    void TearDown() override;

    // Runs the program threads, this thread's messages and the machine's events for that much
    // virtual time.
    void RunFor(DWORD ms);
    // Until the process ends (true) or that much virtual time has passed.
    bool RunUntilExited(HANDLE process, DWORD ms);
    // Until a top-level window of that class and title exists; nullptr after that much virtual time.
    HWND WaitForWindow(const char *cls, const char *title, DWORD ms);

    // Files of the machine by their Windows names.
    std::filesystem::path Host(const std::string &windows_name) const;
    bool FileExists(const std::string &windows_name) const;
    std::string ReadFile(const std::string &windows_name) const;
    void WriteFile(const std::string &windows_name, const std::string &text) const;
    // The lines of the program's log file, each without its time prefix ("...ms: ").
    std::vector<std::string> LogFileLines(const std::string &windows_name) const;
    // The entries of a folder (file and folder names), sorted.
    std::vector<std::string> FolderEntries(const std::string &windows_name) const;

    // The shared driver INI's log switch ([VT_LOG] OUTPUT_LOG).
    void EnableDriverIniLog();
    // "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx", the card's hardware id as Windows lists it.
    std::string HardwareId() const;
    // The machine's virtual time.
    uint64_t NowMs() const;
    // Moves the virtual clock without running the programs (a machine without the card has no
    // events to run on the way).
    void AdvanceClock(uint64_t ms);

    // The bytes of a value of the driver's "Settings" key; nullopt when it is not there.
    std::optional<std::vector<uint8_t>> DriverSetting(const std::u16string &name) const;
    // Writes a 4-byte value of that key, as an installer would; a started driver does not see it
    // until it reads the value again.
    void WriteDriverSetting(const std::u16string &name, uint32_t value);
    void WriteDriverSetting(const char *name, DWORD value) {
        WriteDriverSetting(std::u16string(name, name + std::strlen(name)), value);
    }
    // The same as 32-bit words (empty when it is not there).
    std::vector<int32_t> DriverSettingWords(const std::u16string &name) const;
    // Takes the card's device away, as the system does when the card goes (the programs hear of
    // it through their device notifications); the status of the removal.
    NTSTATUS RemoveCard();
    // The card: its input jacks.
    machine::card::Card &Card() const;
    // The card's controller: what its playback engines carried.
    machine::card::Controller &CardController() const;

private:
    std::unique_ptr<klevra::sim::SimSession> session_;
    std::optional<machine::ScopedOs> os_;
    std::unique_ptr<win32::ProcessContext> shell_;
};

}  // namespace paneltest
