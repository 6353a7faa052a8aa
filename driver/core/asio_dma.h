// The ASIO side of the hardware channels: the object behind a channel's IAsioDmaChannel, and the
// adapter's preparation of a channel opened for an ASIO stream.
#pragma once
#include <portcls.h>

#include "adapter_interfaces.h"
#include "hardware_channel.h"
#include "pool_tags.h"

const ULONG kAsioDmaPoolTag = KlevraPoolTag("516a");

// The ASIO DMA object of a channel opened with the ASIO format (one reference, the channel's), or
// NULL. The channel closes when the last reference but its own is released.
PUNKNOWN CreateAsioDma5161(IHardwareChannel *Channel);

// OpenAsioChannel's steps after the open: 50 ms of audio plus the header as the channel's
// buffer, the request's format, and the channel's IAsioDmaChannel in Channel. Any failure closes
// the channel again.
NTSTATUS PrepareAsioChannel(CAdapterCommon *Adapter, PUNKNOWN Hardware, HardwareChannelRequest *Request,
                            PVOID *Channel);
