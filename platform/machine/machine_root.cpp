#include "machine_root.h"

#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "machine/wide_text.h"

namespace machine {

namespace {

std::atomic<MachineRoot *> g_current{nullptr};

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool ValidComponent(std::u16string_view name) {
    for (char16_t c : name) {
        if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' || c == u'?' || c == u'*' ||
            c == u'/') {
            return false;
        }
    }
    return true;
}

}  // namespace

MachineRoot::MachineRoot(std::filesystem::path host_dir, std::string user_name)
    : host_dir_(std::move(host_dir)), drive_c_(host_dir_ / "drive_c"), user_name_(std::move(user_name)) {
    const std::filesystem::path user = drive_c_ / "Users" / user_name_ / "AppData";
    for (const auto &dir : {drive_c_ / "Windows" / "System32" / "drivers", drive_c_ / "Program Files",
                            drive_c_ / "ProgramData", user / "Roaming", user / "Local"}) {
        std::filesystem::create_directories(dir);
    }
    hive_ = std::make_unique<RegistryHive>(host_dir_ / "registry.hive");
    // The keys every installation has; ZwCreateKey creates only the last key of a path.
    for (const char16_t *key : {u"Machine\\Software\\Classes", u"Machine\\Software\\Microsoft\\Windows\\CurrentVersion",
                                u"Machine\\System\\CurrentControlSet\\Services",
                                u"Machine\\System\\CurrentControlSet\\Control\\Class",
                                u"Machine\\System\\CurrentControlSet\\Enum", u"User\\.DEFAULT\\Software",
                                u"Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts"}) {
        hive_->CreateKey(hive_->Root(), key);
    }
    // Where the profiles and the user's folders are, as every installation records them (values a
    // machine kept between runs stay as they are).
    auto standard_string = [&](std::u16string_view path, std::u16string_view name, uint32_t type,
                               const std::u16string &text) {
        RegistryHive::KeyPtr key = hive_->CreateKey(hive_->Root(), path);
        if (!key || hive_->QueryValue(key, name)) return;
        hive_->SetValue(key, name, type, text.c_str(), (text.size() + 1) * sizeof(char16_t));
    };
    const uint32_t kString = 1, kExpandString = 2;  // REG_SZ, REG_EXPAND_SZ
    standard_string(u"Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", u"ProfilesDirectory",
                    kExpandString, u"%SystemDrive%\\Users");
    const std::u16string user_key = u"User\\" + Utf8ToUtf16(user_name_) + u"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
    standard_string(user_key + u"\\Shell Folders", u"AppData", kString, UserDataDir());
}

MachineRoot::~MachineRoot() {
    MachineRoot *self = this;
    g_current.compare_exchange_strong(self, nullptr);
    hive_->Flush();
}

MachineRoot *MachineRoot::Current() { return g_current.load(); }

std::u16string MachineRoot::UserDataDir() const {
    return u"C:\\Users\\" + Utf8ToUtf16(user_name_) + u"\\AppData\\Roaming";
}

std::u16string MachineRoot::LocalDataDir() const {
    return u"C:\\Users\\" + Utf8ToUtf16(user_name_) + u"\\AppData\\Local";
}

std::optional<std::filesystem::path> MachineRoot::HostPath(std::u16string_view name, PathStatus *status) const {
    PathStatus dummy;
    if (!status) status = &dummy;
    *status = PathStatus::kInvalid;

    std::vector<std::u16string> parts;
    std::u16string_view rest;
    bool slash_separates = false;  // the Win32 drive form also takes '/'
    auto drive_then = [&](std::u16string_view after_prefix) -> bool {
        if (after_prefix.size() < 2 || !IsDriveLetter(after_prefix[0]) || after_prefix[1] != u':') return false;
        if (FoldCase(after_prefix[0]) != u'C') {
            *status = PathStatus::kUnknownDevice;
            return false;
        }
        rest = after_prefix.substr(2);
        return rest.empty() || rest[0] == u'\\' || (slash_separates && rest[0] == u'/');
    };

    if (StartsWithNoCase(name, u"\\SystemRoot") &&
        (name.size() == 11 || name[11] == u'\\')) {
        parts.push_back(u"Windows");
        rest = name.substr(11);
    } else if (StartsWithNoCase(name, u"\\??\\")) {
        if (!drive_then(name.substr(4))) return std::nullopt;
    } else if (StartsWithNoCase(name, u"\\DosDevices\\")) {
        if (!drive_then(name.substr(12))) return std::nullopt;
    } else if (StartsWithNoCase(name, u"\\\\?\\")) {
        if (!drive_then(name.substr(4))) return std::nullopt;
    } else if (name.size() >= 2 && IsDriveLetter(name[0]) && name[1] == u':') {
        slash_separates = true;
        if (!drive_then(name) || rest.empty()) {
            // "C:" alone or "C:file" is relative to a current directory, which is not ours to know.
            if (*status != PathStatus::kUnknownDevice) *status = PathStatus::kInvalid;
            return std::nullopt;
        }
    } else {
        // A host path ("/etc/passwd") or a relative or unknown name.
        *status = !name.empty() && name[0] == u'/' ? PathStatus::kOutsideRoot : PathStatus::kInvalid;
        return std::nullopt;
    }

    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && rest[end] != u'\\' && !(slash_separates && rest[end] == u'/')) ++end;
        std::u16string_view part = rest.substr(start, end - start);
        if (part.empty() || part == u".") {
        } else if (part == u"..") {
            if (parts.empty()) {
                *status = PathStatus::kOutsideRoot;
                return std::nullopt;
            }
            parts.pop_back();
        } else if (!ValidComponent(part)) {
            *status = PathStatus::kInvalid;
            return std::nullopt;
        } else {
            parts.emplace_back(part);
        }
        start = end + 1;
    }

    std::filesystem::path host = drive_c_;
    bool exists = true;  // once a component is missing, the rest cannot exist either
    for (const auto &part : parts) {
        std::string wanted = Utf16ToUtf8(part);
        if (exists) {
            std::string match;
            std::error_code ec;
            for (auto it = std::filesystem::directory_iterator(host, ec);
                 !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
                std::string entry = it->path().filename().string();
                if (entry == wanted) {
                    match = entry;
                    break;
                }
                if (match.empty() && EqualsNoCase(Utf8ToUtf16(entry), part)) match = entry;
            }
            if (match.empty()) {
                exists = false;
                host /= wanted;
            } else {
                host /= match;
                if (std::filesystem::is_symlink(std::filesystem::symlink_status(host, ec))) {
                    *status = PathStatus::kOutsideRoot;
                    return std::nullopt;
                }
            }
        } else {
            host /= wanted;
        }
    }
    *status = PathStatus::kOk;
    return host;
}

ScopedMachineRoot::ScopedMachineRoot(MachineRoot &root) : previous_(g_current.exchange(&root)) {}

ScopedMachineRoot::~ScopedMachineRoot() { g_current.store(previous_); }

TemporaryDirectory::TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "klevra-machine-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    path_ = buf.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace machine
