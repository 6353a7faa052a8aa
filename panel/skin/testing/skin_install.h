// The skin the build drew, put on a machine the way the installer does: the whole "Skin" folder
// beside the program.
#pragma once
#include <filesystem>

namespace paneltest {

// Copies the generated skin into that host folder (the machine's program folder + "Skin").
bool InstallSkin(const std::filesystem::path &host_skin_folder);
// The generated skin folder itself.
std::filesystem::path GeneratedSkin();

}  // namespace paneltest
