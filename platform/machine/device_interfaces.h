// Device interfaces the drivers of the machine registered, by class GUID: what SetupAPI lists for
// user mode and what opening an interface path reaches.
//
// A link is kept as the kernel names it, "\??\PCI#VEN_..#<instance>#{class-guid}" followed by
// "\<reference string>" when there is one; user mode sees the same name with the "\\?\" prefix.
#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

using GuidBytes = std::array<uint8_t, 16>;  // a GUID as it lies in memory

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

    // The device an interface path leads to ("\\?\..." or "\??\..." followed by anything), and
    // the file name the driver sees: the reference string and whatever followed it ("\ASIO").
    // nullptr when no enabled interface matches.
    void *Resolve(std::u16string_view path, std::u16string *file_name);

    // Forgets the interfaces of a device that goes away.
    void RemoveDevice(void *device);
    void Reset();

private:
    struct Entry {
        GuidBytes interface_class;
        std::u16string base_link;  // "\??\..." without the reference string
        std::u16string link;       // base_link + "\" + reference string (when there is one)
        void *device;
        bool enabled = false;
    };
    std::mutex lock_;
    std::vector<Entry> entries_;
};

}  // namespace machine
