// The interrupt service routine, its DPCs and work items.
//
// A source is acknowledged by clearing its bit in the mask word 0x44 (the card drops the latched
// event then) and its work item sets the bit again when the work is done, so at most one work
// item per source is outstanding. The service routine's read-modify-write of 0x44 runs under the
// interrupt sync object's lock; every other update of 0x44 goes through UpdateInterruptMask, which
// takes the same lock, so neither loses the other's bits.
#include "interrupt_service.h"

#include "adapter_common.h"
#include "adapter_components.h"
#include "card_registers.h"
#include "core_debug.h"
#include "notify_event_list.h"
#include "periodic_timer.h"
#include "settings_store.h"

namespace {

const UCHAR kAc97GpioVolume = 0x7A;
const UCHAR kAc97RecordSelect = 0x0E;
const UCHAR kAc97Codec62 = 0x62;

const UCHAR kActiveSensing = 0xFE;
// 50 ms in PcGetTimeInterval's 100-ns units: the longest the service routine polls the port.
const ULONGLONG kReceiveDrainLimit = 500000;
const ULONG kRecordSourceNode = 23;
const LONG kRecordSourceSpdifIn = 7;
const LONG kParameterOutputAntiPop = 22;
const LONG kParameterHeadphoneImpedance = 34;

enum DpcIndex : ULONG {
    DpcSpdifInput = 0,
    DpcJackSense,
    DpcDma,
    DpcJackState,
    DpcControllerReply,
    DpcHdmiReply,
    DpcCount,
};

// One card's interrupt state. It lives in a driver-global table (non-paged, nothing to allocate
// at device IRQL) and is claimed by the adapter at Init and given back at its destruction.
struct InterruptState {
    CAdapterCommon *volatile owner;
    KDPC dpc[DpcCount];
    BOOLEAN initialised[DpcCount];
    PVOID volatile workItem[DpcCount];  // PIO_WORKITEM; NULL while none is pending
    LONG volatile pendingWork;          // work items queued and not yet finished
    LONG volatile stopping;
    USHORT enabledMask;  // the sources the driver enabled, what the shadow keeps for power-up
    ULONG dmaWorkCount;
    LONG volatile playbackInterrupts;
    LONG volatile recordInterrupts;
    LONG volatile receiveCount;
    UCHAR receiveBuffer[kControllerMessageBytes];
    LONG volatile activeSensingFilter;
    LONG volatile lastByteWasFE;
    LONG volatile asioPlaybackActive;
    LONG volatile asioCaptureActive;
};

const ULONG kMaxCards = 8;
InterruptState g_InterruptStates[kMaxCards];

InterruptState *FindState(CAdapterCommon *Adapter) {
    if (Adapter == NULL) return NULL;
    for (ULONG i = 0; i < kMaxCards; ++i)
        if (g_InterruptStates[i].owner == Adapter) return &g_InterruptStates[i];
    return NULL;
}

PUCHAR Port8(CAdapterCommon *Adapter, UCHAR Offset) {
    return reinterpret_cast<PUCHAR>(ULONG_PTR(Adapter->IoBase() + Offset));
}
PUSHORT Port16(CAdapterCommon *Adapter, UCHAR Offset) {
    return reinterpret_cast<PUSHORT>(ULONG_PTR(Adapter->IoBase() + Offset));
}

// Device IRQL, under the interrupt sync object's lock.
void ClearMaskBit(CAdapterCommon *Adapter, USHORT Bit) {
    const USHORT mask = READ_PORT_USHORT(Port16(Adapter, kRegIrqMask));
    WRITE_PORT_USHORT(Port16(Adapter, kRegIrqMask), USHORT(mask & ~Bit));
}

struct MaskUpdate {
    CAdapterCommon *adapter;
    InterruptState *state;
    USHORT value;
    USHORT mask;
};

// Device IRQL, under the interrupt sync object's lock.
NTSTATUS SynchronizedMaskUpdate(PINTERRUPTSYNC, PVOID Context) {
    MaskUpdate *update = static_cast<MaskUpdate *>(Context);
    CAdapterCommon *adapter = update->adapter;
    const USHORT current = READ_PORT_USHORT(Port16(adapter, kRegIrqMask));
    WRITE_PORT_USHORT(Port16(adapter, kRegIrqMask), USHORT((current & ~update->mask) | (update->value & update->mask)));
    USHORT enabled = USHORT((current & ~update->mask) | (update->value & update->mask));
    if (update->state != NULL) {
        enabled = USHORT((update->state->enabledMask & ~update->mask) | (update->value & update->mask));
        update->state->enabledMask = enabled;
    }
    // The power-up restore enables what the driver enabled, acknowledged sources included.
    adapter->ShadowRegister(kRegIrqMask, UCHAR(enabled));
    adapter->ShadowRegister(kRegIrqMask + 1, UCHAR(enabled >> 8));
    return STATUS_SUCCESS;
}

void QueueDpc(InterruptState *State, DpcIndex Index) {
    if (State->initialised[Index]) KeInsertQueueDpc(&State->dpc[Index], NULL, NULL);
}

// Device IRQL. Collects the board controller's bytes; a message ends in "OK" (or "NCOK" for an
// HDMI message).
void DrainReceivePort(CAdapterCommon *Adapter, InterruptState *State) {
    UCHAR status = READ_PORT_UCHAR(Port8(Adapter, kRegMpuStatusCommand));
    if (status & kMpuNoByte) {
        READ_PORT_UCHAR(Port8(Adapter, kRegMpuData));
    } else {
        const ULONGLONG start = PcGetTimeInterval(0);
        bool any = false;
        while ((status & kMpuNoByte) == 0 && PcGetTimeInterval(start) < kReceiveDrainLimit) {
            const UCHAR byte = READ_PORT_UCHAR(Port8(Adapter, kRegMpuData));
            any = true;
            const bool filter = InterlockedCompareExchange(&State->activeSensingFilter, 0, 0) != 0;
            if (byte != kActiveSensing || !filter) {
                const LONG at = State->receiveCount;
                if (at >= 0 && at < LONG(kControllerMessageBytes)) State->receiveBuffer[at] = byte;
                if (InterlockedIncrement(&State->receiveCount) >= LONG(kControllerMessageBytes)) {
                    // Thirty bytes without an end: not a message.
                    RtlZeroMemory(State->receiveBuffer, sizeof(State->receiveBuffer));
                    InterlockedExchange(&State->receiveCount, 0);
                }
            }
            if (filter) InterlockedExchange(&State->lastByteWasFE, byte == kActiveSensing ? 1 : 0);
            status = READ_PORT_UCHAR(Port8(Adapter, kRegMpuStatusCommand));
        }
        if (!any) READ_PORT_UCHAR(Port8(Adapter, kRegMpuData));
    }

    const LONG count = State->receiveCount;
    if (count < 2 || State->receiveBuffer[count - 2] != 'O' || State->receiveBuffer[count - 1] != 'K') return;
    const bool hdmi = count >= 4 && State->receiveBuffer[count - 4] == 'N' && State->receiveBuffer[count - 3] == 'C' &&
                      State->initialised[DpcHdmiReply];
    // Kept in the adapter, where adapter parameter 30 takes it.
    ControllerMessage message;
    message.Count = UCHAR(count);
    RtlCopyMemory(message.Bytes, State->receiveBuffer, sizeof(message.Bytes));
    State->owner->StoreControllerMessage(message);
    RtlZeroMemory(State->receiveBuffer, sizeof(State->receiveBuffer));
    InterlockedExchange(&State->receiveCount, 0);
    QueueDpc(State, hdmi ? DpcHdmiReply : DpcControllerReply);
}

// ---- Work items (PASSIVE_LEVEL) ----

void Signal(CAdapterCommon *Adapter, ULONG Kind) {
    Adapter->SignalDeviceEvent(Kind);
}

// Frees the work item and empties its slot, so that the next interrupt of the source can queue
// another; the caller then re-enables the source.
void ReleaseWorkItem(InterruptState *State, DpcIndex Index) {
    PIO_WORKITEM item = static_cast<PIO_WORKITEM>(InterlockedExchangePointer(&State->workItem[Index], NULL));
    if (item != NULL) IoFreeWorkItem(item);
}

void EnableSource(CAdapterCommon *Adapter, InterruptState *State, USHORT Bits) {
    if (Bits == 0 || InterlockedCompareExchange(&State->stopping, 0, 0) != 0) return;
    UpdateInterruptMask(Adapter, Bits, Bits);
}

void WorkDone(InterruptState *State) {
    InterlockedDecrement(&State->pendingWork);
}

void SpdifInputWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    LONG source = -1;
    if (adapter->MixerControls() != NULL && g_AdapterComponents.GetControlNodeValue != NULL)
        source = g_AdapterComponents.GetControlNodeValue(adapter->MixerControls(), kRecordSourceNode);
    if (source == kRecordSourceSpdifIn) KLEVRA_TRACE("interrupt: S/PDIF input changed while recording it");
    ReleaseWorkItem(state, DpcSpdifInput);
    adapter->WriteRegisterByte(kRegSpdifInStatus, kSpdifInChanged, kSpdifInChanged);
    EnableSource(adapter, state, kIrqSpdifIn);
    WorkDone(state);
}

void JackSenseWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    const BoardDescription &b = adapter->Board();
    UCHAR value = 0;
    if (b.Has(kBoardCapJackSenseOnGpioInputs)) {
        adapter->ReadRegisterByte(kRegGpioInputs, &value);
        adapter->SetJackSenseBit(value & 0x01);
    } else {
        adapter->ReadRegisterByte(kRegGpioData, &value);
        adapter->SetJackSenseBit((value >> 5) & 0x01);
    }
    Signal(adapter, kEventKindJackSense);
    ReleaseWorkItem(state, DpcJackSense);
    EnableSource(adapter, state, kIrqGpio);
    WorkDone(state);
}

void DmaWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    if (adapter->SignalDeviceEvent(kEventKindDmaWork)) state->dmaWorkCount++;
    ReleaseWorkItem(state, DpcDma);
    USHORT playback = 0;
    switch (adapter->PlaybackChannelCode()) {
        case 0:
            playback = kIrqMultiPlay;
            break;
        case 1:
            playback = kIrqSpdifPlay;
            break;
        case 3:
            playback = kIrqFrontPlay;
            break;
        default:
            break;
    }
    EnableSource(adapter, state, playback);
    USHORT record = 0;
    switch (adapter->RecordChannelCode()) {
        case 4:
            record = kIrqRecordA;
            break;
        case 6:
        case 7:
            record = kIrqRecordB;
            break;
        case 8:
            record = kIrqRecordC;
            break;
        default:
            break;
    }
    EnableSource(adapter, state, USHORT(playback | record));
    WorkDone(state);
}

void JackStateWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    UpdateJackState(adapter);
    ReleaseWorkItem(state, DpcJackState);
    EnableSource(adapter, state, kIrqGpio);
    WorkDone(state);
}

void ControllerReplyWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    // The message stays until the adapter parameter that reads it clears it.
    Signal(adapter, kEventKindControllerReply);
    ReleaseWorkItem(state, DpcControllerReply);
    WorkDone(state);
}

void HdmiReplyWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    Signal(adapter, kEventKindHdmiMessage);
    ReleaseWorkItem(state, DpcHdmiReply);
    WorkDone(state);
}

PIO_WORKITEM_ROUTINE const kWorkItems[DpcCount] = {
    SpdifInputWorkItem, JackSenseWorkItem, DmaWorkItem, JackStateWorkItem, ControllerReplyWorkItem, HdmiReplyWorkItem,
};

// ---- DPCs (DISPATCH_LEVEL): they only allocate and queue the work items ----

void StartWorkItem(CAdapterCommon *Adapter, DpcIndex Index) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL || state->workItem[Index] != NULL) return;  // the pending one covers this interrupt
    PIO_WORKITEM item = IoAllocateWorkItem(Adapter->GetDeviceObject());
    if (item == NULL) return;  // the source stays masked until the power-up restore
    if (InterlockedCompareExchangePointer(&state->workItem[Index], item, NULL) != NULL) {
        IoFreeWorkItem(item);
        return;
    }
    InterlockedIncrement(&state->pendingWork);
    IoQueueWorkItem(item, kWorkItems[Index], DelayedWorkQueue, Adapter);
}

void SpdifInputDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    StartWorkItem(static_cast<CAdapterCommon *>(Context), DpcSpdifInput);
}
void JackSenseDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->Board().JackSense) StartWorkItem(adapter, DpcJackSense);
}
void DmaDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    if (Context != NULL) StartWorkItem(static_cast<CAdapterCommon *>(Context), DpcDma);
}
void JackStateDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->Board().JackState) StartWorkItem(adapter, DpcJackState);
}
void ControllerReplyDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->HasControllerLink()) StartWorkItem(adapter, DpcControllerReply);
}
void HdmiReplyDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->HasHdmi()) StartWorkItem(adapter, DpcHdmiReply);
}

