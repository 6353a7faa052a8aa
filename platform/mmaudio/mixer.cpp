// The waveform-audio mixer as the Windows audio stack offers it: one mixer device per topology
// filter of the machine, its destinations and source lines derived from the filter's pins (named
// by the media categories of the pins' name GUIDs where the registry has them), and their volume,
// mute and on/off (AGC) controls from the nodes on each line's path. A source pin that a wave
// filter's bridge feeds (a physical connection) continues upstream into that filter: the nodes on
// its render path up to its mix point belong to the line too. Values go to the nodes as KS
// property requests; every window that opened the device hears of a change made through it, and
// of a change the driver signals itself (a port event on a node or pin of the device's filters).
#include "mmsystem.h"

#include <ks.h>
#include <wdm.h>
#include <ksmedia.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine/device_interfaces.h"
#include "audio_service.h"
#include "portcls/audio_stack.h"

namespace {

// Volume controls span 0..65535 over the node's range of -96 dB to 0 dB (16.16 fixed point).
const LONG kMinLevel = -96 * 65536;
const DWORD kVolumeMax = 0xFFFF;

struct Control {
    DWORD id;
    DWORD type;
    ULONG node;
    std::string name;
    // A multiplexer's choices, in the order of its input pins: {input pin, source line}.
    std::vector<std::pair<ULONG, DWORD>> inputs;
    // The filter that holds the node when it is not the mixer's topology filter (its reference
    // string on the same device).
    std::u16string filter;
};

struct Line {
    DWORD id;
    DWORD component;
    ULONG pin;
    std::string shortName;
    std::string name;
    std::vector<Control> controls;
};

struct Destination {
    Line line;
    std::vector<Line> sources;
};

struct Device {
    std::u16string path;
    std::string name;
    std::vector<Destination> destinations;
    std::u16string reference;          // the topology filter's name
    PDEVICE_OBJECT function = nullptr;  // the device its filters live on
};

// What a window that opened a device is told about when the driver signals it: a control (a node
// of a filter) or a line (a pin of the topology filter).
struct Watch {
    std::u16string filter;
    bool node;
    ULONG index;  // node or pin
    DWORD id;     // control or line
};

struct OpenHandle {
    uintptr_t value;
    std::u16string path;
    HWND window;
    PDEVICE_OBJECT function;
    std::vector<Watch> watches;
};

// A control this thread is setting through the mixer: the driver's event for it is the mixer's
// own notice, sent once the set is done.
struct Setting {
    PDEVICE_OBJECT function = nullptr;
    std::u16string filter;
    ULONG node = 0;
};
thread_local const Setting *t_setting = nullptr;

std::mutex g_lock;
std::atomic<bool> g_readsFail{false};
std::vector<OpenHandle> g_handles;
uintptr_t g_nextHandle = 0x4D10;
std::vector<std::pair<std::u16string, std::string>> g_names;  // reference string -> mixer name

machine::GuidBytes Bytes(const GUID &g) {
    machine::GuidBytes b;
    std::memcpy(b.data(), &g, sizeof g);
    return b;
}

// The name Windows shows for a pin or node name GUID: the "Name" value of its key under the media
// categories (a driver package's INF writes them); empty when there is none.
std::string CategoryName(const GUID *name) {
    if (name == nullptr) return {};
    char key[128];
    std::snprintf(key, sizeof key,
                  "SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(name->Data1), name->Data2, name->Data3, name->Data4[0], name->Data4[1],
                  name->Data4[2], name->Data4[3], name->Data4[4], name->Data4[5], name->Data4[6], name->Data4[7]);
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return {};
    char text[MIXER_LONG_NAME_CHARS] = {};
    DWORD type = 0, size = sizeof text - 1;
    const bool ok = RegQueryValueExA(k, "Name", nullptr, &type, reinterpret_cast<BYTE *>(text), &size) == ERROR_SUCCESS &&
                    type == REG_SZ;
    RegCloseKey(k);
    return ok ? std::string(text) : std::string();
}

std::u16string Lower(std::u16string s) {
    for (auto &c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

std::vector<std::u16string> TopologyPaths() {
    return machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_TOPOLOGY));
}

// The filter behind an interface path, opened as the audio stack opens it; `other` names another
// filter of the same device instead.
std::unique_ptr<pcsim::KsFilter> OpenFilter(const std::u16string &path, std::u16string *reference = nullptr,
                                            PDEVICE_OBJECT *deviceOut = nullptr, const std::u16string &other = u"") {
    std::u16string file;
    void *device = machine::DeviceInterfaceList::Current().Resolve(path, &file);
    if (device == nullptr) return nullptr;
    while (!file.empty() && file.front() == u'\\') file.erase(file.begin());
    if (reference) *reference = file;
    // Interfaces belong to the device's PDO; the filter lives on the function device above it.
    PDEVICE_OBJECT function = IoGetAttachedDevice(static_cast<PDEVICE_OBJECT>(device));
    if (deviceOut) *deviceOut = function;
    std::unique_ptr<pcsim::KsFilter> filter;
    if (!NT_SUCCESS(pcsim::KsFilter::Open(function, other.empty() ? file : other, &filter))) return nullptr;
    return filter;
}

bool IsMixPoint(const PCFILTER_DESCRIPTOR *d, ULONG node) {
    return node < d->NodeCount && (IsEqualGUID(*d->Nodes[node].Type, KSNODETYPE_SUM) ||
                                   IsEqualGUID(*d->Nodes[node].Type, KSNODETYPE_MUX));
}

bool IsLevelNode(const PCFILTER_DESCRIPTOR *d, ULONG node, DWORD *type) {
    if (node >= d->NodeCount || d->Nodes[node].Type == nullptr) return false;
    if (IsEqualGUID(*d->Nodes[node].Type, KSNODETYPE_AGC)) {
        *type = MIXERCONTROL_CONTROLTYPE_ONOFF;
        return true;
    }
    if (IsEqualGUID(*d->Nodes[node].Type, KSNODETYPE_VOLUME)) {
        *type = MIXERCONTROL_CONTROLTYPE_VOLUME;
        return true;
    }
    if (IsEqualGUID(*d->Nodes[node].Type, KSNODETYPE_MUTE)) {
        *type = MIXERCONTROL_CONTROLTYPE_MUTE;
        return true;
    }
    return false;
}

// Whether a connection path leads from a node to the filter's output pin `to`.
bool NodeReaches(const PCFILTER_DESCRIPTOR *d, ULONG from, ULONG to) {
    std::vector<bool> seen(d->NodeCount, false);
    std::vector<ULONG> work = {from};
    while (!work.empty()) {
        ULONG n = work.back();
        work.pop_back();
        for (ULONG i = 0; i < d->ConnectionCount; ++i) {
            const auto &c = d->Connections[i];
            if (c.FromNode != n) continue;
            if (c.ToNode == KSFILTER_NODE) {
                if (c.ToNodePin == to) return true;
            } else if (c.ToNode < d->NodeCount && !seen[c.ToNode]) {
                seen[c.ToNode] = true;
                work.push_back(c.ToNode);
            }
        }
    }
    return false;
}

// Whether a connection leads on toward the output pin `to`.
bool LeadsTo(const PCFILTER_DESCRIPTOR *d, const PCCONNECTION_DESCRIPTOR &c, ULONG to) {
    if (c.ToNode == KSFILTER_NODE) return c.ToNodePin == to;
    return c.ToNode < d->NodeCount && NodeReaches(d, c.ToNode, to);
}

// Whether the filter's output pin `to` is reachable from its input pin `from`.
bool Reaches(const PCFILTER_DESCRIPTOR *d, ULONG from, ULONG to) {
    for (ULONG i = 0; i < d->ConnectionCount; ++i) {
        const auto &c = d->Connections[i];
        if (c.FromNode == KSFILTER_NODE && c.FromNodePin == from && LeadsTo(d, c, to)) return true;
    }
    return false;
}

// The nodes a source line passes through on its way to the destination pin `dest`, up to the
// mix point (sum or multiplexer); `entry` receives the connection that enters the mix point.
std::vector<ULONG> SourceNodes(const PCFILTER_DESCRIPTOR *d, ULONG pin, ULONG dest,
                               const PCCONNECTION_DESCRIPTOR **entry) {
    std::vector<ULONG> nodes;
    *entry = nullptr;
    ULONG node = KSFILTER_NODE;
    for (ULONG steps = 0; steps <= d->NodeCount; ++steps) {
        const PCCONNECTION_DESCRIPTOR *next = nullptr;
        for (ULONG i = 0; i < d->ConnectionCount && !next; ++i) {
            const auto &c = d->Connections[i];
            if (c.FromNode == node && (node != KSFILTER_NODE || c.FromNodePin == pin) && LeadsTo(d, c, dest))
                next = &c;
        }
        if (!next || next->ToNode == KSFILTER_NODE) break;
        if (IsMixPoint(d, next->ToNode)) {
            *entry = next;
            break;
        }
        node = next->ToNode;
        nodes.push_back(node);
    }
    return nodes;
}

// The nodes between a destination's mix point and its pin, in path order; `mix` receives the mix
// point (KSFILTER_NODE when there is none).
std::vector<ULONG> DestinationNodes(const PCFILTER_DESCRIPTOR *d, ULONG pin, ULONG *mix) {
    std::vector<ULONG> nodes;
    *mix = KSFILTER_NODE;
    ULONG node = KSFILTER_NODE;
    for (ULONG steps = 0; steps <= d->NodeCount; ++steps) {
        const PCCONNECTION_DESCRIPTOR *next = nullptr;
        for (ULONG i = 0; i < d->ConnectionCount && !next; ++i) {
            const auto &c = d->Connections[i];
            if (c.ToNode == node && (node != KSFILTER_NODE || c.ToNodePin == pin)) next = &c;
        }
        if (!next || next->FromNode == KSFILTER_NODE) break;
        if (IsMixPoint(d, next->FromNode)) {
            *mix = next->FromNode;
            break;
        }
        node = next->FromNode;
        nodes.push_back(node);
    }
    std::reverse(nodes.begin(), nodes.end());
    return nodes;
}

void SourceKind(const GUID *category, DWORD *component, std::string *name) {
    struct Kind {
        const GUID *category;
        DWORD component;
        const char *name;
    };
    const Kind kinds[] = {
        {&KSCATEGORY_AUDIO, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "Wave"},
        {&KSNODETYPE_MICROPHONE, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone"},
        {&KSNODETYPE_LINE_CONNECTOR, MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In"},
        {&KSNODETYPE_CD_PLAYER, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, "CD Player"},
        {&KSNODETYPE_ANALOG_CONNECTOR, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, "Analog"},
    };
    for (const Kind &k : kinds) {
        if (category && IsEqualGUID(*category, *k.category)) {
            *component = k.component;
            *name = k.name;
            return;
        }
    }
    *component = MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
    *name = "Aux";
}

void AddControls(const PCFILTER_DESCRIPTOR *d, const std::vector<ULONG> &nodes, Line *line, DWORD *nextId,
                 const std::u16string &filter = u"") {
    for (ULONG node : nodes) {
        DWORD type = 0;
        if (!IsLevelNode(d, node, &type)) continue;
        std::string name;
        if (type == MIXERCONTROL_CONTROLTYPE_ONOFF) name = CategoryName(d->Nodes[node].Name);
        if (name.empty())
            name = line->shortName + (type == MIXERCONTROL_CONTROLTYPE_VOLUME ? " Volume"
                                      : type == MIXERCONTROL_CONTROLTYPE_MUTE ? " Mute"
                                                                              : " AGC");
        line->controls.push_back({(*nextId)++, type, node, name, {}, filter});
    }
}

bool SameNoCase(const std::u16string &a, const std::u16string &b) {
    return Lower(a) == Lower(b);
}

// The controls a source line takes from the wave filter whose bridge feeds its pin: the level
// nodes on the path from the filter's streaming input to that bridge, up to its mix point.
void AddUpstreamControls(PDEVICE_OBJECT device, const std::u16string &topology, ULONG pin, Line *line,
                         DWORD *nextId) {
    for (const pcsim::PhysicalConnection &c : pcsim::ListPhysicalConnections(device)) {
        if (!SameNoCase(c.toSubdevice, topology) || c.toPin != pin) continue;
        std::unique_ptr<pcsim::KsFilter> wave;
        if (!NT_SUCCESS(pcsim::KsFilter::Open(device, c.fromSubdevice, &wave))) continue;
        const PCFILTER_DESCRIPTOR *d = wave->Descriptor();
        if (d == nullptr || c.fromPin >= d->PinCount) continue;
        for (ULONG src = 0; src < d->PinCount; ++src) {
            const KSPIN_DESCRIPTOR &s = d->Pins[src].KsPinDescriptor;
            if (s.DataFlow != KSPIN_DATAFLOW_IN || s.Communication != KSPIN_COMMUNICATION_SINK ||
                !Reaches(d, src, c.fromPin))
                continue;
            const PCCONNECTION_DESCRIPTOR *entry = nullptr;
            AddControls(d, SourceNodes(d, src, c.fromPin, &entry), line, nextId, c.fromSubdevice);
            return;
        }
    }
}

std::string NameOf(const std::u16string &reference) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (const auto &n : g_names)
        if (Lower(n.first) == Lower(reference)) return n.second;
    std::string name(reference.begin(), reference.end());
    return name;
}

bool BuildDevice(const std::u16string &path, Device *device) {
    std::u16string reference;
    PDEVICE_OBJECT function = nullptr;
    auto filter = OpenFilter(path, &reference, &function);
    if (!filter) return false;
    const PCFILTER_DESCRIPTOR *d = filter->Descriptor();
    device->path = path;
    device->reference = reference;
    device->function = function;
    device->name = NameOf(reference).substr(0, MAXPNAMELEN - 1);
    device->destinations.clear();
    if (d == nullptr) return true;
    DWORD nextControl = 0;
    for (ULONG pin = 0; pin < d->PinCount; ++pin) {
        const KSPIN_DESCRIPTOR &k = d->Pins[pin].KsPinDescriptor;
        if (k.DataFlow != KSPIN_DATAFLOW_OUT) continue;
        Destination dest;
        DWORD index = DWORD(device->destinations.size());
        bool capture = k.Category && IsEqualGUID(*k.Category, KSCATEGORY_AUDIO);
        bool digital = k.Category && IsEqualGUID(*k.Category, KSNODETYPE_SPDIF_INTERFACE);
        dest.line.id = 0xFFFF0000u | index;
        dest.line.pin = pin;
        dest.line.component = capture   ? MIXERLINE_COMPONENTTYPE_DST_WAVEIN
                              : digital ? MIXERLINE_COMPONENTTYPE_DST_DIGITAL
                                        : MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
        dest.line.shortName = capture ? "Recording" : digital ? "SPDIF" : "Master";
        dest.line.name = capture ? "Recording Control" : digital ? "SPDIF Out" : "Master Volume";
        ULONG mix = KSFILTER_NODE;
        std::vector<ULONG> destNodes = DestinationNodes(d, pin, &mix);
        bool multiplexed = mix != KSFILTER_NODE && IsEqualGUID(*d->Nodes[mix].Type, KSNODETYPE_MUX);
        Control mux = {0, MIXERCONTROL_CONTROLTYPE_MUX, mix, dest.line.shortName + " Source", {}, {}};
        for (ULONG src = 0; src < d->PinCount; ++src) {
            const KSPIN_DESCRIPTOR &s = d->Pins[src].KsPinDescriptor;
            if (s.DataFlow != KSPIN_DATAFLOW_IN || !Reaches(d, src, pin)) continue;
            Line line;
            line.id = (DWORD(dest.sources.size()) << 16) | index;
            line.pin = src;
            SourceKind(s.Category, &line.component, &line.shortName);
            const std::string named = CategoryName(d->Pins[src].KsPinDescriptor.Name);
            if (!named.empty()) line.shortName = named.substr(0, MIXER_SHORT_NAME_CHARS - 1);
            line.name = named.empty() ? line.shortName : named;
            AddUpstreamControls(function, reference, src, &line, &nextControl);
            const PCCONNECTION_DESCRIPTOR *entry = nullptr;
            AddControls(d, SourceNodes(d, src, pin, &entry), &line, &nextControl);
            if (multiplexed && entry && entry->ToNode == mix) mux.inputs.emplace_back(entry->ToNodePin, line.id);
            dest.sources.push_back(line);
        }
        if (multiplexed) {
            std::sort(mux.inputs.begin(), mux.inputs.end());
            mux.id = nextControl++;
            dest.line.controls.push_back(mux);
        }
        AddControls(d, destNodes, &dest.line, &nextControl);
        device->destinations.push_back(dest);
    }
    return true;
}

// The device an object names: an open handle (MIXER_OBJECTF_HMIXER) or a device number.
MMRESULT Resolve(HMIXEROBJ object, DWORD flags, Device *device) {
    uintptr_t value = reinterpret_cast<uintptr_t>(object);
    std::u16string path;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const auto &h : g_handles)
            if (h.value == value) path = h.path;
    }
    DWORD kind = flags & MIXER_OBJECTF_TYPEMASK;
    if (kind == MIXER_OBJECTF_HMIXER && path.empty()) return MMSYSERR_INVALHANDLE;
    if (kind != MIXER_OBJECTF_HMIXER && kind != MIXER_OBJECTF_MIXER) return MMSYSERR_INVALFLAG;
    if (path.empty()) {
        auto paths = TopologyPaths();
        if (value >= paths.size()) return MMSYSERR_BADDEVICEID;
        path = paths[value];
    }
    return BuildDevice(path, device) ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
}

