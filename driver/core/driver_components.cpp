#include "driver_components.h"

// No piece beyond the spine is built into the driver yet.
DriverComponents g_DriverComponents = {
    NULL,  // CreatePeriodicTimer
    NULL,  // CreateNotifyEventList
    NULL,  // DestroyNotifyEventList
    NULL,  // CreateAdapterCommon
    NULL,  // CreateAnalogMiniport
    NULL,  // CreateDigitalMiniport
    NULL,  // InstallConverterSubdevices
    NULL,  // InstallWaveInSubdevices
    NULL,  // ReleaseAsioBuffers
};
