// The ports: topology, wave-cyclic, MIDI and DirectMusic. A port is initialised with its
// miniport, asks it for its filter description once, and from then on stands for the filter
// that PcRegisterSubdevice publishes.
#include "dma_channel.h"
#include "machine/os_config.h"
#include "pc_internal.h"
#include "wave_pin.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

#include "audio_stack.h"

namespace pcimpl {
namespace {

struct EventSink {
    std::mutex lock;
    std::function<void(const pcsim::PortEvent &)> deliver;
};
EventSink &Sink() {
    static EventSink sink;
    return sink;
}

// Whether an automation table declares the event (a null set stands for any).
bool Declares(const PCAUTOMATION_TABLE *table, const GUID *set, ULONG id) {
    if (table == nullptr || table->Events == nullptr) return false;
    ULONG stride = table->EventItemSize ? table->EventItemSize : sizeof(PCEVENT_ITEM);
    for (ULONG i = 0; i < table->EventCount; ++i) {
        const auto &e = *reinterpret_cast<const PCEVENT_ITEM *>(reinterpret_cast<const BYTE *>(table->Events) + size_t(stride) * i);
        if (e.Id == id && e.Set != nullptr && (set == nullptr || IsEqualGUID(*e.Set, *set))) return true;
    }
    return false;
}

// IPortEvents::GenerateEventList: the event goes to the client when the filter declares it.
void GeneratePortEvent(PortInternal *port, const GUID *set, ULONG id, BOOL pinEvent, ULONG pinId, BOOL nodeEvent,
                       ULONG nodeId) {
    const PCFILTER_DESCRIPTOR *d = port->Descriptor();
    if (d == nullptr) return;
    const PCAUTOMATION_TABLE *table = d->AutomationTable;
    if (nodeEvent) {
        if (nodeId >= d->NodeCount) return;
        ULONG stride = d->NodeSize ? d->NodeSize : sizeof(PCNODE_DESCRIPTOR);
        table = reinterpret_cast<const PCNODE_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(d->Nodes) + size_t(stride) * nodeId)
                    ->AutomationTable;
    } else if (pinEvent) {
        if (pinId >= d->PinCount) return;
        ULONG stride = d->PinSize ? d->PinSize : sizeof(PCPIN_DESCRIPTOR);
        table = reinterpret_cast<const PCPIN_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(d->Pins) + size_t(stride) * pinId)
                    ->AutomationTable;
    }
    if (!Declares(table, set, id)) return;
    pcsim::PortEvent event{port->Device(), SubdeviceNameOf(port->Device(), port), set ? *set : GUID{}, id,
                           pinEvent != FALSE, pinId, nodeEvent != FALSE, nodeId};
    if (event.subdevice.empty()) return;
    std::function<void(const pcsim::PortEvent &)> deliver;
    {
        std::lock_guard<std::mutex> g(Sink().lock);
        deliver = Sink().deliver;
    }
    if (deliver) deliver(event);
}


// What every port shares; Itf is the port's own interface.
template <class Itf>
class CPort : public Itf, public PortInternal, public Object {
public:
    explicit CPort(PortKind kind) : Object(kTagPort), kind_(kind) {}
    ~CPort() override { DropMiniport(); }

