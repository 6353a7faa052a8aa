// The kernel's registry calls over the machine's hive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "io_internal.h"
#include "machine/machine_root.h"
#include "machine/wide_text.h"

namespace km::io {

namespace {

using Hv = machine::RegistryHive;

ACCESS_MASK MapGeneric(ACCESS_MASK access) {
    if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) access |= KEY_ALL_ACCESS;
    if (access & GENERIC_READ) access |= KEY_READ;
    if (access & GENERIC_WRITE) access |= KEY_WRITE;
    if (access & GENERIC_EXECUTE) access |= KEY_EXECUTE;
    return access;
}

NTSTATUS FromResult(Hv::Result r) {
    switch (r) {
    case Hv::Result::kOk: return STATUS_SUCCESS;
    case Hv::Result::kNotFound: return STATUS_OBJECT_NAME_NOT_FOUND;
    case Hv::Result::kInvalidName: return STATUS_OBJECT_NAME_INVALID;
    case Hv::Result::kHasSubKeys: return STATUS_CANNOT_DELETE;
    case Hv::Result::kDeleted: return STATUS_KEY_DELETED;
    }
    return STATUS_UNSUCCESSFUL;
}

// The key an object-attributes block names: its root key and the path relative to it.
NTSTATUS Locate(POBJECT_ATTRIBUTES attributes, Hv::KeyPtr *base, std::u16string *path) {
    if (!attributes) return STATUS_INVALID_PARAMETER;
    std::u16string_view name = View(attributes->ObjectName);
    if (attributes->RootDirectory) {
        PVOID body;
        NTSTATUS status = ReferenceByHandle(attributes->RootDirectory, &g_key_type, KernelMode, &body);
        if (!NT_SUCCESS(status)) return status;
        *base = static_cast<KeyBody *>(body)->key;
        ObDereferenceObject(body);
        if (!name.empty() && name[0] == u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
        *path = std::u16string(name);
        return STATUS_SUCCESS;
    }
    constexpr std::u16string_view kRegistry = u"\\Registry";
    if (name.empty() || name[0] != u'\\') return STATUS_OBJECT_PATH_SYNTAX_BAD;
    if (name.size() < kRegistry.size() || !machine::EqualsNoCase(name.substr(0, kRegistry.size()), kRegistry) ||
        (name.size() > kRegistry.size() && name[kRegistry.size()] != u'\\')) {
        return STATUS_OBJECT_NAME_NOT_FOUND;
    }
    *base = Hive().Root();
    name.remove_prefix(name.size() > kRegistry.size() ? kRegistry.size() + 1 : kRegistry.size());
    *path = std::u16string(name);
    return STATUS_SUCCESS;
}

NTSTATUS ReferenceKey(HANDLE handle, ACCESS_MASK needed, KeyBody **key) {
    PVOID body;
    NTSTATUS status = ReferenceByHandle(handle, &g_key_type, KernelMode, &body);
    if (!NT_SUCCESS(status)) return status;
    *key = static_cast<KeyBody *>(body);
    if ((needed & (*key)->access) != needed) {
        ObDereferenceObject(body);
        return STATUS_ACCESS_DENIED;
    }
    if (Hive().IsDeleted((*key)->key)) {
        ObDereferenceObject(body);
        return STATUS_KEY_DELETED;
    }
    return STATUS_SUCCESS;
}

// Copies a record whose fixed part is fixed bytes, then variable parts, the way the registry
// answers a short buffer: not even the fixed part -> STATUS_BUFFER_TOO_SMALL, else the fixed part
// and what fits of the rest -> STATUS_BUFFER_OVERFLOW; ResultLength is the full size either way.
NTSTATUS Answer(const std::vector<uint8_t> &record, ULONG fixed, PVOID buffer, ULONG length, PULONG result_length) {
    if (result_length) *result_length = static_cast<ULONG>(record.size());
    if (length < fixed) return STATUS_BUFFER_TOO_SMALL;
    if (!buffer) return STATUS_INVALID_PARAMETER;
    size_t copy = record.size() < length ? record.size() : length;
    std::memcpy(buffer, record.data(), copy);
    return copy < record.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

template <typename T>
void Put(std::vector<uint8_t> &record, size_t offset, const T &value) {
    std::memcpy(record.data() + offset, &value, sizeof value);
}

std::vector<uint8_t> ValueRecord(const Hv::Value &v, KEY_VALUE_INFORMATION_CLASS cls, ULONG *fixed) {
    const ULONG name_bytes = static_cast<ULONG>(v.name.size() * sizeof(WCHAR));
    const ULONG data_bytes = static_cast<ULONG>(v.data.size());
    std::vector<uint8_t> record;
    switch (cls) {
    case KeyValueBasicInformation:
        *fixed = FIELD_OFFSET(KEY_VALUE_BASIC_INFORMATION, Name);
        record.resize(*fixed + name_bytes);
        Put(record, FIELD_OFFSET(KEY_VALUE_BASIC_INFORMATION, Type), ULONG(v.type));
        Put(record, FIELD_OFFSET(KEY_VALUE_BASIC_INFORMATION, NameLength), name_bytes);
        std::memcpy(record.data() + *fixed, v.name.data(), name_bytes);
        break;
    case KeyValueFullInformation: {
        *fixed = FIELD_OFFSET(KEY_VALUE_FULL_INFORMATION, Name);
        // The data starts on a pointer boundary after the name.
        ULONG data_offset = (*fixed + name_bytes + 7) & ~7u;
        record.resize(data_offset + data_bytes);
        Put(record, FIELD_OFFSET(KEY_VALUE_FULL_INFORMATION, Type), ULONG(v.type));
        Put(record, FIELD_OFFSET(KEY_VALUE_FULL_INFORMATION, DataOffset), data_offset);
        Put(record, FIELD_OFFSET(KEY_VALUE_FULL_INFORMATION, DataLength), data_bytes);
        Put(record, FIELD_OFFSET(KEY_VALUE_FULL_INFORMATION, NameLength), name_bytes);
        std::memcpy(record.data() + *fixed, v.name.data(), name_bytes);
        if (data_bytes) std::memcpy(record.data() + data_offset, v.data.data(), data_bytes);
        break;
    }
    default:
        *fixed = FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, Data);
        record.resize(*fixed + data_bytes);
        Put(record, FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, Type), ULONG(v.type));
        Put(record, FIELD_OFFSET(KEY_VALUE_PARTIAL_INFORMATION, DataLength), data_bytes);
        if (data_bytes) std::memcpy(record.data() + *fixed, v.data.data(), data_bytes);
        break;
    }
    return record;
}

bool ValidValueClass(KEY_VALUE_INFORMATION_CLASS cls) {
    return cls == KeyValueBasicInformation || cls == KeyValueFullInformation || cls == KeyValuePartialInformation;
}

}  // namespace

