// Files on the machine root as programs see them: Windows names in any case, the errors Windows
// gives, wildcards, share modes and the read-only attribute, folders, the temporary folder, the
// current directory and the C runtime's calls.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "user_mode_fixture.h"
#include "win32/crt/win32_crt.h"

namespace {

class FilesTest : public UserModeTest {
protected:
    // Creates (or replaces) a file through the API and writes text to it.
    void Write(const char *name, const std::string &text) {
        HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name << " error " << GetLastError();
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, text.data(), DWORD(text.size()), &written, NULL));
        EXPECT_EQ(written, text.size());
        CloseHandle(h);
    }
    std::string Read(const char *name) {
        HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
        if (h == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
        std::string out(4096, '\0');
        DWORD read = 0;
        ReadFile(h, out.data(), DWORD(out.size()), &read, NULL);
        CloseHandle(h);
        out.resize(read);
        return out;
    }
    std::vector<std::string> Find(const char *pattern, DWORD *error = nullptr) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA(pattern, &data);
        if (h == INVALID_HANDLE_VALUE) {
            if (error) *error = GetLastError();
            return names;
        }
        do names.push_back(data.cFileName);
        while (FindNextFileA(h, &data));
        if (error) *error = GetLastError();
        EXPECT_TRUE(FindClose(h));
        return names;
    }
};

