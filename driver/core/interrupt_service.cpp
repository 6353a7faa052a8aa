// The interrupt service routine, its DPCs and work items.
//
// A source is acknowledged by clearing its bit in the mask word 0x44 (the card drops the latched
// event then) and its work item sets the bit again when the work is done, so at most one work
// item per source is outstanding. The service routine's read-modify-write of 0x44 runs under the
// interrupt sync object's lock; every other update of 0x44 goes through UpdateInterruptMask, which
// takes the same lock, so neither loses the other's bits.
#include "interrupt_service.h"
#include "chip_addresses.h"
#include "control_nodes.h"

#include "ac97_registers.h"
#include "adapter_common.h"
#include "card_registers.h"
#include "core_debug.h"
#include "hardware_channel.h"
#include "mixer_controls.h"
#include "notify_event_list.h"
#include "periodic_timer.h"
#include "settings_store.h"

namespace {

const UCHAR kActiveSensing = 0xFE;
// 50 ms in PcGetTimeInterval's 100-ns units: the longest the service routine polls the port.
const ULONGLONG kReceiveDrainLimit = 500000;
const LONG kRecordSourceSpdifIn = 7;
const LONG kParameterOutputAntiPop = 22;
const LONG kParameterHeadphoneImpedance = 34;

enum DpcIndex : ULONG {
    kDpcSpdifInput = 0,
    kDpcJackSense,
    kDpcDma,
    kDpcJackState,
    kDpcControllerReply,
    kDpcHdmiReply,
    kDpcCount,
};

}  // namespace

// One card's interrupt state, in non-paged pool (nothing to allocate at device IRQL), made at Init
// and freed at the adapter's destruction.
struct InterruptState {
    CAdapterCommon *Owner;
    KDPC Dpc[kDpcCount];
    BOOLEAN Initialised[kDpcCount];
    PVOID volatile WorkItem[kDpcCount];  // PIO_WORKITEM; NULL while none is pending
    LONG volatile PendingWork;           // work items queued and not yet finished
    LONG volatile Stopping;
    USHORT EnabledMask;  // the sources the driver enabled, what the shadow keeps for power-up
    ULONG DmaWorkCount;
    LONG volatile PlaybackInterrupts;
    LONG volatile RecordInterrupts;
    LONG volatile ReceiveCount;
    UCHAR ReceiveBuffer[kControllerMessageBytes];
    LONG volatile ActiveSensingFilter;
    LONG volatile LastByteWasFE;
};

namespace {

InterruptState *FindState(CAdapterCommon *Adapter) {
    return Adapter != NULL ? Adapter->Interrupts() : NULL;
}

// The hardware channels keep it: set while an ASIO-format playback channel is open.
bool AsioPlaybackActive(CAdapterCommon *Adapter) {
    HardwareChannelState *channels = GetHardwareChannelState(Adapter);
    return channels != NULL && InterlockedCompareExchange(&channels->AsioPlaybackActive, 0, 0) != 0;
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
    CAdapterCommon *Adapter;
    InterruptState *State;
    USHORT Value;
    USHORT Mask;
};

// Device IRQL, under the interrupt sync object's lock.
NTSTATUS SynchronizedMaskUpdate(PINTERRUPTSYNC, PVOID Context) {
    MaskUpdate *update = static_cast<MaskUpdate *>(Context);
    CAdapterCommon *adapter = update->Adapter;
    const USHORT current = READ_PORT_USHORT(Port16(adapter, kRegIrqMask));
    WRITE_PORT_USHORT(Port16(adapter, kRegIrqMask), USHORT((current & ~update->Mask) | (update->Value & update->Mask)));
    USHORT enabled = USHORT((current & ~update->Mask) | (update->Value & update->Mask));
    if (update->State != NULL) {
        enabled = USHORT((update->State->EnabledMask & ~update->Mask) | (update->Value & update->Mask));
        update->State->EnabledMask = enabled;
    }
    // The power-up restore enables what the driver enabled, acknowledged sources included.
    adapter->ShadowRegister(kRegIrqMask, UCHAR(enabled));
    adapter->ShadowRegister(kRegIrqMask + 1, UCHAR(enabled >> 8));
    return STATUS_SUCCESS;
}

void QueueDpc(InterruptState *State, DpcIndex Index) {
    if (State->Initialised[Index]) KeInsertQueueDpc(&State->Dpc[Index], NULL, NULL);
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
            const bool filter = InterlockedCompareExchange(&State->ActiveSensingFilter, 0, 0) != 0;
            if (byte != kActiveSensing || !filter) {
                const LONG at = State->ReceiveCount;
                if (at >= 0 && at < LONG(kControllerMessageBytes)) State->ReceiveBuffer[at] = byte;
                if (InterlockedIncrement(&State->ReceiveCount) >= LONG(kControllerMessageBytes)) {
                    // Thirty bytes without an end: not a message.
                    RtlZeroMemory(State->ReceiveBuffer, sizeof(State->ReceiveBuffer));
                    InterlockedExchange(&State->ReceiveCount, 0);
                }
            }
            if (filter) InterlockedExchange(&State->LastByteWasFE, byte == kActiveSensing ? 1 : 0);
            status = READ_PORT_UCHAR(Port8(Adapter, kRegMpuStatusCommand));
        }
        if (!any) READ_PORT_UCHAR(Port8(Adapter, kRegMpuData));
    }

    const LONG count = State->ReceiveCount;
    if (count < 2 || State->ReceiveBuffer[count - 2] != 'O' || State->ReceiveBuffer[count - 1] != 'K') return;
    const bool hdmi = count >= 4 && State->ReceiveBuffer[count - 4] == 'N' && State->ReceiveBuffer[count - 3] == 'C' &&
                      State->Initialised[kDpcHdmiReply];
    // Kept in the adapter, where adapter parameter 30 takes it.
    ControllerMessage message;
    message.Count = UCHAR(count);
    RtlCopyMemory(message.Bytes, State->ReceiveBuffer, sizeof(message.Bytes));
    State->Owner->StoreControllerMessage(message);
    RtlZeroMemory(State->ReceiveBuffer, sizeof(State->ReceiveBuffer));
    InterlockedExchange(&State->ReceiveCount, 0);
    QueueDpc(State, hdmi ? kDpcHdmiReply : kDpcControllerReply);
}

