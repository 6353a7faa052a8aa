// links: panel_shell_testing
// Tonvale's cold start on the machine with the card and the driver started: from the shell's
// CreateProcess to the main window shown with its first paint done (wall time; the virtual time it
// took is the "virtual_ms" counter). The machine is booted and shut down outside the timing.
#include <benchmark/benchmark.h>

#include "tonvale_bench_machine.h"
#include "user/host.h"

namespace {

class ColdStartMachine : public paneltest::TonvaleBenchMachine {
public:
    // Runs until the main window exists (it starts hidden; the bench shows it as Restore does)
    // and is visible with nothing left to paint; the virtual milliseconds it took, or -1 when it
    // did not come.
    int RunToFirstPaint() {
        for (int ms = 0; ms < 10000; ++ms) {
            user::RunUntilIdle();
            HWND main = FindWindowA("#32770", paneltest::kGenericTitle.c_str());
            if (main && !IsWindowVisible(main)) {
                ShowWindow(main, SW_SHOW);
                user::RunUntilIdle();
            }
            if (main && IsWindowVisible(main) && !GetUpdateRect(main, NULL, FALSE)) return ms;
            RunFor(1);
        }
        return -1;
    }
};

void BM_TonvaleColdStartToFirstPaint(benchmark::State &state) {
    double virtual_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = std::make_unique<ColdStartMachine>();
        if (!machine->Boot()) {
            state.SkipWithError("the machine did not boot");
            break;
        }
        state.ResumeTiming();
        HANDLE tonvale = machine->Start();
        int ms = machine->RunToFirstPaint();
        state.PauseTiming();
        if (ms < 0) {
            state.SkipWithError("no painted main window");
            break;
        }
        virtual_ms += ms;
        machine->Close(tonvale);
        machine->Shutdown();
        machine.reset();
        state.ResumeTiming();
    }
    state.counters["virtual_ms"] = benchmark::Counter(virtual_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TonvaleColdStartToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
