#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "machine/machine_root.h"
#include "machine/wide_text.h"

using machine::MachineRoot;
using machine::TemporaryDirectory;
using Status = MachineRoot::PathStatus;

namespace {

class RootPaths : public ::testing::Test {
protected:
    RootPaths() : root_(dir_.Path()) {
        std::ofstream(drive_c() / "Windows" / "klevra.ini") << "[x]\n";
        std::filesystem::create_directories(drive_c() / "temp");
    }
    std::filesystem::path drive_c() const { return dir_.Path() / "drive_c"; }

    TemporaryDirectory dir_;
    MachineRoot root_;
};

}  // namespace

TEST_F(RootPaths, WindowsNamesMapOntoTheRootWithoutCase) {
    struct Case {
        const char16_t *name;
        const char *host;  // relative to drive_c
    } cases[] = {
        {u"\\SYSTEMROOT\\Klevra.INI", "Windows/klevra.ini"},
        {u"\\SystemRoot\\klevra.ini", "Windows/klevra.ini"},
        {u"\\??\\c:\\WINDOWS\\klevra.ini", "Windows/klevra.ini"},
        {u"\\DosDevices\\C:\\Temp\\prmdtr_1.wav", "temp/prmdtr_1.wav"},
        {u"\\\\?\\C:\\windows\\system32\\klevra.dll", "Windows/System32/klevra.dll"},
        {u"C:\\Program Files\\New\\x.ini", "Program Files/New/x.ini"},
        {u"c:/program files/a/./b", "Program Files/a/b"},
        {u"\\SystemRoot\\System32\\..\\klevra.ini", "Windows/klevra.ini"},
        {u"C:\\", ""},
    };
    for (const auto &c : cases) {
        Status status;
        auto host = root_.HostPath(c.name, &status);
        ASSERT_TRUE(host) << machine::Utf16ToUtf8(c.name);
        EXPECT_EQ(status, Status::kOk);
        auto expected = *c.host ? drive_c() / c.host : drive_c();
        EXPECT_EQ(host->lexically_normal(), expected.lexically_normal()) << machine::Utf16ToUtf8(c.name);
    }
}

TEST_F(RootPaths, NamesThatLeaveTheRootOrAreNotWindowsNamesAreRefused) {
    struct Case {
        const char16_t *name;
        Status status;
    } cases[] = {
        {u"\\SystemRoot\\..\\..\\registry.hive", Status::kOutsideRoot},
        {u"C:\\..\\registry.hive", Status::kOutsideRoot},
        {u"\\??\\C:\\Windows\\..\\..\\..\\etc\\passwd", Status::kOutsideRoot},
        {u"/etc/passwd", Status::kOutsideRoot},
        {u"/tmp", Status::kOutsideRoot},
        {u"D:\\data.bin", Status::kUnknownDevice},
        {u"\\??\\E:\\x", Status::kUnknownDevice},
        {u"klevra.ini", Status::kInvalid},
        {u"C:klevra.ini", Status::kInvalid},
        {u"C:\\Windows\\klevra.ini:stream", Status::kInvalid},
        {u"C:\\Windows\\a*b", Status::kInvalid},
        {u"\\Device\\Harddisk0\\x", Status::kInvalid},
        {u"\\SystemRootX\\x", Status::kInvalid},
    };
    for (const auto &c : cases) {
        Status status = Status::kOk;
        EXPECT_FALSE(root_.HostPath(c.name, &status)) << machine::Utf16ToUtf8(c.name);
        EXPECT_EQ(status, c.status) << machine::Utf16ToUtf8(c.name);
    }
}

TEST_F(RootPaths, ALinkInsideTheRootIsNotFollowedOut) {
    std::filesystem::create_directory_symlink("/etc", drive_c() / "etc");
    Status status;
    EXPECT_FALSE(root_.HostPath(u"C:\\etc\\passwd", &status));
    EXPECT_EQ(status, Status::kOutsideRoot);
}

TEST_F(RootPaths, StandardFoldersExistAndTheHiveLivesOutsideDriveC) {
    for (const auto &name : {root_.WindowsDir(), root_.SystemDir(), root_.ProgramFilesDir(), root_.UserDataDir(),
                             root_.LocalDataDir()}) {
        auto host = root_.HostPath(name);
        ASSERT_TRUE(host);
        EXPECT_TRUE(std::filesystem::is_directory(*host)) << *host;
    }
    EXPECT_EQ(root_.Registry().File().parent_path(), dir_.Path());
}

TEST(MachineRootHive, AValueWrittenInOneSessionIsReadInTheNext) {
    TemporaryDirectory dir;
    const uint32_t value = 0xCAFEF00D;
    {
        MachineRoot root(dir.Path());
        auto &hive = root.Registry();
        auto key = hive.CreateKey(hive.Root(), u"Machine\\Software\\Klevra");
        hive.SetValue(key, u"Serial", machine::RegistryHive::kDword, &value, sizeof value);
    }
    MachineRoot again(dir.Path());
    auto &hive = again.Registry();
    auto v = hive.QueryValue(hive.OpenKey(hive.Root(), u"Machine\\Software\\Klevra"), u"serial");
    ASSERT_TRUE(v);
    ASSERT_EQ(v->data.size(), 4u);
    uint32_t read;
    std::memcpy(&read, v->data.data(), 4);
    EXPECT_EQ(read, value);
}
