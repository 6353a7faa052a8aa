// The endpoint volume interface, declared for its identity only: no endpoint of the machine offers it.
#pragma once
#include <guiddef.h>

DEFINE_GUID(IID_IAudioEndpointVolume, 0x4B532401, 0x7A11, 0x4C56, 0x9E, 0x31, 0x45, 0x4E, 0x44, 0x56, 0x4F, 0x4C);
