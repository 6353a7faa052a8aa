#include "device_interfaces.h"

#include <algorithm>

#include "machine/wide_text.h"

namespace machine {

namespace {

// Both prefixes name the same object-manager directory.
std::u16string_view StripPrefix(std::u16string_view path) {
    if (path.size() >= 4 && (path.substr(0, 4) == u"\\??\\" || path.substr(0, 4) == u"\\\\?\\")) {
        return path.substr(4);
    }
    return std::u16string_view();
}

std::u16string UserPath(const std::u16string &link) { return u"\\\\?\\" + link.substr(4); }

}  // namespace

DeviceInterfaceList &DeviceInterfaceList::Current() {
    static DeviceInterfaceList list;
    return list;
}

void DeviceInterfaceList::Register(const GuidBytes &interface_class, std::u16string_view base_link,
                                   std::u16string_view reference_string, void *device) {
    std::u16string link(base_link);
    if (!reference_string.empty()) {
        link += u'\\';
        link += reference_string;
    }
    std::lock_guard<std::mutex> g(lock_);
    for (const Entry &e : entries_) {
        if (EqualsNoCase(e.link, link)) return;
    }
    entries_.push_back(Entry{interface_class, std::u16string(base_link), link, device, false});
}

bool DeviceInterfaceList::SetEnabled(std::u16string_view link, bool enabled) {
    std::vector<DeviceChange> changes;
    bool found = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (Entry &e : entries_) {
            if (!EqualsNoCase(StripPrefix(e.link), StripPrefix(link))) continue;
            if (e.enabled != enabled) {
                changes.push_back({enabled ? DeviceChange::Kind::kArrival : DeviceChange::Kind::kRemoval,
                                   e.interface_class, UserPath(e.link), e.device});
            }
            e.enabled = enabled;
            found = true;
            break;
        }
    }
    Tell(changes);
    return found;
}

std::vector<std::u16string> DeviceInterfaceList::Enumerate(const GuidBytes &interface_class) {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::u16string> paths;
    for (const Entry &e : entries_) {
        if (e.enabled && e.interface_class == interface_class) paths.push_back(UserPath(e.link));
    }
    return paths;
}

std::vector<std::u16string> DeviceInterfaceList::EnumerateAll() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::u16string> paths;
    for (const Entry &e : entries_) {
        if (e.enabled) paths.push_back(UserPath(e.link));
    }
    return paths;
}

void *DeviceInterfaceList::Resolve(std::u16string_view path, std::u16string *file_name) {
    std::u16string_view wanted = StripPrefix(path);
    if (wanted.empty()) return nullptr;
    std::lock_guard<std::mutex> g(lock_);
    const Entry *best = nullptr;
    for (const Entry &e : entries_) {
        std::u16string_view link = StripPrefix(e.link);
        if (!e.enabled || wanted.size() < link.size() || !EqualsNoCase(wanted.substr(0, link.size()), link)) continue;
        if (wanted.size() > link.size() && wanted[link.size()] != u'\\') continue;
        if (!best || e.link.size() > best->link.size()) best = &e;  // the longest reference string wins
    }
    if (!best) return nullptr;
    if (file_name) *file_name = std::u16string(wanted.substr(best->base_link.size() - 4));
    return best->device;
}

void DeviceInterfaceList::RemoveDevice(void *device) {
    std::vector<DeviceChange> changes;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const Entry &e : entries_) {
            if (e.device == device && e.enabled)
                changes.push_back({DeviceChange::Kind::kRemoval, e.interface_class, UserPath(e.link), e.device});
        }
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.device == device; }),
                       entries_.end());
    }
    Tell(changes);
}

void DeviceInterfaceList::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
}

void DeviceInterfaceList::SetListener(DeviceChangeListener listener) {
    std::lock_guard<std::mutex> g(listener_lock_);
    listener_ = std::move(listener);
}

void DeviceInterfaceList::DeviceRemoval(void *device, bool complete) {
    DeviceChange change;
    change.kind = complete ? DeviceChange::Kind::kRemoveComplete : DeviceChange::Kind::kQueryRemove;
    change.device = device;
    Tell({change});
}

void DeviceInterfaceList::Tell(const std::vector<DeviceChange> &changes) {
    if (changes.empty()) return;
    DeviceChangeListener listener;
    {
        std::lock_guard<std::mutex> g(listener_lock_);
        listener = listener_;
    }
    if (!listener) return;
    for (const DeviceChange &c : changes) listener(c);
}

}  // namespace machine
