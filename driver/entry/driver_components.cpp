#include "driver_components.h"

#include "adapter_interfaces.h"
#include "analog_miniport.h"
#include "asio_buffer_manager.h"
#include "converter_device.h"
#include "converter_miniport.h"
#include "digital_miniport.h"
#include "notify_event_list.h"
#include "periodic_timer.h"
#include "wave_in_miniport.h"

// The pieces built into the driver so far.
DriverComponents g_DriverComponents = {
    CreatePeriodicTimer,
    CreateNotifyEventList,
    DestroyNotifyEventList,
    CreateAdapterCommon,
    CreateAnalogMiniport,
    CreateDigitalMiniport,
    InstallConverterIntoRecord,
    InstallWaveInSubdevices,
    ReleaseAsioClientBuffers,
    ReleaseEventRegistrations,
    ReleaseConverterClient,
};
