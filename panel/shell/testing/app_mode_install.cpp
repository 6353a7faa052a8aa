#include "app_mode_install.h"

#include <system_error>

namespace paneltest {

namespace {

bool CopyFolderFiles(const char *from, const char *extension, const std::filesystem::path &host_folder) {
    std::error_code error;
    std::filesystem::create_directories(host_folder, error);
    for (const auto &entry : std::filesystem::directory_iterator(from, error)) {
        if (entry.path().extension() != extension) continue;
        std::filesystem::copy_file(entry.path(), host_folder / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error) return false;
    }
    return !error;
}

}  // namespace

bool InstallAppModePresets(const std::filesystem::path &host_folder) {
    return CopyFolderFiles(KLEVRA_APP_MODE_DIR, ".dat", host_folder);
}

bool InstallGameAudioDemo(const std::filesystem::path &host_folder) {
    return CopyFolderFiles(KLEVRA_GAME_AUDIO_DIR, ".wav", host_folder);
}

}  // namespace paneltest
