#include "adapter_components.h"

#include "hardware_channel.h"

namespace {

// The hardware layers built into the driver so far; the others stay NULL.
AdapterComponents BuiltComponents() {
    AdapterComponents c = {};
    c.CreateHardwareChannels = CreateHardwareChannels;
    c.OpenChannel = OpenHardwareChannelObject;
    c.SelectCaptureFormat = SelectCaptureFormat;
    return c;
}

}  // namespace

AdapterComponents g_AdapterComponents = BuiltComponents();
