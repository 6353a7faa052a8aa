#include "start_sweep.h"

#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>

#include "km/control.h"
#include "km/io/user_client.h"
#include "machine/card/card.h"
#include "machine/device_interfaces.h"
#include "machine/fault_log.h"
#include "machine/process.h"
#include "portcls/audio_stack.h"
#include "sim_session.h"
#include "tone_measure.h"

namespace klevra::sweep {

namespace {

constexpr ULONG kRate = 48000;
constexpr uint64_t kMillisecondNs = 1000000;
// Long enough for the engine to start and settle; the tone is measured over the last stretch.
constexpr uint64_t kPlayNs = 160 * kMillisecondNs;
constexpr double kMeasuredSeconds = 0.05;

std::string Hex(NTSTATUS status) {
    char text[16];
    snprintf(text, sizeof(text), "0x%08X", unsigned(status));
    return text;
}

KSDATAFORMAT_WAVEFORMATEX StereoPcm() {
    KSDATAFORMAT_WAVEFORMATEX f = {};
    f.DataFormat.FormatSize = sizeof(f);
    f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    f.WaveFormatEx.wFormatTag = WAVE_FORMAT_PCM;
    f.WaveFormatEx.nChannels = 2;
    f.WaveFormatEx.nSamplesPerSec = kRate;
    f.WaveFormatEx.wBitsPerSample = 16;
    f.WaveFormatEx.nBlockAlign = 4;
    f.WaveFormatEx.nAvgBytesPerSec = kRate * 4;
    return f;
}

ULONG FirstRenderPin(pcsim::KsFilter &filter) {
    const PCFILTER_DESCRIPTOR *descriptor = filter.Descriptor();
    for (ULONG i = 0; i < descriptor->PinCount; ++i) {
        const KSPIN_DESCRIPTOR &pin = descriptor->Pins[i].KsPinDescriptor;
        if (pin.DataFlow == KSPIN_DATAFLOW_IN && pin.Communication == KSPIN_COMMUNICATION_SINK) return i;
    }
    return ULONG(-1);
}

std::string Narrow(const std::u16string &text) {
    return std::string(text.begin(), text.end());
}

// The interface path of a subdevice as SetupAPI lists it; empty when it has none.
std::u16string InterfacePath(const std::u16string &subdevice) {
    GUID audio = KSCATEGORY_AUDIO;
    machine::GuidBytes bytes;
    std::memcpy(bytes.data(), &audio, 16);
    const std::u16string want = u"\\" + subdevice;
    for (const std::u16string &path : machine::DeviceInterfaceList::Current().Enumerate(bytes)) {
        if (path.size() <= want.size()) continue;
        if (std::equal(want.begin(), want.end(), path.end() - long(want.size()),
                       [](char16_t a, char16_t b) { return std::towlower(a) == std::towlower(b); }))
            return path;
    }
    return {};
}

// What the start installed, from the filters' descriptors: every filter with an interface, and
// the GET items of its filter-level sets other than the audio set.
Inventory TakeInventory(PDEVICE_OBJECT fdo) {
    Inventory inventory;
    for (const pcsim::Subdevice &subdevice : pcsim::ListSubdevices(fdo)) {
        if (InterfacePath(subdevice.name).empty()) continue;
        FilterItems entry;
        entry.subdevice = subdevice.name;
        std::unique_ptr<pcsim::KsFilter> filter;
        if (NT_SUCCESS(pcsim::KsFilter::Open(fdo, subdevice.name, &filter))) {
            const PCAUTOMATION_TABLE *table = filter->Descriptor()->AutomationTable;
            const ULONG count = table != nullptr ? table->PropertyCount : 0;
            const ULONG stride = table != nullptr && table->PropertyItemSize != 0 ? table->PropertyItemSize
                                                                                    : sizeof(PCPROPERTY_ITEM);
            for (ULONG i = 0; i < count; ++i) {
                const auto *item = reinterpret_cast<const PCPROPERTY_ITEM *>(
                    reinterpret_cast<const BYTE *>(table->Properties) + size_t(stride) * i);
                if (item->Set == nullptr || *item->Set == KSPROPSETID_Audio || (item->Flags & KSPROPERTY_TYPE_GET) == 0)
                    continue;
                entry.items.push_back({*item->Set, item->Id});
            }
        }
        inventory.push_back(std::move(entry));
    }
    return inventory;
}

// A user program of the machine with every installed filter open, as a control panel opens them.
struct Client {
    machine::Process *process = nullptr;
    std::vector<HANDLE> handles;  // by inventory entry

