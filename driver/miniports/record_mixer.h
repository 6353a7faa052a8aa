// CRecordMixer: the one owner of the analog device's capture channel. Every tick of the periodic
// timer it pulls what the channel recorded into a staging ring, mixes in the played sound when the
// record source asks for it, runs the record volume and the microphone stages and hands each new
// block to the registered consumers (the capture stream, the input monitor, hooked recordings).
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "adapter_interfaces.h"
#include "pool_tags.h"

class CAnalogMiniport;

const ULONG kRecordMixerRingBytes = 16384;
const ULONG kRecordMixerSlots = 32;
const ULONG kRecordStagingPoolTag = KlevraPoolTag("PCHP");

// Format tags of a registration request that never reach the hardware.
const USHORT kFormatTagExclusiveConsumer = 0x7777;
const USHORT kFormatTagMeasuringConsumer = 0x7779;

// A consumer of recorded sound: its first member points to its two routines. The mixer keeps no
// reference on it.
struct RecordConsumer;
struct RecordConsumerRoutines {
    // DISPATCH_LEVEL, in the mixer's tick: a block of PCM in the delivered format.
    void (*OnData)(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes);
    // PASSIVE_LEVEL: the delivered format changed.
    NTSTATUS (*OnFormatChange)(RecordConsumer *Consumer, PWAVEFORMATEX Format);
};
struct RecordConsumer {
    const RecordConsumerRoutines *Routines;
    PVOID Context;
};

DEFINE_GUID(IID_IRecordMixer, 0xCAA7CAF0, 0xA008, 0x4372, 0x9A, 0x87, 0x5A, 0x60, 0xBB, 0xD0, 0xE8, 0x9B);
DEFINE_GUID(IID_IRecordTap, 0xDBE792BC, 0xA61B, 0x4AF6, 0x9B, 0x82, 0xF2, 0xDC, 0xBB, 0x3D, 0xA7, 0x1C);

class IRecordMixer : public IUnknown {
public:
    virtual NTSTATUS Init() = 0;
    // Format: the wanted format (18 zero bytes: the mixer's choice) in, the delivered format out.
    virtual NTSTATUS RegisterConsumer(RecordConsumer *Consumer, PWAVEFORMATEX Format) = 0;
    virtual NTSTATUS UnregisterConsumer(RecordConsumer *Consumer) = 0;
    virtual NTSTATUS Reserved3() = 0;
};
typedef IRecordMixer *PRECORDMIXER;

class IRecordTap : public IUnknown {
public:
    virtual NTSTATUS StartConsumer(RecordConsumer *Consumer) = 0;
    virtual NTSTATUS StopConsumer(RecordConsumer *Consumer) = 0;
    // DISPATCH_LEVEL: delivers what has been recorded since the last call.
    virtual NTSTATUS Pump() = 0;
    // Event 1 with *State the device power state.
    virtual NTSTATUS PowerChange(ULONG Event, PULONG State) = 0;
};
typedef IRecordTap *PRECORDTAP;

// What the analog miniport calls for its record mixer: the mixer made and initialised (its
// IRecordMixer as unknown), and its power changes.
NTSTATUS CreateAnalogRecordMixer(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *RecordMixer);
void AnalogRecordMixerPowerChange(PUNKNOWN RecordMixer, ULONG State);
// The record peak (the volume control's loudest of its last blocks) while a consumer is started;
// FALSE otherwise.
BOOLEAN GetRecordMixerPeak(PUNKNOWN RecordMixer, SHORT Peak[2]);
