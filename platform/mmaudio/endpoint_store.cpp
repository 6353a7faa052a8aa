// The audio service's endpoint store: names of its keys and values, and the endpoint builder that
// makes one endpoint per jack the drivers' filters lead to.
#include "audio_service.h"

#include <ks.h>
#include <wdm.h>
#include <ksmedia.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/device_interfaces.h"
#include "portcls/audio_stack.h"

namespace mmaudio {

const char kRenderEndpoints[] = "Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const char kCaptureEndpoints[] = "Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture";
const char kFilterPathProperty[] = "{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
const char kPortNameProperty[] = "{b3f8fa53-0004-438e-9003-51a46e139bfc},6";
const char kJackNameProperty[] = "{a45c254e-df1c-4efd-8020-67d146a850e0},2";
const char kFormFactorProperty[] = "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},0";
const char kTopologyPathValue[] = "TopologyPath";
const char kTopologyPinValue[] = "TopologyPin";

namespace {

// Endpoint form factors as the service stores them.
const DWORD kStateActive = 1;
enum : DWORD { kSpeakers = 1, kLineLevel = 2, kMicrophone = 4, kSpdif = 8, kUnknownForm = 10 };

struct Jack {
    const GUID *category;
    const char *name;
    DWORD form;
};
// How the service names a jack the driver gave no display name of its own.
const Jack kJacks[] = {
    {&KSNODETYPE_SPEAKER, "Speakers", kSpeakers},
    {&KSNODETYPE_SPDIF_INTERFACE, "Digital Audio (S/PDIF)", kSpdif},
    {&KSNODETYPE_MICROPHONE, "Microphone", kMicrophone},
    {&KSNODETYPE_LINE_CONNECTOR, "Line In", kLineLevel},
    {&KSNODETYPE_CD_PLAYER, "CD Audio", kLineLevel},
    {&KSNODETYPE_TV_TUNER_AUDIO, "TV Tuner Audio", kLineLevel},
    {&KSNODETYPE_PHONE_LINE, "Phone Line", kLineLevel},
    {&KSNODETYPE_ANALOG_CONNECTOR, "Analog Input", kLineLevel},
};

machine::GuidBytes Bytes(const GUID &g) {
    machine::GuidBytes b;
    std::memcpy(b.data(), &g, sizeof g);
    return b;
}

std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

bool SameNoCase(const std::u16string &a, const std::u16string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? char16_t(a[i] + 32) : a[i];
        char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? char16_t(b[i] + 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

const KSPIN_DESCRIPTOR &PinOf(const PCFILTER_DESCRIPTOR *d, ULONG pin) {
    const BYTE *base = reinterpret_cast<const BYTE *>(d->Pins);
    return reinterpret_cast<const PCPIN_DESCRIPTOR *>(base + size_t(d->PinSize ? d->PinSize : sizeof(PCPIN_DESCRIPTOR)) *
                                                                  pin)
        ->KsPinDescriptor;
}

// The filter's pins reachable from its pin `from` through its connections.
std::vector<bool> PinsReached(const PCFILTER_DESCRIPTOR *d, ULONG from) {
    std::vector<bool> pins(d->PinCount, false), nodes(d->NodeCount, false);
    std::vector<ULONG> work;
    auto follow = [&](ULONG fromNode, ULONG fromPin) {
        for (ULONG i = 0; i < d->ConnectionCount; ++i) {
            const PCCONNECTION_DESCRIPTOR &c = d->Connections[i];
            if (c.FromNode != fromNode || (fromNode == PCFILTER_NODE && c.FromNodePin != fromPin)) continue;
            if (c.ToNode == PCFILTER_NODE) {
                if (c.ToNodePin < d->PinCount) pins[c.ToNodePin] = true;
            } else if (c.ToNode < d->NodeCount && !nodes[c.ToNode]) {
                nodes[c.ToNode] = true;
                work.push_back(c.ToNode);
            }
        }
    };
    follow(PCFILTER_NODE, from);
    while (!work.empty()) {
        ULONG n = work.back();
        work.pop_back();
        follow(n, 0);
    }
    return pins;
}

// A GUID that stays the same for the same filter path, pin and direction.
std::string StableGuid(const std::string &seed) {
    uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (unsigned char c : seed) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ (c + 0x5Bu)) * 0x100000001b3ull;
    }
    char text[64];
    std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%04x-%012llx}", unsigned(a >> 32), unsigned((a >> 16) & 0xFFFF),
                  unsigned(a & 0xFFFF), unsigned(b >> 48), static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
    return text;
}

bool HasValue(HKEY key, const char *name) {
    return RegQueryValueExA(key, name, NULL, NULL, NULL, NULL) == ERROR_SUCCESS;
}

void SetText(HKEY key, const char *name, const std::string &text) {
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
}

void SetNumber(HKEY key, const char *name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

// Makes the endpoint's key unless it exists; a value already there (the driver may have written
// its own name) is left as it is.
// The port name is the wave filter's reference string (the name the driver registered it by).
void AddEndpoint(const char *store, const std::string &wavePath, ULONG pin, const KSPIN_DESCRIPTOR &jack,
                 const std::string &portName, const std::string &topologyPath) {
    std::string id = StableGuid(wavePath + "|" + std::to_string(pin) + "|" + store);
    HKEY endpoint, properties;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(store) + "\\" + id).c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                        &endpoint, NULL) != ERROR_SUCCESS)
        return;
    if (!HasValue(endpoint, "DeviceState")) SetNumber(endpoint, "DeviceState", kStateActive);
    if (!topologyPath.empty()) {
        SetText(endpoint, kTopologyPathValue, topologyPath);
        SetNumber(endpoint, kTopologyPinValue, pin);
    }
    if (RegCreateKeyExA(endpoint, "Properties", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &properties, NULL) == ERROR_SUCCESS) {
        const char *jackName = nullptr;
        DWORD form = kUnknownForm;
        for (const Jack &j : kJacks) {
            if (jack.Category && IsEqualGUID(*jack.Category, *j.category)) {
                jackName = j.name;
                form = j.form;
                break;
            }
        }
        if (!HasValue(properties, kFilterPathProperty)) SetText(properties, kFilterPathProperty, wavePath);
        if (!HasValue(properties, kPortNameProperty)) SetText(properties, kPortNameProperty, portName);
        if (jackName && !HasValue(properties, kJackNameProperty)) SetText(properties, kJackNameProperty, jackName);
        if (!HasValue(properties, kFormFactorProperty)) SetNumber(properties, kFormFactorProperty, form);
        RegCloseKey(properties);
    }
    RegCloseKey(endpoint);
}

