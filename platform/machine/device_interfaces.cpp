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
    std::lock_guard<std::mutex> g(lock_);
    for (Entry &e : entries_) {
        if (EqualsNoCase(StripPrefix(e.link), StripPrefix(link))) {
            e.enabled = enabled;
            return true;
        }
    }
    return false;
}

std::vector<std::u16string> DeviceInterfaceList::Enumerate(const GuidBytes &interface_class) {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::u16string> paths;
    for (const Entry &e : entries_) {
        if (e.enabled && e.interface_class == interface_class) paths.push_back(u"\\\\?\\" + e.link.substr(4));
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
    std::lock_guard<std::mutex> g(lock_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry &e) { return e.device == device; }),
                   entries_.end());
}

void DeviceInterfaceList::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
}

}  // namespace machine
