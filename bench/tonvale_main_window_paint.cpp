// links: panel_shell_testing
// A full repaint of Tonvale's main window with its current settings page, on the machine with the
// card and the driver started: the window and every child invalidated with erase, then the
// program's thread paints until nothing is left (background, wheel, buttons, tab strip, page and
// texts). Wall time, since the program's thread does the painting: run it on one core
// (taskset -c N). The program starts and its window is shown, as Restore shows it, outside the
// timing.
#include <benchmark/benchmark.h>

#include "tonvale_bench_machine.h"
#include "user/host.h"

namespace {

class PaintMachine : public paneltest::TonvaleBenchMachine {
public:
    HWND Main() { return WaitForMainWindow(paneltest::kGenericTitle); }
};

void BM_MainWindowFullRepaint(benchmark::State &state) {
    auto machine = std::make_unique<PaintMachine>();
    if (!machine->Boot()) {
        state.SkipWithError("the machine did not boot");
        return;
    }
    HANDLE tonvale = machine->Start();
    HWND main = machine->Main();
    if (!main) {
        state.SkipWithError("no main window");
        return;
    }
    ShowWindow(main, SW_SHOW);
    user::RunUntilIdle();
    for (auto _ : state) {
        RedrawWindow(main, NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        user::RunUntilIdle();
    }
    if (GetUpdateRect(main, NULL, FALSE)) state.SkipWithError("the window was left unpainted");
    machine->Close(tonvale);
    machine->Shutdown();
}
BENCHMARK(BM_MainWindowFullRepaint)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
