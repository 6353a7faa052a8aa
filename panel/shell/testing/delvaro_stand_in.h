// A mixer monitor that records what the control panel sends it, for the tests that look at the
// messages themselves: a single-instance program (mutex "Q7_DELVARO") with a hidden dialog window
// titled "Delvaro" that ends on WM_CLOSE, recording every start and every WM_CLOSE its window
// gets. It does none of the monitor's work.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace paneltest {

struct DelvaroStart {
    DWORD process_id;
    bool first;  // it took the mutex and showed its window (a later start ends at once)
};
struct DelvaroClose {
    DWORD process_id;
    WPARAM wparam;
    LPARAM lparam;
};

// Registers the recorder as the program at that path, in place of the real one, and forgets
// earlier records.
void InstallDelvaroStandIn(const std::string &windows_path);
std::vector<DelvaroStart> DelvaroStarts();
std::vector<DelvaroClose> DelvaroCloses();

}  // namespace paneltest
