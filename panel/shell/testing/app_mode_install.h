// The application-mode presets the build wrote, put beside the program as the installer does.
#pragma once
#include <filesystem>

namespace paneltest {

// Copies the generated presets into that host folder (the machine's program folder + "AppMode").
bool InstallAppModePresets(const std::filesystem::path &host_folder);

}  // namespace paneltest
