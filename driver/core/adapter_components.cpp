#include "adapter_components.h"

#include "interrupt_service.h"

// The hardware layers built into the driver so far.
static AdapterComponents BuiltInComponents() {
    AdapterComponents c = {};
    c.InterruptService = InterruptServiceRoutine;
    c.InitializeDpcs = InitializeInterruptDpcs;
    // Removes every queued DPC, the controller and jack-sense ones included.
    c.RemoveDpcs = RemoveInterruptDpcs;
    c.StartHardware = StartHardware;
    c.UpdateJackState = UpdateJackState;
    c.UnregisterTimerCallback = UnregisterAntiPopCallback;
    return c;
}

AdapterComponents g_AdapterComponents = BuiltInComponents();