machine::RegistryHive &Hive() {
    machine::MachineRoot *root = machine::MachineRoot::Current();
    if (!root) {
        std::fprintf(stderr, "registry used with no machine root: make a machine::MachineRoot current first\n");
        std::abort();
    }
    return root->Registry();
}

NTSTATUS InsertKeyHandle(const machine::RegistryHive::KeyPtr &key, ACCESS_MASK access, bool kernel_handle,
                         HANDLE *handle) {
    machine::KernelObject *object = machine::KernelObject::Create(&g_key_type.type, sizeof(KeyBody));
    auto *body = new (object->Body()) KeyBody{key, MapGeneric(access)};
    *handle = InsertHandle(body, kernel_handle);
    object->Dereference();
    return STATUS_SUCCESS;
}

}  // namespace km::io

using namespace km::io;

NTSTATUS ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes) {
    PAGED_CODE();
    *KeyHandle = nullptr;
    Hv::KeyPtr base;
    std::u16string path;
    NTSTATUS status = Locate(ObjectAttributes, &base, &path);
    if (!NT_SUCCESS(status)) return status;
    Hv::Result r;
    Hv::KeyPtr key = Hive().OpenKey(base, path, &r);
    if (!key) return FromResult(r);
    return InsertKeyHandle(key, DesiredAccess, (ObjectAttributes->Attributes & OBJ_KERNEL_HANDLE) != 0, KeyHandle);
}

