// The kernel's registry calls over the machine's hive.
#include "io_fixture.h"
#include "km/io/pnp_loader.h"

namespace {

using namespace iotest;

class Registry : public MachineTest {
protected:
    HANDLE Create(const wchar_t *path, ACCESS_MASK access = KEY_ALL_ACCESS, ULONG *disposition = nullptr,
                  NTSTATUS *status = nullptr) {
        UNICODE_STRING name = Name(path);
        OBJECT_ATTRIBUTES oa;
        InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
        HANDLE key = nullptr;
        NTSTATUS s = ZwCreateKey(&key, access, &oa, 0, nullptr, REG_OPTION_NON_VOLATILE, disposition);
        if (status) *status = s;
        return key;
    }
    NTSTATUS Open(const wchar_t *path, HANDLE *key, ACCESS_MASK access = KEY_READ) {
        UNICODE_STRING name = Name(path);
        OBJECT_ATTRIBUTES oa;
        InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
        return ZwOpenKey(key, access, &oa);
    }
    NTSTATUS Set(HANDLE key, const wchar_t *value, ULONG type, const void *data, ULONG size) {
        UNICODE_STRING name = Name(value);
        return ZwSetValueKey(key, &name, 0, type, const_cast<void *>(data), size);
    }
};

constexpr wchar_t kSettings[] = L"\\Registry\\Machine\\Software\\Klevra";

TEST_F(Registry, AValueWrittenInOneSessionIsReadAfterTheMachineRestarts) {
    HANDLE key = Create(kSettings);
    ASSERT_TRUE(key);
    const UCHAR blob[] = {1, 0, 0, 0};
    ASSERT_EQ(Set(key, L"DisableALT", REG_BINARY, blob, sizeof blob), STATUS_SUCCESS);
    ZwClose(key);
    RestartMachine();

    ASSERT_EQ(Open(L"\\REGISTRY\\machine\\SOFTWARE\\klevra", &key), STATUS_SUCCESS);
    UCHAR buffer[32];
    ULONG length = 0;
    UNICODE_STRING value = Name(L"DisableAlt");  // value names match without case
    ASSERT_EQ(ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, sizeof buffer, &length), STATUS_SUCCESS);
    auto *info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
    EXPECT_EQ(info->Type, ULONG(REG_BINARY));
    ASSERT_EQ(info->DataLength, 4u);
    EXPECT_EQ(std::memcmp(info->Data, blob, 4), 0);
    EXPECT_EQ(length, FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, Data) + 4);
    ZwClose(key);
}

TEST_F(Registry, APartialRecordAnswersShortBuffersAsWindowsDoes) {
    HANDLE key = Create(kSettings);
    const ULONG dword = 0x11223344;
    Set(key, L"Level", REG_DWORD, &dword, sizeof dword);
    struct Case {
        ULONG length;
        NTSTATUS status;
        bool fixed_filled;
    } cases[] = {
        {0, STATUS_BUFFER_TOO_SMALL, false},  {11, STATUS_BUFFER_TOO_SMALL, false},
        {12, STATUS_BUFFER_OVERFLOW, true},   {15, STATUS_BUFFER_OVERFLOW, true},
        {16, STATUS_SUCCESS, true},           {64, STATUS_SUCCESS, true},
    };
    UNICODE_STRING value = Name(L"Level");
    for (const auto &c : cases) {
        alignas(8) UCHAR buffer[64];
        std::memset(buffer, 0xCC, sizeof buffer);
        ULONG result = 0;
        EXPECT_EQ(ZwQueryValueKey(key, &value, KeyValuePartialInformation, buffer, c.length, &result), c.status)
            << c.length;
        EXPECT_EQ(result, 16u) << c.length;  // the full size whatever the buffer
        auto *info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
        if (c.fixed_filled) {
            EXPECT_EQ(info->Type, ULONG(REG_DWORD)) << c.length;
            EXPECT_EQ(info->DataLength, 4u) << c.length;
        } else {
            EXPECT_EQ(buffer[0], 0xCC) << c.length;
        }
        if (c.status == STATUS_SUCCESS) {
            EXPECT_EQ(*reinterpret_cast<ULONG *>(info->Data), dword);
        }
    }
    UNICODE_STRING missing = Name(L"Missing");
    ULONG result;
    UCHAR buffer[64];
    EXPECT_EQ(ZwQueryValueKey(key, &missing, KeyValuePartialInformation, buffer, sizeof buffer, &result),
              STATUS_OBJECT_NAME_NOT_FOUND);
    ZwClose(key);
}