void Copy(char *to, size_t size, const std::string &from) {
    std::snprintf(to, size, "%s", from.c_str());
}

void FillLine(const Device &device, DWORD dest, DWORD source, bool isSource, MIXERLINEA *out) {
    const Destination &d = device.destinations[dest];
    const Line &line = isSource ? d.sources[source] : d.line;
    DWORD size = out->cbStruct;
    std::memset(out, 0, sizeof *out);
    out->cbStruct = size;
    out->dwDestination = dest;
    out->dwSource = isSource ? source : 0;
    out->dwLineID = line.id;
    out->fdwLine = MIXERLINE_LINEF_ACTIVE | (isSource ? MIXERLINE_LINEF_SOURCE : 0);
    out->dwComponentType = line.component;
    out->cChannels = 2;
    out->cConnections = isSource ? 0 : DWORD(d.sources.size());
    out->cControls = DWORD(line.controls.size());
    Copy(out->szShortName, sizeof out->szShortName, line.shortName);
    Copy(out->szName, sizeof out->szName, line.name);
    out->Target.dwType = line.component == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT  ? MIXERLINE_TARGETTYPE_WAVEOUT
                         : line.component == MIXERLINE_COMPONENTTYPE_DST_WAVEIN ? MIXERLINE_TARGETTYPE_WAVEIN
                                                                                : MIXERLINE_TARGETTYPE_UNDEFINED;
    Copy(out->Target.szPname, sizeof out->Target.szPname, device.name);
}

