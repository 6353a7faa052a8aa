#include "driver_components.h"

#include "adapter_interfaces.h"

// The pieces built into the driver so far.
DriverComponents g_DriverComponents = {
    NULL,  // CreatePeriodicTimer
    NULL,  // CreateNotifyEventList
    NULL,  // DestroyNotifyEventList
    CreateAdapterCommon,
    NULL,  // CreateAnalogMiniport
    NULL,  // CreateDigitalMiniport
    NULL,  // InstallConverterSubdevices
    NULL,  // InstallWaveInSubdevices
    NULL,  // ReleaseAsioBuffers
};
