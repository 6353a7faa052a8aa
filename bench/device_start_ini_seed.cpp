// links: klevra_session
// The device's start on the simulated card with an INI seed of the given size in the Windows
// folder: the start reads the seed whole to find its version (the filler belongs to no card, so
// nothing of it lands in the registry). 0 starts without a seed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "sim_session.h"

namespace {

// The filler comes first, so that finding the version section reads all of it.
std::string Seed(size_t bytes) {
    const std::string tail = "[VERSION]\r\nVersion = 99\r\n\r\n[VANTREL]\r\n";
    std::string text = "[Other]\r\n";
    char line[64];
    for (unsigned i = 0; text.size() + tail.size() < bytes; ++i) {
        std::snprintf(line, sizeof(line), "Filler%07u = %u\r\n", i, i);
        text += line;
    }
    return text + tail;
}

void BM_DeviceStartWithIniSeed(benchmark::State &state) {
    const std::string seed = Seed(size_t(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<klevra::sim::SimSession>();
        std::string error;
        if (!session->Ready(&error) || !session->Plug("", &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        if (state.range(0) != 0) {
            std::ofstream out(*session->Root().HostPath(u"\\SystemRoot\\klevra.ini"), std::ios::binary);
            out << seed;
        }
        state.ResumeTiming();
        const NTSTATUS status = session->LoadAndStart();
        state.PauseTiming();
        if (!NT_SUCCESS(status)) {
            state.SkipWithError("the start failed");
            break;
        }
        session.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_DeviceStartWithIniSeed)->Arg(0)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