const Line *FindLine(const Device &device, DWORD id, DWORD *dest, DWORD *source, bool *isSource) {
    for (DWORD i = 0; i < device.destinations.size(); ++i) {
        const Destination &d = device.destinations[i];
        if (d.line.id == id) {
            *dest = i, *source = 0, *isSource = false;
            return &d.line;
        }
        for (DWORD s = 0; s < d.sources.size(); ++s) {
            if (d.sources[s].id == id) {
                *dest = i, *source = s, *isSource = true;
                return &d.sources[s];
            }
        }
    }
    return nullptr;
}

const Control *FindControl(const Device &device, DWORD id) {
    for (const auto &d : device.destinations) {
        for (const auto &c : d.line.controls)
            if (c.id == id) return &c;
        for (const auto &s : d.sources)
            for (const auto &c : s.controls)
                if (c.id == id) return &c;
    }
    return nullptr;
}

// What both control-details calls check first: a whole details record with its data, the device
// the handle names and the control the record names.
MMRESULT ResolveDetails(HMIXEROBJ object, LPMIXERCONTROLDETAILS details, DWORD flags, Device *device,
                        const Control **control) {
    if (details == nullptr || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || details->paDetails == nullptr)
        return MMSYSERR_INVALPARAM;
    const MMRESULT r = Resolve(object, flags, device);
    if (r != MMSYSERR_NOERROR) return r;
    *control = FindControl(*device, details->dwControlID);
    return *control ? MMSYSERR_NOERROR : MIXERR_INVALCONTROL;
}

