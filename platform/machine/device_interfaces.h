// Device interfaces the drivers of the machine registered, by class GUID: what SetupAPI lists for
// user mode and what opening an interface path reaches.
//
// A link is kept as the kernel names it, "\??\PCI#VEN_..#<instance>#{class-guid}" followed by
// "\<reference string>" when there is one; user mode sees the same name with the "\\?\" prefix.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

using GuidBytes = std::array<uint8_t, 16>;  // a GUID as it lies in memory

// What user mode hears of devices: an interface enabled (arrival) or disabled (removal), and a
// device's removal, asked before the driver sees it and told after.
struct DeviceChange {
    enum class Kind { kArrival, kRemoval, kQueryRemove, kRemoveComplete };
    Kind kind;
    GuidBytes interface_class{};  // arrival and removal
    std::u16string path;          // arrival and removal: the interface's "\\?\..." path
    void *device = nullptr;       // the device the interface or removal belongs to
};
using DeviceChangeListener = std::function<void(const DeviceChange &)>;

class DeviceInterfaceList {
public:
    static DeviceInterfaceList &Current();

    // Records the interface (disabled) unless the same link is already known. device is the
    // kernel's device object, opaque here.
    void Register(const GuidBytes &interface_class, std::u16string_view base_link,
                  std::u16string_view reference_string, void *device);
    // False when the link (base link and reference string) is unknown.
    bool SetEnabled(std::u16string_view link, bool enabled);
    // User-mode paths ("\\?\...") of the enabled interfaces of a class, in registration order.
    std::vector<std::u16string> Enumerate(const GuidBytes &interface_class);
    // The same for every class.
    std::vector<std::u16string> EnumerateAll();

    // The device an interface path leads to ("\\?\..." or "\??\..." followed by anything), and
    // the file name the driver sees: the reference string and whatever followed it ("\ASIO").
    // nullptr when no enabled interface matches.
    void *Resolve(std::u16string_view path, std::u16string *file_name);

    // Forgets the interfaces of a device that goes away (those still enabled are removals).
    void RemoveDevice(void *device);
    void Reset();

    // The one listener (user mode's window manager), called on the thread that made the change,
    // outside the list's lock; an empty one stops the calls.
    void SetListener(DeviceChangeListener listener);
    // The Plug and Play manager removes a device: before its driver hears of it (complete false)
    // and after (complete true).
    void DeviceRemoval(void *device, bool complete);

private:
    struct Entry {
        GuidBytes interface_class;
        std::u16string base_link;  // "\??\..." without the reference string
        std::u16string link;       // base_link + "\" + reference string (when there is one)
        void *device;
        bool enabled = false;
    };
    void Tell(const std::vector<DeviceChange> &changes);

    std::mutex lock_;
    std::vector<Entry> entries_;
    std::mutex listener_lock_;
    DeviceChangeListener listener_;
};

}  // namespace machine
