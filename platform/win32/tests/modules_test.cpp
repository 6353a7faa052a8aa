#include "user_mode_fixture.h"

namespace {

using ModulesTest = UserModeTest;

int FakeIsWow64(HANDLE, PBOOL out) {
    *out = TRUE;
    return 1;
}

TEST_F(ModulesTest, UnknownModuleGivesNullAndModNotFound) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("KessoVmix.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("C:\\Windows\\System32\\nothing.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
}

TEST_F(ModulesTest, RegisteredModuleIsFoundByAnyOfItsNames) {
    win32::RegisterModule("kernel32.dll", {{"IsWow64Process", reinterpret_cast<void *>(&FakeIsWow64)}});
    HMODULE a = LoadLibraryA("kernel32.dll");
    HMODULE b = LoadLibraryA("Kernel32");
    HMODULE c = LoadLibraryA("C:\\Windows\\System32\\KERNEL32.DLL");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    auto fn = reinterpret_cast<int (*)(HANDLE, PBOOL)>(reinterpret_cast<void *>(GetProcAddress(a, "IsWow64Process")));
    ASSERT_NE(fn, nullptr);
    BOOL wow = FALSE;
    fn(GetCurrentProcess(), &wow);
    EXPECT_TRUE(wow);
    EXPECT_EQ(GetProcAddress(a, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
    EXPECT_TRUE(FreeLibrary(c));
    EXPECT_FALSE(FreeLibrary(a));
}

// A bare name is looked for in the program's folder, System32, the Windows folder and, last, the
// current folder, as on Windows with safe search.
TEST_F(ModulesTest, ABareNameIsFoundInTheCurrentFolderOnlyAfterTheOthers) {
    win32::ProcessContext program("C:\\Program Files\\Host\\host.exe");
    auto install = [&](const std::string &folder) {
        auto target = Host(folder + "\\searched.dll");
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(WIN32_TEST_MODULE, target, std::filesystem::copy_options::overwrite_existing);
    };
    install("C:\\Work");
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\Work"));
    char path[MAX_PATH];
    HMODULE m = LoadLibraryA("searched.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    GetModuleFileNameA(m, path, sizeof path);
    EXPECT_STREQ(path, "C:\\Work\\searched.dll");
    EXPECT_TRUE(FreeLibrary(m));

    install("C:\\Program Files\\Host");
    m = LoadLibraryA("searched.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    GetModuleFileNameA(m, path, sizeof path);
    EXPECT_STREQ(path, "C:\\Program Files\\Host\\searched.dll") << "the program's folder comes first";
    EXPECT_TRUE(FreeLibrary(m));
}

TEST_F(ModulesTest, SharedLibraryOnTheMachineLoadsWithItsDllMain) {
    // Installing the module: the built library copied into the machine's System32.
    auto target = Host("C:\\Windows\\System32\\testmod.dll");
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(WIN32_TEST_MODULE, target);

    win32::ProcessContext program("C:\\Program Files\\Host\\host.exe");
    HMODULE m = LoadLibraryA("testmod.dll");
    ASSERT_NE(m, nullptr) << GetLastError();
    auto attaches = reinterpret_cast<int (*)()>(reinterpret_cast<void *>(GetProcAddress(m, "TestModuleAttachCount")));
    auto twice = reinterpret_cast<int (*)(int)>(reinterpret_cast<void *>(GetProcAddress(m, "TestModuleTwice")));
    ASSERT_NE(attaches, nullptr);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(attaches(), 1);
    // A second load in the same process attaches nothing more.
    EXPECT_EQ(LoadLibraryA("TESTMOD"), m);
    EXPECT_EQ(attaches(), 1);
    // Its resources come with its handle; the program has none of its own.
    char text[32];
    EXPECT_EQ(LoadStringA(HINSTANCE(m), 7, text, sizeof text), 15);
    EXPECT_STREQ(text, "from the module");
    HRSRC raw = FindResourceA(m, MAKEINTRESOURCE(1), "TEXT");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(SizeofResource(m, raw), 3u);
    EXPECT_EQ(std::string(static_cast<const char *>(LockResource(LoadResource(m, raw))), 3), "abc");
    EXPECT_EQ(LoadStringA(nullptr, 7, text, sizeof text), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_DATA_NOT_FOUND));
    char path[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(m, path, sizeof path), 31u);
    EXPECT_STREQ(path, "C:\\Windows\\System32\\testmod.dll");
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(attaches(), 1);
    EXPECT_EQ(GetModuleHandleA("testmod.dll"), m);
    EXPECT_TRUE(FreeLibrary(m));
    EXPECT_EQ(GetModuleHandleA("testmod.dll"), nullptr);

    // A file that is no library.
    WriteHost("C:\\Windows\\System32\\broken.dll", "not a library");
    EXPECT_EQ(LoadLibraryA("broken.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));

    // The program's own path, cut short as the platform does.
    char small[8];
    EXPECT_EQ(GetModuleFileNameA(NULL, small, sizeof small), 8u);
    EXPECT_STREQ(small, "C:\\Prog");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