void FillControl(const Control &c, MIXERCONTROLA *out) {
    std::memset(out, 0, sizeof *out);
    out->cbStruct = sizeof *out;
    out->dwControlID = c.id;
    out->dwControlType = c.type;
    out->fdwControl = c.type == MIXERCONTROL_CONTROLTYPE_MUTE || c.type == MIXERCONTROL_CONTROLTYPE_ONOFF
                          ? MIXERCONTROL_CONTROLF_UNIFORM
                      : c.type == MIXERCONTROL_CONTROLTYPE_MUX ? MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE
                                                               : 0;
    out->cMultipleItems = DWORD(c.inputs.size());
    Copy(out->szShortName, sizeof out->szShortName, c.name);
    Copy(out->szName, sizeof out->szName, c.name);
    out->Bounds.dwMinimum = 0;
    out->Bounds.dwMaximum = c.type == MIXERCONTROL_CONTROLTYPE_VOLUME ? kVolumeMax : 1;
    out->Metrics.cSteps = c.type == MIXERCONTROL_CONTROLTYPE_VOLUME ? 192 : 0;
}

NTSTATUS NodeValue(const std::u16string &path, const Control &c, ULONG verb, LONG channel, LONG *value) {
    PDEVICE_OBJECT function = nullptr;
    std::u16string reference;
    auto filter = OpenFilter(path, &reference, &function, c.filter);
    const Setting setting{function, c.filter.empty() ? reference : c.filter, c.node};
    t_setting = verb == KSPROPERTY_TYPE_SET ? &setting : nullptr;
    struct Done {
        ~Done() { t_setting = nullptr; }
    } done;
    if (!filter) return STATUS_NO_SUCH_DEVICE;
    ULONG id = c.type == MIXERCONTROL_CONTROLTYPE_VOLUME ? KSPROPERTY_AUDIO_VOLUMELEVEL
               : c.type == MIXERCONTROL_CONTROLTYPE_ONOFF ? KSPROPERTY_AUDIO_AGC
                                                           : KSPROPERTY_AUDIO_MUTE;
    struct {
        LONG channel;
        ULONG reserved;
    } instance = {channel, 0};
    ULONG size = sizeof *value;
    return filter->NodeProperty(KSPROPSETID_Audio, id, verb, c.node, &instance, sizeof instance, value, &size);
}

