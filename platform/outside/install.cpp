// Putting the outside DLLs in place on the machine.
#include <filesystem>

#include "machine/machine_root.h"
#include "outside.h"

namespace outside {

void InstallKessoVmix() { InstallKessoVmix(u"C:\\Windows\\System32"); }

void InstallKessoVmix(const std::u16string &folder) {
    auto target = machine::MachineRoot::Current()->HostPath(folder + u"\\KessoVmix.dll");
    if (!target) return;
    std::filesystem::create_directories(target->parent_path());
    std::filesystem::copy_file(KESSO_VMIX_DLL, *target, std::filesystem::copy_options::overwrite_existing);
}

void InstallSffxComm(const std::u16string &folder) {
    auto target = machine::MachineRoot::Current()->HostPath(folder + u"\\SFFXComm.dll");
    if (!target) return;
    std::filesystem::create_directories(target->parent_path());
    std::filesystem::copy_file(SFFX_COMM_DLL, *target, std::filesystem::copy_options::overwrite_existing);
}

}  // namespace outside