// The interface path under which a filter of the device is registered as a topology filter.
std::string TopologyPathOf(PDEVICE_OBJECT device, const std::u16string &reference) {
    for (const std::u16string &path : machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_TOPOLOGY))) {
        std::u16string name;
        void *pdo = machine::DeviceInterfaceList::Current().Resolve(path, &name);
        if (pdo == nullptr) continue;
        while (!name.empty() && name.front() == u'\\') name.erase(name.begin());
        if (IoGetAttachedDevice(static_cast<PDEVICE_OBJECT>(pdo)) == device && SameNoCase(name, reference))
            return Narrow(path);
    }
    return "";
}

void AddJacksOf(PDEVICE_OBJECT device, const std::u16string &path, const std::u16string &reference) {
    for (const pcsim::PhysicalConnection &c : pcsim::ListPhysicalConnections(device)) {
        // Render: the wave filter's bridge feeds a topology input. Capture: a topology output feeds
        // the wave filter's bridge.
        const bool render = SameNoCase(c.fromSubdevice, reference);
        if (!render && !SameNoCase(c.toSubdevice, reference)) continue;
        const std::u16string &topologyName = render ? c.toSubdevice : c.fromSubdevice;
        const ULONG bridge = render ? c.toPin : c.fromPin;
        std::unique_ptr<pcsim::KsFilter> topology;
        if (!NT_SUCCESS(pcsim::KsFilter::Open(device, topologyName, &topology)) ||
            topology->Kind() != pcsim::SubdeviceKind::Topology)
            continue;
        const PCFILTER_DESCRIPTOR *d = topology->Descriptor();
        if (d == nullptr || bridge >= d->PinCount) continue;
        for (ULONG pin = 0; pin < d->PinCount; ++pin) {
            const KSPIN_DESCRIPTOR &k = PinOf(d, pin);
            // A jack is a pin that carries no stream of its own (not a bridge).
            if (k.Category && IsEqualGUID(*k.Category, KSCATEGORY_AUDIO)) continue;
            bool linked = render ? k.DataFlow == KSPIN_DATAFLOW_OUT && PinsReached(d, bridge)[pin]
                                 : k.DataFlow == KSPIN_DATAFLOW_IN && PinsReached(d, pin)[bridge];
            if (linked)
                AddEndpoint(render ? kRenderEndpoints : kCaptureEndpoints, Narrow(path), pin, k, Narrow(reference),
                            TopologyPathOf(device, topologyName));
        }
    }
}

}  // namespace

void RefreshEndpoints() {
    // The wave filters among the audio filters: their physical connections lead to the jacks.
    for (const std::u16string &path : machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_AUDIO))) {
        std::u16string reference;
        void *pdo = machine::DeviceInterfaceList::Current().Resolve(path, &reference);
        if (pdo == nullptr) continue;
        while (!reference.empty() && reference.front() == u'\\') reference.erase(reference.begin());
        PDEVICE_OBJECT device = IoGetAttachedDevice(static_cast<PDEVICE_OBJECT>(pdo));
        std::unique_ptr<pcsim::KsFilter> filter;
        if (!NT_SUCCESS(pcsim::KsFilter::Open(device, reference, &filter)) ||
            filter->Kind() != pcsim::SubdeviceKind::WaveCyclic)
            continue;
        AddJacksOf(device, path, reference);
    }
}

}  // namespace mmaudio
