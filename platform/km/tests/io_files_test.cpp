// Kernel file access on the machine root.
#include <fstream>
#include <sstream>

#include "io_fixture.h"

namespace {

using namespace iotest;

class Files : public MachineTest {
protected:
    NTSTATUS CreateFile(const wchar_t *path, ACCESS_MASK access, ULONG disposition, HANDLE *file,
                        ULONG_PTR *information = nullptr) {
        UNICODE_STRING name = Name(path);
        OBJECT_ATTRIBUTES oa;
        InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
        IO_STATUS_BLOCK iosb = {};
        iosb.Information = 0xDEAD;
        NTSTATUS status = ZwCreateFile(file, access, &oa, &iosb, nullptr, FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ,
                                       disposition, FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE, nullptr, 0);
        if (information) *information = iosb.Information;
        return status;
    }
    std::string HostText(const std::filesystem::path &p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

TEST_F(Files, SystemRootNamesOpenTheFileWhateverTheirCase) {
    std::ofstream(DriveC() / "Windows" / "klevra.ini") << "[Settings]\r\nA=1\r\n";
    HANDLE file = nullptr;
    ULONG_PTR information = 0;
    ASSERT_EQ(CreateFile(L"\\SYSTEMROOT\\Klevra.INI", GENERIC_READ, FILE_OPEN, &file, &information), STATUS_SUCCESS);
    EXPECT_EQ(information, ULONG_PTR(FILE_OPENED));
    FILE_STANDARD_INFORMATION standard;
    IO_STATUS_BLOCK iosb;
    ASSERT_EQ(ZwQueryInformationFile(file, &iosb, &standard, sizeof standard, FileStandardInformation), STATUS_SUCCESS);
    EXPECT_EQ(standard.EndOfFile.QuadPart, 17);
    EXPECT_FALSE(standard.Directory);
    char text[64] = {};
    ASSERT_EQ(ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, text, sizeof text, nullptr, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(iosb.Information, 17u);
    EXPECT_EQ(std::string(text), "[Settings]\r\nA=1\r\n");
    // The position is at the end now: a further read reports the end of the file.
    EXPECT_EQ(ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, text, sizeof text, nullptr, nullptr),
              STATUS_END_OF_FILE);
    EXPECT_EQ(iosb.Information, 0u);
    // An explicit offset reads from there and leaves the position after what it read.
    LARGE_INTEGER offset;
    offset.QuadPart = 12;
    ASSERT_EQ(ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, text, 3, &offset, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(std::string(text, 3), "A=1");
    FILE_POSITION_INFORMATION position;
    ZwQueryInformationFile(file, &iosb, &position, sizeof position, FilePositionInformation);
    EXPECT_EQ(position.CurrentByteOffset.QuadPart, 15);
    offset.QuadPart = 100;
    EXPECT_EQ(ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, text, 3, &offset, nullptr), STATUS_END_OF_FILE);
    EXPECT_EQ(ZwClose(file), STATUS_SUCCESS);
}

TEST_F(Files, DispositionsCreateOpenAndReplaceAsWindowsReportsThem) {
    std::filesystem::create_directories(DriveC() / "temp");
    const wchar_t *path = L"\\DosDevices\\C:\\temp\\dump.wav";
    struct Step {
        ULONG disposition;
        NTSTATUS status;
        ULONG_PTR information;
    } steps[] = {
        {FILE_OPEN, STATUS_OBJECT_NAME_NOT_FOUND, 0},
        {FILE_CREATE, STATUS_SUCCESS, FILE_CREATED},
        {FILE_CREATE, STATUS_OBJECT_NAME_COLLISION, 0},
        {FILE_OPEN_IF, STATUS_SUCCESS, FILE_OPENED},
        {FILE_OVERWRITE_IF, STATUS_SUCCESS, FILE_OVERWRITTEN},
        {FILE_SUPERSEDE, STATUS_SUCCESS, FILE_SUPERSEDED},
    };
    for (const auto &step : steps) {
        // Lengthen the file so that truncation shows.
        if (std::filesystem::exists(DriveC() / "temp" / "dump.wav")) {
            std::ofstream(DriveC() / "temp" / "dump.wav", std::ios::app) << "tail";
        }
        HANDLE file = nullptr;
        ULONG_PTR information = 0xDEAD;
        ASSERT_EQ(CreateFile(path, GENERIC_WRITE, step.disposition, &file, &information), step.status)
            << step.disposition;
        if (!NT_SUCCESS(step.status)) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        EXPECT_EQ(information, step.information) << step.disposition;
        IO_STATUS_BLOCK iosb;
        LARGE_INTEGER start = {};
        ASSERT_EQ(ZwWriteFile(file, nullptr, nullptr, nullptr, &iosb, const_cast<char *>("xy"), 2, &start, nullptr),
                  STATUS_SUCCESS);
        EXPECT_EQ(iosb.Information, 2u);
        ZwClose(file);
        std::string content = HostText(DriveC() / "temp" / "dump.wav");
        // An open keeps what was there; the others start empty.
        if (step.disposition == FILE_OPEN_IF) {
            EXPECT_EQ(content, "xytailtail");
        } else {
            EXPECT_EQ(content, "xy") << step.disposition;
        }
    }
}

TEST_F(Files, WritesAppendAtThePositionAndAccessIsChecked) {
    HANDLE file = nullptr;
    ASSERT_EQ(CreateFile(L"C:\\Windows\\log.txt", GENERIC_WRITE, FILE_OVERWRITE_IF, &file), STATUS_SUCCESS);
    IO_STATUS_BLOCK iosb;
    for (const char *line : {"one ", "two"}) {
        ZwWriteFile(file, nullptr, nullptr, nullptr, &iosb, const_cast<char *>(line), ULONG(std::strlen(line)), nullptr,
                    nullptr);
    }
    char buffer[8];
    EXPECT_EQ(ZwReadFile(file, nullptr, nullptr, nullptr, &iosb, buffer, 8, nullptr, nullptr), STATUS_ACCESS_DENIED);
    ZwClose(file);
    EXPECT_EQ(HostText(DriveC() / "Windows" / "log.txt"), "one two");
    ASSERT_EQ(CreateFile(L"C:\\Windows\\log.txt", GENERIC_READ, FILE_OPEN, &file), STATUS_SUCCESS);
    EXPECT_EQ(ZwWriteFile(file, nullptr, nullptr, nullptr, &iosb, buffer, 1, nullptr, nullptr), STATUS_ACCESS_DENIED);
    ZwClose(file);
}

TEST_F(Files, NamesOutsideTheRootOrInMissingFoldersAreRefused) {
    struct Case {
        const wchar_t *name;
        NTSTATUS status;
    } cases[] = {
        {L"\\SystemRoot\\..\\..\\registry.hive", STATUS_OBJECT_PATH_SYNTAX_BAD},
        {L"\\??\\C:\\..\\..\\etc\\passwd", STATUS_OBJECT_PATH_SYNTAX_BAD},
        {L"/etc/passwd", STATUS_OBJECT_PATH_SYNTAX_BAD},
        {L"\\DosDevices\\C:\\nowhere\\x.wav", STATUS_OBJECT_PATH_NOT_FOUND},
        {L"\\DosDevices\\D:\\x.wav", STATUS_OBJECT_PATH_NOT_FOUND},
        {L"relative.ini", STATUS_OBJECT_NAME_INVALID},
        {L"\\SystemRoot\\System32", STATUS_FILE_IS_A_DIRECTORY},
    };
    for (const auto &c : cases) {
        HANDLE file = reinterpret_cast<HANDLE>(1);
        EXPECT_EQ(CreateFile(c.name, GENERIC_WRITE, FILE_OVERWRITE_IF, &file), c.status);
        EXPECT_EQ(file, nullptr);
    }
}

}  // namespace
