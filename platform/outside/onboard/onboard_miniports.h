// The onboard device's miniports: its topology (bridge from the wave filter -> master volume ->
// master mute -> speakers) and its wave filter (a 16-bit PCM render pin and the bridge out).
#pragma once
#include <portcls.h>

#include "machine/onboard/onboard_function.h"

namespace outside::onboard {

constexpr ULONG kTopologyBridgeIn = 0;
constexpr ULONG kTopologySpeakers = 1;
constexpr ULONG kWaveRender = 0;
constexpr ULONG kWaveBridgeOut = 1;

// One reference each. The wave miniport's streams play into the function.
NTSTATUS NewTopologyMiniport(PUNKNOWN *out);
NTSTATUS NewWaveMiniport(machine::OnboardFunction *function, PUNKNOWN *out);

}  // namespace outside::onboard
