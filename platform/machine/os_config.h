// The Windows version the machine runs, one setting for the whole machine: user mode's
// GetVersionEx and the kernel's IoIsWdmVersionAvailable / RtlIsNtDdiVersionAvailable all answer
// from it, so a test configures the machine once.
#pragma once
#include <cstdint>

namespace machine {

// Windows 98 and 2000 give the kernel's older WDM levels (1.00 and 1.10) that a driver may meet;
// programs are not run on them. The first edition of 98 has a PortCls without port events.
enum class OsVersion { kNinetyEightFirst, kNinetyEight, kTwoThousand, kXp, kVista, kSeven };

struct OsRelease {
    OsVersion version;
    uint32_t major;
    uint32_t minor;
    uint32_t build;
    uint16_t service_pack;  // major service pack number
    // The WDM version the kernel reports (98 1.00, 2000 1.10, XP 1.20, Vista 6.0, 7 6.1).
    uint8_t wdm_major;
    uint8_t wdm_minor;
    // Whether PortCls's wave-cyclic port answers IPortEvents (all but the first edition of 98).
    bool port_events = true;
    // NTDDI_xxx of the release with its service pack: 0xMMmmSS00.
    uint32_t Ntddi() const { return (major << 24) | (minor << 16) | (uint32_t(service_pack) << 8); }
};

// The release of a version: 98 (4.10.1998), 98 Second Edition (4.10.2222), 2000 SP4 (5.0.2195),
// XP SP3 (5.1.2600), Vista SP2 (6.0.6002), 7 SP1 (6.1.7601).
const OsRelease &ReleaseOf(OsVersion version);

// The configured release; Windows 7 until configured otherwise.
const OsRelease &CurrentOs();
void ConfigureOs(OsVersion version);
// Back to Windows 7 (between tests).
void ResetOs();

// Configures the machine for its lifetime, then restores what was configured before.
class ScopedOs {
public:
    explicit ScopedOs(OsVersion version);
    ~ScopedOs();
    ScopedOs(const ScopedOs &) = delete;
    ScopedOs &operator=(const ScopedOs &) = delete;

private:
    OsVersion previous_;
};

}  // namespace machine