    NTSTATUS OpenAll(const Inventory &inventory, std::string *lost) {
        process = &machine::ProcessTable::Current().Create("sweep.exe");
        for (const FilterItems &entry : inventory) {
            const std::u16string path = InterfacePath(entry.subdevice);
            HANDLE handle = nullptr;
            const NTSTATUS status =
                path.empty() ? STATUS_OBJECT_NAME_NOT_FOUND
                             : km::io::UserOpen(*process, path, GENERIC_READ | GENERIC_WRITE, &handle);
            if (!NT_SUCCESS(status)) {
                *lost = "filter " + Narrow(entry.subdevice) + (path.empty() ? " is not installed" : " does not open");
                return status;
            }
            handles.push_back(handle);
        }
        return STATUS_SUCCESS;
    }

    // Every item asked in turn; with expected answers, the first item that answered there and is
    // refused here ends the step with its refusal.
    NTSTATUS AskAll(const Inventory &inventory, const std::vector<Answer> *expected, std::vector<Answer> *answers,
                    std::string *lost) {
        for (size_t f = 0; f < inventory.size() && f < handles.size(); ++f) {
            for (const auto &[set, id] : inventory[f].items) {
                KSPROPERTY request = {set, id, KSPROPERTY_TYPE_GET};
                std::vector<BYTE> value(1024, 0);
                ULONG_PTR returned = 0;
                const NTSTATUS status = km::io::UserDeviceIoControl(*process, handles[f], IOCTL_KS_PROPERTY, &request,
                                                                    sizeof(request), value.data(), ULONG(value.size()),
                                                                    &returned);
                answers->push_back({inventory[f].subdevice, id, status});
                if (expected == nullptr || NT_SUCCESS(status)) continue;
                for (const Answer &a : *expected) {
                    if (a.subdevice != inventory[f].subdevice || a.id != id || !NT_SUCCESS(a.status)) continue;
                    *lost = "item " + std::to_string(id) + " of " + Narrow(inventory[f].subdevice) + " refused with " +
                            Hex(status);
                    return status;
                }
            }
        }
        return STATUS_SUCCESS;
    }

    void End() {
        if (process != nullptr) machine::ProcessTable::Current().End(*process);
        process = nullptr;
        handles.clear();
    }
};

// Walks a run through its steps, noting where the failed allocation landed.
class Walk {
public:
    explicit Walk(RunResult *run) : run_(run), injectedBefore_(km::pool::InjectedFailures()) {}

    // Runs one step; false when it reported a failure (the run's steps end there).
    template <class F>
    bool Do(Step step, F body) {
        const NTSTATUS status = body();
        if (run_->failedAllocationIn == Step::kNone && km::pool::InjectedFailures() != injectedBefore_)
            run_->failedAllocationIn = step;
        if (NT_SUCCESS(status)) return true;
        run_->refusedAt = step;
        run_->refusal = status;
        return false;
    }

private:
    RunResult *run_;
    uint64_t injectedBefore_;
};

}  // namespace

const char *StepName(Step step) {
    switch (step) {
        case Step::kStart: return "the start";
        case Step::kOpenFilter: return "opening the wave filter";
        case Step::kOpenPin: return "opening the render pin";
        case Step::kAcquire: return "ACQUIRE";
        case Step::kPause: return "PAUSE";
        case Step::kRun: return "RUN";
        case Step::kPlay: return "playing";
        case Step::kOpenFilters: return "opening every filter";
        case Step::kAsk: return "asking every item";
        case Step::kNone: break;
    }
    return "none";
}

const char *OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::kPlayed: return "played";
        case Outcome::kRefusedCleanly: return "refused cleanly";
        case Outcome::kDefect: break;
    }
    return "defect";
}

