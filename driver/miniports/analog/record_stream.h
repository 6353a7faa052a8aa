// The analog capture pin's stream (record_stream.cpp) and the input monitor (input_monitor.cpp):
// what the analog miniport calls to make them.
#pragma once
#include <portcls.h>

#include "analog_miniport_components.h"

class CAnalogMiniport;
struct SrcOutputDescriptor;

// The stream of the capture pin: a consumer of the record mixer, converted to the pin's format.
NTSTATUS CreateAnalogCaptureStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request, PUNKNOWN *Stream,
                                   PDMACHANNEL *DmaChannel);

// Starts, restarts or stops the input monitor as the record source, its monitor switch and the
// monitor mode want it; frees it at the miniport's destruction.
NTSTATUS UpdateAnalogInputMonitor(CAnalogMiniport *Miniport);
void DestroyAnalogInputMonitor(CAnalogMiniport *Miniport);

// A sample-rate converter, set up, that takes the record mixer's blocks in Input's rate and layout
// (with the mixer format's tag Tag) into Output: how the capture stream and the input monitor each
// follow the mixer's format.
NTSTATUS NewMixerConverter(const WAVEFORMATEX *Input, WORD Tag, SrcOutputDescriptor *Output, IDspObject **Converter);