// ---- Work items (PASSIVE_LEVEL) ----

void Signal(CAdapterCommon *Adapter, ULONG Kind) {
    Adapter->SignalDeviceEvent(Kind);
}

// Frees the work item and empties its slot, so that the next interrupt of the source can queue
// another; the caller then re-enables the source.
void ReleaseWorkItem(InterruptState *State, DpcIndex Index) {
    PIO_WORKITEM item = static_cast<PIO_WORKITEM>(InterlockedExchangePointer(&State->WorkItem[Index], NULL));
    if (item != NULL) IoFreeWorkItem(item);
}

void EnableSource(CAdapterCommon *Adapter, InterruptState *State, USHORT Bits) {
    if (Bits == 0 || InterlockedCompareExchange(&State->Stopping, 0, 0) != 0) return;
    UpdateInterruptMask(Adapter, Bits, Bits);
}

void WorkDone(InterruptState *State) {
    InterlockedDecrement(&State->PendingWork);
}

IHardwareChannel *ChannelAt(CAdapterCommon *Adapter, ULONG Slot) {
    PUNKNOWN channel = Adapter->HardwareChannel(Slot);
    return channel != NULL ? static_cast<IHardwareChannel *>(channel) : NULL;
}

void AskPosition(CAdapterCommon *Adapter, ULONG Slot) {
    IHardwareChannel *channel = ChannelAt(Adapter, Slot);
    if (channel != NULL) channel->GetPosition();
}

// The interrupt bit of the engine a playback or record channel code runs; 0 for none.
USHORT PlaybackIrq(UCHAR Code) {
    switch (Code) {
        case kChannelCodeMultiPlayback:
            return kIrqMultiPlay;
        case kChannelCodeSpdifPlayback:
            return kIrqSpdifPlay;
        case kChannelCodeFrontPlayback:
            return kIrqFrontPlay;
        default:
            return 0;
    }
}
USHORT RecordIrq(UCHAR Code) {
    switch (Code) {
        case kChannelCodeRecord1:
            return kIrqRecordA;
        case kChannelCodeRecord2:
        case kChannelCodeRecord2Alt:
            return kIrqRecordB;
        case kChannelCodeRecord3:
            return kIrqRecordC;
        default:
            return 0;
    }
}

void SpdifInputWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    LONG source = -1;
    if (adapter->MixerControls() != NULL) source = GetControlNodeValue(adapter->MixerControls(), kNodeRecordSel);
    if (source == kRecordSourceSpdifIn) {
        // The capture runs on what the receiver locked to; its owner hears of the new format.
        WAVEFORMATEX format = adapter->LastCaptureFormat();
        format.wFormatTag = WAVE_FORMAT_PCM;
        DetectSpdifInputFormat(adapter, &format);
        format.nBlockAlign = USHORT(format.nChannels * format.wBitsPerSample / 8);
        format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
        format.cbSize = 0;
        if (ChannelAt(adapter, kChannelSlotCaptureEngine) != NULL) NotifyCaptureFormatChange(adapter, &format);
    }
    ReleaseWorkItem(state, kDpcSpdifInput);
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
    ReleaseWorkItem(state, kDpcJackSense);
    EnableSource(adapter, state, kIrqGpio);
    WorkDone(state);
}

void DmaWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    if (adapter->SignalDeviceEvent(kEventKindDmaWork)) state->DmaWorkCount++;
    ReleaseWorkItem(state, kDpcDma);
    const USHORT playback = PlaybackIrq(adapter->PlaybackChannelCode());
    // Asking a channel for its position keeps an ASIO stream's position record current. An ASIO
    // playback stream opened as digital runs the exclusive channel's engine on the S/PDIF code, so
    // that channel is asked for both codes: its header would stand still otherwise.
    if (playback == kIrqMultiPlay || playback == kIrqSpdifPlay) AskPosition(adapter, kChannelSlotExclusivePlayback);
    EnableSource(adapter, state, playback);
    const USHORT record = RecordIrq(adapter->RecordChannelCode());
    if (record != 0) AskPosition(adapter, kChannelSlotCaptureEngine);
    EnableSource(adapter, state, USHORT(playback | record));
    WorkDone(state);
}

void JackStateWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    UpdateJackState(adapter);
    ReleaseWorkItem(state, kDpcJackState);
    EnableSource(adapter, state, kIrqGpio);
    WorkDone(state);
}

void ControllerReplyWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    // The message stays until the adapter parameter that reads it clears it.
    Signal(adapter, kEventKindControllerReply);
    ReleaseWorkItem(state, kDpcControllerReply);
    WorkDone(state);
}

void HdmiReplyWorkItem(PDEVICE_OBJECT, PVOID Context) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    InterruptState *state = FindState(adapter);
    if (state == NULL) return;
    Signal(adapter, kEventKindHdmiMessage);
    ReleaseWorkItem(state, kDpcHdmiReply);
    WorkDone(state);
}

PIO_WORKITEM_ROUTINE const kWorkItems[kDpcCount] = {
    SpdifInputWorkItem, JackSenseWorkItem, DmaWorkItem, JackStateWorkItem, ControllerReplyWorkItem, HdmiReplyWorkItem,
};

// ---- DPCs (DISPATCH_LEVEL): they only allocate and queue the work items ----

void StartWorkItem(CAdapterCommon *Adapter, DpcIndex Index) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL || state->WorkItem[Index] != NULL) return;  // the pending one covers this interrupt
    PIO_WORKITEM item = IoAllocateWorkItem(Adapter->GetDeviceObject());
    if (item == NULL) return;  // the source stays masked until the power-up restore
    if (InterlockedCompareExchangePointer(&state->WorkItem[Index], item, NULL) != NULL) {
        IoFreeWorkItem(item);
        return;
    }
    InterlockedIncrement(&state->PendingWork);
    IoQueueWorkItem(item, kWorkItems[Index], DelayedWorkQueue, Adapter);
}

void SpdifInputDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    StartWorkItem(static_cast<CAdapterCommon *>(Context), kDpcSpdifInput);
}
void JackSenseDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->Board().JackSense) StartWorkItem(adapter, kDpcJackSense);
}
void DmaDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    if (Context != NULL) StartWorkItem(static_cast<CAdapterCommon *>(Context), kDpcDma);
}
void JackStateDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->Board().JackState) StartWorkItem(adapter, kDpcJackState);
}
void ControllerReplyDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->HasControllerLink()) StartWorkItem(adapter, kDpcControllerReply);
}
void HdmiReplyDpc(PKDPC, PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter != NULL && adapter->HasHdmi()) StartWorkItem(adapter, kDpcHdmiReply);
}

