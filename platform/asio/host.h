// A simulated ASIO host: an audio application's use of a driver, from the installed list to
// release. It loads the named driver through COM, initialises it, queries channels, buffer sizes,
// rate and channel infos, creates buffers for the first inputs and outputs, starts, takes the
// given number of buffer switches on the virtual clock (reading the inputs and writing the
// outputs of each finished half), stops, disposes the buffers and releases the driver. While it
// waits it handles its thread's messages, as a host's user-interface thread does, so windows the
// driver made in init get theirs. A reset request from the driver is answered as hosts do: stop,
// dispose, create the buffers again at the then preferred size and start again. Every failure
// ends the session with its stage and reason; the host stays usable for the next one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <iasiodrv.h>

namespace asio {

struct HostOptions {
    std::string driver;  // name in the installed list
    int switches = 300;  // buffer switches to take
    LONG inputs = 2;     // at most this many of the driver's inputs and outputs
    LONG outputs = 2;
    LONG buffer_size = 0;  // non-zero: buffers of this size instead of the preferred one
    ASIOSampleRate change_rate_to = 0;  // non-zero: set this rate after the first switches
    DWORD timeout_ms = 60000;           // virtual time allowed for the switches
    // What the host plays into every output it uses: a sine of tone_hz at tone_level of full
    // scale, continuous over the halves; with tone_hz 0 a ramp that tells the outputs and halves
    // apart (switch x size + frame + 1).
    double tone_hz = 0;
    double tone_level = 0.5;
    // Set once the host has taken this many buffer switches (for a test acting while it streams).
    HANDLE notify = NULL;
    int notify_at = 0;
};

struct HostReport {
    bool ok = false;
    std::string stage;  // where it failed: "list", "load", "init", "getChannels", ..., "switches"
    std::string error;  // the reason: a result with its text, or the driver's error message
    std::string driver_name;
    LONG driver_version = 0;
    LONG input_channels = 0, output_channels = 0;
    LONG min_size = 0, max_size = 0, preferred_size = 0, granularity = 0;
    LONG input_latency = 0, output_latency = 0;
    ASIOSampleRate rate = 0;
    std::vector<ASIOChannelInfo> channels;  // the inputs used, then the outputs used
    int switches = 0;
    std::vector<LONG> indices;  // buffer-switch indices in order
    // Samples read from each input used, every finished half in order, as signed values.
    std::vector<std::vector<int32_t>> input;
    // Samples written to each output used, every half in order, as signed values.
    std::vector<std::vector<int32_t>> output;
    int reset_requests = 0;
    int resets = 0;  // buffer sets created again after a reset request
    int latency_changes = 0;
};

// Runs one session on the calling thread, which must be a program's (a win32::ProcessContext)
// and the one that drives the machine, so that its wait moves the virtual clock.
HostReport RunHost(const HostOptions &options);

}  // namespace asio