// The multiplexer's selected input pin.
NTSTATUS MuxSource(const std::u16string &path, const Control &c, ULONG verb, ULONG *input) {
    PDEVICE_OBJECT function = nullptr;
    std::u16string reference;
    auto filter = OpenFilter(path, &reference, &function);
    const Setting setting{function, reference, c.node};
    t_setting = verb == KSPROPERTY_TYPE_SET ? &setting : nullptr;
    struct Done {
        ~Done() { t_setting = nullptr; }
    } done;
    if (!filter) return STATUS_NO_SUCH_DEVICE;
    ULONG size = sizeof *input;
    return filter->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, verb, c.node, nullptr, 0, input, &size);
}

// A uniform list may be asked for each channel of its line: every channel's block holds the same
// items.
MMRESULT GetMuxDetails(const Device &device, const Control &c, MIXERCONTROLDETAILS *details, DWORD query) {
    DWORD items = DWORD(c.inputs.size());
    if (details->cChannels < 1 || details->cChannels > 2 || details->cMultipleItems != items)
        return MMSYSERR_INVALPARAM;
    const DWORD blocks = details->cChannels;
    auto *out = static_cast<BYTE *>(details->paDetails);
    if (query == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
        if (details->cbDetails < sizeof(MIXERCONTROLDETAILS_LISTTEXTA)) return MMSYSERR_INVALPARAM;
        for (DWORD i = 0; i < items * blocks; ++i) {
            DWORD dest, source;
            bool isSource;
            const Line *line = FindLine(device, c.inputs[i % items].second, &dest, &source, &isSource);
            auto *text = reinterpret_cast<MIXERCONTROLDETAILS_LISTTEXTA *>(out + i * details->cbDetails);
            std::memset(text, 0, sizeof *text);
            text->dwParam1 = c.inputs[i % items].second;
            text->dwParam2 = line ? line->component : 0;
            if (line) Copy(text->szName, sizeof text->szName, line->name);
        }
        return MMSYSERR_NOERROR;
    }
    if (details->cbDetails < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
    ULONG selected = 0;
    if (!NT_SUCCESS(MuxSource(device.path, c, KSPROPERTY_TYPE_GET, &selected))) return MMSYSERR_ERROR;
    for (DWORD i = 0; i < items * blocks; ++i) {
        DWORD on = c.inputs[i % items].first == selected;
        std::memcpy(out + i * details->cbDetails, &on, sizeof on);
    }
    return MMSYSERR_NOERROR;
}

// Exactly one item may be on: the input to select (the first channel's block decides).
MMRESULT SetMuxDetails(const Device &device, const Control &c, const MIXERCONTROLDETAILS *details) {
    DWORD items = DWORD(c.inputs.size());
    if (details->cChannels < 1 || details->cChannels > 2 || details->cMultipleItems != items ||
        details->cbDetails < sizeof(DWORD))
        return MMSYSERR_INVALPARAM;
    const auto *in = static_cast<const BYTE *>(details->paDetails);
    ULONG input = 0;
    int chosen = 0;
    for (DWORD i = 0; i < items; ++i) {
        DWORD on;
        std::memcpy(&on, in + i * details->cbDetails, sizeof on);
        if (on) {
            input = c.inputs[i].first;
            ++chosen;
        }
    }
    if (chosen != 1) return MMSYSERR_INVALPARAM;
    return NT_SUCCESS(MuxSource(device.path, c, KSPROPERTY_TYPE_SET, &input)) ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

DWORD LevelToValue(LONG level) {
    long long from = std::clamp<long long>(level, kMinLevel, 0) - kMinLevel;
    return DWORD((from * kVolumeMax + (-kMinLevel) / 2) / (-kMinLevel));
}

LONG ValueToLevel(DWORD value) {
    long long v = std::min<DWORD>(value, kVolumeMax);
    return LONG(kMinLevel + (-static_cast<long long>(kMinLevel)) * v / kVolumeMax);
}

std::vector<Watch> WatchesOf(const Device &device) {
    std::vector<Watch> watches;
    auto add = [&](const Line &line) {
        watches.push_back({device.reference, false, line.pin, line.id});
        for (const Control &c : line.controls)
            watches.push_back({c.filter.empty() ? device.reference : c.filter, true, c.node, c.id});
    };
    for (const Destination &d : device.destinations) {
        add(d.line);
        for (const Line &source : d.sources) add(source);
    }
    return watches;
}

// A driver's event: the windows that opened its device hear of the controls on the node (or the
// lines on the pin). It may come at DISPATCH_LEVEL: it only posts.
void OnPortEvent(const pcsim::PortEvent &e) {
    if (const Setting *s = t_setting;
        s && e.nodeEvent && s->function == e.device && s->node == e.node && Lower(s->filter) == Lower(e.subdevice))
        return;
    struct Notice {
        HWND window;
        UINT message;
        uintptr_t handle;
        DWORD id;
    };
    std::vector<Notice> notices;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const OpenHandle &h : g_handles) {
            if (!h.window || h.function != e.device) continue;
            for (const Watch &w : h.watches) {
                if (Lower(w.filter) != Lower(e.subdevice)) continue;
                if (w.node && e.nodeEvent && w.index == e.node)
                    notices.push_back({h.window, MM_MIXM_CONTROL_CHANGE, h.value, w.id});
                else if (!w.node && e.pinEvent && w.index == e.pin)
                    notices.push_back({h.window, MM_MIXM_LINE_CHANGE, h.value, w.id});
            }
        }
    }
    for (const Notice &n : notices) PostMessageA(n.window, n.message, WPARAM(n.handle), LPARAM(n.id));
}