TEST_F(Registry, FullAndBasicRecordsCarryNameAndData) {
    HANDLE key = Create(kSettings);
    Set(key, L"Name", REG_SZ, L"abc", 8);
    alignas(8) UCHAR buffer[128];
    ULONG result = 0;
    ASSERT_EQ(ZwEnumerateValueKey(key, 0, KeyValueFullInformation, buffer, sizeof buffer, &result), STATUS_SUCCESS);
    auto *full = reinterpret_cast<PKEY_VALUE_FULL_INFORMATION>(buffer);
    EXPECT_EQ(full->Type, ULONG(REG_SZ));
    EXPECT_EQ(full->NameLength, 8u);
    EXPECT_EQ(std::memcmp(full->Name, L"Name", 8), 0);
    EXPECT_EQ(full->DataOffset % 8, 0u);
    EXPECT_EQ(full->DataLength, 8u);
    EXPECT_EQ(std::memcmp(buffer + full->DataOffset, L"abc", 8), 0);
    EXPECT_EQ(result, full->DataOffset + 8);
    ASSERT_EQ(ZwEnumerateValueKey(key, 0, KeyValueBasicInformation, buffer, sizeof buffer, &result), STATUS_SUCCESS);
    auto *basic = reinterpret_cast<PKEY_VALUE_BASIC_INFORMATION>(buffer);
    EXPECT_EQ(basic->NameLength, 8u);
    EXPECT_EQ(result, FIELD_OFFSET(KEY_VALUE_BASIC_INFORMATION, Name) + 8);
    EXPECT_EQ(ZwEnumerateValueKey(key, 1, KeyValueBasicInformation, buffer, sizeof buffer, &result),
              STATUS_NO_MORE_ENTRIES);
    ZwClose(key);
}

