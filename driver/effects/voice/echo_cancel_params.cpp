#include "echo_cancel_params.h"
#include "control_nodes.h"

#include "driver_interfaces.h"
#include "settings_store.h"

namespace {


BOOLEAN IsMicrophoneSource(LONG Source) {
    return Source == 4 || Source == 11;
}

}  // namespace

NTSTATUS CEchoCancelParams::Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG) {
    PAGED_CODE();
    if (Out == NULL) return STATUS_INVALID_PARAMETER;
    *Out = NULL;
    if (Miniport == NULL) return STATUS_INVALID_PARAMETER;
    static const ULONG kNodes[] = {kNodeRecordSel};
    CEchoCancelParams *object = new (NonPagedPool, kEchoCancelParamsPoolTag) CEchoCancelParams(DeviceObject);
    return CreateStrict(object, Out, Miniport, ControlItem::EchoCancelProperty, kNodes, 1);
}

CEchoCancelParams::~CEchoCancelParams() {
    if (m_State != NULL) {
        CEchoCanceller::Free(m_State);
        ExFreePoolWithTag(m_State, kEchoCancelParamsPoolTag);
    }
}

NTSTATUS CEchoCancelParams::Load(PMINIPORTINTERNAL Miniport) {
    PAGED_CODE();
    m_Miniport = Miniport;
    m_Record = kAecRecordDefaults;
    AccessSettingsValue(m_DeviceObject, kSettingsRead, NULL, L"AEC", REG_BINARY, &m_Record, sizeof(m_Record));
    m_Applied = m_Record;
    m_Bypass = m_Applied.Bypass;
    m_KeepChannels = m_Applied.KeepChannels;
    m_State = static_cast<CEchoCanceller *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(CEchoCanceller), kEchoCancelParamsPoolTag));
    if (m_State == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(m_State, sizeof(CEchoCanceller));
    if (CEchoCanceller::Allocate(m_State) != 0) return STATUS_INSUFFICIENT_RESOURCES;
    return STATUS_SUCCESS;
}

// A configuration the canceller refuses leaves it running with the one it had.
void CEchoCancelParams::Activate() {
    CEchoCanceller::Configure(m_State, kEchoCancelRate, m_Record.Reserved, m_Record.DelayMargin, m_Record.EchoTail,
                              m_Record.LagSpan, m_Record.CorrWindow, m_Record.Options);
    m_Applied = m_Record;
    m_Active = 1;
}

NTSTATUS CEchoCancelParams::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    if (Value == NULL || Size != sizeof(AecRecord)) return STATUS_UNSUCCESSFUL;
    const ULONG wasEnabled = m_Record.Enabled;
    RtlCopyMemory(&m_Record, Value, sizeof(m_Record));
    AccessSettingsValue(m_DeviceObject, kSettingsWrite, NULL, L"AEC", REG_BINARY, &m_Record, sizeof(m_Record));
    if (m_Record.Enabled == 0) {
        m_Active = 0;
    } else if (!m_Active) {
        Activate();
    }
    m_Bypass = m_Applied.Bypass;
    m_KeepChannels = m_Applied.KeepChannels;
    // The record source, applied again, tells node 23's listeners, this object among them.
    if ((m_Record.Enabled != 0) != (wasEnabled != 0)) return m_Miniport->ReapplyRecordSource();
    return STATUS_SUCCESS;
}

NTSTATUS CEchoCancelParams::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Value == NULL || Size != sizeof(AecRecord)) return STATUS_UNSUCCESSFUL;
    RtlCopyMemory(Value, &m_Record, sizeof(m_Record));
    if (Request != NULL) Request->ValueSize = sizeof(m_Record);
    return STATUS_SUCCESS;
}

NTSTATUS CEchoCancelParams::SetValues(LONG *Left, LONG *, ULONG ControlId) {
    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    if (ControlId == kNodeRecordSel && Left != NULL) {
        m_RecordSource = *Left;
        ntStatus = STATUS_SUCCESS;
    }
    if (!IsMicrophoneSource(m_RecordSource) || m_Record.Enabled == 0) {
        m_Active = 0;
    } else if (!m_Active) {
        Activate();
    }
    return ntStatus;
}

// Capture path.
NTSTATUS CEchoCancelParams::Process(PVOID Data, ULONG Frames) {
    if (m_State == NULL || m_Bypass) return STATUS_SUCCESS;
    PSHORT frames = static_cast<PSHORT>(Data);
    if (m_Active) {
        CEchoCanceller::Process(m_State, frames, Frames, m_Applied.ReferenceDelay);
        if (!m_KeepChannels)
            for (ULONG i = 0; i < Frames; ++i) frames[2 * i + 1] = frames[2 * i];
    } else if (!m_KeepChannels) {
        for (ULONG i = 0; i < Frames; ++i) frames[2 * i] = frames[2 * i + 1];
    }
    return STATUS_SUCCESS;
}
