#include "machine/os_config.h"

#include <atomic>

namespace machine {
namespace {

constexpr OsRelease kReleases[] = {
    {OsVersion::kNinetyEightFirst, 4, 10, 1998, 0, 1, 0x00, false},
    {OsVersion::kNinetyEight, 4, 10, 2222, 0, 1, 0x00},
    {OsVersion::kTwoThousand, 5, 0, 2195, 4, 1, 0x10},
    {OsVersion::kXp, 5, 1, 2600, 3, 1, 0x20},
    {OsVersion::kVista, 6, 0, 6002, 2, 6, 0},
    {OsVersion::kSeven, 6, 1, 7601, 1, 6, 1},
};

// Read by program threads and the kernel alike; written by the test between runs.
std::atomic<OsVersion> g_version{OsVersion::kSeven};

}  // namespace

const OsRelease &ReleaseOf(OsVersion version) {
    for (const OsRelease &r : kReleases)
        if (r.version == version) return r;
    return kReleases[5];
}

const OsRelease &CurrentOs() { return ReleaseOf(g_version.load()); }
void ConfigureOs(OsVersion version) { g_version.store(version); }
void ResetOs() { g_version.store(OsVersion::kSeven); }

ScopedOs::ScopedOs(OsVersion version) : previous_(g_version.load()) { ConfigureOs(version); }
ScopedOs::~ScopedOs() { ConfigureOs(previous_); }

}  // namespace machine
