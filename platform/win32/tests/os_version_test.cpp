// One machine-wide Windows version: user mode's GetVersionEx and the kernel's WDM and NTDDI
// queries answer from the same setting. windows.h comes first here, wdm.h second (the kernel tests
// include them the other way round).
#include <windows.h>
#include <wdm.h>

#include "user_mode_fixture.h"

namespace {

class OsVersionTest : public UserModeTest {};

TEST_F(OsVersionTest, UserAndKernelAnswerTheConfiguredRelease) {
    struct Case {
        machine::OsVersion version;
        DWORD major, minor, build;
        const char *service_pack;
        bool wdm_6_0, wdm_6_1, wdm_1_20;
        bool vista_ddi, win7_ddi;
    };
    const Case cases[] = {
        {machine::OsVersion::kXp, 5, 1, 2600, "Service Pack 3", false, false, true, false, false},
        {machine::OsVersion::kVista, 6, 0, 6002, "Service Pack 2", true, false, true, true, false},
        {machine::OsVersion::kSeven, 6, 1, 7601, "Service Pack 1", true, true, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.major * 10 + c.minor);
        machine::ScopedOs os(c.version);
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof info;
        ASSERT_TRUE(GetVersionExA(&info));
        EXPECT_EQ(info.dwMajorVersion, c.major);
        EXPECT_EQ(info.dwMinorVersion, c.minor);
        EXPECT_EQ(info.dwBuildNumber, c.build);
        EXPECT_EQ(info.dwPlatformId, DWORD(VER_PLATFORM_WIN32_NT));
        EXPECT_STREQ(info.szCSDVersion, c.service_pack);
        EXPECT_EQ(GetVersion() & 0xFF, c.major);
        EXPECT_EQ(IoIsWdmVersionAvailable(6, 0) != FALSE, c.wdm_6_0);
        EXPECT_EQ(IoIsWdmVersionAvailable(6, 1) != FALSE, c.wdm_6_1);
        EXPECT_EQ(IoIsWdmVersionAvailable(1, 0x20) != FALSE, c.wdm_1_20);
        EXPECT_EQ(RtlIsNtDdiVersionAvailable(NTDDI_VISTA) != FALSE, c.vista_ddi);
        EXPECT_EQ(RtlIsNtDdiVersionAvailable(NTDDI_WIN7) != FALSE, c.win7_ddi);
        EXPECT_TRUE(RtlIsNtDdiVersionAvailable(NTDDI_WINXPSP3));
    }
    // The scope restored the default.
    EXPECT_TRUE(IoIsWdmVersionAvailable(6, 1));
    OSVERSIONINFOA bad{};
    bad.dwOSVersionInfoSize = 100;
    EXPECT_FALSE(GetVersionExA(&bad));
}

TEST_F(OsVersionTest, InterlockedOperationsWorkWithBothHeaders) {
    LONG value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedOr(&value, 8), 6);  // the kernel's extra operations stay available
    EXPECT_EQ(value, 14);
}

}  // namespace