NTSTATUS ZwCreateKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                     ULONG TitleIndex, PUNICODE_STRING Class, ULONG CreateOptions, PULONG Disposition) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(TitleIndex);
    UNREFERENCED_PARAMETER(Class);
    UNREFERENCED_PARAMETER(CreateOptions);  // volatile keys are kept like the others
    *KeyHandle = nullptr;
    Hv::KeyPtr base;
    std::u16string path;
    NTSTATUS status = Locate(ObjectAttributes, &base, &path);
    if (!NT_SUCCESS(status)) return status;
    // Only the last key of the path is created; its parent must exist.
    size_t slash = path.rfind(u'\\');
    if (slash != std::u16string::npos) {
        Hv::Result r;
        base = Hive().OpenKey(base, std::u16string_view(path).substr(0, slash), &r);
        if (!base) return FromResult(r);
        path.erase(0, slash + 1);
    }
    if (path.empty()) return STATUS_OBJECT_NAME_INVALID;
    bool created = false;
    Hv::Result r;
    Hv::KeyPtr key = Hive().CreateKey(base, path, &created, &r);
    if (!key) return FromResult(r);
    if (Disposition) *Disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return InsertKeyHandle(key, DesiredAccess, (ObjectAttributes->Attributes & OBJ_KERNEL_HANDLE) != 0, KeyHandle);
}

NTSTATUS ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                         ULONG Length, PULONG ResultLength) {
    PAGED_CODE();
    if (ResultLength) *ResultLength = 0;
    if (!ValidValueClass(KeyValueInformationClass)) return STATUS_INVALID_PARAMETER;
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, KEY_QUERY_VALUE, &key);
    if (!NT_SUCCESS(status)) return status;
    auto value = Hive().QueryValue(key->key, View(ValueName));
    ObDereferenceObject(key);
    if (!value) return STATUS_OBJECT_NAME_NOT_FOUND;
    ULONG fixed;
    auto record = ValueRecord(*value, KeyValueInformationClass, &fixed);
    return Answer(record, fixed, KeyValueInformation, Length, ResultLength);
}

NTSTATUS ZwEnumerateValueKey(HANDLE KeyHandle, ULONG Index, KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass,
                             PVOID KeyValueInformation, ULONG Length, PULONG ResultLength) {
    PAGED_CODE();
    if (ResultLength) *ResultLength = 0;
    if (!ValidValueClass(KeyValueInformationClass)) return STATUS_INVALID_PARAMETER;
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, KEY_QUERY_VALUE, &key);
    if (!NT_SUCCESS(status)) return status;
    auto value = Hive().ValueAt(key->key, Index);
    ObDereferenceObject(key);
    if (!value) return STATUS_NO_MORE_ENTRIES;
    ULONG fixed;
    auto record = ValueRecord(*value, KeyValueInformationClass, &fixed);
    return Answer(record, fixed, KeyValueInformation, Length, ResultLength);
}

NTSTATUS ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG TitleIndex, ULONG Type, PVOID Data,
                       ULONG DataSize) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(TitleIndex);
    if (!Data && DataSize) return STATUS_INVALID_PARAMETER;
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, KEY_SET_VALUE, &key);
    if (!NT_SUCCESS(status)) return status;
    status = FromResult(Hive().SetValue(key->key, View(ValueName), Type, Data, DataSize));
    ObDereferenceObject(key);
    return status;
}

NTSTATUS ZwEnumerateKey(HANDLE KeyHandle, ULONG Index, KEY_INFORMATION_CLASS KeyInformationClass,
                        PVOID KeyInformation, ULONG Length, PULONG ResultLength) {
    PAGED_CODE();
    if (ResultLength) *ResultLength = 0;
    if (KeyInformationClass != KeyBasicInformation) return STATUS_INVALID_PARAMETER;
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, KEY_ENUMERATE_SUB_KEYS, &key);
    if (!NT_SUCCESS(status)) return status;
    auto name = Hive().SubKeyAt(key->key, Index);
    ObDereferenceObject(key);
    if (!name) return STATUS_NO_MORE_ENTRIES;
    const ULONG fixed = FIELD_OFFSET(KEY_BASIC_INFORMATION, Name);
    const ULONG name_bytes = static_cast<ULONG>(name->size() * sizeof(WCHAR));
    std::vector<uint8_t> record(fixed + name_bytes);
    Put(record, FIELD_OFFSET(KEY_BASIC_INFORMATION, NameLength), name_bytes);
    std::memcpy(record.data() + fixed, name->data(), name_bytes);
    return Answer(record, fixed, KeyInformation, Length, ResultLength);
}

