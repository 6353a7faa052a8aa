// The mixer monitor as the control panel meets it, standing in for the program: a single-instance
// program (mutex "Q7_DELVARO") with a hidden dialog window titled "Delvaro" that ends on WM_CLOSE.
// It records every start and every WM_CLOSE its window gets.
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

// Registers the stand-in as the program at that path and forgets earlier records.
void InstallDelvaroStandIn(const std::string &windows_path);
std::vector<DelvaroStart> DelvaroStarts();
std::vector<DelvaroClose> DelvaroCloses();

}  // namespace paneltest
