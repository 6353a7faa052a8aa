// What the output routing and the headphone impedance setting share: the DAC attenuation and the
// serial codec's gain for a headphone impedance mode (0, 1 or 3; anything else is the default).
#pragma once
#include <wdm.h>

// Attenuation byte for the '1796' DAC's registers 16 and 17.
UCHAR HeadphoneAttenuation(ULONG ImpedanceMode);
// Gain in dB for the '4245' codec's DAC side.
LONG HeadphoneGain(ULONG ImpedanceMode);
