// A tone a program plays through the Windows wave API, and what the card's analog outputs carried
// of it: the level of each output over a stretch after the engine's ramps.
#pragma once
#include <windows.h>

#include <algorithm>
#include <vector>

#include "card_machine.h"
#include "mmaudio/mmsystem.h"

namespace paneltest {

struct Heard {
    unsigned channels = 0;
    unsigned rate = 0;  // of the card's output
    std::vector<double> rms;  // full scale 1
    double Level(unsigned channel) const { return channel < rms.size() ? rms[channel] : 0.0; }
    double Loudest(unsigned from) const {
        double loudest = 0;
        for (unsigned c = from; c < rms.size(); ++c) loudest = std::max(loudest, rms[c]);
        return loudest;
    }
};

// Level ratio of after to before on a channel (0 when it was silent before).
double Ratio(const Heard &after, const Heard &before, unsigned channel);
// The amplitude ratio of a gain in dB.
double DbToRatio(double dB);

class ToneListener {
public:
    static constexpr double kToneLevel = 0.1;  // of full scale, so that +12 dB does not clip
    static constexpr DWORD kToneMs = 400;
    static constexpr double kToneHz = 1000.0;

    // `run` runs the machine and its programs for that much virtual time (CardMachineTest::RunFor).
    // `leftOnly` plays the tone on the left channel and silence on the right.
    template <class Run>
    static Heard Listen(machine::card::Controller &card, Run run, UINT device = WAVE_MAPPER, bool leftOnly = false,
                        double hz = kToneHz) {
        Start(card);
        HWAVEOUT out = Play(device, leftOnly, hz);
        run(kToneMs + 300);
        return Stop(card, out);
    }

    // The wave-out device of the card's analog wave filter; WAVE_MAPPER when there is none.
    static UINT AnalogDevice();

private:
    static void Start(machine::card::Controller &card);
    static HWAVEOUT Play(UINT device, bool leftOnly, double hz);
    static Heard Stop(machine::card::Controller &card, HWAVEOUT out);
};

}  // namespace paneltest
