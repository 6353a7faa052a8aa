#include "property_dispatch.h"

#include "wave_pin.h"

#include <cstring>
#include <vector>

namespace pcimpl {
namespace {

template <class T>
const T *At(const T *base, ULONG stride, ULONG index) {
    return reinterpret_cast<const T *>(reinterpret_cast<const BYTE *>(base) + size_t(stride ? stride : sizeof(T)) * index);
}

NTSTATUS WriteUlong(void *value, ULONG *valueSize, ULONG v) {
    if (*valueSize < sizeof(ULONG)) {
        // An empty buffer asks for the size; a short one is an error.
        NTSTATUS status = *valueSize == 0 ? STATUS_BUFFER_OVERFLOW : STATUS_BUFFER_TOO_SMALL;
        *valueSize = sizeof(ULONG);
        return status;
    }
    std::memcpy(value, &v, sizeof v);
    *valueSize = sizeof(ULONG);
    return STATUS_SUCCESS;
}

// What the port answers itself when the miniport's tables do not: the connection state of a pin
// instance and the pin facts of the filter's description.
bool BuiltIn(PortInternal *port, WavePin *pin, const KSPROPERTY *p, ULONG requestSize, void *value, ULONG *valueSize,
             NTSTATUS *status) {
    ULONG verb = p->Flags;
    if (pin != nullptr && p->Set == KSPROPSETID_Connection && p->Id == KSPROPERTY_CONNECTION_STATE) {
        if (verb == KSPROPERTY_TYPE_GET) {
            *status = WriteUlong(value, valueSize, pin->State());
        } else if (verb == KSPROPERTY_TYPE_SET) {
            if (*valueSize < sizeof(ULONG)) {
                *status = STATUS_BUFFER_TOO_SMALL;
            } else {
                ULONG state;
                std::memcpy(&state, value, sizeof state);
                *status = pin->SetState(static_cast<KSSTATE>(state));
            }
        } else {
            *status = STATUS_INVALID_DEVICE_REQUEST;
        }
        return true;
    }
    if (pin == nullptr && p->Set == KSPROPSETID_Pin && verb == KSPROPERTY_TYPE_GET) {
        const PCFILTER_DESCRIPTOR *d = port->Descriptor();
        if (p->Id == KSPROPERTY_PIN_CTYPES) {
            *status = WriteUlong(value, valueSize, d->PinCount);
            return true;
        }
        if (p->Id == KSPROPERTY_PIN_DATAFLOW || p->Id == KSPROPERTY_PIN_COMMUNICATION) {
            if (requestSize < sizeof(KSP_PIN)) {
                *status = STATUS_INVALID_PARAMETER;
                return true;
            }
            ULONG pinId = reinterpret_cast<const KSP_PIN *>(p)->PinId;
            if (pinId >= d->PinCount) {
                *status = STATUS_INVALID_PARAMETER;
                return true;
            }
            const KSPIN_DESCRIPTOR &k = At(d->Pins, d->PinSize, pinId)->KsPinDescriptor;
            *status = WriteUlong(value, valueSize, p->Id == KSPROPERTY_PIN_DATAFLOW ? ULONG(k.DataFlow)
                                                                                     : ULONG(k.Communication));
            return true;
        }
    }
    return false;
}

}  // namespace

NTSTATUS DispatchProperty(PortInternal *port, WavePin *pin, const void *request, ULONG requestSize, void *value,
                          ULONG *valueSize, PIRP irp) {
    if (port == nullptr || request == nullptr || valueSize == nullptr) return STATUS_INVALID_PARAMETER;
    if (requestSize < sizeof(KSPROPERTY)) return STATUS_INVALID_PARAMETER;
    if (*valueSize > 0 && value == nullptr) return STATUS_INVALID_PARAMETER;
    const PCFILTER_DESCRIPTOR *d = port->Descriptor();
    if (d == nullptr) return STATUS_DEVICE_REMOVED;

    // A private copy: handlers get a writable instance, and the caller's header stays as sent.
    std::vector<BYTE> copy(static_cast<const BYTE *>(request), static_cast<const BYTE *>(request) + requestSize);
    auto *p = reinterpret_cast<KSPROPERTY *>(copy.data());
    ULONG verb = p->Flags & ~KSPROPERTY_TYPE_TOPOLOGY;
    ULONG node = PCFILTER_NODE;
    ULONG header = sizeof(KSPROPERTY);
    const PCAUTOMATION_TABLE *table = nullptr;

    if (p->Flags & KSPROPERTY_TYPE_TOPOLOGY) {
        if (requestSize < sizeof(KSNODEPROPERTY)) return STATUS_INVALID_PARAMETER;
        node = reinterpret_cast<KSNODEPROPERTY *>(p)->NodeId;
        if (node >= d->NodeCount) return STATUS_INVALID_PARAMETER;
        header = sizeof(KSNODEPROPERTY);
        table = At(d->Nodes, d->NodeSize, node)->AutomationTable;
    } else if (pin != nullptr) {
        table = At(d->Pins, d->PinSize, pin->PinId())->AutomationTable;
    } else {
        table = d->AutomationTable;
    }

    const PCPROPERTY_ITEM *item = nullptr;
    bool setKnown = false;
    if (table != nullptr) {
        for (ULONG i = 0; i < table->PropertyCount && item == nullptr; ++i) {
            const PCPROPERTY_ITEM *candidate = At(table->Properties, table->PropertyItemSize, i);
            if (candidate->Set == nullptr || *candidate->Set != p->Set) continue;
            setKnown = true;
            if (candidate->Id == p->Id) item = candidate;
        }
    }
    if (item == nullptr) {
        p->Flags = verb;
        NTSTATUS status;
        if (node == PCFILTER_NODE && BuiltIn(port, pin, p, requestSize, value, valueSize, &status)) return status;
        return setKnown ? STATUS_NOT_FOUND : STATUS_PROPSET_NOT_FOUND;
    }

    // Verbs the item does not declare never reach its handler; a basic-support query of such an
    // item is answered with the access the item declares.
    if (verb == KSPROPERTY_TYPE_BASICSUPPORT && !(item->Flags & KSPROPERTY_TYPE_BASICSUPPORT))
        return WriteUlong(value, valueSize, item->Flags & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET));
    if ((verb != KSPROPERTY_TYPE_GET && verb != KSPROPERTY_TYPE_SET && verb != KSPROPERTY_TYPE_BASICSUPPORT) ||
        !(item->Flags & verb) || item->Handler == nullptr)
        return STATUS_INVALID_DEVICE_REQUEST;

    PCPROPERTY_REQUEST r{};
    r.MajorTarget = port->MajorTarget();
    r.MinorTarget = pin != nullptr ? pin->Stream() : nullptr;
    r.Node = node;
    r.PropertyItem = item;
    r.Verb = verb;
    r.InstanceSize = requestSize - header;
    r.Instance = r.InstanceSize ? copy.data() + header : nullptr;
    r.ValueSize = *valueSize;
    r.Value = *valueSize ? value : nullptr;
    r.Irp = irp;
    NTSTATUS status = item->Handler(&r);
    *valueSize = r.ValueSize;
    return status;
}

}  // namespace pcimpl
