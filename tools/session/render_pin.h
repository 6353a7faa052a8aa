// The analog wave filter's PCM render pin: the pin an application playing through the analog
// device opens.
#pragma once
#include <portcls.h>

namespace klevra::sim {

// A sink of PCM described as WAVEFORMATEX that data flows into; false when the filter has none.
bool FindPcmRenderPin(const PCFILTER_DESCRIPTOR *filter, ULONG *pinId);

}  // namespace klevra::sim