TEST_F(Registry, SubKeysEnumerateUntilNoMoreEntries) {
    HANDLE key = Create(kSettings);
    for (const wchar_t *sub : {L"\\Registry\\Machine\\Software\\Klevra\\Settings", L"\\Registry\\Machine\\Software\\Klevra\\Effects"}) {
        ZwClose(Create(sub));
    }
    std::vector<std::u16string> names;
    alignas(8) UCHAR buffer[128];
    ULONG result;
    NTSTATUS status;
    for (ULONG i = 0; (status = ZwEnumerateKey(key, i, KeyBasicInformation, buffer, sizeof buffer, &result)) == STATUS_SUCCESS; ++i) {
        auto *info = reinterpret_cast<PKEY_BASIC_INFORMATION>(buffer);
        names.emplace_back(reinterpret_cast<const char16_t *>(info->Name), info->NameLength / 2);
    }
    EXPECT_EQ(status, STATUS_NO_MORE_ENTRIES);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Effects", u"Settings"}));
    // Not even the fixed part: too small; the fixed part but not the name: overflow.
    EXPECT_EQ(ZwEnumerateKey(key, 0, KeyBasicInformation, buffer, 8, &result), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(ZwEnumerateKey(key, 0, KeyBasicInformation, buffer, 18, &result), STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(result, FIELD_OFFSET(KEY_BASIC_INFORMATION, Name) + 14u);
    ZwClose(key);
}

TEST_F(Registry, CreateOpensExistingKeysNeedsTheParentAndHonoursAccess) {
    ULONG disposition = 0;
    HANDLE key = Create(kSettings, KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, ULONG(REG_CREATED_NEW_KEY));
    ZwClose(key);
    key = Create(L"\\Registry\\Machine\\SOFTWARE\\KLEVRA", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, ULONG(REG_OPENED_EXISTING_KEY));
    ZwClose(key);
    NTSTATUS status;
    EXPECT_FALSE(Create(L"\\Registry\\Machine\\Software\\Missing\\Child", KEY_ALL_ACCESS, nullptr, &status));
    EXPECT_EQ(status, STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_FALSE(Create(L"\\Device\\Something", KEY_ALL_ACCESS, nullptr, &status));
    EXPECT_EQ(status, STATUS_OBJECT_NAME_NOT_FOUND);

    HANDLE reader = nullptr;
    ASSERT_EQ(Open(kSettings, &reader, KEY_READ), STATUS_SUCCESS);
    ULONG one = 1;
    EXPECT_EQ(Set(reader, L"x", REG_DWORD, &one, 4), STATUS_ACCESS_DENIED);
    EXPECT_EQ(ZwDeleteKey(reader), STATUS_ACCESS_DENIED);
    ZwClose(reader);
}

TEST_F(Registry, DeletedKeysAndValues) {
    HANDLE parent = Create(kSettings);
    HANDLE child = Create(L"\\Registry\\Machine\\Software\\Klevra\\Child");
    EXPECT_EQ(ZwDeleteKey(parent), STATUS_CANNOT_DELETE);
    ULONG one = 1;
    Set(child, L"v", REG_DWORD, &one, 4);
    UNICODE_STRING v = Name(L"V");
    EXPECT_EQ(ZwDeleteValueKey(child, &v), STATUS_SUCCESS);
    EXPECT_EQ(ZwDeleteValueKey(child, &v), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(ZwDeleteKey(child), STATUS_SUCCESS);
    EXPECT_EQ(Set(child, L"v", REG_DWORD, &one, 4), STATUS_KEY_DELETED);
    HANDLE gone;
    EXPECT_EQ(Open(L"\\Registry\\Machine\\Software\\Klevra\\Child", &gone), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(ZwClose(child), STATUS_SUCCESS);
    EXPECT_EQ(ZwClose(child), STATUS_INVALID_HANDLE);
    EXPECT_EQ(ZwDeleteKey(parent), STATUS_SUCCESS);
    ZwClose(parent);
}

TEST_F(Registry, RelativeOpensAndUserRoots) {
    HANDLE user = Create(L"\\Registry\\User\\.DEFAULT\\Software");
    UNICODE_STRING name = Name(L"Tonvale");
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, user, nullptr);
    HANDLE child = nullptr;
    ULONG disposition;
    ASSERT_EQ(ZwCreateKey(&child, KEY_ALL_ACCESS, &oa, 0, nullptr, 0, &disposition), STATUS_SUCCESS);
    ZwClose(child);
    EXPECT_EQ(Open(L"\\Registry\\User\\.DEFAULT\\Software\\tonvale", &child), STATUS_SUCCESS);
    ZwClose(child);
    ZwClose(user);
}

TEST_F(Registry, EachDeviceInstanceKeepsItsDriverKeyAcrossSessions) {
    PlainPciFunction function;
    PDEVICE_OBJECT pdo = km::io::CreatePciPdo(function);
    HANDLE key = nullptr;
    ASSERT_EQ(IoOpenDeviceRegistryKey(pdo, PLUGPLAY_REGKEY_DRIVER, KEY_ALL_ACCESS, &key), STATUS_SUCCESS);
    ULONG seven = 7;
    Set(key, L"Marker", REG_DWORD, &seven, 4);
    ZwClose(key);
    WCHAR name[128];
    ULONG length = 0;
    ASSERT_EQ(IoGetDeviceProperty(pdo, DevicePropertyDriverKeyName, sizeof name, name, &length), STATUS_SUCCESS);
    std::u16string first(reinterpret_cast<const char16_t *>(name));
    EXPECT_EQ(first, u"{4d36e96c-e325-11ce-bfc1-08002be10318}\\0000");
    EXPECT_EQ(IoGetDeviceProperty(pdo, DevicePropertyHardwareID, 8, name, &length), STATUS_BUFFER_TOO_SMALL);
    EXPECT_GT(length, 8u);
    km::io::DeletePciPdo(pdo);

    RestartMachine();
    pdo = km::io::CreatePciPdo(function);
    ASSERT_EQ(IoOpenDeviceRegistryKey(pdo, PLUGPLAY_REGKEY_DRIVER, KEY_READ, &key), STATUS_SUCCESS);
    UNICODE_STRING marker = Name(L"Marker");
    alignas(8) UCHAR buffer[32];
    ULONG result;
    ASSERT_EQ(ZwQueryValueKey(key, &marker, KeyValuePartialInformation, buffer, sizeof buffer, &result), STATUS_SUCCESS);
    EXPECT_EQ(reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer)->Data[0], 7);
    ZwClose(key);
    km::io::DeletePciPdo(pdo);
}

}  // namespace
