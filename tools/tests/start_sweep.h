// The whole driver's start under allocation failure: the machine booted, the driver loaded, the
// device started, a render pin of the analog wave filter opened and a tone played, then a user
// process opening every filter the driver installed and asking every item of their private sets,
// with the nth allocation of the kernel failing, and each run judged. A run is sound when the step
// that met the failed allocation reported a failure and everything was taken down cleanly, or when
// every step succeeded, the tone came out of the card and every filter and item of a run without
// failure answered. A step that reports success after a failed allocation must therefore leave a
// driver that plays and answers as that run: one that refuses a later step, plays nothing, lacks a
// filter or refuses an item hid the failure.
//
// The allocations counted are the kernel's: pool blocks (the driver's own, and those PortCls and
// the I/O manager make on its behalf: ports, pins, strings, IRP buffers, work items), contiguous
// memory for DMA and MDLs.
#pragma once
#include <wdm.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace klevra::sweep {

// The steps of a run, in order.
enum class Step { kStart, kOpenFilter, kOpenPin, kAcquire, kPause, kRun, kPlay, kOpenFilters, kAsk, kNone };
const char *StepName(Step step);

enum class Outcome {
    kPlayed,           // every step succeeded and the tone came out
    kRefusedCleanly,   // the step that met the failed allocation reported it; nothing left behind
    kDefect,           // anything else: see RunResult::defects
};
const char *OutcomeName(Outcome outcome);

// The filters a start installed and the GET items of their private sets (not the audio set of
// their nodes), as their descriptors list them.
struct FilterItems {
    std::u16string subdevice;
    std::vector<std::pair<GUID, ULONG>> items;
};
using Inventory = std::vector<FilterItems>;

// What one item answered.
struct Answer {
    std::u16string subdevice;
    ULONG id = 0;
    NTSTATUS status = STATUS_SUCCESS;
};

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
    // Without an inventory in the options: what the start installed (taken after the count ends).
    Inventory inventory;
    // With one: what each item answered, and the first filter or item lost against the expected
    // answers.
    std::vector<Answer> answers;
    std::string lost;

    std::string Describe() const;
};

struct Options {
    std::string board;  // empty: the default board
    // A run plays when the tone's amplitude at the output reaches this much of full scale.
    double minimumAmplitude = 0.01;
    // "Settings" values for the start (the converter and wave-in devices, say).
    std::vector<std::pair<std::u16string, uint32_t>> settings;
    // The filters to open and items to ask after the play; none: the run only takes the inventory.
    const Inventory *inventory = nullptr;
    // The answers of a run without failure: an item that answered there must answer here.
    const std::vector<Answer> *expected = nullptr;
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