    // IPort
    NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PIRP, PUNKNOWN UnknownMiniport, PUNKNOWN UnknownAdapter,
                  PRESOURCELIST ResourceList) override {
        if (UnknownMiniport == nullptr) return STATUS_INVALID_PARAMETER;
        if (miniport_ != nullptr) return STATUS_INVALID_DEVICE_REQUEST;
        device_ = DeviceObject;
        PUNKNOWN target = nullptr;
        NTSTATUS status = UnknownMiniport->QueryInterface(MiniportIid(), reinterpret_cast<PVOID *>(&target));
        if (!NT_SUCCESS(status) || target == nullptr) return NT_SUCCESS(status) ? STATUS_INVALID_PARAMETER : status;
        status = InitMiniport(target, UnknownAdapter, ResourceList);
        if (!NT_SUCCESS(status)) {
            target->Release();
            return status;
        }
        PPCFILTER_DESCRIPTOR description = nullptr;
        status = AsMiniport(target)->GetDescription(&description);
        if (!NT_SUCCESS(status) || description == nullptr) {
            AfterFailedInit();
            target->Release();
            return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
        }
        target_ = target;
        miniport_ = AsMiniport(target);
        descriptor_ = description;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY DeviceProperty, ULONG BufferLength, PVOID PropertyBuffer,
                               PULONG ResultLength) override {
        return PcGetDeviceProperty(device_, DeviceProperty, BufferLength, PropertyBuffer, ResultLength);
    }
    NTSTATUS NewRegistryKey(PREGISTRYKEY *OutRegistryKey, PUNKNOWN OuterUnknown, ULONG RegistryKeyType,
                            ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes, ULONG CreateOptions,
                            PULONG Disposition) override {
        return PcNewRegistryKey(OutRegistryKey, OuterUnknown, RegistryKeyType, DesiredAccess, device_, this,
                                ObjectAttributes, CreateOptions, Disposition);
    }

    // PortInternal
    PortKind Kind() override { return kind_; }
    PUNKNOWN PortUnknown() override { return static_cast<Itf *>(this); }
    PUNKNOWN MajorTarget() override { return target_; }
    IMiniport *Miniport() override { return miniport_; }
    const PCFILTER_DESCRIPTOR *Descriptor() override { return descriptor_; }
    PDEVICE_OBJECT Device() override { return device_; }
    void ReleaseChildren() override { DropMiniport(); }

protected:
    virtual const GUID &MiniportIid() = 0;
    virtual IMiniport *AsMiniport(PUNKNOWN target) = 0;
    virtual NTSTATUS InitMiniport(PUNKNOWN target, PUNKNOWN adapter, PRESOURCELIST resources) = 0;
    virtual void AfterFailedInit() {}
    virtual void DropOwned() {}

    NTSTATUS QueryCommon(REFIID iid, PVOID *out, const GUID &own) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IPort || iid == own) return Hand(static_cast<Itf *>(this), out);
        if (iid == IID_IPortInternal) {
            DoAddRef();
            *out = static_cast<PortInternal *>(this);
            return STATUS_SUCCESS;
        }
        return STATUS_INVALID_PARAMETER;
    }

    void DropMiniport() {
        DropOwned();
        PUNKNOWN target = target_;
        target_ = nullptr;
        miniport_ = nullptr;
        descriptor_ = nullptr;
        if (target != nullptr) target->Release();
    }

    PortKind kind_;
    PDEVICE_OBJECT device_ = nullptr;
    PUNKNOWN target_ = nullptr;
    IMiniport *miniport_ = nullptr;
    const PCFILTER_DESCRIPTOR *descriptor_ = nullptr;
};

class CPortTopology final : public CPort<IPortTopology>, public IPortEvents {
public:
    CPortTopology() : CPort(PortKind::Topology) {}
    PCIMPL_UNKNOWN

    // IPortEvents: a hardware control change (a volume knob) reaches the clients.
    void AddEventToEventList(PKSEVENT_ENTRY) override {}
    void GenerateEventList(GUID *Set, ULONG EventId, BOOL PinEvent, ULONG PinId, BOOL NodeEvent, ULONG NodeId) override {
        GeneratePortEvent(this, Set, EventId, PinEvent, PinId, NodeEvent, NodeId);
    }

protected:
    const GUID &MiniportIid() override { return IID_IMiniportTopology; }
    IMiniport *AsMiniport(PUNKNOWN t) override { return static_cast<IMiniportTopology *>(t); }
    NTSTATUS InitMiniport(PUNKNOWN t, PUNKNOWN adapter, PRESOURCELIST resources) override {
        return static_cast<IMiniportTopology *>(t)->Init(adapter, resources, this);
    }

private:
    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out != nullptr && iid == IID_IPortEvents) return Hand(static_cast<IPortEvents *>(this), out);
        return QueryCommon(iid, out, IID_IPortTopology);
    }
};

class CPortWaveCyclic final : public CPort<IPortWaveCyclic>, public IPortEvents, public WaveCyclicInternal {
public:
    CPortWaveCyclic() : CPort(PortKind::WaveCyclic) {}
    PCIMPL_UNKNOWN

