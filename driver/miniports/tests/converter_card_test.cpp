// The converter device in the driver started on the card: its record slots, its topology's
// controls and private set answering through the audio stack, and its name written into the
// render endpoint of "CP_Wave" when a client negotiates a format.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "booted_card_fixture.h"
#include "klevra_control.h"
#include "km/control.h"
#include "machine/wide_text.h"
#include "pool_tags.h"
#include "portcls/audio_stack.h"

namespace {

const LONG kDb = 65536;
const char16_t kStore[] = u"Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const char16_t kEndpoint[] = u"{0000000C-0000-0000-0000-000000000000}";
const char16_t kFilterPathValue[] = u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
const char16_t kPortNameValue[] = u"{b3f8fa53-0004-438e-9003-51a46e139bfc},6";

class ConverterCard : public miniportstest::BootedCard {
protected:
    ~ConverterCard() override {
        wave_.reset();
        topology_.reset();
    }

    // Plugs the card, puts the audio service's endpoint of "CP_Wave" into the store and starts the
    // driver with the converter device wanted.
    void BootWithConverter() {
        Plug();
        std::string path = card_->InstanceId();
        for (char &c : path)
            if (c == '\\') c = '#';
        const std::u16string filter =
            machine::Utf8ToUtf16("\\\\?\\" + path + "#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\CP_Wave");
        machine::RegistryHive &hive = session_->Root().Registry();
        auto properties = hive.CreateKey(hive.Root(), std::u16string(kStore) + u"\\" + kEndpoint + u"\\Properties");
        hive.SetValue(properties, kFilterPathValue, machine::RegistryHive::kString, filter.c_str(),
                      (filter.size() + 1) * 2);
        Preset(u"ConvMiniport", 1);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        topology_ = OpenFilter(u"CP_Topology");
        wave_ = OpenFilter(u"CP_Wave");
        ASSERT_NE(topology_, nullptr);
        ASSERT_NE(wave_, nullptr);
    }

    std::optional<std::u16string> PortName() {
        machine::RegistryHive &hive = session_->Root().Registry();
        auto key = hive.OpenKey(hive.Root(), std::u16string(kStore) + u"\\" + kEndpoint + u"\\Properties");
        auto value = key ? hive.QueryValue(key, kPortNameValue) : std::nullopt;
        if (!value) return std::nullopt;
        std::u16string text(value->data.size() / 2, u'\0');
        std::memcpy(text.data(), value->data.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }

    NTSTATUS Node(ULONG id, ULONG verb, ULONG node, LONG channel, LONG *value) {
        ULONG size = sizeof(*value);
        return topology_->NodeProperty(KSPROPSETID_Audio, id, verb, node, &channel, sizeof(channel), value, &size);
    }

    std::unique_ptr<pcsim::KsFilter> topology_, wave_;
};

TEST_F(ConverterCard, TopologyControlsAndPrivateSetAnswer) {
    BootWithConverter();
    EXPECT_NE(Record()->MiniportInternal[kDeviceSlotConverter], nullptr);
    EXPECT_NE(Record()->WavePort[kDeviceSlotConverter], nullptr);

    // Windows 7: sum, master volume, master mute.
    ASSERT_EQ(topology_->Descriptor()->NodeCount, 3u);
    LONG value = -9 * kDb;
    ASSERT_EQ(Node(KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_SET, 1, -1, &value), STATUS_SUCCESS);
    for (LONG channel : {0, 1}) {
        value = 0;
        ASSERT_EQ(Node(KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, 1, channel, &value), STATUS_SUCCESS);
        EXPECT_EQ(value, -9 * kDb) << "channel " << channel;
    }
    // Kept under the converter's own names.
    for (const char16_t *name : {u"MasterVol4L", u"MasterVol4R"}) {
        auto stored = Setting(name);
        ASSERT_TRUE(stored.has_value()) << machine::Utf16ToUtf8(name);
        LONG level = 0;
        std::memcpy(&level, stored->data.data(), sizeof(level));
        EXPECT_EQ(level, -9 * kDb);
    }
    value = 1;
    ASSERT_EQ(Node(KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_SET, 2, 0, &value), STATUS_SUCCESS);
    ASSERT_EQ(Node(KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET, 2, 0, &(value = 0)), STATUS_SUCCESS);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(Node(KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET, 2, 1, &(value = 7)), STATUS_SUCCESS);
    EXPECT_EQ(value, 0) << "only the left channel was muted";

    ULONG identity[3] = {};
    KSPROPERTY item = {ConverterControlPropertySet, ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_GET};
    ULONG size = sizeof(identity);
    ASSERT_EQ(topology_->Property(&item, sizeof(item), identity, &size), STATUS_SUCCESS);
    EXPECT_EQ(identity[0] >> 16, 0x7777u);
    EXPECT_EQ(identity[2], 7777u);

    ComponentVersionRecord text = {};
    text.Selector = 1;
    item.Id = ControlItem::ComponentVersionProperty;
    item.Flags = KSPROPERTY_TYPE_SET;
    size = sizeof(text);
    ASSERT_EQ(topology_->Property(&item, sizeof(item), &text, &size), STATUS_SUCCESS);
    item.Flags = KSPROPERTY_TYPE_GET;
    size = sizeof(text);
    ASSERT_EQ(topology_->Property(&item, sizeof(item), &text, &size), STATUS_SUCCESS);
    EXPECT_STREQ(text.Text, "7.12.8.1794");

    // Removal gives back every block of the converter's tags.
    topology_.reset();
    wave_.reset();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    for (ULONG tag : {KlevraPoolTag("CvPo"), KlevraPoolTag("CvWv"), KlevraPoolTag("CvTo"), KlevraPoolTag("CvSt")})
        EXPECT_EQ(km::pool::LiveBlocks(tag), 0u) << std::hex << tag;
}

TEST_F(ConverterCard, NegotiatingAFormatWritesTheEndpointName) {
    BootWithConverter();
    EXPECT_EQ(PortName(), std::nullopt) << "nothing before a client asks";
    const KSPIN_DESCRIPTOR &pin = wave_->Descriptor()->Pins[0].KsPinDescriptor;
    std::vector<BYTE> format;
    ASSERT_EQ(wave_->Intersect(0, pin.DataRanges[0], &format), STATUS_SUCCESS);
    EXPECT_EQ(PortName(), u"Vantrel Talvine HD Converter");
}

}  // namespace