struct PortEventClient {
    PortEventClient() { pcsim::SetPortEventSink(OnPortEvent); }
    ~PortEventClient() { pcsim::SetPortEventSink({}); }
};
const PortEventClient g_client;

}  // namespace

namespace mmaudio {

void SetMixerName(const std::u16string &reference, const std::string &name) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto &n : g_names) {
        if (Lower(n.first) == Lower(reference)) {
            n.second = name;
            return;
        }
    }
    g_names.emplace_back(reference, name);
}

int MixerIdOfInterface(const std::string &path) {
    std::u16string wanted = Lower(std::u16string(path.begin(), path.end()));
    auto paths = TopologyPaths();
    for (size_t i = 0; i < paths.size(); ++i)
        if (Lower(paths[i]) == wanted) return int(i);
    return -1;
}

bool MixerLineOfPin(UINT mixerId, ULONG pin, DWORD destination, DWORD *lineId) {
    auto paths = TopologyPaths();
    Device device;
    if (mixerId >= paths.size() || !BuildDevice(paths[mixerId], &device)) return false;
    for (const Destination &d : device.destinations) {
        if (d.line.pin == pin) {
            *lineId = d.line.id;
            return true;
        }
    }
    for (const Destination &d : device.destinations) {
        if (d.line.component != destination) continue;
        for (const Line &source : d.sources) {
            if (source.pin == pin) {
                *lineId = source.id;
                return true;
            }
        }
    }
    return false;
}

bool PinSwitch(const std::string &path, ULONG pin, const GUID &name, bool set, BOOL *on) {
    PDEVICE_OBJECT function = nullptr;
    std::u16string reference;
    auto filter = OpenFilter(std::u16string(path.begin(), path.end()), &reference, &function);
    const PCFILTER_DESCRIPTOR *d = filter ? filter->Descriptor() : nullptr;
    if (d == nullptr || pin >= d->PinCount) return false;
    // The nodes the pin's signal passes before it is mixed or selected.
    std::vector<bool> seen(d->NodeCount, false);
    std::vector<ULONG> work;
    for (ULONG i = 0; i < d->ConnectionCount; ++i) {
        const auto &c = d->Connections[i];
        if (c.FromNode == KSFILTER_NODE && c.FromNodePin == pin && c.ToNode < d->NodeCount) work.push_back(c.ToNode);
    }
    while (!work.empty()) {
        const ULONG n = work.back();
        work.pop_back();
        if (seen[n] || IsMixPoint(d, n)) continue;
        seen[n] = true;
        const PCNODE_DESCRIPTOR &node = d->Nodes[n];
        if (node.Type && node.Name && IsEqualGUID(*node.Type, KSNODETYPE_AGC) && IsEqualGUID(*node.Name, name)) {
            const Setting setting{function, reference, n};
            t_setting = set ? &setting : nullptr;
            struct Done {
                ~Done() { t_setting = nullptr; }
            } done;
            struct {
                LONG channel;
                ULONG reserved;
            } instance = {0, 0};
            LONG value = *on ? 1 : 0;
            ULONG size = sizeof value;
            const NTSTATUS status = filter->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_AGC,
                                                         set ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET, n, &instance,
                                                         sizeof instance, &value, &size);
            if (!NT_SUCCESS(status)) return false;
            if (!set) *on = value != 0;
            return true;
        }
        for (ULONG i = 0; i < d->ConnectionCount; ++i) {
            const auto &c = d->Connections[i];
            if (c.FromNode == n && c.ToNode < d->NodeCount) work.push_back(c.ToNode);
        }
    }
    return false;
}

