// The miniports tests stand in for pieces the analog miniport makes. The test program wraps the
// miniport's calls to them at link time (driver/testing/stand_ins.cmake); a wrapped call goes to
// the entry of g_analogPieces, or to the driver's own piece while the entry is NULL.
#pragma once
#include <portcls.h>

#include "analog_miniport_components.h"
#include "effects_filter_interfaces.h"

struct AnalogPieces {
    NTSTATUS (*CreateRenderPump)(CAnalogMiniport *Miniport, PRENDERPUMP *RenderPump);
    NTSTATUS (*CreateOutputNode)(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *StreamNode);
    PFN_CREATE_ANALOG_STREAM CreateRenderStream;
    PFN_CREATE_ANALOG_STREAM CreateCaptureStream;
    NTSTATUS (*OpenEffectsEngine)(CAnalogMiniport *Miniport);
    NTSTATUS (*CreateRecordMixer)(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *RecordMixer);
    NTSTATUS (*CreateControlChannels)(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject);
    void (*ReleaseControlChannels)(CAnalogMiniport *Miniport);
};

extern AnalogPieces g_analogPieces;

// The driver's own pieces, for a stand-in that wraps one.
NTSTATUS
RealCreateAnalogRenderStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request, PUNKNOWN *Stream, PDMACHANNEL *DmaChannel) __asm__(
    "__real__Z24CreateAnalogRenderStreamP15CAnalogMiniportPK19AnalogStreamRequestPP8IUnknownPP11IDmaChannel");
void RealReleaseAnalogControlChannels(CAnalogMiniport *Miniport) __asm__(
    "__real__Z28ReleaseAnalogControlChannelsP15CAnalogMiniport");
