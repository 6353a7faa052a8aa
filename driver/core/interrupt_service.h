// Everything that runs because of the card's interrupt line: the interrupt service routine, its
// six DPCs and the work items they start, and the start-up step that enables the interrupt
// sources. The adapter's other hardware layers reach a card's interrupt state through the
// functions here.
#pragma once
#include <portcls.h>

#include "adapter_common.h"
#include "pool_tags.h"

class CAdapterCommon;

// Interrupt status (0x46) and mask (0x44) bits.
const USHORT kIrqRecordA = 0x0001;    // record engine of code 4
const USHORT kIrqRecordB = 0x0002;    // record engine of codes 6 and 7
const USHORT kIrqRecordC = 0x0004;    // record engine of code 8
const USHORT kIrqSpdifPlay = 0x0008;  // playback engine of code 1
const USHORT kIrqMultiPlay = 0x0010;  // playback engine of code 0
const USHORT kIrqFrontPlay = 0x0020;  // playback engine of code 3
const USHORT kIrqSpdifIn = 0x0100;
const USHORT kIrqGpio = 0x0800;
const USHORT kIrqMpuReceive = 0x1000;

const ULONG kControllerMessageBytes = 30;
const ULONG kInterruptStatePoolTag = KlevraPoolTag("516i");

static_assert(sizeof(ControllerMessage::Bytes) == kControllerMessageBytes, "controller message size");

struct InterruptCounters {
    ULONG DmaWork;             // DMA work items completed
    ULONG PlaybackInterrupts;  // interrupts taken for 0x0008, 0x0010 and 0x0020
    ULONG RecordInterrupts;    // interrupts taken for 0x0001 and 0x0002
};

// ---- The adapter's interrupt entries (the adapter components table) ----

// Registered with the interrupt sync object; DynamicContext is the adapter.
NTSTATUS InterruptServiceRoutine(PINTERRUPTSYNC InterruptSync, PVOID DynamicContext);
// Init, right after the interrupt is connected: the card's interrupt state and the DPCs its
// board's switches ask for.
void InitializeInterruptDpcs(CAdapterCommon *Adapter);
// Destruction, after the interrupt is disconnected: removes queued DPCs, lets work items already
// queued finish without re-enabling their sources, and drops the card's interrupt state.
// PASSIVE_LEVEL.
void RemoveInterruptDpcs(CAdapterCommon *Adapter);
// The end of Init: PCI latency, board control, interrupt sources, GPIO lines.
NTSTATUS StartHardware(CAdapterCommon *Adapter);
// Reads the jack line into the jack-state record and signals (1, 3).
void UpdateJackState(CAdapterCommon *Adapter);
void UnregisterAntiPopCallback(CAdapterCommon *Adapter, LONG Cookie);
// Registers the delay's callback on the card's periodic timer (context: the adapter); its cookie,
// or -1 when it could not be registered.
LONG RegisterAntiPopCallback(CAdapterCommon *Adapter, AntiPopTimer Which);
// The periodic timer's anti-pop callbacks: each waits for its delay, does its switching once and
// removes itself. DISPATCH_LEVEL.
NTSTATUS OutputAntiPopCallback(PVOID Context, PVOID Argument1, PVOID Argument2);
NTSTATUS SpeakerAntiPopCallback(PVOID Context, PVOID Argument1, PVOID Argument2);
NTSTATUS RecordAntiPopCallback(PVOID Context, PVOID Argument1, PVOID Argument2);

// ---- Services of the interrupt state to the adapter's other layers ----

// Changes bits of the interrupt mask word 0x44 in step with the service routine, which
// acknowledges sources by clearing their bits: (mask & ~Mask) | (Value & Mask). Every update of
// 0x44 outside the service routine goes through here. Any IRQL up to DISPATCH_LEVEL.
NTSTATUS UpdateInterruptMask(CAdapterCommon *Adapter, USHORT Value, USHORT Mask);
// Copies the last complete controller message; Clear empties it afterwards.
NTSTATUS ReadControllerMessage(CAdapterCommon *Adapter, ControllerMessage *Message, BOOLEAN Clear);
NTSTATUS GetJackStateRecord(CAdapterCommon *Adapter, JackStateRecord *Record);
NTSTATUS GetInterruptCounters(CAdapterCommon *Adapter, InterruptCounters *Counters);
// An ASIO-format channel starts: the three counters restart at 0.
void ResetInterruptCounters(CAdapterCommon *Adapter);
// The board-controller link's UART hand-shake: while the filter is on, 0xFE bytes stay out of the
// receive buffer and the last-byte flag tells whether the last byte was 0xFE.
void SetActiveSensingFilter(CAdapterCommon *Adapter, BOOLEAN On);
LONG ExchangeLastByteWasFE(CAdapterCommon *Adapter, LONG Value);
