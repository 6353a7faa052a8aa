#include "card_machine.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "machine/card/card.h"
#include "machine/machine_root.h"
#include "machine/process.h"
#include "outside.h"
#include "program_state.h"
#include "sim_session.h"
#include "user/host.h"

namespace paneltest {

CardMachineTest::CardMachineTest() = default;
CardMachineTest::~CardMachineTest() = default;

void CardMachineTest::SetUp() {
    MachineOptions options = Options();
    os_.emplace(options.os);
    std::string error;
    if (options.card) {
        klevra::sim::SessionOptions session;
        session.board = options.board;
        session.settings = options.settings;
        session_ = klevra::sim::SimSession::Start(session, &error);
    } else {
        session_ = std::make_unique<klevra::sim::SimSession>();
        if (!session_->Ready(&error)) session_.reset();
    }
    ASSERT_TRUE(session_) << error;
    if (options.device_server) outside::InstallVtDevice();
    shell_ = std::make_unique<win32::ProcessContext>("C:\\Windows\\explorer.exe");
    // The previous test's machine is gone, and with it what its programs registered.
    ResetProgramStateForNewProcess();
}

void CardMachineTest::TearDown() {
    // What the program's process leaves at its end (a setting written back) goes to this machine.
    if (session_) ResetProgramStateForNewProcess();
    shell_.reset();
    outside::ResetVtDevice();
    // The programs go before the driver whose objects they hold.
    win32::ResetUserMode();
    user::ResetWindowing();
    machine::ProcessTable::Current().Reset();
    session_.reset();
    os_.reset();
}

void CardMachineTest::RunFor(DWORD ms) { user::RunFor(machine::Nanoseconds(ms) * machine::kMillisecond); }

bool CardMachineTest::RunUntilExited(HANDLE process, DWORD ms) {
    for (DWORD waited = 0;; waited += 10) {
        user::RunUntilIdle();
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;
        if (waited >= ms) return false;
        RunFor(10);
    }
}

HWND CardMachineTest::WaitForWindow(const char *cls, const char *title, DWORD ms) {
    for (DWORD waited = 0;; waited += 10) {
        user::RunUntilIdle();
        if (HWND found = FindWindowA(cls, title)) return found;
        if (waited >= ms) return nullptr;
        RunFor(10);
    }
}

std::filesystem::path CardMachineTest::Host(const std::string &windows_name) const {
    std::u16string name(windows_name.begin(), windows_name.end());
    return *machine::MachineRoot::Current()->HostPath(name);
}

bool CardMachineTest::FileExists(const std::string &windows_name) const {
    std::error_code ec;
    return std::filesystem::exists(Host(windows_name), ec);
}

std::string CardMachineTest::ReadFile(const std::string &windows_name) const {
    std::ifstream in(Host(windows_name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::pair<std::string, std::string>> UserKeyValues(const std::string &path) {
    std::vector<std::pair<std::string, std::string>> values;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        char name[256] = {};
        BYTE data[1024] = {};
        DWORD chars = sizeof name, size = sizeof data - 1;
        if (RegEnumValueA(key, i, name, &chars, NULL, NULL, data, &size) != ERROR_SUCCESS) break;
        values.emplace_back(name, reinterpret_cast<char *>(data));
    }
    RegCloseKey(key);
    return values;
}

std::vector<std::string> CardMachineTest::LogFileLines(const std::string &windows_name) const {
    std::vector<std::string> lines;
    const std::string text = ReadFile(windows_name);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        const size_t body = line.find("ms: ");
        lines.push_back(body == std::string::npos ? line : line.substr(body + 4));
        at = end + 1;
    }
    return lines;
}

void CardMachineTest::WriteFile(const std::string &windows_name, const std::string &text) const {
    auto path = Host(windows_name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> CardMachineTest::FolderEntries(const std::string &windows_name) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(Host(windows_name), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void CardMachineTest::EnableDriverIniLog() { WriteFile("C:\\Windows\\system\\vtlKesso.ini", "[VT_LOG]\r\nOUTPUT_LOG=1\r\n"); }

std::string CardMachineTest::HardwareId() const { return session_->HardwareId(); }

uint64_t CardMachineTest::NowMs() const { return session_->Scheduler().Now() / machine::kMillisecond; }

void CardMachineTest::AdvanceClock(uint64_t ms) { session_->Scheduler().Advance(machine::Nanoseconds(ms) * machine::kMillisecond); }

std::optional<std::vector<uint8_t>> CardMachineTest::DriverSetting(const std::u16string &name) const {
    auto value = session_->Setting(name);
    if (!value) return std::nullopt;
    return value->data;
}

void CardMachineTest::WriteDriverSetting(const std::u16string &name, uint32_t value) {
    ASSERT_TRUE(session_->Preset(name, value));
}

std::vector<int32_t> CardMachineTest::DriverSettingWords(const std::u16string &name) const {
    auto bytes = DriverSetting(name);
    if (!bytes) return {};
    std::vector<int32_t> words(bytes->size() / sizeof(int32_t));
    std::memcpy(words.data(), bytes->data(), words.size() * sizeof(int32_t));
    return words;
}

std::vector<std::string> BoardNames() { return klevra::sim::BoardNames(); }

NTSTATUS CardMachineTest::RemoveCard() { return session_->Remove(); }

machine::card::Card &CardMachineTest::Card() const { return session_->Card(); }

machine::card::Controller &CardMachineTest::CardController() const { return session_->Card().controller(); }

}  // namespace paneltest
