// CConverterPropertyHandler: serves one of the converter's property items (kind 1: matrix
// decoder, virtual headphone, virtual speaker, automatic volume) or listens to one of its control
// nodes (kind 2: master volume 20 and mute 21, which drive the kind-0 channel levels), all through
// the converter device's IConverterSettings.
#include "converter_device.h"
#include "miniport_interfaces.h"
#include "control_nodes.h"
#include "klevra_control.h"

#include <stdunk.h>
#include <string.h>

#include "render_stream_gain.h"

namespace {

const ULONG kNodeInfoBytes = 32;
const ULONG kQueryBytes = 12;

class CConverterPropertyHandler : public IDspObject, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CConverterPropertyHandler(PCONVERTERSETTINGS Settings, ULONG Id, ULONG Kind)
        : CUnknown(NULL), m_Settings(Settings), m_Id(Id), m_Kind(Kind) {}

    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }
    void Detach() { m_Settings = NULL; }

private:
    // The item's record through the device's settings, verb 1 or 2.
    NTSTATUS Item(ULONG Verb, PVOID Value, ULONG Size, ULONG *Written);
    NTSTATUS NodeInfo(PVOID Value, ULONG Size);

    PCONVERTERSETTINGS m_Settings;  // not referenced: the device owns this handler
    ULONG m_Id;
    ULONG m_Kind;
};

NTSTATUS CConverterPropertyHandler::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IDspObject, PVOID(static_cast<IDspObject *>(this))});
}

// Copies the record in and out, so a caller's buffer need not be aligned.
template <class Record>
NTSTATUS Through(PVOID Value, ULONG Verb, NTSTATUS (STDMETHODCALLTYPE IConverterSettings::*Op)(ULONG, Record *),
                 PCONVERTERSETTINGS Settings, ULONG *Written) {
    Record record;
    memcpy(&record, Value, sizeof(record));
    const NTSTATUS ntStatus = (Settings->*Op)(Verb, &record);
    if (NT_SUCCESS(ntStatus) && Verb == kConverterGet) {
        memcpy(Value, &record, sizeof(record));
        *Written = sizeof(record);
    }
    return ntStatus;
}

NTSTATUS CConverterPropertyHandler::Item(ULONG Verb, PVOID Value, ULONG Size, ULONG *Written) {
    *Written = 0;
    if (m_Settings == NULL) return STATUS_UNSUCCESSFUL;
    switch (m_Id) {
        case ControlItem::Pl2xProperty:
            if (Value == NULL || Size < sizeof(Pl2xParam)) return STATUS_INVALID_PARAMETER;
            return Through<Pl2xParam>(Value, Verb, &IConverterSettings::MatrixDecoderParam, m_Settings, Written);
        case ControlItem::DolbyHeadphoneProperty:
            if (Value == NULL || Size < sizeof(DolbyHeadphone)) return STATUS_INVALID_PARAMETER;
            return Through<DolbyHeadphone>(Value, Verb, &IConverterSettings::HeadphoneParam, m_Settings, Written);
        case ControlItem::DolbyVirtualSpeakerProperty:
            if (Value == NULL || Size < sizeof(DolbyVirtualSpeaker)) return STATUS_INVALID_PARAMETER;
            return Through<DolbyVirtualSpeaker>(Value, Verb, &IConverterSettings::VirtualSpeakerParam, m_Settings,
                                                Written);
        case ControlItem::CalviraProperty:
            if (Value == NULL || Size < sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
            return Through<ULONG>(Value, Verb, &IConverterSettings::CalviraParam, m_Settings, Written);
        default:
            return STATUS_UNSUCCESSFUL;
    }
}

NTSTATUS CConverterPropertyHandler::NodeInfo(PVOID Value, ULONG Size) {
    if (Value == NULL || Size < kNodeInfoBytes) return STATUS_INVALID_PARAMETER;
    ULONG info[8] = {};
    if (m_Id == kNodeMasterVol) {
        const ULONG volume[8] = {kNodeMasterVol, 2, 1, 0, 0xFFD30000, 0x30000, 0, 0};
        memcpy(info, volume, sizeof(info));
    } else if (m_Id == kNodeMasterMute) {
        const ULONG mute[8] = {kNodeMasterMute, 2, 1, 1, 0, 1, 0, 0};
        memcpy(info, mute, sizeof(info));
    } else {
        return STATUS_UNSUCCESSFUL;
    }
    memcpy(Value, info, sizeof(info));
    return STATUS_SUCCESS;
}

NTSTATUS CConverterPropertyHandler::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    ULONG written = 0;
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    ULONG first = 0;
    if (Value != NULL && Size >= sizeof(first)) memcpy(&first, Value, sizeof(first));
    if (Size >= kQueryBytes && first == kHandlerIdentityQuery) {
        const ULONG answer[3] = {kHandlerIdentityQuery, m_Id, m_Kind};
        memcpy(Value, answer, sizeof(answer));
        written = sizeof(answer);
        ntStatus = STATUS_SUCCESS;
    } else if (m_Kind == kHandlerServesItem) {
        ntStatus = Item(kConverterGet, Value, Size, &written);
    } else if (m_Kind == kHandlerListensToNode) {
        ntStatus = NodeInfo(Value, Size);
        if (NT_SUCCESS(ntStatus)) written = kNodeInfoBytes;
    }
    if (NT_SUCCESS(ntStatus) && Request != NULL) Request->ValueSize = written;
    return ntStatus;
}

