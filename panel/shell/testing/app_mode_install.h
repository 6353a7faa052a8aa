// What the build wrote for the program's folder (the application-mode presets, the game-audio demo
// sound), put beside the program as the installer does.
#pragma once
#include <filesystem>

namespace paneltest {

// Copies the generated presets into that host folder (the machine's program folder + "AppMode").
bool InstallAppModePresets(const std::filesystem::path &host_folder);
// Copies the game-audio demo sound into that host folder (the program folder + "Vorn30").
bool InstallGameAudioDemo(const std::filesystem::path &host_folder);

}  // namespace paneltest
