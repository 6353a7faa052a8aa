#include "app_mode_install.h"

#include <system_error>

namespace paneltest {

bool InstallAppModePresets(const std::filesystem::path &host_folder) {
    std::error_code error;
    std::filesystem::create_directories(host_folder, error);
    for (const auto &entry : std::filesystem::directory_iterator(KLEVRA_APP_MODE_DIR, error)) {
        if (entry.path().extension() != ".dat") continue;
        std::filesystem::copy_file(entry.path(), host_folder / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) return false;
    }
    return !error;
}

}  // namespace paneltest