NTSTATUS ZwQueryKey(HANDLE KeyHandle, KEY_INFORMATION_CLASS KeyInformationClass, PVOID KeyInformation, ULONG Length,
                    PULONG ResultLength) {
    PAGED_CODE();
    if (ResultLength) *ResultLength = 0;
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, KEY_QUERY_VALUE, &key);
    if (!NT_SUCCESS(status)) return status;
    std::vector<uint8_t> record;
    ULONG fixed = 0;
    if (KeyInformationClass == KeyBasicInformation) {
        std::u16string name = Hive().Name(key->key);
        fixed = FIELD_OFFSET(KEY_BASIC_INFORMATION, Name);
        record.resize(fixed + name.size() * sizeof(WCHAR));
        Put(record, FIELD_OFFSET(KEY_BASIC_INFORMATION, NameLength), ULONG(name.size() * sizeof(WCHAR)));
        std::memcpy(record.data() + fixed, name.data(), name.size() * sizeof(WCHAR));
    } else if (KeyInformationClass == KeyFullInformation) {
        fixed = FIELD_OFFSET(KEY_FULL_INFORMATION, Class);
        record.resize(fixed);
        ULONG sub_keys = static_cast<ULONG>(Hive().SubKeyCount(key->key));
        ULONG values = static_cast<ULONG>(Hive().ValueCount(key->key));
        ULONG max_name = 0, max_value_name = 0, max_data = 0;
        for (ULONG i = 0; i < sub_keys; ++i) {
            max_name = std::max<ULONG>(max_name, ULONG(Hive().SubKeyAt(key->key, i)->size() * sizeof(WCHAR)));
        }
        for (ULONG i = 0; i < values; ++i) {
            auto v = Hive().ValueAt(key->key, i);
            max_value_name = std::max<ULONG>(max_value_name, ULONG(v->name.size() * sizeof(WCHAR)));
            max_data = std::max<ULONG>(max_data, ULONG(v->data.size()));
        }
        Put(record, FIELD_OFFSET(KEY_FULL_INFORMATION, ClassOffset), ULONG(0xFFFFFFFF));
        Put(record, FIELD_OFFSET(KEY_FULL_INFORMATION, SubKeys), sub_keys);
        Put(record, FIELD_OFFSET(KEY_FULL_INFORMATION, MaxNameLen), max_name);
        Put(record, FIELD_OFFSET(KEY_FULL_INFORMATION, Values), values);
        Put(record, FIELD_OFFSET(KEY_FULL_INFORMATION, MaxValueNameLen), max_value_name);
        Put(record, FIELD_OFFSET(KEY_FULL_INFORMATION, MaxValueDataLen), max_data);
    } else {
        ObDereferenceObject(key);
        return STATUS_INVALID_PARAMETER;
    }
    ObDereferenceObject(key);
    return Answer(record, fixed, KeyInformation, Length, ResultLength);
}

NTSTATUS ZwDeleteKey(HANDLE KeyHandle) {
    PAGED_CODE();
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, DELETE, &key);
    if (!NT_SUCCESS(status)) return status;
    status = FromResult(Hive().DeleteKey(key->key));
    ObDereferenceObject(key);
    return status;
}

NTSTATUS ZwDeleteValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName) {
    PAGED_CODE();
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, KEY_SET_VALUE, &key);
    if (!NT_SUCCESS(status)) return status;
    status = FromResult(Hive().DeleteValue(key->key, View(ValueName)));
    ObDereferenceObject(key);
    return status;
}

NTSTATUS ZwFlushKey(HANDLE KeyHandle) {
    PAGED_CODE();
    KeyBody *key;
    NTSTATUS status = ReferenceKey(KeyHandle, 0, &key);
    if (!NT_SUCCESS(status)) return status;
    ObDereferenceObject(key);
    Hive().Flush();
    return STATUS_SUCCESS;
}