std::string RunResult::Describe() const {
    std::string text = "allocation " + std::to_string(n) + " failing";
    if (failedAllocationIn != Step::kNone) text += std::string(" (in ") + StepName(failedAllocationIn) + ")";
    text += std::string(": ") + OutcomeName(outcome);
    if (refusedAt != Step::kNone) text += std::string(", ") + StepName(refusedAt) + " failed with " + Hex(refusal);
    if (!lost.empty()) text += " (" + lost + ")";
    for (const std::string &d : defects) text += "\n    " + d;
    return text;
}

RunResult StartAndPlay(const Options &options, uint64_t n) {
    RunResult run;
    run.n = n;
    machine::FaultLog::Current().Clear();
    const uint64_t mark = km::pool::Mark();
    const size_t irps = km::io::LiveIrpCount();
    const size_t pcObjects = pcsim::LiveObjects();

    auto session = std::make_unique<sim::SimSession>();
    std::string error;
    if (!session->Ready(&error) || !session->Plug(options.board, &error)) {
        run.defects.push_back("the machine did not come up: " + error);
        return run;
    }
    for (const auto &[name, value] : options.settings) session->Preset(name, value);
    {
        std::unique_ptr<pcsim::KsFilter> filter;
        std::unique_ptr<pcsim::KsPin> pin;
        ULONGLONG written = 0;
        Client client;
        Walk walk(&run);
        // DMA memory and MDLs can fail as the pool's blocks can.
        km::pool::CountOtherAllocations(true);
        const uint64_t first = run.origin = km::pool::AllocationCount();
        if (n != 0) km::pool::FailNthAllocation(n);
        bool ok = walk.Do(Step::kStart, [&] { return session->LoadAndStart(); });
        run.startAllocations = km::pool::AllocationCount() - first;
        ok = ok && walk.Do(Step::kOpenFilter, [&] { return pcsim::KsFilter::Open(session->Fdo(), u"AA_Wave", &filter); });
        ok = ok && walk.Do(Step::kOpenPin, [&] {
                 const ULONG id = FirstRenderPin(*filter);
                 if (id == ULONG(-1)) return STATUS_NOT_FOUND;
                 const KSDATAFORMAT_WAVEFORMATEX format = StereoPcm();
                 return filter->OpenPin(id, &format.DataFormat, &pin);
             });
        if (ok) {
            pin->SetRenderSource([&written](BYTE *data, ULONG bytes) {
                auto *samples = reinterpret_cast<SHORT *>(data);
                for (ULONG i = 0; i + 1 < bytes / 2; i += 2, ++written) {
                    const double v = kToneAmplitude * 32767.0 * std::sin(2 * M_PI * kToneHz * double(written) / kRate);
                    samples[i] = samples[i + 1] = SHORT(std::lround(v));
                }
                return bytes;
            });
        }
        ok = ok && walk.Do(Step::kAcquire, [&] { return pin->SetState(KSSTATE_ACQUIRE); });
        ok = ok && walk.Do(Step::kPause, [&] { return pin->SetState(KSSTATE_PAUSE); });
        ok = ok && walk.Do(Step::kRun, [&] {
                 session->Card().controller().ClearCaptures();
                 return pin->SetState(KSSTATE_RUN);
             });
        ok = ok && walk.Do(Step::kPlay, [&] {
                 session->Advance(kPlayNs);
                 return STATUS_SUCCESS;
             });
        if (options.inventory != nullptr) {
            ok = ok && walk.Do(Step::kOpenFilters, [&] { return client.OpenAll(*options.inventory, &run.lost); });
            ok = ok && walk.Do(Step::kAsk, [&] {
                     return client.AskAll(*options.inventory, options.expected, &run.answers, &run.lost);
                 });
        }
        run.allocations = km::pool::AllocationCount() - first;
        // Teardown is not part of the sweep: removal must not meet the failure.
        km::pool::ClearFaults();
        km::pool::CountOtherAllocations(false);
        client.End();
        if (ok && options.inventory == nullptr) run.inventory = TakeInventory(session->Fdo());
        if (ok) {
            const machine::card::PcmCapture capture =
                session->Card().controller().Capture(machine::card::Engine::kMultiPlay);
            std::vector<int32_t> left = capture.Channel(0);
            const size_t keep = size_t(kMeasuredSeconds * capture.rate);
            if (capture.rate != 0 && left.size() > keep) {
                left.erase(left.begin(), left.end() - long(keep));
                run.toneAmplitude = play::ToneAmplitude(left, capture.rate, kToneHz);
            }
        }
        if (pin) {
            pin->SetState(KSSTATE_PAUSE);
            pin->SetState(KSSTATE_STOP);
        }
        pin.reset();
        filter.reset();
    }
    const bool started = run.refusedAt != Step::kStart;
    const NTSTATUS removal = session->Remove();
    session.reset();

    // What the steps reported against where the allocation failed.
    const bool injected = run.failedAllocationIn != Step::kNone;
    if (run.refusedAt == Step::kNone) {
        if (run.toneAmplitude < options.minimumAmplitude) {
            char amplitude[32];
            snprintf(amplitude, sizeof(amplitude), "%.4f", run.toneAmplitude);
            const std::string silent = std::string("yet the tone did not come out (amplitude ") + amplitude + ")";
            run.defects.push_back(injected ? std::string(StepName(run.failedAllocationIn)) +
                                                 " reported success after a failed allocation, every later step too, " +
                                                 silent
                                           : "every step reported success, " + silent);
        }
    } else if (!injected) {
        run.defects.push_back(std::string(StepName(run.refusedAt)) + " failed with " + Hex(run.refusal) +
                              " though no allocation failed");
    } else if (run.failedAllocationIn != run.refusedAt) {
        run.defects.push_back(std::string(StepName(run.failedAllocationIn)) +
                              " reported success after a failed allocation, then " + StepName(run.refusedAt) +
                              " failed with " + Hex(run.refusal));
    }
    if (started && !NT_SUCCESS(removal)) run.defects.push_back("removal failed with " + Hex(removal));

    // What the run left behind.
    const std::string leaks = km::pool::LeakReport(mark);
    if (!leaks.empty()) run.defects.push_back("pool blocks left after removal and unload:\n" + leaks);
    if (km::io::LiveIrpCount() != irps) run.defects.push_back("IRPs left: " + std::to_string(km::io::LiveIrpCount() - irps));
    if (pcsim::LiveObjects() != pcObjects)
        run.defects.push_back("PortCls objects left: " + std::to_string(pcsim::LiveObjects() - pcObjects));
    for (const std::string &fault : machine::FaultLog::Current().Take()) run.defects.push_back("machine fault: " + fault);
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) run.defects.push_back("the run ended above PASSIVE_LEVEL");

    if (run.defects.empty()) run.outcome = run.refusedAt == Step::kNone ? Outcome::kPlayed : Outcome::kRefusedCleanly;
    return run;
}

std::vector<uint64_t> SweepPoints(uint64_t total, bool full, uint64_t stride) {
    std::vector<uint64_t> points;
    if (total == 0) return points;
    if (full || stride <= 1) {
        for (uint64_t n = 1; n <= total; ++n) points.push_back(n);
        return points;
    }
    points.push_back(1);
    for (uint64_t n = stride; n < total; n += stride) points.push_back(n);
    if (total > 1) points.push_back(total);
    return points;
}

}  // namespace klevra::sweep