PKDEFERRED_ROUTINE const kDpcs[DpcCount] = {
    SpdifInputDpc, JackSenseDpc, DmaDpc, JackStateDpc, ControllerReplyDpc, HdmiReplyDpc,
};

}  // namespace

// Device IRQL.
NTSTATUS InterruptServiceRoutine(PINTERRUPTSYNC, PVOID DynamicContext) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(DynamicContext);
    if (adapter == NULL || adapter->PowerState() != 1) return STATUS_UNSUCCESSFUL;
    InterruptState *state = FindState(adapter);
    if (state == NULL) return STATUS_UNSUCCESSFUL;

    const USHORT status = READ_PORT_USHORT(Port16(adapter, kRegIrqStatus));
    NTSTATUS ntStatus = STATUS_UNSUCCESSFUL;
    static const USHORT kOrder[] = {kIrqSpdifPlay, kIrqRecordA, kIrqRecordB,   kIrqMultiPlay,
                                    kIrqSpdifIn,   kIrqGpio,    kIrqMpuReceive};
    for (USHORT source : kOrder) {
        if ((status & source) == 0) continue;
        ClearMaskBit(adapter, source);
        switch (source) {
            case kIrqSpdifPlay:
            case kIrqMultiPlay:
                InterlockedIncrement(&state->playbackInterrupts);
                QueueDpc(state, DpcDma);
                break;
            case kIrqRecordA:
            case kIrqRecordB:
                if (InterlockedCompareExchange(&state->asioPlaybackActive, 0, 0) == 0) {
                    InterlockedIncrement(&state->recordInterrupts);
                    QueueDpc(state, DpcDma);
                }
                break;
            case kIrqSpdifIn:
                if (READ_PORT_UCHAR(Port8(adapter, kRegSpdifInStatus)) & kSpdifInChanged)
                    QueueDpc(state, DpcSpdifInput);
                ntStatus = STATUS_SUCCESS;
                break;
            case kIrqGpio:
                if (adapter->Board().JackSense)
                    QueueDpc(state, DpcJackSense);
                else if (adapter->Board().JackState)
                    QueueDpc(state, DpcJackState);
                ntStatus = STATUS_SUCCESS;
                break;
            case kIrqMpuReceive:
                // Without the controller link the port is the MIDI port's; it stays masked (nothing
                // else could drop the card's latched event) and the MIDI port's routine runs next.
                if (!adapter->HasControllerLink()) return STATUS_UNSUCCESSFUL;
                // No work item re-enables this source: the event is dropped and the source enabled
                // again before the drain, so a byte arriving during the drain interrupts again.
                WRITE_PORT_USHORT(Port16(adapter, kRegIrqMask),
                                  USHORT(READ_PORT_USHORT(Port16(adapter, kRegIrqMask)) | kIrqMpuReceive));
                DrainReceivePort(adapter, state);
                ntStatus = STATUS_SUCCESS;
                break;
            default:
                break;
        }
    }
    return ntStatus;
}

void InitializeInterruptDpcs(CAdapterCommon *Adapter) {
    PAGED_CODE();
    InterruptState *state = FindState(Adapter);
    for (ULONG i = 0; state == NULL && i < kMaxCards; ++i) {
        InterruptState *candidate = &g_InterruptStates[i];
        if (InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile *>(&candidate->owner), Adapter, NULL) ==
            NULL)
            state = candidate;
    }
    if (state == NULL) {
        KLEVRA_TRACE("interrupt: no room for the interrupt state of another card");
        return;
    }
    RtlZeroMemory(reinterpret_cast<PUCHAR>(state) + sizeof(state->owner), sizeof(*state) - sizeof(state->owner));
    const BoardDescription &b = Adapter->Board();
    const bool wanted[DpcCount] = {
        true, b.JackSense != 0, true, b.JackState != 0, Adapter->HasControllerLink() != 0, Adapter->HasHdmi() != 0};
    for (ULONG i = 0; i < DpcCount; ++i) {
        if (!wanted[i]) continue;
        KeInitializeDpc(&state->dpc[i], kDpcs[i], Adapter);
        state->initialised[i] = TRUE;
    }
}

