// The echo canceller's effect-parameter object: owns the "AEC" record (item 100) and the
// canceller's state, and runs the canceller on the capture blocks it is given while echo
// cancellation is enabled and a microphone is the record source (control node 23: 4 or 11).
// Without the canceller running, channel 0 of a block (where the played reference arrives)
// becomes a copy of the microphone in channel 1.
//
// Set, Get and SetValues run at PASSIVE_LEVEL; Process on the capture path. The canceller posts a
// new configuration under its own lock and takes it at its next block.
#pragma once
#include "echo_canceller.h"
#include "effect_params.h"
#include "klevra_control.h"
#include "pool_tags.h"

const ULONG kEchoCancelParamsPoolTag = KlevraPoolTag("WAEC");
const ULONG kEchoCancelRate = 48000;

class CEchoCancelParams : public CEffectParams {
public:
    // STATUS_NOT_SUPPORTED when the object cannot be allocated, STATUS_INSUFFICIENT_RESOURCES when
    // the canceller's state cannot.
    static NTSTATUS Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG Argument);
    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    // 16-bit stereo frames at 48 kHz in place: channel 0 the reference, channel 1 the microphone.
    NTSTATUS Process(PVOID Data, ULONG Frames) override;
    NTSTATUS Reset() override { return STATUS_SUCCESS; }

    BOOLEAN IsActive() const { return m_Active != 0; }

private:
    explicit CEchoCancelParams(PDEVICE_OBJECT DeviceObject) : CEffectParams(DeviceObject) {}
    ~CEchoCancelParams() override;
    NTSTATUS Load(PMINIPORTINTERNAL Miniport) override;
    // Configures the canceller with the current record and makes it the applied one.
    void Activate();

    PMINIPORTINTERNAL m_Miniport = NULL;  // not counted: the miniport owns this object
    CEchoCanceller *m_State = NULL;
    AecRecord m_Record = kAecRecordDefaults;   // as last set
    AecRecord m_Applied = kAecRecordDefaults;  // as the canceller was configured
    LONG m_RecordSource = 0;
    ULONG m_Active = 0;
    ULONG m_Bypass = 0;
    ULONG m_KeepChannels = 0;
};
