// Another maker's audio device on the motherboard with its own Port Class driver ("onbaudio"), as
// a machine with the card usually also has: a topology filter (master volume and mute to the
// speakers) and a wave filter that plays 16-bit PCM, joined by a physical connection, so that the
// Windows audio stack offers wave, DirectSound and endpoint devices for it. Its filters answer
// only the standard property sets. Started before the card's driver, it is enumerated first.
#pragma once
#include <wdm.h>

#include <memory>

#include "machine/onboard/onboard_function.h"

namespace outside {

class OnboardAudio {
public:
    // The function on the PCI bus of the current machine, its driver loaded and the device started
    // (the machine's root and scheduler must be current).
    OnboardAudio();
    ~OnboardAudio();  // removes the device unless removed, unloads the driver
    OnboardAudio(const OnboardAudio &) = delete;
    OnboardAudio &operator=(const OnboardAudio &) = delete;

    NTSTATUS StartStatus() const { return start_status_; }
    // Plug and Play's removal of the device (user mode hears of it).
    NTSTATUS Remove();
    PDEVICE_OBJECT Pdo() const { return pdo_; }
    machine::OnboardFunction &Function() { return *function_; }

    // The filters' names (reference strings of their interfaces).
    static constexpr const char16_t *kTopologyName = u"OnboardTopology";
    static constexpr const char16_t *kWaveName = u"OnboardWave";

private:
    std::unique_ptr<machine::OnboardFunction> function_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
    NTSTATUS start_status_ = STATUS_UNSUCCESSFUL;
    bool started_ = false;
};

}  // namespace outside
