// A tone a program plays through the Windows wave API, heard at the card's outputs: what tests of
// audible settings compare before and after a change.
#pragma once
#include <windows.h>

#include <functional>
#include <vector>

namespace machine::card {
class Controller;
}

namespace paneltest {

constexpr double kToneLevel = 0.1;  // of full scale, so that +12 dB does not clip

// What the card's analog outputs carried: their number and each one's level (RMS, full scale 1).
struct Heard {
    unsigned channels = 0;
    std::vector<double> rms;
    double Level(unsigned channel) const { return channel < rms.size() ? rms[channel] : 0.0; }
    double Loudest(unsigned from) const;
};

// after's level of a channel over before's; 0 when before was silent.
double Ratio(const Heard &after, const Heard &before, unsigned channel);
// A gain in dB as a factor.
double Db(double dB);

// Plays a 1 kHz stereo tone at kToneLevel (16-bit, 48 kHz) through the wave device of that name
// (null: the wave mapper), running the machine with `runFor`, and measures the card's outputs over
// a stretch after the engine's ramps. Nothing heard (no channels) when the device is not there.
Heard ListenToTone(machine::card::Controller &card, const std::function<void(DWORD ms)> &runFor,
                   const char *device = nullptr);

}  // namespace paneltest
