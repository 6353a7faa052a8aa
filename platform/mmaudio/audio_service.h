// What the machine and tests set of Windows' audio service: the names the mixer devices show, and
// where it keeps the audio endpoints (the MMDevices store) that drivers write their names into.
#pragma once
#include <windows.h>

#include <string>

namespace mmaudio {

// The name the mixer device of a topology filter shows (its reference string, "AA_Topology");
// without one the reference string itself.
void SetMixerName(const std::u16string &reference, const std::string &name);
// The mixer device number of the topology filter behind an interface path ("\\?\..."), -1 for
// none: how a device's own software finds its card's mixer.
int MixerIdOfInterface(const std::string &path);
// Every read of a control's value fails (MMSYSERR_ERROR) while on, as with a driver that stops
// answering its node requests; writes still go through. Until switched off or reset.
void SetMixerReadsFail(bool fail);
// Forgets open mixer handles and names, and the failing reads (between tests).
void ResetMixer();
// The line of mixer device `mixerId` that stands for pin `pin` of its topology filter: the
// destination line of that output pin, or else the source line of that input pin under the
// destination of component type `destination`. False when there is none.
bool MixerLineOfPin(UINT mixerId, ULONG pin, DWORD destination, DWORD *lineId);
// A switch part of an input jack, as Windows' device topology offers it to the device's own
// software: the on/off node (KSNODETYPE_AGC) named `name` that the signal of pin `pin` of the
// topology filter behind interface `path` passes before it is mixed or selected. Read or written
// on the driver; false when there is no such node or the driver refused.
bool PinSwitch(const std::string &path, ULONG pin, const GUID &name, bool set, BOOL *on);

// Key names under HKEY_LOCAL_MACHINE; one sub key per endpoint, named by its GUID, holding
// "DeviceState" (1 active) and a "Properties" sub key with these values.
extern const char kRenderEndpoints[];   // "Software\Microsoft\Windows\CurrentVersion\MMDevices\Audio\Render"
extern const char kCaptureEndpoints[];  // the same ending in "\Capture"
extern const char kFilterPathProperty[];  // "{233164c8-1b2c-4c7d-bc68-b671687a2567},1"
extern const char kPortNameProperty[];    // "{b3f8fa53-0004-438e-9003-51a46e139bfc},6"
extern const char kJackNameProperty[];    // "{a45c254e-df1c-4efd-8020-67d146a850e0},2"
extern const char kFormFactorProperty[];  // "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},0"
// Values of the endpoint's own key: the interface path of the topology filter that holds its jack,
// and the jack's pin number on that filter; the hardware volume, mute and switches that apply to
// the endpoint are the nodes on that pin's paths.
extern const char kTopologyPathValue[];  // "TopologyPath"
extern const char kTopologyPinValue[];   // "TopologyPin"

}  // namespace mmaudio

namespace mmaudio {

// What the audio service does when devices arrive: one endpoint per jack of the machine's
// filters, a render endpoint for each output pin (not a bridge) of a topology filter that a
// wave filter's render bridge feeds, a capture endpoint for each input pin that reaches the
// bridge feeding a wave filter's capture side. Each endpoint key is named by a GUID that stays
// the same for its wave filter and pin, is active, and carries the wave filter's interface path,
// the wave filter's reference string as port name, a jack name and form factor from the pin's
// category. Values already in a key (a driver may have written its own names) are kept.
void RefreshEndpoints();

}  // namespace mmaudio
