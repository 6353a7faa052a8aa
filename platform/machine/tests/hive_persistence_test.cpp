#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "machine/machine_root.h"
#include "machine/registry_hive.h"

using machine::RegistryHive;
using machine::TemporaryDirectory;

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> b) { return std::vector<uint8_t>(b.begin(), b.end()); }

struct Sample {
    std::u16string name;
    uint32_t type;
    std::vector<uint8_t> data;
};

// One value of every shape the driver and the programs store, including awkward names.
const std::vector<Sample> &Samples() {
    static const std::vector<Sample> samples = {
        {u"DisableALT", RegistryHive::kBinary, Bytes({1, 0, 0, 0})},
        {u"", RegistryHive::kString, Bytes({'d', 0, 'e', 0, 'f', 0, 0, 0})},
        {u"Name\twith\ttabs %41 and \u00e9", RegistryHive::kDword, Bytes({0x78, 0x56, 0x34, 0x12})},
        {u"Outputs", RegistryHive::kMultiString, Bytes({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
        {u"Empty", RegistryHive::kBinary, {}},
        {u"Odd", 0x12345, Bytes({0, 0xFF, 0x0A, 0x0D, 0x25})},  // type and bytes as given
    };
    return samples;
}

}  // namespace

TEST(HivePersistence, ValuesAndEmptyKeysSurviveANewHiveOnTheSameFile) {
    TemporaryDirectory dir;
    const auto file = dir.Path() / "registry.hive";
    {
        RegistryHive hive(file);
        auto key = hive.CreateKey(hive.Root(), u"Machine\\Software\\Klevra\\Settings");
        ASSERT_TRUE(key);
        for (const auto &s : Samples()) {
            ASSERT_EQ(hive.SetValue(key, s.name, s.type, s.data.data(), s.data.size()), RegistryHive::Result::kOk);
        }
        ASSERT_TRUE(hive.CreateKey(hive.Root(), u"User\\Empty Key"));
    }
    RegistryHive hive(file);
    auto key = hive.OpenKey(hive.Root(), u"machine\\SOFTWARE\\klevra\\settings");
    ASSERT_TRUE(key);
    ASSERT_EQ(hive.ValueCount(key), Samples().size());
    for (size_t i = 0; i < Samples().size(); ++i) {
        const auto &s = Samples()[i];
        auto v = hive.ValueAt(key, i);  // creation order kept
        ASSERT_TRUE(v);
        EXPECT_TRUE(v->name == s.name) << i;
        EXPECT_EQ(v->type, s.type) << i;
        EXPECT_EQ(v->data, s.data) << i;
    }
    EXPECT_TRUE(hive.OpenKey(hive.Root(), u"User\\EMPTY KEY"));
}

TEST(HivePersistence, NamesMatchWithoutCaseAndKeepTheirFirstSpelling) {
    TemporaryDirectory dir;
    RegistryHive hive(dir.Path() / "registry.hive");
    auto key = hive.CreateKey(hive.Root(), u"Machine\\Software\\Klevra");
    bool created = true;
    EXPECT_EQ(hive.CreateKey(hive.Root(), u"MACHINE\\software\\KLEVRA", &created), key);
    EXPECT_FALSE(created);
    uint32_t one = 1, two = 2;
    hive.SetValue(key, u"DisableALT", RegistryHive::kBinary, &one, 4);
    hive.SetValue(key, u"DisableAlt", RegistryHive::kDword, &two, 4);
    ASSERT_EQ(hive.ValueCount(key), 1u);
    auto v = hive.QueryValue(key, u"disablealt");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->name == u"DisableALT");
    EXPECT_EQ(v->type, RegistryHive::kDword);
    EXPECT_EQ(v->data, Bytes({2, 0, 0, 0}));
    EXPECT_TRUE(hive.Path(key) == u"Machine\\Software\\Klevra");
}

TEST(HivePersistence, SubKeysEnumerateInNameOrderValuesInCreationOrder) {
    TemporaryDirectory dir;
    RegistryHive hive(dir.Path() / "registry.hive");
    auto key = hive.CreateKey(hive.Root(), u"Machine\\E");
    for (const char16_t *name : {u"beta", u"Alpha", u"GAMMA", u"_under"}) hive.CreateKey(key, name);
    std::vector<std::u16string> keys;
    for (size_t i = 0; auto name = hive.SubKeyAt(key, i); ++i) keys.push_back(*name);
    // Upper-case order: '_' (0x5F) sorts after the letters.
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"GAMMA", u"_under"}));
    for (const char16_t *name : {u"z", u"a", u"m"}) hive.SetValue(key, name, RegistryHive::kNone, nullptr, 0);
    EXPECT_TRUE(hive.ValueAt(key, 0)->name == u"z");
    EXPECT_TRUE(hive.ValueAt(key, 2)->name == u"m");
    EXPECT_FALSE(hive.ValueAt(key, 3));
}

TEST(HivePersistence, DeleteRefusesKeysWithSubKeysAndLeavesHoldersADeletedKey) {
    TemporaryDirectory dir;
    RegistryHive hive(dir.Path() / "registry.hive");
    auto parent = hive.CreateKey(hive.Root(), u"Machine\\P");
    auto child = hive.CreateKey(parent, u"C");
    EXPECT_EQ(hive.DeleteKey(parent), RegistryHive::Result::kHasSubKeys);
    EXPECT_EQ(hive.DeleteKey(child), RegistryHive::Result::kOk);
    EXPECT_TRUE(hive.IsDeleted(child));
    EXPECT_EQ(hive.SetValue(child, u"x", RegistryHive::kDword, "abcd", 4), RegistryHive::Result::kDeleted);
    EXPECT_FALSE(hive.OpenKey(parent, u"C"));
    EXPECT_EQ(hive.DeleteKey(child), RegistryHive::Result::kDeleted);
    EXPECT_EQ(hive.DeleteValue(parent, u"missing"), RegistryHive::Result::kNotFound);
}

TEST(HivePersistence, MalformedPathsAreInvalidNotMissing) {
    TemporaryDirectory dir;
    RegistryHive hive(dir.Path() / "registry.hive");
    for (const char16_t *path : {u"Machine\\\\Software", u"Machine\\", u"\\Machine"}) {
        RegistryHive::Result r;
        EXPECT_FALSE(hive.CreateKey(hive.Root(), path, nullptr, &r));
        EXPECT_EQ(r, RegistryHive::Result::kInvalidName);
    }
    RegistryHive::Result r;
    EXPECT_FALSE(hive.OpenKey(hive.Root(), u"Machine\\Nothing", &r));
    EXPECT_EQ(r, RegistryHive::Result::kNotFound);
}

TEST(HivePersistence, DamagedFileStartsEmptyAndIsKeptAside) {
    TemporaryDirectory dir;
    const auto file = dir.Path() / "registry.hive";
    std::ofstream(file) << "klevra-hive 1\nV\tno key\t4\t00\n";
    RegistryHive hive(file);
    EXPECT_TRUE(hive.OpenKey(hive.Root(), u"Machine"));
    EXPECT_EQ(hive.SubKeyCount(hive.OpenKey(hive.Root(), u"Machine")), 0u);
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".bad"));
}
