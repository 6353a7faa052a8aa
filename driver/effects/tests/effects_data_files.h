// The effects data file in tests: the file the build generates, its blocks before scrambling, and
// a fresh machine whose Windows "System" folder can hold data files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "filter_data.h"
#include "machine/machine_root.h"

namespace fxdata {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadHostFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A file the build made in effects_data/: "VtlFltr.dll", "KessoFltr.dll" or
// "effects_blocks.plain" (the 13 blocks back to back, unscrambled).
inline Bytes GeneratedFile(const char *name) {
    return ReadHostFile(std::filesystem::path(KLEVRA_BINARY_ROOT) / "effects_data" / name);
}

// Set holds the generated blocks in pool memory as a loaded data file would, in place of what it
// held.
inline void HoldGeneratedBlocks(CFilterData *set) {
    const Bytes plain = GeneratedFile("effects_blocks.plain");
    ASSERT_FALSE(plain.empty());
    set->Free();
    size_t at = 0;
    for (ULONG i = 0; i < kFilterDataBlocks; ++i) {
        const uint8_t *p = &plain[at];
        const size_t size = p[1] | p[2] << 8 | p[3] << 16 | size_t(p[4]) << 24;
        ASSERT_LE(at + size, plain.size());
        set->Blocks[i] = ExAllocatePoolWithTag(NonPagedPool, size, kFilterDataPoolTag);
        std::memcpy(set->Blocks[i], p, size);
        at += size;
    }
}

// A machine with an empty root of its own, current while the object lives.
class Machine {
public:
    Machine() : root_(dir_.Path()), current_(root_) {}

    // Writes a file under a Windows name such as "C:\Windows\System\VtlFltr.dll".
    void Install(std::string_view windowsName, const Bytes &content) {
        const std::filesystem::path host = HostPath(windowsName);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
    }
    void InstallInSystemFolder(std::string_view name, const Bytes &content) {
        Install("C:\\Windows\\System\\" + std::string(name), content);
    }
    void Remove(std::string_view windowsName) { std::filesystem::remove(HostPath(windowsName)); }

private:
    std::filesystem::path HostPath(std::string_view windowsName) const {
        return *root_.HostPath(std::u16string(windowsName.begin(), windowsName.end()));
    }

    machine::TemporaryDirectory dir_;
    machine::MachineRoot root_;
    machine::ScopedMachineRoot current_;
};

}  // namespace fxdata
