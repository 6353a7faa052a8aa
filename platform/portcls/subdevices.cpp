// PortCls's records per device: registered subdevices, physical connections between them and the
// adapter's power management interface.
#include "adapter_device.h"
#include "audio_stack.h"

#include <map>
#include <mutex>
#include <vector>

namespace pcimpl {
namespace {

struct SubdeviceRecord {
    std::u16string name;
    PortInternal *port;  // holds a reference to the port
};

struct ConnectionRecord {
    PortInternal *from;  // both hold references
    ULONG fromPin;
    PortInternal *to;
    ULONG toPin;
};

struct DeviceRecord {
    std::vector<SubdeviceRecord> subdevices;
    std::vector<ConnectionRecord> connections;
    PADAPTERPOWERMANAGEMENT power = nullptr;
    DEVICE_POWER_STATE powerState = PowerDeviceD0;
};

std::mutex &Lock() {
    static std::mutex lock;
    return lock;
}
std::map<PDEVICE_OBJECT, DeviceRecord> &Devices() {
    static std::map<PDEVICE_OBJECT, DeviceRecord> devices;
    return devices;
}

PortInternal *PortOf(PUNKNOWN unknown) {
    PortInternal *port = nullptr;
    if (unknown == nullptr ||
        !NT_SUCCESS(unknown->QueryInterface(IID_IPortInternal, reinterpret_cast<PVOID *>(&port))))
        return nullptr;
    return port;  // with a reference
}

std::u16string NameOf(const DeviceRecord &d, PortInternal *port) {
    for (const SubdeviceRecord &s : d.subdevices)
        if (s.port == port) return s.name;
    return std::u16string();
}

pcsim::SubdeviceKind KindOf(PortKind k) {
    switch (k) {
    case PortKind::Topology: return pcsim::SubdeviceKind::Topology;
    case PortKind::WaveCyclic: return pcsim::SubdeviceKind::WaveCyclic;
    case PortKind::Midi: return pcsim::SubdeviceKind::Midi;
    case PortKind::DMus: break;
    }
    return pcsim::SubdeviceKind::DMus;
}

// Object names under a device are not case-sensitive: "\AB_WAVE" opens "AB_Wave".
bool SameName(const std::u16string &a, const std::u16string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z') x = char16_t(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = char16_t(y - u'a' + u'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The registered port of a subdevice, with a reference; nullptr when there is none.
PortInternal *FindSubdevice(PDEVICE_OBJECT device, const std::u16string &name) {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Devices().find(device);
    if (it == Devices().end()) return nullptr;
    for (const SubdeviceRecord &s : it->second.subdevices) {
        if (SameName(s.name, name)) {
            s.port->PortUnknown()->AddRef();
            return s.port;
        }
    }
    return nullptr;
}

std::u16string SubdeviceNameOf(PDEVICE_OBJECT device, PortInternal *port) {
    std::lock_guard<std::mutex> g(Lock());
    auto it = Devices().find(device);
    return it == Devices().end() ? std::u16string() : NameOf(it->second, port);
}

// Clients find a filter through the device interfaces of its categories, the subdevice's name
// being the reference string. A subdevice no client could find is not registered: a failed
// registration disables what this call enabled and returns its status.
NTSTATUS RegisterInterfaces(PDEVICE_OBJECT device, PWSTR name, PortKind kind) {
    AdapterDeviceHeader *h = HeaderOf(device);
    if (h == nullptr) return STATUS_INVALID_PARAMETER;
    UNICODE_STRING reference;
    RtlInitUnicodeString(&reference, name);
    const GUID *categories[] = {&KSCATEGORY_AUDIO, kind == PortKind::Topology ? &KSCATEGORY_TOPOLOGY : nullptr};
    std::vector<std::u16string> enabled;
    NTSTATUS status = STATUS_SUCCESS;
    for (const GUID *category : categories) {
        if (category == nullptr) continue;
        UNICODE_STRING link = {};
        status = IoRegisterDeviceInterface(h->physicalDevice, category, &reference, &link);
        if (!NT_SUCCESS(status)) break;
        status = IoSetDeviceInterfaceState(&link, TRUE);
        if (NT_SUCCESS(status)) enabled.emplace_back(reinterpret_cast<const char16_t *>(link.Buffer), link.Length / 2);
        RtlFreeUnicodeString(&link);
        if (!NT_SUCCESS(status)) break;
    }
    for (std::u16string &text : enabled) {
        UNICODE_STRING link;
        link.Buffer = reinterpret_cast<PWSTR>(text.data());
        link.Length = link.MaximumLength = static_cast<USHORT>(text.size() * 2);
        if (NT_SUCCESS(status))
            RememberInterface(device, &link);
        else
            IoSetDeviceInterfaceState(&link, FALSE);
    }
    return status;
}

}  // namespace pcimpl

NTSTATUS PcRegisterSubdevice(PDEVICE_OBJECT DeviceObject, PWSTR Name, PUNKNOWN Unknown) {
    using namespace pcimpl;
    PAGED_CODE();
    if (DeviceObject == nullptr || Name == nullptr || Name[0] == 0) return STATUS_INVALID_PARAMETER;
    PortInternal *port = PortOf(Unknown);
    if (port == nullptr) return STATUS_INVALID_PARAMETER;
    if (port->Miniport() == nullptr) {
        port->PortUnknown()->Release();
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    std::u16string name(reinterpret_cast<const char16_t *>(Name));
    {
        std::lock_guard<std::mutex> g(Lock());
        DeviceRecord &d = Devices()[DeviceObject];
        for (const SubdeviceRecord &s : d.subdevices) {
            if (s.name == name) {
                port->PortUnknown()->Release();
                return STATUS_OBJECT_NAME_COLLISION;
            }
        }
        d.subdevices.push_back({name, port});
    }
    const NTSTATUS status = RegisterInterfaces(DeviceObject, Name, port->Kind());
    if (!NT_SUCCESS(status)) {
        std::lock_guard<std::mutex> g(Lock());
        std::vector<SubdeviceRecord> &list = Devices()[DeviceObject].subdevices;
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->port != port) continue;
            list.erase(it);
            break;
        }
    }
    if (!NT_SUCCESS(status)) {
        // Nothing will remove it: break the port and miniport cycle as removal would.
        port->ReleaseChildren();
        port->PortUnknown()->Release();
    }
    return status;
}


NTSTATUS PcRegisterPhysicalConnection(PDEVICE_OBJECT DeviceObject, PUNKNOWN FromUnknown, ULONG FromPin,
                                      PUNKNOWN ToUnknown, ULONG ToPin) {
    using namespace pcimpl;
    if (DeviceObject == nullptr) return STATUS_INVALID_PARAMETER;
    PortInternal *from = PortOf(FromUnknown);
    PortInternal *to = PortOf(ToUnknown);
    auto pinOk = [](PortInternal *p, ULONG pin) {
        return p != nullptr && p->Descriptor() != nullptr && pin < p->Descriptor()->PinCount;
    };
    if (!pinOk(from, FromPin) || !pinOk(to, ToPin)) {
        if (from != nullptr) from->PortUnknown()->Release();
        if (to != nullptr) to->PortUnknown()->Release();
        return STATUS_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> g(Lock());
    Devices()[DeviceObject].connections.push_back({from, FromPin, to, ToPin});
    return STATUS_SUCCESS;
}

NTSTATUS PcRegisterAdapterPowerManagement(PUNKNOWN Unknown, PVOID DeviceObject) {
    if (Unknown == nullptr || DeviceObject == nullptr) return STATUS_INVALID_PARAMETER;
    PADAPTERPOWERMANAGEMENT power = nullptr;
    NTSTATUS status = Unknown->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID *>(&power));
    if (!NT_SUCCESS(status) || power == nullptr) return NT_SUCCESS(status) ? STATUS_INVALID_PARAMETER : status;
    std::lock_guard<std::mutex> g(pcimpl::Lock());
    pcimpl::DeviceRecord &d = pcimpl::Devices()[static_cast<PDEVICE_OBJECT>(DeviceObject)];
    if (d.power != nullptr) d.power->Release();
    d.power = power;
    return STATUS_SUCCESS;
}

namespace pcsim {

std::vector<Subdevice> ListSubdevices(PDEVICE_OBJECT device) {
    std::lock_guard<std::mutex> g(pcimpl::Lock());
    std::vector<Subdevice> out;
    auto it = pcimpl::Devices().find(device);
    if (it == pcimpl::Devices().end()) return out;
    for (const auto &s : it->second.subdevices)
        out.push_back({s.name, pcimpl::KindOf(s.port->Kind()), s.port->PortUnknown()});
    return out;
}

std::vector<PhysicalConnection> ListPhysicalConnections(PDEVICE_OBJECT device) {
    std::lock_guard<std::mutex> g(pcimpl::Lock());
    std::vector<PhysicalConnection> out;
    auto it = pcimpl::Devices().find(device);
    if (it == pcimpl::Devices().end()) return out;
    for (const auto &c : it->second.connections)
        out.push_back({NameOf(it->second, c.from), c.fromPin, NameOf(it->second, c.to), c.toPin});
    return out;
}

PUNKNOWN AdapterPowerManagement(PDEVICE_OBJECT device) {
    std::lock_guard<std::mutex> g(pcimpl::Lock());
    auto it = pcimpl::Devices().find(device);
    return it == pcimpl::Devices().end() ? nullptr : it->second.power;
}

void SetDevicePowerState(PDEVICE_OBJECT device, DEVICE_POWER_STATE state) {
    PADAPTERPOWERMANAGEMENT power = nullptr;
    std::vector<pcimpl::PortInternal *> ports;
    {
        std::lock_guard<std::mutex> g(pcimpl::Lock());
        auto it = pcimpl::Devices().find(device);
        if (it == pcimpl::Devices().end()) return;
        it->second.powerState = state;
        power = it->second.power;
        if (power != nullptr) power->AddRef();
        for (const auto &s : it->second.subdevices) {
            s.port->PortUnknown()->AddRef();
            ports.push_back(s.port);
        }
    }
    POWER_STATE ps;
    ps.DeviceState = state;
    if (power != nullptr) {
        power->PowerChangeState(ps);
        power->Release();
    }
    for (pcimpl::PortInternal *p : ports) {
        PPOWERNOTIFY notify = nullptr;
        if (p->MajorTarget() != nullptr &&
            NT_SUCCESS(p->MajorTarget()->QueryInterface(IID_IPowerNotify, reinterpret_cast<PVOID *>(&notify))) &&
            notify != nullptr) {
            notify->PowerChangeNotify(ps);
            notify->Release();
        }
        p->PortUnknown()->Release();
    }
}

void ReleaseDevice(PDEVICE_OBJECT device) {
    pcimpl::DeviceRecord record;
    {
        std::lock_guard<std::mutex> g(pcimpl::Lock());
        auto it = pcimpl::Devices().find(device);
        if (it == pcimpl::Devices().end()) return;
        record = std::move(it->second);
        pcimpl::Devices().erase(it);
    }
    for (auto &c : record.connections) {
        c.from->PortUnknown()->Release();
        c.to->PortUnknown()->Release();
    }
    for (auto &s : record.subdevices) s.port->ReleaseChildren();
    for (auto &s : record.subdevices) s.port->PortUnknown()->Release();
    if (record.power != nullptr) record.power->Release();
}

PUNKNOWN MiniportOf(PDEVICE_OBJECT device, const std::u16string &subdevice) {
    pcimpl::PortInternal *port = pcimpl::FindSubdevice(device, subdevice);
    if (port == nullptr) return nullptr;
    PUNKNOWN target = port->MajorTarget();
    port->PortUnknown()->Release();
    return target;
}

size_t LiveObjects() { return pcimpl::LiveBlocksTotal(); }

}  // namespace pcsim
