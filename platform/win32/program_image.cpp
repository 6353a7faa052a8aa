// Programs built as loadable images (klevra_add_program): the image file is put on the machine at
// the program's path, and every start loads an instance of its own into the new process, so that
// the program's globals (its application object, its singletons) belong to that process alone, as
// an executable's do. The module loader gives each process its own instance of a file.
#include <fstream>

#include "win32/internal.h"

namespace win32 {
namespace {

using WinMainFn = int (*)(HINSTANCE, HINSTANCE, LPSTR, int);

// What the C runtime hands WinMain: the command line after the program's name.
std::string ArgumentsOf(const std::string &line) {
    size_t at = 0;
    if (!line.empty() && line[0] == '"') {
        size_t close = line.find('"', 1);
        at = close == std::string::npos ? line.size() : close + 1;
    } else {
        at = line.find_first_of(" \t");
        if (at == std::string::npos) at = line.size();
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return line.substr(at);
}

}  // namespace

bool InstallProgramImage(const std::string &windows_path, const std::filesystem::path &image, bool is_32bit) {
    auto host = HostPathOf(windows_path);
    if (!host) return false;
    std::error_code ec;
    std::filesystem::create_directories(host->parent_path(), ec);
    if (!std::filesystem::copy_file(image, *host, std::filesystem::copy_options::overwrite_existing, ec)) return false;
    RegisterProgram(windows_path, [windows_path](HINSTANCE instance, LPSTR command_line, int show) -> int {
        HMODULE module = LoadLibraryA(windows_path.c_str());
        if (!module) return -1;
        auto entry = reinterpret_cast<WinMainFn>(GetProcAddress(module, "WinMain"));
        if (!entry) return -1;
        std::string arguments = ArgumentsOf(command_line ? command_line : "");
        // The image stays loaded until the process ends, as an executable's does.
        return entry(instance, nullptr, arguments.data(), show);
    }, is_32bit);
    return true;
}

}  // namespace win32
