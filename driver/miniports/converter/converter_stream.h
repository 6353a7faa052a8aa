// CConverterStream: the converter device's PCM render stream. It has no hardware channel: it is its
// own DMA channel, a ring in non-paged pool that the wave-cyclic port fills. While it runs it holds
// a converter unit lent by the converter device and hands the unit its data source, through which
// the unit pulls the sound at the pace of the channel it plays on; its per-channel levels go to the
// unit as a kind-1 channel-level record.
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "converter_interfaces.h"
#include "cyclic_stream.h"
#include "driver_interfaces.h"
#include "pool_tags.h"

const ULONG kConverterStreamPoolTag = KlevraPoolTag("PcNw");
const ULONG kConverterRingPoolTag = KlevraPoolTag("CvSt");

// What NewStream hands the new stream.
struct ConverterStreamRequest {
    PMINIPORTINTERNAL Miniport;  // the converter miniport: ValidateFormat, referenced
    PPORTWAVECYCLIC Port;
    PSERVICEGROUP ServiceGroup;
    LONG PinKind;
    BOOLEAN Capture;
    PKSDATAFORMAT DataFormat;
    PDEVICE_OBJECT DeviceObject;
    PKMUTEX MainMutex;  // the analog miniport's mutex
    PCONVERTERMANAGER Manager;
};

// PASSIVE_LEVEL. The stream, initialised, with its DMA channel (one reference each); OuterUnknown is
// PortCls's (or NULL). A failed Init leaves nothing behind.
NTSTATUS NewConverterStream(PMINIPORTWAVECYCLICSTREAM *Stream, PDMACHANNEL *DmaChannel, PUNKNOWN OuterUnknown,
                            POOL_TYPE PoolType, const ConverterStreamRequest *Request);