    void Notify(PSERVICEGROUP ServiceGroup) override {
        if (ServiceGroup != nullptr) ServiceGroup->RequestService();
    }
    NTSTATUS NewSlaveDmaChannel(PDMACHANNEL *DmaChannel, PUNKNOWN, PRESOURCELIST, ULONG, ULONG, BOOLEAN,
                                DMA_SPEED) override {
        // The card masters its own DMA; there is no system DMA controller in the machine.
        if (DmaChannel != nullptr) *DmaChannel = nullptr;
        return STATUS_NOT_SUPPORTED;
    }
    NTSTATUS NewMasterDmaChannel(PDMACHANNEL *DmaChannel, PUNKNOWN, PRESOURCELIST, ULONG MaximumLength,
                                 BOOLEAN Dma32BitAddresses, BOOLEAN Dma64BitAddresses, DMA_WIDTH,
                                 DMA_SPEED) override {
        return pcimpl::NewMasterDmaChannel(DmaChannel, MaximumLength, Dma32BitAddresses && !Dma64BitAddresses);
    }

    // IPortEvents: the clients' enabled events are the sink's (SetPortEventSink).
    void AddEventToEventList(PKSEVENT_ENTRY) override {}
    void GenerateEventList(GUID *Set, ULONG EventId, BOOL PinEvent, ULONG PinId, BOOL NodeEvent, ULONG NodeId) override {
        GeneratePortEvent(this, Set, EventId, PinEvent, PinId, NodeEvent, NodeId);
    }

    NTSTATUS NewPin(ULONG pinId, const KSDATAFORMAT *format, WavePin **out) override {
        *out = nullptr;
        if (miniport_ == nullptr) return STATUS_DEVICE_REMOVED;
        if (format == nullptr) return STATUS_INVALID_PARAMETER;
        const PCPIN_DESCRIPTOR *pin = PinDescriptor(pinId);
        if (pin == nullptr) return STATUS_INVALID_PARAMETER;
        if (pin->KsPinDescriptor.Communication != KSPIN_COMMUNICATION_SINK &&
            pin->KsPinDescriptor.Communication != KSPIN_COMMUNICATION_BOTH)
            return STATUS_INVALID_DEVICE_REQUEST;
        std::lock_guard<std::mutex> g(pins_lock_);
        ULONG open = static_cast<ULONG>(std::count_if(pins_.begin(), pins_.end(),
                                                      [&](WavePin *p) { return p->PinId() == pinId; }));
        if (open >= pin->MaxFilterInstanceCount) return STATUS_DEVICE_BUSY;
        bool capture = pin->KsPinDescriptor.DataFlow == KSPIN_DATAFLOW_OUT;
        auto *p = new (kTagPin) WavePin(this, pinId, capture);
        if (p == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        NTSTATUS status = p->Init(static_cast<IMiniportWaveCyclic *>(target_), format);
        if (!NT_SUCCESS(status)) {
            p->Release();
            return status;
        }
        pins_.push_back(p);
        p->AddRef();
        *out = p;
        return STATUS_SUCCESS;
    }
    void PinClosed(WavePin *p) {
        std::lock_guard<std::mutex> g(pins_lock_);
        auto it = std::find(pins_.begin(), pins_.end(), p);
        if (it == pins_.end()) return;
        pins_.erase(it);
        p->Release();
    }

protected:
    const GUID &MiniportIid() override { return IID_IMiniportWaveCyclic; }
    IMiniport *AsMiniport(PUNKNOWN t) override { return static_cast<IMiniportWaveCyclic *>(t); }
    NTSTATUS InitMiniport(PUNKNOWN t, PUNKNOWN adapter, PRESOURCELIST resources) override {
        return static_cast<IMiniportWaveCyclic *>(t)->Init(adapter, resources, this);
    }
    // Open pins hold the miniport's streams: they go before the miniport does.
    void DropOwned() override {
        std::vector<WavePin *> pins;
        {
            std::lock_guard<std::mutex> g(pins_lock_);
            pins.swap(pins_);
        }
        for (WavePin *p : pins) {
            p->Close();
            p->Release();
        }
    }

private:
    const PCPIN_DESCRIPTOR *PinDescriptor(ULONG pinId) {
        if (descriptor_ == nullptr || pinId >= descriptor_->PinCount) return nullptr;
        ULONG stride = descriptor_->PinSize ? descriptor_->PinSize : sizeof(PCPIN_DESCRIPTOR);
        return reinterpret_cast<const PCPIN_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(descriptor_->Pins) +
                                                          size_t(stride) * pinId);
    }
    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        // The first PortCls of 98 predates port events: the port does not know the interface.
        if (iid == IID_IPortEvents && machine::CurrentOs().port_events)
            return Hand(static_cast<IPortEvents *>(this), out);
        if (iid == IID_IPortWaveCyclicInternal) {
            DoAddRef();
            *out = static_cast<WaveCyclicInternal *>(this);
            return STATUS_SUCCESS;
        }
        return QueryCommon(iid, out, IID_IPortWaveCyclic);
    }

    std::mutex pins_lock_;
    std::vector<WavePin *> pins_;
};