TEST_F(FilesTest, RoundTripWithWindowsNamesInAnyCase) {
    HANDLE h = CreateFileA("C:\\Windows\\Temp2.dat", GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, NULL));
    EXPECT_EQ(SetFilePointer(h, -4, NULL, FILE_END), 6u);
    char tail[8] = {};
    ASSERT_TRUE(ReadFile(h, tail, sizeof tail, &n, NULL));
    EXPECT_EQ(std::string(tail, n), "6789");
    ASSERT_TRUE(ReadFile(h, tail, sizeof tail, &n, NULL));  // at the end: success, nothing read
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SetFilePointer(h, -20, NULL, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
    SetFilePointer(h, 4, NULL, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(GetFileSize(h, NULL), 4u);
    CloseHandle(h);

    // Any case of any component names the same file, which is where Windows would keep it.
    EXPECT_EQ(Read("c:\\WINDOWS\\temp2.DAT"), "0123");
    EXPECT_EQ(Read("C:/windows/Temp2.dat"), "0123");
    EXPECT_EQ(Read("\\\\?\\C:\\Windows\\TEMP2.dat"), "0123");
    EXPECT_EQ(ReadHost("C:\\Windows\\Temp2.dat"), "0123");

    struct Case {
        const char *name;
        DWORD disposition;
        DWORD error;  // GetLastError after the call
        bool opens;
    };
    const Case cases[] = {
        {"C:\\WINDOWS\\temp2.dat", CREATE_NEW, ERROR_FILE_EXISTS, false},
        {"C:\\WINDOWS\\temp2.dat", OPEN_ALWAYS, ERROR_ALREADY_EXISTS, true},
        {"C:\\WINDOWS\\temp2.dat", CREATE_ALWAYS, ERROR_ALREADY_EXISTS, true},
        {"C:\\Windows\\missing.dat", OPEN_EXISTING, ERROR_FILE_NOT_FOUND, false},
        {"C:\\Windows\\NoFolder\\missing.dat", OPEN_EXISTING, ERROR_PATH_NOT_FOUND, false},
        {"C:\\Windows\\NoFolder\\new.dat", CREATE_ALWAYS, ERROR_PATH_NOT_FOUND, false},
        {"C:\\Windows\\new.dat", OPEN_ALWAYS, ERROR_SUCCESS, true},
        {"C:\\Windows", OPEN_EXISTING, ERROR_ACCESS_DENIED, false},  // a folder
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(12345);
        HANDLE f = CreateFileA(c.name, GENERIC_READ | GENERIC_WRITE, 0, NULL, c.disposition, 0, NULL);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(f != INVALID_HANDLE_VALUE, c.opens);
        if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    }
    // CREATE_ALWAYS emptied the existing file.
    EXPECT_EQ(Read("C:\\Windows\\temp2.dat"), "");
}

TEST_F(FilesTest, NamesLeavingTheRootAreRefused) {
    struct Case {
        const char *name;
        DWORD error;
        int crt_errno;
    };
    const Case cases[] = {
        {"C:\\..\\..\\etc\\passwd", ERROR_ACCESS_DENIED, EACCES},
        {"C:\\Windows\\..\\..\\..\\outside.txt", ERROR_ACCESS_DENIED, EACCES},
        {"\\??\\C:\\..\\secret", ERROR_ACCESS_DENIED, EACCES},
        {"D:\\data.txt", ERROR_PATH_NOT_FOUND, ENOENT},
        // A host path is a Windows name from the drive's root: C:\etc\passwd, which is not there.
        {"/etc/passwd", ERROR_PATH_NOT_FOUND, ENOENT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CreateFileA(c.name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(GetFileAttributesA(c.name), INVALID_FILE_ATTRIBUTES);
        EXPECT_FALSE(CopyFileA("C:\\Windows\\System32\\missing.dll", c.name, FALSE));
        errno = 0;
        EXPECT_EQ(fopen(c.name, "wb"), nullptr);
        EXPECT_EQ(errno, c.crt_errno);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.Path().parent_path() / "outside.txt"));
    // ".." inside the drive stays inside.
    Write("C:\\Windows\\System32\\..\\inside.txt", "in");
    EXPECT_EQ(ReadHost("C:\\Windows\\inside.txt"), "in");
}

TEST_F(FilesTest, FindFirstFileMatchesWildcardsWithoutCase) {
    for (const char *name : {"C:\\Data\\b.INI", "C:\\Data\\a.ini", "C:\\Data\\c.txt", "C:\\Data\\abc.ini.bak",
                             "C:\\Data\\noext"}) {
        WriteHost(name, "x");
    }
    ASSERT_TRUE(CreateDirectoryA("C:\\Data\\Sub", NULL));
    struct Case {
        const char *pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"C:\\Data\\*.ini", {"a.ini", "b.INI"}},
        {"c:\\DATA\\*.INI*", {"a.ini", "abc.ini.bak", "b.INI"}},
        {"C:\\Data\\?.txt", {"c.txt"}},
        {"C:\\Data\\a*", {"a.ini", "abc.ini.bak"}},
        {"C:\\Data\\*.*", {".", "..", "a.ini", "abc.ini.bak", "b.INI", "c.txt", "noext", "Sub"}},
        {"C:\\Data\\NOEXT", {"noext"}},
        {"C:\\Data\\s*", {"Sub"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        DWORD error = 0;
        EXPECT_EQ(Find(c.pattern, &error), c.names);
        EXPECT_EQ(error, DWORD(ERROR_NO_MORE_FILES));
    }
    DWORD error = 0;
    EXPECT_TRUE(Find("C:\\Data\\*.wav", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(Find("C:\\NoSuchFolder\\*.*", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));

    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("C:\\Data\\Sub", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
    h = FindFirstFileA("C:\\Data\\c.txt", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
    FindClose(h);
}

TEST_F(FilesTest, ShareModesAndTheReadOnlyAttributeGuardFiles) {
    Write("C:\\Windows\\shared.log", "log");
    HANDLE reader = CreateFileA("C:\\Windows\\shared.log", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // Another reader is welcome; a writer is not, nor is deleting or renaming.
    HANDLE second = CreateFileA("c:\\windows\\SHARED.LOG", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("C:\\Windows\\shared.log", GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(DeleteFileA("C:\\Windows\\shared.log"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileA("C:\\Windows\\shared.log", "C:\\Windows\\moved.log"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(second);
    CloseHandle(reader);

    ASSERT_TRUE(SetFileAttributesA("C:\\Windows\\shared.log", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(GetFileAttributesA("C:\\WINDOWS\\Shared.Log"), DWORD(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(CreateFileA("C:\\Windows\\shared.log", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(DeleteFileA("C:\\Windows\\shared.log"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(fopen("C:\\Windows\\shared.log", "a"), nullptr);
    EXPECT_EQ(Read("C:\\Windows\\shared.log"), "log");  // reading is still allowed
    // Clearing the attribute (as a program does before replacing a file) lets the delete through.
    ASSERT_TRUE(SetFileAttributesA("C:\\Windows\\shared.log", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesA("C:\\Windows\\shared.log"), DWORD(FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("C:\\Windows\\shared.log"));
    EXPECT_FALSE(DeleteFileA("C:\\Windows\\shared.log"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, CopyMoveAndFoldersGiveWindowsErrors) {
    Write("C:\\Program Files\\a.txt", "alpha");
    Write("C:\\Program Files\\b.txt", "beta");
    EXPECT_FALSE(CopyFileA("C:\\Program Files\\a.txt", "C:\\Program Files\\B.TXT", TRUE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    EXPECT_TRUE(CopyFileA("C:\\Program Files\\a.txt", "C:\\Program Files\\B.TXT", FALSE));
    EXPECT_EQ(Read("C:\\Program Files\\b.txt"), "alpha");
    EXPECT_FALSE(CopyFileA("C:\\Program Files\\none.txt", "C:\\Program Files\\c.txt", FALSE));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

    EXPECT_FALSE(MoveFileA("C:\\Program Files\\a.txt", "C:\\Program Files\\b.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(MoveFileExA("C:\\Program Files\\a.txt", "C:\\Program Files\\b.txt", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetFileAttributesA("C:\\Program Files\\a.txt"), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Vantrel", NULL));
    EXPECT_FALSE(CreateDirectoryA("C:\\PROGRAM FILES\\vantrel", NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(CreateDirectoryA("C:\\Program Files\\No\\Deeper", NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(MoveFileA("C:\\Program Files\\b.txt", "C:\\Program Files\\Vantrel\\b.txt"));
    EXPECT_FALSE(RemoveDirectoryA("C:\\Program Files\\Vantrel"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIR_NOT_EMPTY));
    EXPECT_FALSE(RemoveDirectoryA("C:\\Program Files\\Vantrel\\b.txt"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    EXPECT_FALSE(DeleteFileA("C:\\Program Files\\Vantrel"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(DeleteFileA("C:\\Program Files\\Vantrel\\b.txt"));
    EXPECT_TRUE(RemoveDirectoryA("C:\\program files\\VANTREL"));
    EXPECT_FALSE(std::filesystem::exists(Host("C:\\Program Files") / "Vantrel"));
}

TEST_F(FilesTest, FoldersTempFilesAndTheCurrentDirectoryStayOnTheMachine) {
    char buffer[MAX_PATH];
    DWORD n = GetTempPathA(sizeof buffer, buffer);
    ASSERT_GT(n, 3u);
    EXPECT_EQ(n, std::strlen(buffer));
    EXPECT_EQ(std::string(buffer), "C:\\Users\\User\\AppData\\Local\\Temp\\");
    auto host = Host(buffer);
    EXPECT_TRUE(std::filesystem::is_directory(host));
    EXPECT_EQ(host.string().rfind(dir_.Path().string(), 0), 0u) << host;
    // A buffer too small gets the size needed, terminator included.
    EXPECT_EQ(GetTempPathA(4, buffer), n + 1);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, 5), 11u);
    EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "C:\\Windows");
    EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 19u);
    EXPECT_STREQ(buffer, "C:\\Windows\\System32");

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    char first[MAX_PATH], second[MAX_PATH];
    UINT a = GetTempFileNameA(temp, "Brenta", 0, first);
    UINT b = GetTempFileNameA(temp, "Brenta", 0, second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::string(first).rfind(std::string(temp) + "Bre", 0), 0u) << first;
    EXPECT_EQ(std::string(first).substr(std::strlen(first) - 4), ".TMP");
    EXPECT_NE(GetFileAttributesA(first), INVALID_FILE_ATTRIBUTES);  // created, empty
    EXPECT_EQ(GetTempFileNameA("C:\\NoSuchFolder", "x", 0, first), 0u);

    // A program's relative names resolve against its current directory.
    win32::ProcessContext program("C:\\Program Files\\Vantrel\\Tonvale.exe");
    ASSERT_TRUE(CreateDirectoryA("C:\\Program Files\\Vantrel", NULL));
    EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), 24u);
    EXPECT_STREQ(buffer, "C:\\Program Files\\Vantrel");
    Write("settings.ini", "[x]");
    EXPECT_EQ(ReadHost("C:\\Program Files\\Vantrel\\settings.ini"), "[x]");
    ASSERT_TRUE(SetCurrentDirectoryA("..\\..\\windows"));
    GetCurrentDirectoryA(sizeof buffer, buffer);
    EXPECT_STREQ(buffer, "C:\\windows");
    EXPECT_FALSE(SetCurrentDirectoryA("C:\\Nowhere"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    LPSTR file_part = nullptr;
    EXPECT_EQ(GetFullPathNameA("System32\\.\\..\\win.ini", sizeof buffer, buffer, &file_part), 18u);
    EXPECT_STREQ(buffer, "C:\\windows\\win.ini");
    ASSERT_NE(file_part, nullptr);
    EXPECT_STREQ(file_part, "win.ini");
}

TEST_F(FilesTest, CRuntimeCallsTakeWindowsNames) {
    FILE *f = fopen("C:\\Windows\\Temp.LOG", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("first\n", f);
    std::fclose(f);
    f = fopen("c:\\windows\\temp.log", "a+");
    ASSERT_NE(f, nullptr);
    std::fputs("second\n", f);
    std::fclose(f);
    f = fopen("C:\\WINDOWS\\TEMP.LOG", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 13);
    std::fclose(f);
    EXPECT_EQ(ReadHost("C:\\Windows\\Temp.LOG"), "first\nsecond\n");
    EXPECT_EQ(Read("C:\\Windows\\temp.log"), "first\nsecond\n");

    EXPECT_EQ(fopen("C:\\Windows\\missing.txt", "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    Write("C:\\Windows\\other.log", "x");
    EXPECT_EQ(rename("C:\\Windows\\temp.log", "C:\\Windows\\OTHER.log"), -1);  // no replacing
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(rename("C:\\Windows\\temp.log", "C:\\Windows\\renamed.log"), 0);
    EXPECT_EQ(remove("C:\\windows\\RENAMED.log"), 0);
    EXPECT_EQ(GetFileAttributesA("C:\\Windows\\renamed.log"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesTest, CRuntimeRefusesToOpenAFolder) {
    for (const char *mode : {"rb", "r", "wb", "a"}) {
        SCOPED_TRACE(mode);
        errno = 0;
        EXPECT_EQ(fopen("C:\\Windows", mode), nullptr);
        EXPECT_EQ(errno, EACCES);
    }
    FILE *f = fopen("C:\\Windows\\x.log", "w");
    ASSERT_NE(f, nullptr);
    errno = 0;
    EXPECT_EQ(freopen("C:\\Windows\\System32", "rb", f), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(std::filesystem::is_directory(Host("C:\\Windows")));
}

}  // namespace

TEST_F(FilesTest, AFullDiskRefusesWritesThatGrowAFile) {
    Write("C:\\Windows\\full.dat", "0123456789");
    win32::SetDiskFull(true);
    HANDLE h = CreateFileA("C:\\Windows\\full.dat", GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 99;
    EXPECT_TRUE(WriteFile(h, "ab", 2, &n, NULL)) << "within the file's length";
    EXPECT_EQ(n, 2u);
    SetFilePointer(h, 8, NULL, FILE_BEGIN);
    EXPECT_FALSE(WriteFile(h, "xyz", 3, &n, NULL)) << "one byte past the end";
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DISK_FULL));
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
    EXPECT_EQ(Read("C:\\Windows\\full.dat"), "ab23456789") << "nothing of the refused write";

    // A new file can still be made; it stays empty.
    HANDLE empty = CreateFileA("C:\\Windows\\new.dat", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    ASSERT_NE(empty, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(empty, "a", 1, &n, NULL));
    CloseHandle(empty);
    EXPECT_EQ(Read("C:\\Windows\\new.dat"), "");

    win32::ResetUserMode();
    Write("C:\\Windows\\new.dat", "room again");
    EXPECT_EQ(Read("C:\\Windows\\new.dat"), "room again");
}