PKDEFERRED_ROUTINE const kDpcs[kDpcCount] = {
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
    // Every source the driver ever enables is taken, the third record engine's and the front-panel
    // engine's too (an ASIO stream on code 8 or 3 unmasks them): an event left latched would hold
    // the line raised for good.
    static const USHORT kOrder[] = {kIrqSpdifPlay, kIrqRecordA, kIrqRecordB, kIrqRecordC,   kIrqMultiPlay,
                                    kIrqFrontPlay, kIrqSpdifIn, kIrqGpio,    kIrqMpuReceive};
    for (USHORT source : kOrder) {
        if ((status & source) == 0) continue;
        ClearMaskBit(adapter, source);
        switch (source) {
            case kIrqSpdifPlay:
            case kIrqMultiPlay:
            case kIrqFrontPlay:
                InterlockedIncrement(&state->PlaybackInterrupts);
                QueueDpc(state, kDpcDma);
                break;
            case kIrqRecordA:
            case kIrqRecordB:
            case kIrqRecordC:
                if (!AsioPlaybackActive(adapter)) {
                    InterlockedIncrement(&state->RecordInterrupts);
                    QueueDpc(state, kDpcDma);
                }
                break;
            case kIrqSpdifIn:
                if (READ_PORT_UCHAR(Port8(adapter, kRegSpdifInStatus)) & kSpdifInChanged)
                    QueueDpc(state, kDpcSpdifInput);
                ntStatus = STATUS_SUCCESS;
                break;
            case kIrqGpio:
                if (adapter->Board().JackSense)
                    QueueDpc(state, kDpcJackSense);
                else if (adapter->Board().JackState)
                    QueueDpc(state, kDpcJackState);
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
    if (Adapter == NULL || Adapter->Interrupts() != NULL) return;
    InterruptState *state = static_cast<InterruptState *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(InterruptState), kInterruptStatePoolTag));
    if (state == NULL) {
        KLEVRA_TRACE("interrupt: no memory for the card's interrupt state");
        return;
    }
    RtlZeroMemory(state, sizeof(*state));
    state->Owner = Adapter;
    const BoardDescription &b = Adapter->Board();
    const bool wanted[kDpcCount] = {
        true, b.JackSense != 0, true, b.JackState != 0, Adapter->HasControllerLink() != 0, Adapter->HasHdmi() != 0};
    for (ULONG i = 0; i < kDpcCount; ++i) {
        if (!wanted[i]) continue;
        KeInitializeDpc(&state->Dpc[i], kDpcs[i], Adapter);
        state->Initialised[i] = TRUE;
    }
    Adapter->SetInterrupts(state);
}

