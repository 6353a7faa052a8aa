// CHardwareStream: a wave stream that plays straight through one of the controller's hardware
// channels instead of through the effects engine (compressed and pass-through formats). PortCls
// fills a pool buffer; on every tick of the device's periodic timer the stream copies from it into
// the part of the channel's DMA buffer that the controller has just played, so the card plays each
// byte one hardware buffer after it was copied.
#pragma once
#include <portcls.h>

#include "adapter_interfaces.h"
#include "driver_interfaces.h"
#include "pool_tags.h"

const ULONG kHardwareStreamBufferPoolTag = KlevraPoolTag("AC3S");

// Stream kinds whose data lives in a shared buffer that a request-channel client maps.
const ULONG kHardwareStreamKindHook = 7;
const ULONG kHardwareStreamKindMeasurement = 8;

struct HardwareStreamRequest {
    PUNKNOWN OuterUnknown;
    POOL_TYPE PoolType;
    ULONG Tag;
    IMiniportInternal *Owner;    // referenced for the stream's lifetime
    PSERVICEGROUP ServiceGroup;  // notified after every tick's copy
    volatile LONG *BusyCounter;  // the owner's single-use count: kinds 1 and 2 hold it
    PWAVEFORMATEX Format;
    IAdapterCommon *Adapter;
    ULONG Kind;
    ULONG BufferSize;      // of the channel's DMA buffer; 0 chooses it from the format
    const ULONG *Silence;  // the owner's word: non-zero sends silence
    // The owner's configuration mutex; NULL: its IMiniportHookControl mutex when it has one.
    PKMUTEX OwnerMutex;
    // Left and right gain of the owner, applied to 16-, 24- and 32-bit PCM as it is copied to the
    // card; NULL: the data passes unchanged (compressed formats).
    const float *Gains;
};

// PASSIVE_LEVEL. The stream's non-delegating unknown and its DMA channel, one reference each.
// STATUS_INSUFFICIENT_RESOURCES without memory or without the device's periodic timer; a channel
// that cannot be opened returns the adapter's status. Nothing is kept on failure.
NTSTATUS NewHardwareStream(PUNKNOWN *Unknown, PDMACHANNEL *DmaChannel, const HardwareStreamRequest *Request);
