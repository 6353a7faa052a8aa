#include "adapter_components.h"

#include "ac97_codec.h"
#include "adapter_parameters.h"
#include "asio_dma.h"
#include "board_controller_link.h"
#include "codec_chips.h"
#include "hardware_channel.h"
#include "interrupt_service.h"
#include "mixer_controls.h"

namespace {

// The driver's hardware layers.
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
    // The adapter hands its own hardware access to the codecs it makes.
    c.CreateCodecAc97 = [](IHardwareAccess *a, UCHAR i) {
        return CreateCodecAc97(a, i, static_cast<CAdapterCommon *>(a));
    };
    c.CreateMixerControls = CreateMixerControls;
    c.BindControlNode = BindControlNode;
    c.GetMixerNode = GetMixerNode;
    c.GetControlNodeValue = GetControlNodeValue;
    c.RegisterNodeHandlers = RegisterNodeHandlers;
    c.AccessParameter = AccessAdapterParameter;
    c.CreateHardwareChannels = CreateHardwareChannels;
    c.OpenChannel = OpenHardwareChannelObject;
    c.SelectCaptureFormat = SelectCaptureFormat;
    c.UpdateOutputEnableBits = UpdateOutputEnableBits;
    c.PrepareAsioChannel = PrepareAsioChannel;
    c.InterruptService = InterruptServiceRoutine;
    c.InitializeDpcs = InitializeInterruptDpcs;
    // Removes every queued DPC, the controller and jack-sense ones included.
    c.RemoveDpcs = RemoveInterruptDpcs;
    c.StartHardware = StartHardware;
    c.UpdateJackState = UpdateJackState;
    c.UnregisterTimerCallback = UnregisterAntiPopCallback;
    c.RegisterAntiPopCallback = RegisterAntiPopCallback;
    c.StartControllerLink = StartControllerLink;
    c.SendControllerCommand = SendFramedControllerCommand;
    c.SendRawControllerCommand = SendRawControllerCommand;
    return c;
}

}  // namespace

AdapterComponents g_AdapterComponents = BuiltInComponents();
