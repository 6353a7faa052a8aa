// Version resources: blocks the machine keeps for files, and the VERSIONINFO of programs and libraries.
#include <winver.h>

#include <cstring>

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

std::string Text(const std::vector<uint8_t> &block, const char *query) {
    char *text = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), query, reinterpret_cast<LPVOID *>(&text), &length)) return "<none>";
    EXPECT_EQ(length, std::strlen(text) + 1) << query;
    return text;
}

std::vector<uint8_t> VersionBlock(const char *file) {
    DWORD size = GetFileVersionInfoSizeA(file, nullptr);
    std::vector<uint8_t> block(size);
    EXPECT_GT(size, 0u) << file << " error " << GetLastError();
    if (size) {
        EXPECT_TRUE(GetFileVersionInfoA(file, 0, size, block.data()));
    }
    return block;
}

// The program's file on the machine holds nothing; its version is the resource script linked into
// it (VersionProbe.exe in this test program).
TEST_F(VersionTest, ProgramVersionComesFromItsResourceScript) {
    WriteHost("C:\\Program Files\\Probe\\VersionProbe.exe", "");
    auto block = VersionBlock("C:\\Program Files\\Probe\\versionprobe.EXE");
    ASSERT_FALSE(block.empty());

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID *>(&fixed), &length));
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlagsMask, DWORD(VS_FFI_FILEFLAGSMASK));
    EXPECT_EQ(fixed->dwFileFlags, DWORD(VS_FF_PRERELEASE));  // the script's #else branch
    EXPECT_EQ(fixed->dwFileOS, DWORD(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

    WORD *translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID *>(&translation),
                               &length));
    ASSERT_EQ(length, 8u);
    EXPECT_EQ(std::vector<WORD>(translation, translation + 4), (std::vector<WORD>{0x409, 1200, 0x407, 1200}));

    // Each language's table, keys found without regard to case.
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040904B0\\FileVersion"), "1, 2, 3, 4");
    EXPECT_EQ(Text(block, "\\stringfileinfo\\040904b0\\productname"), "Version probe");
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040704B0\\FileVersion"), "1.2.3.4 (de)");
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040704B0\\CompanyName"), "<none>");
    EXPECT_EQ(Text(block, "\\StringFileInfo\\041104B0\\FileVersion"), "<none>");

    // Another program's file carries no script of this program.
    WriteHost("C:\\Program Files\\Probe\\Other.exe", "");
    EXPECT_EQ(GetFileVersionInfoSizeA("C:\\Program Files\\Probe\\Other.exe", nullptr), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
}

// A library's version is read from its file as data: the library is not loaded for it.
TEST_F(VersionTest, LibraryVersionIsReadFromTheFileWithoutLoadingIt) {
    auto target = Host("C:\\Program Files\\Probe\\probe.dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(WIN32_TEST_MODULE, target);
    win32::ProcessContext program("C:\\Program Files\\Probe\\VersionProbe.exe");

    auto block = VersionBlock("C:\\Program Files\\Probe\\probe.dll");
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID *>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020005u);
    EXPECT_EQ(fixed->dwFileVersionLS, 17u);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040904b0\\FileDescription"), "Test module");
    EXPECT_EQ(GetModuleHandleA("probe.dll"), nullptr);

    // Loaded, the same block is its RT_VERSION resource.
    HMODULE module = LoadLibraryA("probe.dll");
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCE(VS_VERSION_INFO), RT_VERSION);
    ASSERT_NE(found, nullptr);
    const auto *resource = static_cast<const uint8_t *>(LockResource(LoadResource(module, found)));
    ASSERT_LE(SizeofResource(module, found), block.size());
    EXPECT_EQ(std::memcmp(resource, block.data(), SizeofResource(module, found)), 0);
    FreeLibrary(module);
}

// A program built as an image carries its version in its file, as a library does.
TEST_F(VersionTest, ProgramImageVersionIsReadFromItsFile) {
    const char program[] = "C:\\Program Files\\Test Apps\\Test Program.exe";
    ASSERT_TRUE(win32::InstallProgramImage(program, WIN32_TEST_PROGRAM));
    auto block = VersionBlock(program);
    ASSERT_FALSE(block.empty());
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID *>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00030001u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x0004000Fu);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(Text(block, "\\StringFileInfo\\040904B0\\FileVersion"), "3.1.4.15");
}

}  // namespace
