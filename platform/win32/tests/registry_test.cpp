#include <cstring>

#include "machine/registry_hive.h"
#include "user_mode_fixture.h"

namespace {

using machine::RegistryHive;

class RegistryTest : public UserModeTest {
protected:
    HKEY Create(HKEY root, const char *path) {
        HKEY key = NULL;
        DWORD disposition = 0;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, NULL, 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, NULL, &key,
                                  &disposition),
                  ERROR_SUCCESS);
        return key;
    }
};

TEST_F(RegistryTest, ValueSetByAProgramIsInTheHiveAsUtf16AndReadsBack) {
    {
        win32::ProcessContext program("C:\\Program Files\\Tonvale\\Tonvale.exe");
        HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kelpra\\Tarquel\\VEN_1234&DEV_5678");
        const char path[] = "C:\\Games\\Talk.exe";
        ASSERT_EQ(RegSetValueExA(key, "VOIPList0", 0, REG_SZ, reinterpret_cast<const BYTE *>(path), sizeof path),
                  ERROR_SUCCESS);
        DWORD level = 0x12345678;
        ASSERT_EQ(RegSetValueExA(key, "FPAutoDetect", 0, REG_DWORD, reinterpret_cast<BYTE *>(&level), 4), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // The hive holds what the kernel side reads: the string as UTF-16 with its terminator.
    RegistryHive &hive = root_->Registry();
    auto key = hive.OpenKey(hive.Root(), u"User\\User\\Software\\Kelpra\\Tarquel\\VEN_1234&DEV_5678");
    ASSERT_TRUE(key);
    auto value = hive.QueryValue(key, u"voiplist0");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, uint32_t(REG_SZ));
    std::u16string expected = u"C:\\Games\\Talk.exe";
    expected.push_back(u'\0');
    ASSERT_EQ(value->data.size(), expected.size() * 2);
    EXPECT_EQ(std::memcmp(value->data.data(), expected.data(), value->data.size()), 0);

    // A value the kernel side writes is read by the ANSI call, converted.
    const char16_t wide[] = u"Vantrel Audio";
    ASSERT_EQ(hive.SetValue(key, u"MixerName", RegistryHive::kString, wide, sizeof wide), RegistryHive::Result::kOk);
    HKEY k;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\KELPRA\\tarquel\\ven_1234&dev_5678", 0, KEY_READ, &k),
              ERROR_SUCCESS);
    char text[64];
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(RegQueryValueExA(k, "MixerName", NULL, &type, reinterpret_cast<BYTE *>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 14u);
    EXPECT_STREQ(text, "Vantrel Audio");
    DWORD level = 0;
    size = sizeof level;
    ASSERT_EQ(RegQueryValueExA(k, "FPAutoDetect", NULL, &type, reinterpret_cast<BYTE *>(&level), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(level, 0x12345678u);
    RegCloseKey(k);
}

TEST_F(RegistryTest, QuerySizeThenDataAndMoreData) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Test");
    const BYTE blob[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "Blob", NULL, &type, NULL, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(size, 10u);

    BYTE small[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Blob", NULL, NULL, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 10u);

    BYTE full[16] = {};
    size = sizeof full;
    ASSERT_EQ(RegQueryValueExA(key, "Blob", NULL, NULL, full, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::memcmp(full, blob, 10), 0);

    size = sizeof full;
    EXPECT_EQ(RegQueryValueExA(key, "Missing", NULL, NULL, full, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueA(key, "Blob"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Blob"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    HKEY none;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(0x9999)), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, EnumerationAndKeyInformation) {
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Vantrel\\Hook");
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(key, "UseHookSwitch", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "LogFilePrefix", 0, REG_SZ, reinterpret_cast<const BYTE *>("D:"), 3), ERROR_SUCCESS);
    RegCloseKey(Create(key, "Sub"));

    DWORD values = 0, subkeys = 0, max_name = 0, max_data = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key, NULL, NULL, NULL, &subkeys, NULL, NULL, &values, &max_name, &max_data, NULL, NULL),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(subkeys, 1u);
    EXPECT_EQ(max_name, 13u);  // "UseHookSwitch", characters without the terminator
    EXPECT_EQ(max_data, 6u);   // "D:" stored as UTF-16 with its terminator

    // In creation order; names in characters without the terminator.
    char name[16383];
    DWORD chars = sizeof name, type = 0;
    BYTE data[16];
    DWORD size = sizeof data;
    ASSERT_EQ(RegEnumValueA(key, 0, name, &chars, NULL, &type, data, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "UseHookSwitch");
    EXPECT_EQ(chars, 13u);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    chars = sizeof name;
    size = sizeof data;
    ASSERT_EQ(RegEnumValueA(key, 1, name, &chars, NULL, &type, data, &size), ERROR_SUCCESS);
    EXPECT_STREQ(name, "LogFilePrefix");
    EXPECT_EQ(size, 3u);
    EXPECT_STREQ(reinterpret_cast<char *>(data), "D:");
    chars = 5;  // too short for the name
    EXPECT_EQ(RegEnumValueA(key, 1, name, &chars, NULL, NULL, NULL, NULL), ERROR_MORE_DATA);
    chars = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 2, name, &chars, NULL, NULL, NULL, NULL), ERROR_NO_MORE_ITEMS);

    chars = sizeof name;
    ASSERT_EQ(RegEnumKeyExA(key, 0, name, &chars, NULL, NULL, NULL, NULL), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Sub");
    // A key with sub keys stays; depth first it goes.
    RegCloseKey(key);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vantrel\\Hook"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vantrel\\Hook\\Sub"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Vantrel\\Hook"), ERROR_SUCCESS);
    HKEY gone;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vantrel\\Hook", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, CreateReportsDispositionAndViewsSplitOnAx64Machine) {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\pelvox", 0, NULL, 0, KEY_WRITE, NULL, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\asio\\PELVOX", 0, NULL, 0, KEY_WRITE, NULL, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(key);

    // The 32-bit view keeps its own copy under Wow6432Node; the 64-bit view is the native one.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\Brenta32", 0, NULL, 0,
                              KEY_WRITE | KEY_WOW64_32KEY, NULL, &key, &disposition),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\Brenta32", 0, KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\ASIO\\Brenta32", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ASIO\\pelvox", 0, KEY_READ | KEY_WOW64_32KEY, &key),
              ERROR_FILE_NOT_FOUND);
    // HKCR is HKLM\Software\Classes.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ".als\\Shell\\open\\command", 0, NULL, 0, KEY_WRITE, NULL, &key,
                              &disposition),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\.als\\Shell\\open\\command", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

}  // namespace