void RemoveInterruptDpcs(CAdapterCommon *Adapter) {
    PAGED_CODE();
    InterruptState *state = FindState(Adapter);
    if (state == NULL) return;
    InterlockedExchange(&state->stopping, 1);
    for (ULONG i = 0; i < DpcCount; ++i)
        if (state->initialised[i]) KeRemoveQueueDpc(&state->dpc[i]);
    // A DPC already running may still queue its work item; a queued work item uses the adapter.
    KeFlushQueuedDpcs();
    while (InterlockedCompareExchange(&state->pendingWork, 0, 0) != 0) {
        LARGE_INTEGER wait;
        wait.QuadPart = -10000;  // 1 ms
        KeDelayExecutionThread(KernelMode, FALSE, &wait);
    }
    InterlockedExchangePointer(reinterpret_cast<PVOID volatile *>(&state->owner), NULL);
}

NTSTATUS UpdateInterruptMask(CAdapterCommon *Adapter, USHORT Value, USHORT Mask) {
    if (Adapter == NULL || Mask == 0) return STATUS_INVALID_PARAMETER;
    MaskUpdate update = {Adapter, FindState(Adapter), Value, Mask};
    if (Adapter->InterruptSync() != NULL)
        return Adapter->InterruptSync()->CallSynchronizedRoutine(SynchronizedMaskUpdate, &update);
    // No interrupt connected: nothing to race with.
    return SynchronizedMaskUpdate(NULL, &update);
}

void UpdateJackState(CAdapterCommon *Adapter) {
    PAGED_CODE();
    UCHAR value = 0;
    Adapter->ReadRegisterByte(kRegGpioData, &value);
    bool set = (value & 0x10) != 0;
    if (Adapter->Board().Variant4245 && Adapter->FrontPanelType() == 1) set = !set;
    static const JackStateRecord kSet = {{0, 0xFFFF, 0, 0, 0}};
    static const JackStateRecord kClear = {{0, 1, 0, 32, 1}};
    Adapter->SetJackState(set ? kSet : kClear);
    Signal(Adapter, kEventKindJackState);
}

NTSTATUS StartHardware(CAdapterCommon *Adapter) {
    PAGED_CODE();
    CAdapterCommon *a = Adapter;
    const BoardDescription &b = a->Board();

    UCHAR latency = 0x20;
    WritePciLatencyTimer(a->GetDeviceObject(), &latency);
    if (b.Has(kBoardCapBoardControlAtStart)) a->WriteRegisterByte(kRegBoardControl, 0x82, 0x82);
    a->AccessParameter(kParameterOutputAntiPop, NULL, NULL);
    if (a->Ac97Codec(1) != NULL) {
        a->WriteRegisterByte(kRegAc97Link1, 0x11, 0x11);
        a->WriteRegisterByte(kRegAc97Link2, 0x11, 0x11);
        ULONG smartVolume = 1;
        a->ReadSetting(L"SmartGpioVolume", &smartVolume);
        a->WriteCodecRegister(1, kAc97GpioVolume, smartVolume != 0 ? 0x1000 : 0x3000, 0x3000);
    }
    a->WriteRegisterByte(kRegRecordControl, 0x10, 0x10);
    for (ULONG i = 0; i < 2; ++i)
        if (a->Ac97Codec(i) != NULL) a->Ac97Codec(i)->Initialise();
    UpdateInterruptMask(a, kIrqSpdifIn, kIrqSpdifIn);
    a->WriteRegisterByte(kRegSpdifOutControl, 0x20, 0x20);
    a->WriteCodecRegister(1, kAc97RecordSelect, 0x0300, 0x0300);
    if (a->SpdifInOnCdGpio()) a->WriteRegisterWord(kRegGpioDirection, 0x50, 0x50);
    if (a->SpdifInOnGpio6()) a->WriteRegisterWord(kRegGpioDirection, 0x40, 0x40);

    if (b.Has(kBoardCapJackSenseOnGpioInputs)) {
        if (b.Variant4398)
            a->WriteRegisterWord(kRegGpioDirection, 0x01CC, 0x01CC);
        else if (b.Variant1796x4362)
            a->WriteRegisterWord(kRegGpioDirection, 0x01FC, 0x01FC);
        else
            a->WriteRegisterWord(kRegGpioDirection, 0x01CC, 0x01FC);
        UpdateInterruptMask(a, kIrqGpio, kIrqGpio);
        a->WriteRegisterWord(kRegGpioInputsIrqEnable, 0x0001, 0x0001);
        if (b.Variant1796Hp) a->AccessParameter(kParameterHeadphoneImpedance, NULL, NULL);
    } else if (b.Variant1796Spi) {
        a->WriteCodecRegister(0, kAc97Codec62, 0x80, 0x80);
        a->WriteRegisterWord(kRegGpioDirection, 0x008C, 0x008C);
        if (b.JackSense) {
            a->WriteRegisterWord(kRegGpioDirection, 0, 0x0020);
            UpdateInterruptMask(a, kIrqGpio, kIrqGpio);
            a->WriteRegisterWord(kRegGpioIrqMask, 0x0020, 0x0020);
        }
    } else if (b.Has(kBoardCapJackStateInterrupt)) {
        if (b.VariantGpioRelay)
            a->WriteRegisterWord(kRegGpioDirection, 0x0040, 0x0040);
        else
            a->WriteRegisterWord(kRegGpioDirection, 0x01E0, 0x01F8);
        if (b.JackState) {
            UpdateInterruptMask(a, kIrqGpio, kIrqGpio);
            a->WriteRegisterByte(kRegGpioIrqMask, 0x10, 0x10);
        }
    } else if (b.Variant4396x4362) {
        a->WriteRegisterWord(kRegGpioDirection, 0x000F, 0x000F);
    } else if (b.Variant5385) {
        a->WriteRegisterWord(kRegGpioDirection, 0x002F, 0x002F);
    }

    if (b.JackState) UpdateJackState(a);
    if (a->OsLevel() == 1) a->WriteRegisterByte(kRegSpdifOutControl, 0x02, 0x02);
    // The board controller answers through the MPU-401 receive interrupt.
    if (a->HasControllerLink()) UpdateInterruptMask(a, kIrqMpuReceive, kIrqMpuReceive);
    return STATUS_SUCCESS;
}

