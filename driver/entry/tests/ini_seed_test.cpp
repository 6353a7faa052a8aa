// The INI seed: versions, the scrambled container, the card's sections and the value-line forms,
// imported into the machine's hive.
#include "core_fixture.h"

#include <cstdio>
#include <fstream>

#include "ini_seed.h"
#include "machine/wide_text.h"

namespace coretest {
namespace {

using Bytes = std::vector<uint8_t>;

class IniSeed : public CoreMachine {
protected:
    // Lines joined with CR LF.
    static std::string Text(std::initializer_list<std::string> lines) {
        std::string text;
        for (const std::string &l : lines) text += l + "\r\n";
        return text;
    }
    std::string CardKey(bool upper) {
        HardwareIdRecord r = {};
        InitHardwareIdRecord(&r);
        r.SubsystemVendor = machine::card::DefaultBoard().subsystem_vendor;
        r.SubsystemDevice = machine::card::DefaultBoard().subsystem_device;
        char key[48];
        BuildIniHardwareKey(&r, key, sizeof(key));
        std::string s = key;
        if (upper)
            for (size_t i = 4; i < s.size(); ++i) s[i] = char(std::toupper(static_cast<unsigned char>(s[i])));
        return s;
    }
    // A seed for this card: its version and the card's section holding Gain.
    std::string Seed(unsigned version, unsigned gain) {
        return Text({"[VERSION]", "Version = " + std::to_string(version), "", "[VANTREL]", CardKey(false) + " = Card",
                     "", "[Card]", "Gain = " + std::to_string(gain)});
    }
    void WriteFile(const std::u16string &name, const std::string &bytes) {
        std::ofstream out(*root_->HostPath(name), std::ios::binary);
        out << bytes;
    }
    void WritePlain(const std::string &text) { WriteFile(u"\\SystemRoot\\klevra.ini", text); }
    // The container: some leading bytes, then the scrambled marker, length field, CR LF and text.
    void WriteContainer(const std::string &text) {
        char field[11];
        std::snprintf(field, sizeof(field), "%010zu", text.size());
        std::string embedded = std::string("IniLength=") + field + "\r\n" + text;
        for (char &c : embedded) c = char(uint8_t(c) ^ KLEVRA_INI_SCRAMBLE_KEY);
        WriteFile(u"\\SystemRoot\\system32\\klevra.dll", std::string(5000, 'M') + embedded + std::string(300, 'Z'));
    }
    void Import() { ImportIniSeed(Fdo(), &g_fake.seenHardwareId); }
    ULONG Number(const std::u16string &name, const std::u16string &sub = u"") {
        auto v = Setting(name, sub);
        if (!v || v->data.size() != 4) return 0xFFFFFFFF;
        return ULONG(v->data[0]) | ULONG(v->data[1]) << 8 | ULONG(v->data[2]) << 16 | ULONG(v->data[3]) << 24;
    }
};

TEST_F(IniSeed, NewerPlainFileImportsOnce) {
    WritePlain(Seed(12, 77));
    PresetSetting(u"IniVersion", 11);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(Number(u"Gain"), 77u);
    EXPECT_EQ(Number(u"IniVersion"), 12u);

    // The user's change survives the next start: the seed is not newer any more.
    PresetSetting(u"Gain", 5);
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    removed_ = false;
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(Number(u"Gain"), 5u);
}

TEST_F(IniSeed, ContainerWinsOnlyWhenStrictlyNewer) {
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    struct Case {
        unsigned plain, container;
        ULONG gain, version;
    } cases[] = {{12, 12, 1, 12}, {12, 13, 2, 13}, {0, 4, 2, 4}, {12, 11, 1, 12}};
    for (const Case &c : cases) {
        root_->Registry().DeleteValue(SettingsKey(), u"IniVersion");
        root_->Registry().DeleteValue(SettingsKey(), u"Gain");
        if (c.plain != 0)
            WritePlain(Seed(c.plain, 1));
        else
            std::remove(root_->HostPath(u"\\SystemRoot\\klevra.ini")->c_str());
        WriteContainer(Seed(c.container, 2));
        Import();
        EXPECT_EQ(Number(u"Gain"), c.gain) << c.plain << " vs " << c.container;
        EXPECT_EQ(Number(u"IniVersion"), c.version) << c.plain << " vs " << c.container;
    }
}

TEST_F(IniSeed, ValueLinesLandWithTheirTypeAndLength) {
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    WritePlain(Text({"; the installation's seed", "[VERSION]", "Version = 0x0C", "[VANTREL]",
                     CardKey(true) + "\t=  CardA ; this board", "[CardA]", "Byte = 0x10", "Number = 16",
                     "Wide = 0x0010", "Name = Speakers", "Pos = 1, 2, 3", "", "After = 5", "[Other]", "Foreign = 1",
                     "[CardA:Conv]", "ConvGain = 0x7F"}));
    Import();
    struct Case {
        const char16_t *name;
        const char16_t *sub;
        uint32_t type;
        Bytes data;
    } cases[] = {
        {u"Byte", u"", REG_BINARY, {0x10}},
        {u"Number", u"", REG_BINARY, {16, 0, 0, 0}},
        {u"Wide", u"", REG_BINARY, {0x10, 0, 0, 0}},
        {u"Name", u"", REG_SZ, {'S', 0, 'p', 0, 'e', 0, 'a', 0, 'k', 0, 'e', 0, 'r', 0, 's', 0, 0, 0}},
        {u"Pos", u"", REG_BINARY, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}},
        {u"ConvGain", u"Conv", REG_BINARY, {0x7F}},
    };
    for (const Case &c : cases) {
        auto v = Setting(c.name, c.sub);
        ASSERT_TRUE(v) << machine::Utf16ToUtf8(c.name);
        EXPECT_EQ(v->type, c.type) << machine::Utf16ToUtf8(c.name);
        EXPECT_EQ(v->data, c.data) << machine::Utf16ToUtf8(c.name);
    }
    // The blank line ended the card's first section; another board's section is not ours.
    EXPECT_FALSE(Setting(u"After"));
    EXPECT_FALSE(Setting(u"Foreign"));
    EXPECT_EQ(Number(u"IniVersion"), 12u);
}

TEST_F(IniSeed, CardWithoutDirectoryEntryImportsNothing) {
    WritePlain(Text({"[VERSION]", "Version = 30", "[VANTREL]", "PCI\\VEN_1111&DEV_2222&SUBSYS_33334444 = Card",
                     "[Card]", "Gain = 9"}));
    PresetSetting(u"IniVersion", 3);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_FALSE(Setting(u"Gain"));
    EXPECT_EQ(Number(u"IniVersion"), 3u);
}

TEST(IniValueLine, LinesThatDoNotParse) {
    std::string tooLong = "Big =";
    for (int i = 0; i < 257; ++i) tooLong += " 1";  // 1028 bytes
    const char *lines[] = {"\r\n",        "   \r\n", "; comment\r\n", "NoEquals 5\r\n",
                           "Empty =\r\n", "= 5\r\n", tooLong.c_str()};
    for (const char *line : lines) {
        IniValueLine value;
        EXPECT_FALSE(ParseIniValueLine(line, &value)) << line;
    }
    EXPECT_EQ(ParseIniNumber("0x1F", 4), 0x1Fu);
    EXPECT_EQ(ParseIniNumber("12ab", 4), 12u);
    EXPECT_EQ(ParseIniNumber("x12", 3), 0u);
}

}  // namespace
}  // namespace coretest
