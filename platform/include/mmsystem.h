// The waveform-audio API under its usual name for the system's programs.
#pragma once
#include "../mmaudio/mmsystem.h"
