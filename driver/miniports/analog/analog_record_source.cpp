// CAnalogMiniport: the record source behind the topology's multiplexer (node 23) and the record
// override that holds it.
#include "adapter_parameters.h"
#include "control_nodes.h"
#include "analog_miniport.h"
#include "analog_render_owner.h"
#include "control_node_list.h"
#include "record_stream.h"

namespace {


// The echo canceller's parameter record: its enable word sits at byte 8.
const ULONG kEchoCancelRecordSize = 40;
const ULONG kEchoCancelEnableOffset = 8;

void SetPlaybackTap(PUNKNOWN PlaybackTap, BOOLEAN Active) {
    if (PlaybackTap != NULL) SetAnalogPlaybackTapActive(PlaybackTap, Active);
}

}  // namespace

BOOLEAN CAnalogMiniport::GetHeldRecordSource(LONG *Source) const {
    if (m_SavedRecordSource == -1) return FALSE;
    *Source = m_SavedRecordSource;
    return TRUE;
}

NTSTATUS CAnalogMiniport::ChooseRecordSource(LONG Source) {
    PAGED_CODE();
    // A record override holds the multiplexer; the choice takes effect when it ends.
    if (m_SavedRecordSource != -1) {
        m_SavedRecordSource = Source;
        return STATUS_SUCCESS;
    }
    return SetRecordSource(Source);
}

ULONG CAnalogMiniport::MonitorSwitchOf(LONG Source) {
    if (Source >= 1 && Source <= 6) return ULONG(41 + Source);
    // With hardware S/PDIF input monitoring the S/PDIF source needs no software monitor.
    if (Source == 7)
        return NT_SUCCESS(m_AdapterBoard->AccessParameter(kAdapterParameterSpdifInMonitor, NULL, NULL)) ? 0 : 48;
    if (Source == 9) return m_StereoMixMonitorEnabled ? 49 : 0;
    if (Source == 11) return 50;
    return 0;
}

LONG CAnalogMiniport::RecordSource() {
    CControlNode *select = FindControlNode(kNodeRecordSel);
    return select != NULL ? select->GetChannelValue(kChannelLeft) : -1;
}

NTSTATUS CAnalogMiniport::ReapplyRecordSource() {
    PAGED_CODE();
    return SetRecordSource(RecordSource());
}

NTSTATUS CAnalogMiniport::SetRecordSource(LONG Source) {
    PAGED_CODE();
    CControlNode *select = FindControlNode(kNodeRecordSel);
    if (select == NULL) return STATUS_INVALID_PARAMETER;

    // The new source is in place before the monitor is asked, which reads it.
    const LONG previous = select->Value0;
    select->Value0 = Source;
    if (previous == 8 || previous == 9) SetPlaybackTap(m_PlaybackTap, FALSE);
    m_DumpForSource9 = Source == 9;

    const BOOLEAN wasEchoCancelled = m_EchoCancelledInput;
    IDspObject *echoCanceller = m_ParameterObjects[kParamEchoCancel];
    if (echoCanceller != NULL) {
        echoCanceller->Get(m_EchoCancelRecord, kEchoCancelRecordSize, NULL);
        ULONG enabled = 0;
        RtlCopyMemory(&enabled, m_EchoCancelRecord + kEchoCancelEnableOffset, sizeof(enabled));
        m_EchoCancelledInput = (Source == 4 || Source == 11) && enabled != 0;
        LONG flag = m_EchoCancelledInput ? 1 : 0;
        m_AdapterBoard->AccessParameter(kAdapterParameterEchoCancel, &flag, NULL);
    }

    // A monitor that stays on is switched over after the source; one going off first.
    const ULONG monitorId = MonitorSwitchOf(Source);
    CControlNode *monitor = monitorId != 0 ? FindControlNode(monitorId) : NULL;
    if (monitor != NULL && monitor->GetChannelValue(kChannelLeft) != 0) {
        select->SetValue(Source, kChannelLeft);
        UpdateAnalogInputMonitor(this);
    } else {
        UpdateAnalogInputMonitor(this);
        select->SetValue(Source, kChannelLeft);
    }

    SetPlaybackTap(m_PlaybackTap, Source == 8 || Source == 9);
    if (m_StereoMixMonitorEnabled && Source == 9) ReconfigureWithMonitor();
    if (m_EchoCancelledInput != wasEchoCancelled) ReconfigureWithMonitor();
    return STATUS_SUCCESS;
}
