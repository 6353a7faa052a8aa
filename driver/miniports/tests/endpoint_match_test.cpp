// Which endpoints of the system's endpoint store belong to this device's wave filter.
#include <gtest/gtest.h>

#include "endpoint_match.h"

namespace miniportstest {
namespace {

const WCHAR kHardwareId[] = L"pci#ven_1a3e&dev_0041&subsys_00411a3e&rev_02";
const WCHAR kInstanceId[] = L"00e1";
const WCHAR kWave[] = L"ab_wave";

struct MatchCase {
    const char *Name;
    const WCHAR *Value;
    const WCHAR *HardwareId;
    const WCHAR *InstanceId;
    const WCHAR *Subdevice;
    bool Matches;
};

const WCHAR kOwnWave[] =
    L"\\\\?\\pci#ven_1a3e&dev_0041&subsys_00411a3e&rev_02#4&2b9f03c&0&00e1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ab_wave";

const MatchCase kCases[] = {
    {"OwnWaveFilter", kOwnWave, kHardwareId, kInstanceId, kWave, true},
    {"OwnTopologyFilter",
     L"\\\\?\\pci#ven_1a3e&dev_0041&subsys_00411a3e&rev_02#4&2b9f03c&0&00e1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}"
     L"\\ab_topology",
     kHardwareId, kInstanceId, kWave, false},
    {"OtherCardsInstance",
     L"\\\\?\\pci#ven_1a3e&dev_0041&subsys_00411a3e&rev_02#4&2b9f03c&0&00e2#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ab_wave",
     kHardwareId, kInstanceId, kWave, false},
    {"OtherHardware",
     L"\\\\?\\pci#ven_8086&dev_293e&subsys_00000000&rev_02#4&2b9f03c&0&00e1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ab_wave",
     kHardwareId, kInstanceId, kWave, false},
    // The instance id must follow the parent's three fields, not sit inside them.
    {"InstanceOnlyInsideParentPrefix",
     L"\\\\?\\pci#ven_1a3e&dev_0041&subsys_00411a3e&rev_02#4&00e1&0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\ab_wave",
     kHardwareId, kInstanceId, kWave, false},
    {"NoInterfaceSeparatorAfterInstance",
     L"\\\\?\\pci#ven_1a3e&dev_0041&subsys_00411a3e&rev_02#4&2b9f03c&0&00e1\\ab_wave", kHardwareId, kInstanceId, kWave,
     false},
    {"HardwareIdAtTheVeryEnd", L"\\\\?\\pci#ven_1a3e&dev_0041&subsys_00411a3e&rev_02", kHardwareId, kInstanceId, kWave,
     false},
    {"EmptyValue", L"", kHardwareId, kInstanceId, kWave, false},
    {"EmptyHardwareId", kOwnWave, L"", kInstanceId, kWave, false},
    {"EmptyInstanceId", kOwnWave, kHardwareId, L"", kWave, false},
    {"EmptySubdevice", kOwnWave, kHardwareId, kInstanceId, L"", false},
    {"NullSubdevice", kOwnWave, kHardwareId, kInstanceId, NULL, false},
};

class EndpointFilterPath : public ::testing::TestWithParam<MatchCase> {};

TEST_P(EndpointFilterPath, MatchesOnlyThisDevicesWaveFilter) {
    const MatchCase &c = GetParam();
    NTSTATUS status = MatchEndpointFilterPath(c.Value, c.HardwareId, c.InstanceId, c.Subdevice);
    EXPECT_EQ(status, c.Matches ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
}

INSTANTIATE_TEST_SUITE_P(Paths, EndpointFilterPath, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MatchCase> &info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace miniportstest
