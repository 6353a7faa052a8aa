// The microphone-array switch of the voice-chat settings, as a change of the recording source
// leaves it: off when another input than the microphone records.
#pragma once
#include <windows.h>

// Switches the array off when it reads as on; TRUE when it did.
BOOL DisableMicArrayIfOn();
// FALSE when the switch cannot be read or is off; otherwise switches it off unless the
// microphone records, and answers TRUE.
BOOL DisableMicArrayUnlessMicRecords();
