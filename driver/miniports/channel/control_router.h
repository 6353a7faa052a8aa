// CControlRouter: the driver end of IOCTL_CONTROL_REQUEST. It checks each packet's header and hands
// the packet to the handler registered for its channel index.
#pragma once
#include "pool_tags.h"
#include "request_interfaces.h"

const ULONG kControlRouterPoolTag = KlevraPoolTag("QuoI");

// PASSIVE_LEVEL. The router of DeviceObject's card, published in its device record; one reference.
NTSTATUS CreateControlRouter(PREQUESTROUTER *Router, PDEVICE_OBJECT DeviceObject);
