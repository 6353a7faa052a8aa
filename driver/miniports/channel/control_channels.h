// The analog device's control router and the request handlers it creates for the router's slots.
#pragma once
#include <portcls.h>

#include "request_interfaces.h"

class CAnalogMiniport;

// What the analog miniport keeps of the router: the router and the handlers it made, one
// reference each.
struct ControlChannelSet {
    PREQUESTROUTER Router;
    IRequestHandler *System;        // channel 0
    IRequestHandler *HookSupport1;  // channel 1
    IRequestHandler *HookSupport4;  // channel 4
    IRequestHandler *Exclusive;     // channel 5
};

// What the analog miniport calls for its control router.
NTSTATUS CreateAnalogControlChannels(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject);
void ReleaseAnalogControlChannels(CAnalogMiniport *Miniport);
