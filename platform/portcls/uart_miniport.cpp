// The system's MIDI UART miniport, as far as the machine needs it: it takes the I/O ports and the
// interrupt of the resource list it is given and keeps them, so that what the adapter handed over
// can be checked. MIDI data does not flow through it.
#include "audio_stack.h"
#include "pc_internal.h"

namespace pcimpl {
namespace {


const PCPIN_DESCRIPTOR kUartPins[] = {
    {1, 1, 0, nullptr, {0, nullptr, 0, nullptr, 0, nullptr, KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, nullptr, nullptr, {0}}},
    {1, 1, 0, nullptr, {0, nullptr, 0, nullptr, 0, nullptr, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_SINK, nullptr, nullptr, {0}}},
};
PCFILTER_DESCRIPTOR kUartFilter = {0, nullptr, sizeof(PCPIN_DESCRIPTOR), ARRAYSIZE(kUartPins), kUartPins,
                                   sizeof(PCNODE_DESCRIPTOR), 0, nullptr, 0, nullptr, 0, nullptr};

DEFINE_KS_PLATFORM_GUID(IID_IUartResources, 0x1F02);

class CUartMiniport final : public IMiniportMidi, public Object {
public:
    CUartMiniport() : Object(kTagUart) {}
    ~CUartMiniport() override {
        if (group_ != nullptr) group_->Release();
    }

    PCIMPL_UNKNOWN

    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *Description) override {
        if (Description == nullptr) return STATUS_INVALID_PARAMETER;
        *Description = &kUartFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST ResourceList, PPORTMIDI, PSERVICEGROUP *ServiceGroup) override {
        if (ServiceGroup != nullptr) *ServiceGroup = nullptr;
        if (ResourceList == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        PCM_PARTIAL_RESOURCE_DESCRIPTOR io = ResourceList->FindTranslatedEntry(CmResourceTypePort, 0);
        if (io == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        resources_.ioBase = static_cast<ULONG>(io->u.Port.Start.QuadPart);
        resources_.ioLength = io->u.Port.Length;
        PCM_PARTIAL_RESOURCE_DESCRIPTOR irq = ResourceList->FindTranslatedEntry(CmResourceTypeInterrupt, 0);
        resources_.hasInterrupt = irq != nullptr;
        resources_.vector = irq != nullptr ? irq->u.Interrupt.Vector : 0;
        NTSTATUS status = PcNewServiceGroup(&group_, nullptr);
        if (!NT_SUCCESS(status)) return status;
        if (ServiceGroup != nullptr) {
            group_->AddRef();
            *ServiceGroup = group_;
        }
        return STATUS_SUCCESS;
    }
    void Service() override {}
    NTSTATUS NewStream(PMINIPORTMIDISTREAM *Stream, PUNKNOWN, POOL_TYPE, ULONG, BOOLEAN, PKSDATAFORMAT,
                       PSERVICEGROUP *ServiceGroup) override {
        if (Stream != nullptr) *Stream = nullptr;
        if (ServiceGroup != nullptr) *ServiceGroup = nullptr;
        return STATUS_NOT_SUPPORTED;
    }

    pcsim::UartResources resources_{};

private:
    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportMidi)
            return Hand(static_cast<IMiniportMidi *>(this), out);
        if (iid == IID_IUartResources) {
            DoAddRef();
            *out = this;
            return STATUS_SUCCESS;
        }
        return STATUS_INVALID_PARAMETER;
    }

    PSERVICEGROUP group_ = nullptr;
};

}  // namespace
}  // namespace pcimpl

NTSTATUS PcNewMiniport(PMINIPORT *OutMiniport, REFCLSID ClassId) {
    if (OutMiniport == nullptr) return STATUS_INVALID_PARAMETER;
    *OutMiniport = nullptr;
    if (ClassId != CLSID_MiniportDriverUart && ClassId != CLSID_MiniportDriverDMusUART) return STATUS_NOT_SUPPORTED;
    auto *m = new (pcimpl::kTagUart) pcimpl::CUartMiniport();
    if (m == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    *OutMiniport = m;
    return STATUS_SUCCESS;
}

namespace pcsim {

bool GetUartResources(PUNKNOWN miniport, UartResources *resources) {
    if (miniport == nullptr) return false;
    pcimpl::CUartMiniport *uart = nullptr;
    if (!NT_SUCCESS(miniport->QueryInterface(pcimpl::IID_IUartResources, reinterpret_cast<PVOID *>(&uart))))
        return false;
    *resources = uart->resources_;
    uart->Release();
    return true;
}

}  // namespace pcsim
