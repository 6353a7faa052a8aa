// The device topology interface, declared for its identity only: no endpoint of the machine offers it.
#pragma once
#include <guiddef.h>

DEFINE_GUID(IID_IDeviceTopology, 0x4B532501, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x45, 0x56, 0x54, 0x4F, 0x50);
