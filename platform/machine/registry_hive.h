// The machine's registry: one hive per machine, shared by the kernel's Zw* calls and the user-mode
// registry API. Key and value names compare without case and keep the case they were created
// with; value data is kept as raw bytes with its type, exactly as written. The hive lives in a file
// under the machine root and is reloaded when a machine is made again from the same root.
//
// The top-level keys are "Machine" and "User" (\Registry\Machine and \Registry\User).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

class RegistryHive {
public:
    // Value types as the registry numbers them.
    static constexpr uint32_t kNone = 0, kString = 1, kExpandString = 2, kBinary = 3, kDword = 4,
                              kMultiString = 7, kQword = 11;

    struct Value {
        std::u16string name;
        uint32_t type = kNone;
        std::vector<uint8_t> data;
    };

    enum class Result { kOk, kNotFound, kInvalidName, kHasSubKeys, kDeleted };

    class Key;  // a node of the tree; stays valid (marked deleted) after DeleteKey
    using KeyPtr = std::shared_ptr<Key>;

    // Loads the file when it exists (a damaged file starts an empty hive and is kept aside as
    // <file>.bad); the hive is written back by Flush and on destruction.
    explicit RegistryHive(std::filesystem::path file);
    ~RegistryHive();
    RegistryHive(const RegistryHive &) = delete;
    RegistryHive &operator=(const RegistryHive &) = delete;

    KeyPtr Root();

    // path: names separated by single backslashes, relative to from (empty: from itself).
    KeyPtr OpenKey(const KeyPtr &from, std::u16string_view path, Result *result = nullptr);
    // Creates the missing keys along path; created tells whether the last one is new.
    KeyPtr CreateKey(const KeyPtr &from, std::u16string_view path, bool *created = nullptr,
                     Result *result = nullptr);
    // A key with sub keys is not deleted (kHasSubKeys).
    Result DeleteKey(const KeyPtr &key);
    bool IsDeleted(const KeyPtr &key);
    std::u16string Name(const KeyPtr &key);
    // "Machine\Software\..." from the root.
    std::u16string Path(const KeyPtr &key);

    Result SetValue(const KeyPtr &key, std::u16string_view name, uint32_t type, const void *data, size_t size);
    std::optional<Value> QueryValue(const KeyPtr &key, std::u16string_view name);
    Result DeleteValue(const KeyPtr &key, std::u16string_view name);

    // Sub keys enumerate in case-insensitive name order, values in the order they were created.
    std::optional<std::u16string> SubKeyAt(const KeyPtr &key, size_t index);
    std::optional<Value> ValueAt(const KeyPtr &key, size_t index);
    size_t SubKeyCount(const KeyPtr &key);
    size_t ValueCount(const KeyPtr &key);

    // Writes the hive to its file when it changed since the last write.
    void Flush();
    const std::filesystem::path &File() const { return file_; }

private:
    bool Load();
    void Save();
    KeyPtr Walk(const KeyPtr &from, std::u16string_view path, bool create, bool *created, Result *result);

    std::recursive_mutex lock_;
    std::filesystem::path file_;
    KeyPtr root_;
    bool dirty_ = false;
};

}  // namespace machine