void UnregisterAntiPopCallback(CAdapterCommon *Adapter, LONG Cookie) {
    if (Adapter == NULL || Adapter->PeriodicTimer() == NULL || Cookie < 0) return;
    static_cast<IPeriodicTimer *>(Adapter->PeriodicTimer())->UnregisterCallback(ULONG(Cookie));
}

NTSTATUS ReadControllerMessage(CAdapterCommon *Adapter, ControllerMessage *Message, BOOLEAN Clear) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL || Message == NULL) return STATUS_UNSUCCESSFUL;
    Adapter->ReadControllerMessage(Message, Clear);
    return STATUS_SUCCESS;
}

NTSTATUS GetJackStateRecord(CAdapterCommon *Adapter, JackStateRecord *Record) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL || Record == NULL) return STATUS_UNSUCCESSFUL;
    *Record = Adapter->JackState();
    return STATUS_SUCCESS;
}

NTSTATUS GetInterruptCounters(CAdapterCommon *Adapter, InterruptCounters *Counters) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL || Counters == NULL) return STATUS_UNSUCCESSFUL;
    Counters->dmaWork = state->dmaWorkCount;
    Counters->playbackInterrupts = ULONG(state->playbackInterrupts);
    Counters->recordInterrupts = ULONG(state->recordInterrupts);
    return STATUS_SUCCESS;
}

void ResetInterruptCounters(CAdapterCommon *Adapter) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL) return;
    state->dmaWorkCount = 0;
    InterlockedExchange(&state->playbackInterrupts, 0);
    InterlockedExchange(&state->recordInterrupts, 0);
}

void SetAsioActive(CAdapterCommon *Adapter, BOOLEAN Playback, BOOLEAN Active) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL) return;
    InterlockedExchange(Playback ? &state->asioPlaybackActive : &state->asioCaptureActive, Active ? 1 : 0);
}

void SetActiveSensingFilter(CAdapterCommon *Adapter, BOOLEAN On) {
    InterruptState *state = FindState(Adapter);
    if (state != NULL) InterlockedExchange(&state->activeSensingFilter, On ? 1 : 0);
}

LONG ExchangeLastByteWasFE(CAdapterCommon *Adapter, LONG Value) {
    InterruptState *state = FindState(Adapter);
    return state != NULL ? InterlockedExchange(&state->lastByteWasFE, Value) : 0;
}
