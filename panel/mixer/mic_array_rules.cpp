#include "mic_array_rules.h"

#include "driver_instance2.h"
#include "mixer_support.h"

BOOL DisableMicArrayIfOn() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int on = 0;
    if (!driver->GetMicrophoneArrayEnable(&on) || !on) return FALSE;
    driver->SetMicrophoneArrayEnable(0);
    return TRUE;
}

BOOL DisableMicArrayUnlessMicRecords() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    int on = 0;
    if (!driver->GetMicrophoneArrayEnable(&on) || !on) return FALSE;
    CMixerSupport *support = CMixerSupport::GetInstance();
    if (!support || !support->IsMicSelected()) driver->SetMicrophoneArrayEnable(0);
    return TRUE;
}
