#include "sim_session.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "device_extension.h"
#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"
#include "portcls/audio_stack.h"

namespace klevra::sim {

namespace {

// The driver reads its effects data from the Windows "System" folder; the build makes our files.
const char *const kEffectsDataFiles[] = {"VtlFltr.dll", "KessoFltr.dll"};

bool InstallEffectsData(machine::MachineRoot &root, std::string *error) {
    for (const char *name : kEffectsDataFiles) {
        const std::filesystem::path from = std::filesystem::path(KLEVRA_EFFECTS_DATA_DIR) / name;
        std::ifstream in(from, std::ios::binary);
        if (!in) {
            *error = "the effects data file " + from.string() + " is missing (build the project first)";
            return false;
        }
        std::u16string windowsName = u"C:\\Windows\\System\\";
        for (const char *c = name; *c != '\0'; ++c) windowsName += char16_t(*c);
        const std::optional<std::filesystem::path> to = root.HostPath(windowsName);
        if (!to) {
            *error = "no place for the effects data in the machine root";
            return false;
        }
        std::filesystem::create_directories(to->parent_path());
        std::ofstream out(*to, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
        if (!out) {
            *error = "cannot write " + to->string();
            return false;
        }
    }
    return true;
}

std::string StatusText(NTSTATUS status) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", unsigned(status));
    return text;
}

}  // namespace

std::vector<std::string> BoardNames() {
    std::vector<std::string> names;
    for (const machine::card::BoardDescription &board : machine::card::Boards()) names.push_back(board.name);
    return names;
}

SimSession::SimSession(const std::filesystem::path &machineDir) : schedulerScope_(scheduler_) {
    std::filesystem::path dir = machineDir;
    if (dir.empty()) {
        tempDir_.emplace();
        dir = tempDir_->Path();
    }
    std::error_code ec;
    if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
        setupError_ = "the machine folder " + dir.string() + " is not a folder";
        return;
    }
    // The hive keeps a damaged file aside as ".bad" and starts empty: the same file (inode) there
    // afterwards tells that this start replaced it.
    const std::filesystem::path hive = dir / "registry.hive";
    struct stat before = {};
    const bool hadHive = stat(hive.c_str(), &before) == 0;
    try {
        root_ = std::make_unique<machine::MachineRoot>(dir);
    } catch (const std::filesystem::filesystem_error &e) {
        setupError_ = "the machine folder " + dir.string() + " cannot be used: " + e.code().message();
        return;
    }
    rootScope_.emplace(*root_);
    struct stat aside = {};
    if (hadHive && stat((hive.string() + ".bad").c_str(), &aside) == 0 && aside.st_ino == before.st_ino &&
        aside.st_dev == before.st_dev) {
        notices_.push_back("the machine's registry " + hive.string() + " was damaged and starts anew; the damaged file is kept as " +
                           hive.string() + ".bad");
    }
    InstallEffectsData(*root_, &setupError_);
}

bool SimSession::Ready(std::string *error) const {
    if (setupError_.empty()) return true;
    *error = setupError_;
    return false;
}

bool SimSession::Plug(const std::string &board, std::string *error) {
    if (card_) {
        *error = "the machine already has its card";
        return false;
    }
    const machine::card::BoardDescription *description =
        board.empty() ? &machine::card::DefaultBoard() : machine::card::FindBoard(board);
    if (description == nullptr) {
        *error = "unknown board \"" + board + "\"";
        return false;
    }
    card_ = std::make_unique<machine::card::Card>(*description);
    pdo_ = km::io::CreatePciPdo(*card_);
    return true;
}

bool SimSession::Preset(const std::u16string &name, uint32_t value) {
    machine::RegistryHive::KeyPtr key = SettingsKey(true);
    if (!key) return false;
    root_->Registry().SetValue(key, name, machine::RegistryHive::kBinary, &value, sizeof(value));
    return true;
}

NTSTATUS SimSession::LoadAndStart() {
    if (!card_) return STATUS_NO_SUCH_DEVICE;
    if (driver_ == nullptr) {
        NTSTATUS status = km::io::LoadDriver(DriverEntry, u"klevra", &driver_);
        if (!NT_SUCCESS(status)) return status;
    }
    started_ = true;
    return km::io::AddAndStartDevice(driver_, pdo_);
}

NTSTATUS SimSession::Remove() {
    if (!started_) return STATUS_SUCCESS;
    started_ = false;
    return km::io::RemoveDevice(pdo_);
}

std::unique_ptr<SimSession> SimSession::Start(const SessionOptions &options, std::string *error) {
    auto session = std::make_unique<SimSession>(options.machineDir);
    if (!session->Ready(error) || !session->Plug(options.board, error)) return nullptr;
    for (const auto &[name, value] : options.settings) {
        if (!session->Preset(name, value)) {
            *error = "the device's Settings key cannot be made";
            return nullptr;
        }
    }
    const NTSTATUS status = session->LoadAndStart();
    if (!NT_SUCCESS(status)) {
        *error = "starting the driver failed with status " + StatusText(status);
        return nullptr;
    }
    return session;
}

SimSession::~SimSession() {
    Remove();
    if (driver_ != nullptr) km::io::UnloadDriver(driver_);
    if (pdo_ != nullptr) km::io::DeletePciPdo(pdo_);
    machine::DeviceInterfaceList::Current().Reset();
    machine::ProcessTable::Current().Reset();
    if (card_) machine::InterruptController::Current().Disconnect(card_->InterruptVector());
    card_.reset();
    rootScope_.reset();
    root_.reset();
}

PDEVICE_OBJECT SimSession::Fdo() const { return IoGetAttachedDevice(pdo_); }

void SimSession::Advance(uint64_t ns) { scheduler_.Advance(machine::Nanoseconds(ns)); }

NTSTATUS SimSession::Restart() {
    NTSTATUS status = Remove();
    if (!NT_SUCCESS(status)) return status;
    if (driver_ != nullptr) km::io::UnloadDriver(driver_);
    driver_ = nullptr;
    return LoadAndStart();
}

std::string SimSession::HardwareId() const {
    char id[64];
    snprintf(id, sizeof(id), "PCI\\VEN_%04X&DEV_%04X&SUBSYS_%04X%04X", unsigned(machine::card::kControllerVendorId),
             unsigned(machine::card::kControllerDeviceId), unsigned(card_->board().subsystem_device),
             unsigned(card_->board().subsystem_vendor));
    return id;
}

machine::RegistryHive::KeyPtr SimSession::SettingsKey(bool create) {
    if (pdo_ == nullptr) return nullptr;
    WCHAR name[128] = {};
    ULONG length = 0;
    if (!NT_SUCCESS(IoGetDeviceProperty(pdo_, DevicePropertyDriverKeyName, sizeof(name), name, &length))) {
        return nullptr;
    }
    const std::u16string path = u"Machine\\System\\CurrentControlSet\\Control\\Class\\" +
                                std::u16string(reinterpret_cast<const char16_t *>(name)) + u"\\Settings";
    machine::RegistryHive &hive = root_->Registry();
    return create ? hive.CreateKey(hive.Root(), path) : hive.OpenKey(hive.Root(), path);
}

std::optional<machine::RegistryHive::Value> SimSession::Setting(const std::u16string &name) {
    machine::RegistryHive::KeyPtr key = SettingsKey(false);
    if (!key) return std::nullopt;
    return root_->Registry().QueryValue(key, name);
}

}  // namespace klevra::sim
