// The whole driver's start under allocation failure: the machine booted, the driver loaded, the
// device started, a render pin of the analog wave filter opened and a tone played, with the nth
// allocation of the kernel failing, and each run judged. A run is sound when the step that met the
// failed allocation reported a failure and everything was taken down cleanly, or when every step
// succeeded and the tone came out of the card. A step that reports success after a failed
// allocation must therefore leave a driver that plays: one that refuses a later step, or plays
// nothing, hid the failure.
//
// The allocations counted are the kernel's: pool blocks (the driver's own, and those PortCls and
// the I/O manager make on its behalf: ports, pins, strings, IRP buffers, work items), contiguous
// memory for DMA and MDLs.
#pragma once
#include <wdm.h>

#include <cstdint>
#include <string>
#include <vector>

namespace klevra::sweep {

// The steps of a run, in order.
enum class Step { kStart, kOpenFilter, kOpenPin, kAcquire, kPause, kRun, kPlay, kNone };
const char *StepName(Step step);

enum class Outcome {
    kPlayed,           // every step succeeded and the tone came out
    kRefusedCleanly,   // the step that met the failed allocation reported it; nothing left behind
    kDefect,           // anything else: see RunResult::defects
};
const char *OutcomeName(Outcome outcome);

struct RunResult {
    uint64_t n = 0;                // the allocation made to fail (1 = the first of the run); 0: none
    Step failedAllocationIn = Step::kNone;  // the step during which it failed
    Step refusedAt = Step::kNone;  // the first step that reported a failure
    NTSTATUS refusal = STATUS_SUCCESS;
    double toneAmplitude = 0;      // of the test tone at the card's front left output
    uint64_t origin = 0;           // the pool's allocation count as the run's count began
    uint64_t allocations = 0;      // made from the start to the end of the play (teardown excluded)
    uint64_t startAllocations = 0;  // of those, made by the start
    Outcome outcome = Outcome::kDefect;
    std::vector<std::string> defects;

    std::string Describe() const;
};

struct Options {
    std::string board;  // empty: the default board
    // A run plays when the tone's amplitude at the output reaches this much of full scale.
    double minimumAmplitude = 0.01;
};

// The amplitude of the tone a run sends (fraction of full scale), and its frequency.
constexpr double kToneAmplitude = 0.25;
constexpr double kToneHz = 1000;

// One run with allocation n failing (0: none). Each run gets a fresh machine; what it left behind
// (pool blocks, IRPs, PortCls objects, machine faults, a raised IRQL) is a defect of the run.
RunResult StartAndPlay(const Options &options, uint64_t n);

// The allocations to sweep out of total: every one when full, otherwise the first, the last and
// every stride-th. Deterministic.
std::vector<uint64_t> SweepPoints(uint64_t total, bool full, uint64_t stride);

}  // namespace klevra::sweep
