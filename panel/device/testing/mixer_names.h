// The names Windows shows for the card's mixer lines and switches come from the media categories
// the driver package's INF registers for its pin and node name GUIDs; the tests register them as
// the INF would.
#pragma once
#include <windows.h>

namespace paneltest {

// "Stereo Mix", "ALT In", "Aux", "Front Mic", "Video" (the line-in-1 name of the video input),
// "TV Tuner" and the input monitor switch's "Monitoring".
void RegisterCardMediaNames();

}  // namespace paneltest