NTSTATUS CConverterPropertyHandler::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    ULONG written = 0;
    if (m_Kind == kHandlerServesItem) return Item(kConverterSet, Value, Size, &written);
    if (m_Kind == kHandlerListensToNode) {
        return (Value != NULL && Size >= kNodeInfoBytes) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    }
    return STATUS_INVALID_PARAMETER;
}

// A master volume (16.16 dB) or mute change of the converter topology: the kind-0 channel levels
// of the left and right channel, set after each side.
NTSTATUS CConverterPropertyHandler::SetValues(LONG *Left, LONG *Right, ULONG ControlId) {
    PAGED_CODE();
    if (m_Kind != kHandlerListensToNode || m_Settings == NULL) return STATUS_NOT_IMPLEMENTED;
    if (ControlId != kNodeMasterVol && ControlId != kNodeMasterMute) return STATUS_INVALID_PARAMETER;
    ChannelLevelRecord levels;
    RtlZeroMemory(&levels, sizeof(levels));
    levels.Selector = 0;
    NTSTATUS ntStatus = m_Settings->ChannelLevelParam(kConverterGet, &levels);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    LONG *sides[2] = {Left, Right};
    for (ULONG side = 0; side < 2; ++side) {
        if (sides[side] == NULL) continue;
        if (ControlId == kNodeMasterVol)
            levels.Value[side] = DbToLinearFloat(*sides[side]);
        else
            levels.Mute[side] = ULONG(*sides[side]);
        ntStatus = m_Settings->ChannelLevelParam(kConverterSet, &levels);
    }
    return ntStatus;
}

}  // namespace

void DetachConverterPropertyHandler(PDSPOBJECT Handler) {
    if (Handler != NULL) static_cast<CConverterPropertyHandler *>(Handler)->Detach();
}

NTSTATUS CreateConverterPropertyHandler(PCONVERTERSETTINGS Settings, ULONG Id, ULONG Kind, PDSPOBJECT *Handler) {
    PAGED_CODE();
    if (Handler == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Handler = NULL;
    CConverterPropertyHandler *handler =
        new (NonPagedPool, kConverterHandlerPoolTag) CConverterPropertyHandler(Settings, Id, Kind);
    if (handler == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    handler->AddRef();
    const NTSTATUS ntStatus = handler->QueryInterface(IID_IDspObject, reinterpret_cast<PVOID *>(Handler));
    handler->Release();
    return ntStatus;
}
