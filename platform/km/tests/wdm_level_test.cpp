// The kernel's WDM version answer follows the machine's configured Windows release.
#include <gtest/gtest.h>
#include <wdm.h>

#include "machine/os_config.h"

namespace {

TEST(WdmLevel, EachReleaseAnswersItsWdmVersionAndTheOlderOnes) {
    struct Case {
        machine::OsVersion version;
        bool wdm_1_00, wdm_1_05, wdm_1_10, wdm_1_20, wdm_6_00;
    };
    const Case cases[] = {
        {machine::OsVersion::kNinetyEightFirst, true, false, false, false, false},
        {machine::OsVersion::kNinetyEight, true, false, false, false, false},
        {machine::OsVersion::kTwoThousand, true, true, true, false, false},
        {machine::OsVersion::kXp, true, true, true, true, false},
        {machine::OsVersion::kVista, true, true, true, true, true},
    };
    for (const Case &c : cases) {
        machine::ScopedOs os(c.version);
        SCOPED_TRACE(int(c.version));
        EXPECT_EQ(IoIsWdmVersionAvailable(1, 0) != FALSE, c.wdm_1_00);
        EXPECT_EQ(IoIsWdmVersionAvailable(1, 5) != FALSE, c.wdm_1_05);
        EXPECT_EQ(IoIsWdmVersionAvailable(1, 0x10) != FALSE, c.wdm_1_10);
        EXPECT_EQ(IoIsWdmVersionAvailable(1, 0x20) != FALSE, c.wdm_1_20);
        EXPECT_EQ(IoIsWdmVersionAvailable(6, 0) != FALSE, c.wdm_6_00);
    }
}

}  // namespace
