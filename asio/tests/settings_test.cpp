// The per-user "Params" key: what a new driver object takes from it, and what later calls reread.
#include <vector>

#include "pelvox_fixture.h"

namespace pelvoxtest {
namespace {

class SettingsTest : public PelvoxTest {
protected:
    // Sizes, rate, sample type and channel names of a new object.
    struct Seen {
        LONG min = 0, pref = 0;
        ASIOSampleRate rate = 0;
        ASIOSampleType type = -1;
        std::string output3, input1;
    };
    Seen Look() {
        Seen seen;
        IASIO *driver = CreateDriver(Module(), kKessoClsid);
        EXPECT_NE(driver, nullptr);
        if (!driver) return seen;
        driver->getBufferSize(&seen.min, nullptr, &seen.pref, nullptr);
        driver->getSampleRate(&seen.rate);
        ASIOChannelInfo out{3, ASIOFalse, 0, 0, 0, {}}, in{1, ASIOTrue, 0, 0, 0, {}};
        if (driver->getChannelInfo(&out) == ASE_OK) {
            seen.type = out.type;
            seen.output3 = out.name;
        }
        if (driver->getChannelInfo(&in) == ASE_OK) seen.input1 = in.name;
        driver->Release();
        return seen;
    }
};

TEST_F(SettingsTest, NewObjectTakesTheUsersValuesWithTheirFallbacks) {
    Start();
    struct Case {
        const char *what;
        std::vector<std::pair<const char *, DWORD>> values;
        std::vector<std::pair<const char *, std::string>> strings;
        LONG min, pref;
        ASIOSampleRate rate;
        ASIOSampleType type;
        const char *output3, *input1;
    };
    const Case cases[] = {
        {"defaults", {}, {}, 4, 480, 48000, ASIOSTInt16LSB, "Rs", "IN-01"},
        {"block samples 0", {{"KrnlBlockSamples", 0}}, {}, 4, 480, 48000, ASIOSTInt16LSB, "Rs", "IN-01"},
        {"block samples 4096", {{"KrnlBlockSamples", 4096}}, {}, 4, 480, 48000, ASIOSTInt16LSB, "Rs", "IN-01"},
        {"block samples 2048", {{"KrnlBlockSamples", 2048}}, {}, 2048, 480, 48000, ASIOSTInt16LSB, "Rs", "IN-01"},
        {"latency 20 is the last entry", {{"LatencySel", 20}}, {}, 4, 3840, 48000, ASIOSTInt16LSB, "Rs", "IN-01"},
        {"1 ms", {{"LatencySel", 0}}, {}, 4, 48, 48000, ASIOSTInt16LSB, "Rs", "IN-01"},
        {"44.1 kHz rounds up to 4", {{"SamplingRate", 44100}}, {}, 4, 444, 44100, ASIOSTInt16LSB, "Rs", "IN-01"},
        {"24-bit", {{"BitDepth", 24}}, {}, 4, 480, 48000, ASIOSTInt24LSB, "Rs", "IN-01"},
        {"32-bit", {{"BitDepth", 32}}, {}, 4, 480, 48000, ASIOSTInt32LSB, "Rs", "IN-01"},
        {"name prefixes", {}, {{"OutputName", "Spk"}, {"InputName", "Mic"}}, 4, 480, 48000, ASIOSTInt16LSB, "Spk03",
         "Mic01"},
        {"a prefix too long for the name", {}, {{"OutputName", std::string(40, 'x')}}, 4, 480, 48000,
         ASIOSTInt16LSB, "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "IN-01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteKeyA(HKEY_CURRENT_USER, kKessoParams);
        ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kKessoParams));
        // The latency index is the process's: a missing value keeps the last one read.
        WriteDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel", 5);
        for (auto &[name, value] : c.values) WriteDword(HKEY_CURRENT_USER, kKessoParams, name, value);
        for (auto &[name, text] : c.strings) WriteString(HKEY_CURRENT_USER, kKessoParams, name, text);
        const Seen seen = Look();
        EXPECT_EQ(seen.min, c.min);
        EXPECT_EQ(seen.pref, c.pref);
        EXPECT_EQ(seen.rate, c.rate);
        EXPECT_EQ(seen.type, c.type);
        EXPECT_EQ(seen.output3, c.output3);
        EXPECT_EQ(seen.input1, c.input1);
    }
    // A missing key is made by the object, which then keeps its defaults.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKessoParams);
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kKessoParams));
    EXPECT_EQ(Look().pref, 480);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kKessoParams));
}

TEST_F(SettingsTest, CreateBuffersRereadsWidthAndLatencyAnotherProgramWrote) {
    Start();
    IASIO *driver = CreateDriver(Module(), kKessoClsid);
    ASSERT_NE(driver, nullptr);
    LONG pref = 0;
    driver->getBufferSize(nullptr, nullptr, &pref, nullptr);
    ASSERT_EQ(pref, 480);

    WriteDword(HKEY_CURRENT_USER, kKessoParams, "LatencySel", 6);  // 20 ms
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepth", 32);
    // Until buffers are made the object keeps what it read.
    driver->getBufferSize(nullptr, nullptr, &pref, nullptr);
    EXPECT_EQ(pref, 480);

    BufferSet set(1, 1);
    ASSERT_EQ(driver->createBuffers(set.infos, set.count, 960, HostCallbacks()), ASE_OK);
    driver->getBufferSize(nullptr, nullptr, &pref, nullptr);
    EXPECT_EQ(pref, 960);
    LONG in_latency = 0, out_latency = 0;
    driver->getLatencies(&in_latency, &out_latency);
    EXPECT_EQ(in_latency, 960);
    EXPECT_EQ(out_latency, 1920);
    EXPECT_EQ(static_cast<char *>(set.infos[1].buffers[1]) - static_cast<char *>(set.infos[1].buffers[0]), 960 * 4);
    ASIOChannelInfo info{0, ASIOFalse, 0, 0, 0, {}};
    ASSERT_EQ(driver->getChannelInfo(&info), ASE_OK);
    EXPECT_EQ(info.type, ASIOSTInt32LSB);
    EXPECT_EQ(info.isActive, ASIOTrue);

    // An unusable width in the key refuses the buffers.
    WriteDword(HKEY_CURRENT_USER, kKessoParams, "BitDepth", 20);
    EXPECT_EQ(driver->createBuffers(set.infos, set.count, 960, HostCallbacks()), ASE_InvalidParameter);
    EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, kKessoParams, "BufferCreated"), 0u);
    EXPECT_EQ(driver->Release(), 0u);
}

}  // namespace
}  // namespace pelvoxtest
