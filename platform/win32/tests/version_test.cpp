// Version resources registered for a file read back through the version calls.
#include <winver.h>

#include "user_mode_fixture.h"

namespace {

class VersionTest : public UserModeTest {};

TEST_F(VersionTest, RegisteredVersionRoundTripsThroughVerQueryValue) {
    win32::VersionResource resource;
    const uint16_t version[4] = {6, 1, 7600, 16385};
    std::copy(version, version + 4, resource.file_version);
    resource.strings["040904B0"] = {{"FileVersion", "6.1.7600.16385"}, {"ProductName", "Sound"}};
    win32::RegisterVersionResource("C:\\Windows\\System32\\dsound.dll", resource);

    DWORD handle = 77;
    DWORD size = GetFileVersionInfoSizeA("c:\\windows\\SYSTEM32\\DSOUND.DLL", &handle);
    ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(handle, 0u);
    std::vector<uint8_t> block(size);
    EXPECT_FALSE(GetFileVersionInfoA("C:\\Windows\\System32\\dsound.dll", 0, size - 1, block.data()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_TRUE(GetFileVersionInfoA("C:\\Windows\\System32\\dsound.dll", 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID *>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00060001u);
    EXPECT_EQ(fixed->dwFileVersionLS, (7600u << 16) | 16385u);
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID *>(&translation),
                               &length));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 0x04B0);

    char *text = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion",
                               reinterpret_cast<LPVOID *>(&text), &length));
    EXPECT_STREQ(text, "6.1.7600.16385");
    EXPECT_EQ(length, 15u);  // characters with the terminator
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\Missing", reinterpret_cast<LPVOID *>(&text),
                                &length));
    EXPECT_EQ(length, 0u);

    // A file without a resource, and no file at all.
    WriteHost("C:\\Windows\\plain.dll", "MZ");
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\Windows\\plain.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\Windows\\none.dll", &handle), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

}  // namespace