template <class Itf>
class CPortMidiBase : public CPort<Itf> {
public:
    explicit CPortMidiBase(PortKind kind) : CPort<Itf>(kind) {}

    void Notify(PSERVICEGROUP ServiceGroup) override {
        if (ServiceGroup != nullptr) ServiceGroup->RequestService();
    }
    void RegisterServiceGroup(PSERVICEGROUP ServiceGroup) override {
        if (ServiceGroup != nullptr) ServiceGroup->AddRef();
        if (group_ != nullptr) group_->Release();
        group_ = ServiceGroup;
    }

protected:
    // The MIDI miniport interface names a MIDI port; the DirectMusic port hands it none.
    virtual PPORTMIDI MidiPort() = 0;
    const GUID &MiniportIid() override { return IID_IMiniportMidi; }
    IMiniport *AsMiniport(PUNKNOWN t) override { return static_cast<IMiniportMidi *>(t); }
    NTSTATUS InitMiniport(PUNKNOWN t, PUNKNOWN adapter, PRESOURCELIST resources) override {
        PSERVICEGROUP group = nullptr;
        NTSTATUS status = static_cast<IMiniportMidi *>(t)->Init(adapter, resources, MidiPort(), &group);
        if (NT_SUCCESS(status) && group != nullptr) {
            RegisterServiceGroup(group);
            group->Release();
        }
        return status;
    }
    void AfterFailedInit() override { DropOwned(); }
    void DropOwned() override {
        if (group_ != nullptr) group_->Release();
        group_ = nullptr;
    }

    PSERVICEGROUP group_ = nullptr;
};

class CPortMidi final : public CPortMidiBase<IPortMidi> {
public:
    CPortMidi() : CPortMidiBase(PortKind::Midi) {}
    PCIMPL_UNKNOWN

protected:
    PPORTMIDI MidiPort() override { return this; }

private:
    NTSTATUS Query(REFIID iid, PVOID *out) { return QueryCommon(iid, out, IID_IPortMidi); }
};

class CPortDMus final : public CPortMidiBase<IPortDMus> {
public:
    CPortDMus() : CPortMidiBase(PortKind::DMus) {}
    PCIMPL_UNKNOWN

protected:
    PPORTMIDI MidiPort() override { return nullptr; }

private:
    NTSTATUS Query(REFIID iid, PVOID *out) { return QueryCommon(iid, out, IID_IPortDMus); }
};

}  // namespace

void WavePinClosed(PortInternal *port, WavePin *pin) {
    if (port->Kind() == PortKind::WaveCyclic) static_cast<CPortWaveCyclic *>(port)->PinClosed(pin);
}

}  // namespace pcimpl

void pcsim::SetPortEventSink(std::function<void(const PortEvent &)> sink) {
    std::lock_guard<std::mutex> g(pcimpl::Sink().lock);
    pcimpl::Sink().deliver = std::move(sink);
}

NTSTATUS PcNewPort(PPORT *OutPort, REFCLSID ClassId) {
    using namespace pcimpl;
    if (OutPort == nullptr) return STATUS_INVALID_PARAMETER;
    *OutPort = nullptr;
    PPORT port = nullptr;
    if (ClassId == CLSID_PortTopology)
        port = new (kTagPort) CPortTopology();
    else if (ClassId == CLSID_PortWaveCyclic)
        port = new (kTagPort) CPortWaveCyclic();
    else if (ClassId == CLSID_PortMidi)
        port = new (kTagPort) CPortMidi();
    else if (ClassId == CLSID_PortDMus)
        port = new (kTagPort) CPortDMus();
    else
        return STATUS_NOT_SUPPORTED;
    if (port == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    *OutPort = port;
    return STATUS_SUCCESS;
}
