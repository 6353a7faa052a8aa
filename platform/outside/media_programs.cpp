// The media programs the control panel's launchers start: each a program of the machine in its
// install folder, found through the registry entry its installer writes. A started program
// records its start and ends at once.
#include <mutex>

#include "outside.h"
#include "win32/user_mode.h"

namespace outside {
namespace {

std::mutex g_lock;
std::vector<MediaProgramStart> g_starts;

int MediaProgramMain(HINSTANCE, LPSTR command_line, int show) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_starts.push_back({GetCurrentProcessId(), GetCommandLineA(), command_line ? command_line : "", show});
    return 0;
}

std::string Folder(const std::string &path) { return path.substr(0, path.find_last_of('\\')); }

bool SetString(HKEY root, const std::string &key, REGSAM view, const char *name, const std::string &value) {
    HKEY handle = NULL;
    if (RegCreateKeyExA(root, key.c_str(), 0, NULL, 0, KEY_WRITE | view, NULL, &handle, NULL) != ERROR_SUCCESS)
        return false;
    const LONG result = RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                       DWORD(value.size() + 1));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

}  // namespace

bool InstallMediaProgram(MediaProgram program, const std::string &path, const std::string &registryValue,
                         REGSAM view) {
    win32::RegisterProgram(path, MediaProgramMain, true);
    switch (program) {
    case MediaProgram::kPowerDvd:
        return SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\CyberLink\\PowerDVD", view, "InstallPath", Folder(path));
    case MediaProgram::kPowerDvd8:
        return SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\CyberLink\\PowerDVD8", view, "InstallPath", Folder(path));
    case MediaProgram::kSonarLe:
        return SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Cakewalk Music Software\\SONAR LE\\6.0", view,
                         "InstallDirectory", Folder(path));
    case MediaProgram::kAbletonLive:
        return SetString(HKEY_CLASSES_ROOT, ".als\\Shell\\open\\command", view, NULL,
                         registryValue.empty() ? "\"" + path + "\" \"%1\"" : registryValue);
    case MediaProgram::kBrentaMusic:
        return SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel\\Brenta Music", view, "InstallPath", Folder(path));
    case MediaProgram::kBrentaMusic2:
        return SetString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel\\Brenta Music 2", view, "InstallPath", Folder(path));
    }
    return false;
}

std::vector<MediaProgramStart> MediaProgramStarts() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_starts;
}

void ResetMediaPrograms() {
    std::lock_guard<std::mutex> guard(g_lock);
    g_starts.clear();
}

}  // namespace outside
