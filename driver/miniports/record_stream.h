// The analog capture pin's stream (record_stream.cpp) and the input monitor (input_monitor.cpp):
// the entries of the analog device's component table that make them.
#pragma once
#include <portcls.h>

#include "analog_miniport_components.h"

class CAnalogMiniport;

// The stream of the capture pin: a consumer of the record mixer, converted to the pin's format.
NTSTATUS CreateAnalogCaptureStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request, PUNKNOWN *Stream,
                                   PDMACHANNEL *DmaChannel);