void RemoveInterruptDpcs(CAdapterCommon *Adapter) {
    PAGED_CODE();
    InterruptState *state = FindState(Adapter);
    if (state == NULL) return;
    InterlockedExchange(&state->Stopping, 1);
    for (ULONG i = 0; i < kDpcCount; ++i)
        if (state->Initialised[i]) KeRemoveQueueDpc(&state->Dpc[i]);
    // A DPC already running may still queue its work item; a queued work item uses the adapter.
    KeFlushQueuedDpcs();
    while (InterlockedCompareExchange(&state->PendingWork, 0, 0) != 0) {
        LARGE_INTEGER wait;
        wait.QuadPart = -10000;  // 1 ms
        KeDelayExecutionThread(KernelMode, FALSE, &wait);
    }
    Adapter->SetInterrupts(NULL);
    ExFreePoolWithTag(state, kInterruptStatePoolTag);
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
    a->WriteCodecRegister(1, kAc97MicVolume, 0x0300, 0x0300);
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
        a->WriteCodecRegister(0, kAc97Vendor62, 0x80, 0x80);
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

namespace {

const UCHAR kRelayBits = 0x82;
const UCHAR kCodec4245OutputRegister = 0x06;
const LONG kOutputModeHeadphones = 1;

// DISPATCH_LEVEL. True once the delay has passed.
bool AntiPopDue(CAdapterCommon *Adapter, AntiPopTimer Which) {
    return KeQueryInterruptTime() - Adapter->AntiPopStartTime(Which) > Adapter->AntiPopDelay(Which);
}

// DISPATCH_LEVEL, from inside the callback's own call.
void EndAntiPopCallback(CAdapterCommon *Adapter, AntiPopTimer Which) {
    const LONG cookie = Adapter->AntiPopCookie(Which);
    if (cookie < 0 || Adapter->PeriodicTimer() == NULL) return;
    // A removal that fails leaves the cookie: the next tick repeats the writes and tries again.
    if (NT_SUCCESS(static_cast<IPeriodicTimer *>(Adapter->PeriodicTimer())->UnregisterCallback(ULONG(cookie))))
        Adapter->EndAntiPop(Which);
}

}  // namespace

// DISPATCH_LEVEL (periodic timer). The board's outputs come out of mute once the output delay has
// passed.
NTSTATUS OutputAntiPopCallback(PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter == NULL || !AntiPopDue(adapter, kAntiPopOutput)) return STATUS_SUCCESS;
    const BoardDescription &b = adapter->Board();
    const USHORT mask = adapter->GpioAntiPopMask();
    const bool front = adapter->JackSelect() == 1;
    if (mask != 0) adapter->WriteRegisterWord(kRegGpioDirection, mask, mask);
    if (b.VariantGpioRelay) {
        const USHORT relays = front ? 0x0100 : 0x0180;
        adapter->WriteRegisterWord(kRegGpioData, relays, relays);
    } else if (b.Variant4245) {
        adapter->WriteSerialFrameBytes(kChipAddress4245, kCodec4245OutputRegister, front ? 0x21 : 0x01,
                                       kSerialControl4245);
        const USHORT rearHeadphones =
            adapter->SpeakerConfig() == kOutputModeHeadphones && !front ? USHORT(0x80) : USHORT(0);
        adapter->WriteRegisterWord(kRegGpioData, USHORT(mask | rearHeadphones), USHORT(mask | 0x80));
        adapter->MarkSerialCodecPathUp();
    } else if (mask != 0) {
        adapter->WriteRegisterWord(kRegGpioData, mask, mask);
    }
    EndAntiPopCallback(adapter, kAntiPopOutput);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL (periodic timer). The output relays follow the jack and the output mode.
NTSTATUS SpeakerAntiPopCallback(PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter == NULL || !AntiPopDue(adapter, kAntiPopSpeaker)) return STATUS_SUCCESS;
    const BoardDescription &b = adapter->Board();
    const bool headphones = adapter->SpeakerConfig() == kOutputModeHeadphones;
    UCHAR relays = 0;
    if (adapter->JackSelect() == 0) {
        if (headphones)
            relays = b.Variant1796x4362 ? 0x02 : (b.Variant1796Hp ? 0x82 : 0);
        else
            relays = b.Variant1796x4362 ? 0x80 : 0;
    } else {
        relays = b.Variant1796x4362 ? 0 : (b.Variant1796Hp ? 0x80 : 0);
    }
    adapter->WriteRegisterByte(kRegGpioData, relays, kRelayBits);
    EndAntiPopCallback(adapter, kAntiPopSpeaker);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL (periodic timer). The record channels deliver what they record again.
NTSTATUS RecordAntiPopCallback(PVOID Context, PVOID, PVOID) {
    CAdapterCommon *adapter = static_cast<CAdapterCommon *>(Context);
    if (adapter == NULL || !AntiPopDue(adapter, kAntiPopRecord)) return STATUS_SUCCESS;
    adapter->EndRecordSilence();
    EndAntiPopCallback(adapter, kAntiPopRecord);
    return STATUS_SUCCESS;
}

LONG RegisterAntiPopCallback(CAdapterCommon *Adapter, AntiPopTimer Which) {
    if (Adapter == NULL || Adapter->PeriodicTimer() == NULL) return -1;
    static const PERIODIC_TIMER_CALLBACK kCallbacks[] = {OutputAntiPopCallback, SpeakerAntiPopCallback,
                                                         RecordAntiPopCallback};
    if (ULONG(Which) >= sizeof(kCallbacks) / sizeof(kCallbacks[0])) return -1;
    PeriodicTimerEntry entry = {};
    entry.Context = Adapter;
    entry.Callback = kCallbacks[Which];
    ULONG index = 0;
    NTSTATUS ntStatus = static_cast<IPeriodicTimer *>(Adapter->PeriodicTimer())->RegisterCallback(&entry, &index);
    if (!NT_SUCCESS(ntStatus)) {
        KLEVRA_TRACE("interrupt: anti-pop callback not registered 0x%08X", unsigned(ntStatus));
        return -1;
    }
    return LONG(index);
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
    Counters->DmaWork = state->DmaWorkCount;
    Counters->PlaybackInterrupts = ULONG(state->PlaybackInterrupts);
    Counters->RecordInterrupts = ULONG(state->RecordInterrupts);
    return STATUS_SUCCESS;
}

void ResetInterruptCounters(CAdapterCommon *Adapter) {
    InterruptState *state = FindState(Adapter);
    if (state == NULL) return;
    state->DmaWorkCount = 0;
    InterlockedExchange(&state->PlaybackInterrupts, 0);
    InterlockedExchange(&state->RecordInterrupts, 0);
}

void SetActiveSensingFilter(CAdapterCommon *Adapter, BOOLEAN On) {
    InterruptState *state = FindState(Adapter);
    if (state != NULL) InterlockedExchange(&state->ActiveSensingFilter, On ? 1 : 0);
}

LONG ExchangeLastByteWasFE(CAdapterCommon *Adapter, LONG Value) {
    InterruptState *state = FindState(Adapter);
    return state != NULL ? InterlockedExchange(&state->LastByteWasFE, Value) : 0;
}