void SetMixerReadsFail(bool fail) { g_readsFail = fail; }

void ResetMixer() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_handles.clear();
    g_names.clear();
    g_readsFail = false;
}

}  // namespace mmaudio

UINT mixerGetNumDevs(void) { return UINT(TopologyPaths().size()); }

MMRESULT mixerGetDevCapsA(UINT_PTR uMxId, LPMIXERCAPSA pmxcaps, UINT cbmxcaps) {
    if (pmxcaps == nullptr || cbmxcaps < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
    Device device;
    MMRESULT r = Resolve(reinterpret_cast<HMIXEROBJ>(uMxId), MIXER_OBJECTF_MIXER, &device);
    if (r != MMSYSERR_NOERROR) return r;
    std::memset(pmxcaps, 0, sizeof *pmxcaps);
    pmxcaps->wMid = 1;
    pmxcaps->wPid = 104;
    pmxcaps->vDriverVersion = 0x0500;
    Copy(pmxcaps->szPname, sizeof pmxcaps->szPname, device.name);
    pmxcaps->cDestinations = DWORD(device.destinations.size());
    return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR, DWORD fdwOpen) {
    if (phmx == nullptr) return MMSYSERR_INVALPARAM;
    *phmx = nullptr;
    DWORD callback = fdwOpen & CALLBACK_TYPEMASK;
    if (callback != CALLBACK_NULL && callback != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    HWND window = callback == CALLBACK_WINDOW ? reinterpret_cast<HWND>(dwCallback) : nullptr;
    if (callback == CALLBACK_WINDOW && window != nullptr && !IsWindow(window)) return MMSYSERR_INVALPARAM;
    Device device;
    MMRESULT r = Resolve(reinterpret_cast<HMIXEROBJ>(uintptr_t(uMxId)), MIXER_OBJECTF_MIXER, &device);
    if (r != MMSYSERR_NOERROR) return r;
    std::lock_guard<std::mutex> guard(g_lock);
    uintptr_t value = g_nextHandle++;
    g_handles.push_back({value, device.path, window, device.function, window ? WatchesOf(device) : std::vector<Watch>{}});
    *phmx = reinterpret_cast<HMIXER>(value);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER hmx) {
    std::lock_guard<std::mutex> guard(g_lock);
    for (auto it = g_handles.begin(); it != g_handles.end(); ++it) {
        if (it->value == reinterpret_cast<uintptr_t>(hmx)) {
            g_handles.erase(it);
            return MMSYSERR_NOERROR;
        }
    }
    return MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetID(HMIXEROBJ hmxobj, UINT *puMxId, DWORD fdwId) {
    if (puMxId == nullptr) return MMSYSERR_INVALPARAM;
    Device device;
    MMRESULT r = Resolve(hmxobj, fdwId, &device);
    if (r != MMSYSERR_NOERROR) return r;
    auto paths = TopologyPaths();
    auto at = std::find(paths.begin(), paths.end(), device.path);
    if (at == paths.end()) return MMSYSERR_NODRIVER;
    *puMxId = UINT(at - paths.begin());
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ hmxobj, LPMIXERLINEA pmxl, DWORD fdwInfo) {
    if (pmxl == nullptr || pmxl->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
    Device device;
    MMRESULT r = Resolve(hmxobj, fdwInfo, &device);
    if (r != MMSYSERR_NOERROR) return r;
    switch (fdwInfo & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_DESTINATION:
        if (pmxl->dwDestination >= device.destinations.size()) return MMSYSERR_INVALPARAM;
        FillLine(device, pmxl->dwDestination, 0, false, pmxl);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_SOURCE:
        if (pmxl->dwDestination >= device.destinations.size() ||
            pmxl->dwSource >= device.destinations[pmxl->dwDestination].sources.size())
            return MMSYSERR_INVALPARAM;
        FillLine(device, pmxl->dwDestination, pmxl->dwSource, true, pmxl);
        return MMSYSERR_NOERROR;
    case MIXER_GETLINEINFOF_LINEID: {
        DWORD dest, source;
        bool isSource;
        if (!FindLine(device, pmxl->dwLineID, &dest, &source, &isSource)) return MIXERR_INVALLINE;
        FillLine(device, dest, source, isSource, pmxl);
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
        for (DWORD i = 0; i < device.destinations.size(); ++i) {
            const Destination &d = device.destinations[i];
            if (d.line.component == pmxl->dwComponentType) {
                FillLine(device, i, 0, false, pmxl);
                return MMSYSERR_NOERROR;
            }
            for (DWORD s = 0; s < d.sources.size(); ++s) {
                if (d.sources[s].component == pmxl->dwComponentType) {
                    FillLine(device, i, s, true, pmxl);
                    return MMSYSERR_NOERROR;
                }
            }
        }
        return MIXERR_INVALLINE;
    default: return MMSYSERR_INVALFLAG;
    }
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ hmxobj, LPMIXERLINECONTROLSA pmxlc, DWORD fdwControls) {
    if (pmxlc == nullptr || pmxlc->cbStruct < sizeof(MIXERLINECONTROLSA) || pmxlc->pamxctrl == nullptr ||
        pmxlc->cbmxctrl < sizeof(MIXERCONTROLA))
        return MMSYSERR_INVALPARAM;
    Device device;
    MMRESULT r = Resolve(hmxobj, fdwControls, &device);
    if (r != MMSYSERR_NOERROR) return r;
    DWORD query = fdwControls & MIXER_GETLINECONTROLSF_QUERYMASK;
    if (query == MIXER_GETLINECONTROLSF_ONEBYID) {
        const Control *c = FindControl(device, pmxlc->dwControlID);
        if (!c) return MIXERR_INVALCONTROL;
        FillControl(*c, pmxlc->pamxctrl);
        return MMSYSERR_NOERROR;
    }
    DWORD dest, source;
    bool isSource;
    const Line *line = FindLine(device, pmxlc->dwLineID, &dest, &source, &isSource);
    if (!line) return MIXERR_INVALLINE;
    if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
        for (const Control &c : line->controls) {
            if (c.type == pmxlc->dwControlType) {
                FillControl(c, pmxlc->pamxctrl);
                return MMSYSERR_NOERROR;
            }
        }
        return MIXERR_INVALCONTROL;
    }
    if (query != MIXER_GETLINECONTROLSF_ALL) return MMSYSERR_INVALFLAG;
    if (pmxlc->cControls != line->controls.size() || line->controls.empty()) return MMSYSERR_INVALPARAM;
    auto *out = reinterpret_cast<BYTE *>(pmxlc->pamxctrl);
    for (const Control &c : line->controls) {
        FillControl(c, reinterpret_cast<MIXERCONTROLA *>(out));
        out += pmxlc->cbmxctrl;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ hmxobj, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
    Device device;
    const Control *c = nullptr;
    MMRESULT r = ResolveDetails(hmxobj, pmxcd, fdwDetails, &device, &c);
    if (r != MMSYSERR_NOERROR) return r;
    if (g_readsFail) return MMSYSERR_ERROR;
    DWORD query = fdwDetails & MIXER_GETCONTROLDETAILSF_QUERYMASK;
    if (query != MIXER_GETCONTROLDETAILSF_VALUE && query != MIXER_GETCONTROLDETAILSF_LISTTEXT)
        return MMSYSERR_INVALFLAG;
    if (c->type == MIXERCONTROL_CONTROLTYPE_MUX) return GetMuxDetails(device, *c, pmxcd, query);
    if (query != MIXER_GETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALPARAM;
    DWORD channels = c->type == MIXERCONTROL_CONTROLTYPE_VOLUME ? pmxcd->cChannels : 1;
    if (channels < 1 || channels > 2 || pmxcd->cbDetails < sizeof(DWORD)) return MMSYSERR_INVALPARAM;
    auto *out = static_cast<BYTE *>(pmxcd->paDetails);
    for (DWORD ch = 0; ch < channels; ++ch) {
        LONG level = 0;
        if (!NT_SUCCESS(NodeValue(device.path, *c, KSPROPERTY_TYPE_GET, LONG(ch), &level))) return MMSYSERR_ERROR;
        DWORD value = c->type == MIXERCONTROL_CONTROLTYPE_VOLUME ? LevelToValue(level) : DWORD(level != 0);
        std::memcpy(out + ch * pmxcd->cbDetails, &value, sizeof value);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ hmxobj, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
    Device device;
    const Control *c = nullptr;
    MMRESULT r = ResolveDetails(hmxobj, pmxcd, fdwDetails, &device, &c);
    if (r != MMSYSERR_NOERROR) return r;
    if ((fdwDetails & MIXER_SETCONTROLDETAILSF_QUERYMASK) != MIXER_SETCONTROLDETAILSF_VALUE) return MMSYSERR_INVALFLAG;
    if (c->type == MIXERCONTROL_CONTROLTYPE_MUX) {
        r = SetMuxDetails(device, *c, pmxcd);
        if (r != MMSYSERR_NOERROR) return r;
    } else {
        if (pmxcd->cChannels < 1 || pmxcd->cChannels > 2 || pmxcd->cbDetails < sizeof(DWORD))
            return MMSYSERR_INVALPARAM;
        const auto *in = static_cast<const BYTE *>(pmxcd->paDetails);
        // One value for a stereo line (a uniform control) sets both channels; a switch has one.
        const LONG channels = c->type == MIXERCONTROL_CONTROLTYPE_ONOFF ? 1 : 2;
        for (LONG ch = 0; ch < channels; ++ch) {
            DWORD value;
            std::memcpy(&value, in + (pmxcd->cChannels == 2 ? ch : 0) * pmxcd->cbDetails, sizeof value);
            LONG level = c->type == MIXERCONTROL_CONTROLTYPE_VOLUME ? ValueToLevel(value) : LONG(value != 0);
            if (!NT_SUCCESS(NodeValue(device.path, *c, KSPROPERTY_TYPE_SET, ch, &level))) return MMSYSERR_ERROR;
        }
    }
    std::vector<std::pair<HWND, uintptr_t>> listeners;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        for (const auto &h : g_handles)
            if (h.path == device.path && h.window) listeners.emplace_back(h.window, h.value);
    }
    for (const auto &l : listeners) PostMessageA(l.first, MM_MIXM_CONTROL_CHANGE, WPARAM(l.second), LPARAM(c->id));
    return MMSYSERR_NOERROR;
}
