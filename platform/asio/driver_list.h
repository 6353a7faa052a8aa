// The ASIO drivers installed on the machine and loading one of them: the part of a host that the
// simulated host and the host calls of asiodrivers.h share.
#pragma once
#include <string>
#include <vector>

#include <iasiodrv.h>

namespace asio {

// A subkey of HKEY_LOCAL_MACHINE\SOFTWARE\ASIO, in the calling program's view (the 32-bit one
// for a 32-bit program).
struct DriverEntry {
    std::string name;  // the subkey's name
    std::string clsid_text;  // its "CLSID" value
    CLSID clsid{};
    bool clsid_valid = false;
    std::string description;  // its "Description" value
};

// The entries in the registry's order. Entries without a readable class id are listed too, so
// that a host can say why one cannot be loaded.
std::vector<DriverEntry> InstalledDrivers();

// Creates the driver object through COM, the class id serving as interface id. The thread must
// have initialised COM. On failure *driver is null and the result is the failure.
HRESULT CreateDriver(const DriverEntry &entry, IASIO **driver);

// "0x8007007E The specified module could not be found." for a result.
std::string DescribeResult(HRESULT result);

}  // namespace asio
