#include "adapter_components.h"

#include "adapter_parameters.h"
#include "codec_chips.h"
#include "hardware_channel.h"
#include "interrupt_service.h"

namespace {

// The hardware layers built into the driver; the others stay NULL until their pieces land.
AdapterComponents BuiltInComponents() {
    AdapterComponents c = {};
    c.CreateCodec1796 = CreateCodec1796;
    c.CreateCodec4398 = CreateCodec4398;
    c.CreateCodec4362 = CreateCodec4362;
    c.CreateCodec4396Spi = CreateCodec4396Spi;
    c.CreateCodec4396 = CreateCodec4396;
    c.CreateCodec4245 = CreateCodec4245;
    c.CreateCodecPinControlled = CreateCodecPinControlled;
    c.CreateCodec8785 = CreateCodec8785;
    c.AccessParameter = AccessAdapterParameter;
    c.CreateHardwareChannels = CreateHardwareChannels;
    c.OpenChannel = OpenHardwareChannelObject;
    c.SelectCaptureFormat = SelectCaptureFormat;
    c.UpdateOutputEnableBits = UpdateOutputEnableBits;
    c.InterruptService = InterruptServiceRoutine;
    c.InitializeDpcs = InitializeInterruptDpcs;
    // Removes every queued DPC, the controller and jack-sense ones included.
    c.RemoveDpcs = RemoveInterruptDpcs;
    c.StartHardware = StartHardware;
    c.UpdateJackState = UpdateJackState;
    c.UnregisterTimerCallback = UnregisterAntiPopCallback;
    return c;
}

}  // namespace

AdapterComponents g_AdapterComponents = BuiltInComponents();
