#include "wide_topology.h"

#include <ks.h>
#include <ksmedia.h>
#include <portcls.h>
#include <wdm.h>

#include <cstdio>
#include <cstring>

#include "km/io/pnp_loader.h"
#include "machine/card/card.h"
#include "machine/device_interfaces.h"
#include "machine/bus.h"
#include "testing/plain_topology.h"

namespace paneltest {
namespace {

const ULONG kMaxInputs = 48;
const ULONG kSum = 0;
const ULONG kMux = 1;

// The driver side: its tables are built before the driver starts and live until it is removed.
struct Filter {
    ULONG inputs = 0;
    ULONG selected = 1;
    GUID names[kMaxInputs] = {};
    PCPIN_DESCRIPTOR pins[kMaxInputs + 2] = {};
    PCNODE_DESCRIPTOR nodes[2] = {};
    PCCONNECTION_DESCRIPTOR connections[2 * kMaxInputs + 2] = {};
    PCFILTER_DESCRIPTOR descriptor = {};
};
Filter *g_filter = nullptr;

NTSTATUS MuxHandler(PPCPROPERTY_REQUEST r) {
    if (r->ValueSize < sizeof(ULONG) || r->Value == nullptr) return STATUS_BUFFER_TOO_SMALL;
    ULONG *value = static_cast<ULONG *>(r->Value);
    if (r->Verb & KSPROPERTY_TYPE_GET) {
        *value = g_filter->selected;
    } else {
        if (*value < 1 || *value > g_filter->inputs) return STATUS_INVALID_PARAMETER;
        g_filter->selected = *value;
    }
    r->ValueSize = sizeof(ULONG);
    return STATUS_SUCCESS;
}

const PCPROPERTY_ITEM kMuxItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, MuxHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kMuxTable, kMuxItems);

class Topology final : public testing_support::PlainTopology {
public:
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *d) override {
        *d = &g_filter->descriptor;
        return STATUS_SUCCESS;
    }

private:
    ~Topology() override = default;
};

NTSTATUS Start(PDEVICE_OBJECT device, PIRP, PRESOURCELIST) {
    PPORT port = nullptr;
    NTSTATUS status = PcNewPort(&port, CLSID_PortTopology);
    if (!NT_SUCCESS(status)) return status;
    Topology *miniport = new Topology();
    status = port->Init(device, nullptr, static_cast<IMiniportTopology *>(miniport), nullptr, nullptr);
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, const_cast<PWSTR>(L"WT_Topology"), port);
    miniport->Release();
    port->Release();
    return status;
}

NTSTATUS Add(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) { return PcAddAdapterDevice(driver, pdo, Start, 1, 0); }

NTSTATUS Entry(PDRIVER_OBJECT driver, PUNICODE_STRING path) { return PcInitializeAdapterDriver(driver, path, Add); }

void Build(Filter *f, const std::vector<WideInput> &inputs) {
    f->inputs = ULONG(inputs.size() < kMaxInputs ? inputs.size() : kMaxInputs);
    const ULONG speakers = f->inputs, capture = f->inputs + 1;
    ULONG c = 0;
    for (ULONG i = 0; i < f->inputs; ++i) {
        f->names[i] = {0xC12A0000u + i, 0x5EED, 0x4C12, {0x9A, 0x11, 0, 0, 0, 0, 0, 0x42}};
        KSPIN_DESCRIPTOR &k = f->pins[i].KsPinDescriptor;
        k.DataFlow = KSPIN_DATAFLOW_IN;
        k.Communication = KSPIN_COMMUNICATION_NONE;
        k.Category = inputs[i].microphone ? &KSNODETYPE_MICROPHONE : &KSNODETYPE_ANALOG_CONNECTOR;
        k.Name = &f->names[i];
        f->connections[c++] = {PCFILTER_NODE, i, kSum, i + 1};
        f->connections[c++] = {PCFILTER_NODE, i, kMux, i + 1};
    }
    f->pins[speakers].KsPinDescriptor = {};
    f->pins[speakers].KsPinDescriptor.DataFlow = KSPIN_DATAFLOW_OUT;
    f->pins[speakers].KsPinDescriptor.Category = &KSNODETYPE_SPEAKER;
    f->pins[capture].KsPinDescriptor.DataFlow = KSPIN_DATAFLOW_OUT;
    f->pins[capture].KsPinDescriptor.Category = &KSCATEGORY_AUDIO;
    f->nodes[kSum] = {0, nullptr, &KSNODETYPE_SUM, nullptr};
    f->nodes[kMux] = {0, &kMuxTable, &KSNODETYPE_MUX, nullptr};
    f->connections[c++] = {kSum, 0, PCFILTER_NODE, speakers};
    f->connections[c++] = {kMux, 0, PCFILTER_NODE, capture};
    f->descriptor = {0, nullptr, sizeof(PCPIN_DESCRIPTOR), f->inputs + 2, f->pins, sizeof(PCNODE_DESCRIPTOR), 2,
                     f->nodes, c, f->connections, 0, nullptr};
}

void RegisterName(const GUID &g, const std::string &name) {
    char key[160];
    std::snprintf(key, sizeof key,
                  "SYSTEM\\CurrentControlSet\\Control\\MediaCategories\\{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    HKEY k = NULL;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &k, NULL) != ERROR_SUCCESS) return;
    RegSetValueExA(k, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()), DWORD(name.size() + 1));
    RegCloseKey(k);
}

}  // namespace

struct WideTopologyCard::State {
    Filter filter;
    std::unique_ptr<machine::card::Card> card;
    PDEVICE_OBJECT pdo = nullptr;
    PDRIVER_OBJECT driver = nullptr;
    bool started = false;
};

WideTopologyCard::WideTopologyCard(const std::vector<WideInput> &inputs) : state_(std::make_unique<State>()) {
    Build(&state_->filter, inputs);
    for (ULONG i = 0; i < state_->filter.inputs; ++i) RegisterName(state_->filter.names[i], inputs[i].name);
    g_filter = &state_->filter;
    state_->card = std::make_unique<machine::card::Card>(machine::card::DefaultBoard());
    state_->pdo = km::io::CreatePciPdo(*state_->card);
    if (!NT_SUCCESS(km::io::LoadDriver(Entry, u"widetopo", &state_->driver))) return;
    state_->started = NT_SUCCESS(km::io::AddAndStartDevice(state_->driver, state_->pdo));
}

WideTopologyCard::~WideTopologyCard() {
    if (state_->started) km::io::RemoveDevice(state_->pdo);
    if (state_->driver) km::io::UnloadDriver(state_->driver);
    km::io::DeletePciPdo(state_->pdo);
    machine::DeviceInterfaceList::Current().Reset();
    machine::InterruptController::Current().Disconnect(state_->card->InterruptVector());
    state_->card.reset();
    g_filter = nullptr;
}

bool WideTopologyCard::Started() const { return state_->started; }

unsigned long WideTopologyCard::SelectedInput() const { return state_->filter.selected; }

}  // namespace paneltest
