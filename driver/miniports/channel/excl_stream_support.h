// The exclusive-stream support: the request channel through which a client plays PCM directly on
// one of the controller's hardware channels, past the effects engine. A client opens a session
// (command 18; the name is not used), asks for the capability words, creates one DMA object with
// its format, maps the ring and keeps it filled; each tick of the periodic timer moves the ring's
// data into the hardware buffer a configurable latency ahead of the play position.
#pragma once
#include <portcls.h>

#include "adapter_interfaces.h"
#include "pool_tags.h"
#include "request_interfaces.h"

const ULONG kExclStreamSupportPoolTag = KlevraPoolTag("ExcM");
const ULONG kExclStreamSessionPoolTag = KlevraPoolTag("ExcS");
const ULONG kExclStreamDmaPoolTag = KlevraPoolTag("ExcD");

const ULONG kExclStreamChannel = 5;
// Command 32's three capability words.
const ULONG kExclRenderCaps[3] = {0x7F, 0x1F, 0x17};
const ULONG kExclCaptureCaps[3] = {0x78, 0x03, 0x17};

// PASSIVE_LEVEL. The channel at index 5 of Router; its IRequestHandler, one reference.
// "ExclStreamSupport" 0 makes none (STATUS_INSUFFICIENT_RESOURCES), as does a null Adapter.
NTSTATUS CreateExclStreamSupport(PREQUESTHANDLER *Handler, PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router,
                                 PADAPTERCOMMON Adapter);
