// The hook's additions to the driver-client library: its device factory, which falls back to the
// first device of a private interface class when the path itself does not open.
#pragma once
#include <windows.h>

#include "quor_client.h"

// {AA525E05-B826-433A-8238-806C5C04AB61}
DEFINE_GUID(GUID_QuorFallbackInterface, 0xAA525E05, 0xB826, 0x433A, 0x82, 0x38, 0x80, 0x6C, 0x5C, 0x04, 0xAB, 0x61);

// The buffers OpenFirstQUORDevice lists paths into, and their size.
const ULONG kQuorFallbackPaths = 32;
const ULONG kQuorFallbackPathBytes = 512;

// Opens the record's path (naming the device by it); else the first device of the fallback class,
// still named by the record's path. E_INVALIDARG without out or record or when the record's size
// is not above 4; E_FAIL when neither opens.
HRESULT CreateQUORDeviceWithFallback(IQuorDevice **device, const QuorDevicePathRecord *record);
// The first listed device of the fallback class that opens, named `name`.
HRESULT OpenFirstQUORDevice(IQuorDevice **device, const char *name);
// The present interfaces of the fallback class: paths[i] (kQuorFallbackPathBytes each) for i below
// capacity, *count the number listed. 0 when at least one was listed, else E_FAIL.
HRESULT EnumQUORDevicePaths(ULONG *count, ULONG capacity, char **paths);
