#include "skin_install.h"

#include <system_error>

namespace paneltest {

std::filesystem::path GeneratedSkin() { return KLEVRA_SKIN_DIR; }

bool InstallSkin(const std::filesystem::path &host_skin_folder) {
    std::error_code error;
    std::filesystem::create_directories(host_skin_folder, error);
    std::filesystem::copy(GeneratedSkin(), host_skin_folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    return !error;
}

}  // namespace paneltest
