// The Sonic Focus effect library "SFFXComm.dll" as the control panel meets it: three presets, a
// power switch and deep bass, kept for as long as the library is loaded. sffxInit, sffxSetPreset
// (1 to 3) and the setters answer 0 on success; a refused value answers 1. Besides the entries the
// panel calls, the stand-in tells tests what it was called with, in order, and lets them put it
// in a state. InstallSffxComm puts it in a folder of the machine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

const int kPresets = 3;
const int kDeepBassOn = 0x7FFF;

std::mutex g_lock;
int g_power = 0;
int g_preset = 1;
int g_deepBass = 0;
std::string g_calls;

void Record(const char *name, const char *argument = nullptr) {
    g_calls += name;
    g_calls += '(';
    if (argument) g_calls += argument;
    g_calls += ")\n";
}

void Record(const char *name, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    Record(name, text);
}

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int sffxInit() {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxInit");
    return 0;
}

EXPORT int sffxGetNumPresets() {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxGetNumPresets");
    return kPresets;
}

EXPORT int sffxGetPreset() {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxGetPreset");
    return g_preset;
}

EXPORT int sffxSetPreset(int preset) {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxSetPreset", preset);
    if (preset < 1 || preset > kPresets) return 1;
    g_preset = preset;
    return 0;
}

EXPORT int sffxGetPower() {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxGetPower");
    return g_power;
}

EXPORT int sffxSetPower(int on) {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxSetPower", on);
    if (on != 0 && on != 1) return 1;
    g_power = on;
    return 0;
}

EXPORT int sffxGetDeepBass() {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxGetDeepBass");
    return g_deepBass;
}

EXPORT int sffxSetDeepBass(int value) {
    std::lock_guard<std::mutex> g(g_lock);
    Record("sffxSetDeepBass", value);
    if (value != 0 && value != kDeepBassOn) return 1;
    g_deepBass = value;
    return 0;
}

// ---- For tests ----------------------------------------------------------------------------------

// The calls since the last state change by a test, one "name(argument)" a line; the text's
// length (the copy is cut at size - 1).
EXPORT int sffxStandInCalls(char *buffer, int size) {
    std::lock_guard<std::mutex> g(g_lock);
    if (buffer && size > 0) {
        const size_t n = std::min(g_calls.size(), size_t(size - 1));
        std::memcpy(buffer, g_calls.data(), n);
        buffer[n] = 0;
    }
    return int(g_calls.size());
}

// Puts the library in a state and forgets the calls.
EXPORT void sffxStandInSetState(int power, int preset, int deepBass) {
    std::lock_guard<std::mutex> g(g_lock);
    g_power = power;
    g_preset = preset;
    g_deepBass = deepBass;
    g_calls.clear();
}

// The state now: power, preset and deep bass.
EXPORT void sffxStandInGetState(int *power, int *preset, int *deepBass) {
    std::lock_guard<std::mutex> g(g_lock);
    *power = g_power;
    *preset = g_preset;
    *deepBass = g_deepBass;
}
