// The digital output device on the driver started on the simulated card: its filters, what its
// wave filter plays on the card's S/PDIF output (PCM with the topology's volumes, AC-3 untouched),
// the switches that silence it, its capture pin, and the endpoint names it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "klevra_control.h"
#include "machine/device_interfaces.h"
#include "machine/os_config.h"
#include "machine/wide_text.h"
#include "portcls/audio_stack.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;

const ULONG kCapturePin = 0;

// 16-bit stereo frames a client writes: a fixed pseudo-random sequence, so that any stretch of it
// is found at one place only.
struct WrittenBytes {
    std::vector<BYTE> bytes;
    ULONG state = 12345;
    void Fill(BYTE *data, ULONG count) {
        for (ULONG i = 0; i < count; ++i) {
            state = state * 1103515245u + 12345u;
            data[i] = BYTE(state >> 16);
        }
        bytes.insert(bytes.end(), data, data + count);
    }
};

KSDATAFORMAT_WAVEFORMATEXTENSIBLE ExtensibleFormat(const GUID &sub, ULONG rate) {
    const ULONG mask = IsEqualGUID(sub, KSDATAFORMAT_SUBTYPE_PCM) ? KSAUDIO_SPEAKER_STEREO : 0;
    return testnodes::KsExtensible(rate, 16, 2, mask, 16, sub);
}

class DigitalDevice : public BootedCard {
protected:
    ~DigitalDevice() override {
        pin_.reset();
        wave_.reset();
        topology_.reset();
    }

    void BootAndOpen() {
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        wave_ = OpenFilter(u"AB_Wave");
        topology_ = OpenFilter(u"AB_Topology");
        ASSERT_NE(wave_, nullptr);
        ASSERT_NE(topology_, nullptr);
    }

    // Opens the render pin with the format and starts it on the written sequence.
    NTSTATUS Play(const KSDATAFORMAT *format) {
        const ULONG pin = RenderPin(*wave_);
        NTSTATUS status = wave_->OpenPin(pin, format, &pin_);
        if (!NT_SUCCESS(status)) return status;
        written_ = std::make_shared<WrittenBytes>();
        auto written = written_;
        pin_->SetRenderSource([written](BYTE *data, ULONG bytes) {
            written->Fill(data, bytes);
            return bytes;
        });
        EXPECT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        return pin_->SetState(KSSTATE_RUN);
    }

    // The KS node of the digital topology with that name (or, for a NULL name, type).
    ULONG Node(const GUID *name, const GUID &type = KSNODETYPE_VOLUME) {
        const PCFILTER_DESCRIPTOR *d = topology_->Descriptor();
        for (ULONG i = 0; i < d->NodeCount; ++i) {
            const PCNODE_DESCRIPTOR &n = d->Nodes[i];
            if (name != nullptr ? (n.Name != nullptr && IsEqualGUID(*n.Name, *name))
                                : (n.Name == nullptr && IsEqualGUID(*n.Type, type)))
                return i;
        }
        ADD_FAILURE() << "no such node";
        return ULONG(-1);
    }
    NTSTATUS SetNode(ULONG id, ULONG node, LONG channel, LONG value) {
        ULONG size = sizeof(value);
        return topology_->NodeProperty(KSPROPSETID_Audio, id, KSPROPERTY_TYPE_SET, node, &channel, sizeof(channel),
                                       &value, &size);
    }

    // What the card's S/PDIF output sends over the next ms, from a fresh capture.
    machine::card::SpdifCapture Listen(ULONG ms) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        return card_->controller().SpdifOutput();
    }

    // Where the output's bytes take up the written sequence: the offset into the written bytes of
    // the output's first non-zero byte, -1 when the output is silent or not a stretch of it.
    long Alignment(const std::vector<uint8_t> &out, size_t *first) {
        size_t at = 0;
        while (at < out.size() && out[at] == 0) ++at;
        *first = at;
        if (at + 64 > out.size()) return -1;
        const std::vector<BYTE> &w = written_->bytes;
        for (size_t i = 0; i + 64 <= w.size(); ++i) {
            if (std::memcmp(&w[i], &out[at], 64) == 0) return long(i);
        }
        return -1;
    }

    std::unique_ptr<pcsim::KsFilter> wave_, topology_;
    std::unique_ptr<pcsim::KsPin> pin_;
    std::shared_ptr<WrittenBytes> written_;
};

// ---- Installation

struct OrderCase {
    const char *Name;
    machine::OsVersion Os;
    int DigitalPortFirst;  // -1: not set
    std::vector<std::string> Expected;
};

class DigitalDeviceOrder : public DigitalDevice, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DigitalDeviceOrder, InstallsWhereDigitalPortFirstPutsIt) {
    const OrderCase &c = GetParam();
    Os(c.Os);
    if (c.DigitalPortFirst >= 0) Preset(u"DigitalPortFirst", ULONG(c.DigitalPortFirst));
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    std::vector<std::string> names;
    for (const pcsim::Subdevice &s : pcsim::ListSubdevices(Fdo())) {
        const std::string name = machine::Utf16ToUtf8(s.name);
        if (name.rfind("AA_", 0) == 0 || name.rfind("AB_", 0) == 0) names.push_back(name);
    }
    EXPECT_EQ(names, c.Expected);
    ASSERT_NE(Record()->MiniportInternal[kDeviceSlotDigital], nullptr);
    WCHAR wave[16] = {}, topology[16] = {};
    ASSERT_EQ(Record()->MiniportInternal[kDeviceSlotDigital]->GetSubdeviceNames(wave, topology), STATUS_SUCCESS);
    EXPECT_EQ(machine::Utf16ToUtf8(reinterpret_cast<const char16_t *>(wave)), "AB_Wave");
}

const std::vector<std::string> kDigitalFirst = {"AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave"};
const std::vector<std::string> kAnalogFirst = {"AA_Topology", "AA_Wave", "AB_Topology", "AB_Wave"};

INSTANTIATE_TEST_SUITE_P(Cases, DigitalDeviceOrder,
                         ::testing::Values(OrderCase{"SevenDefault", machine::OsVersion::kSeven, -1, kDigitalFirst},
                                           OrderCase{"SevenDigitalLast", machine::OsVersion::kSeven, 0, kAnalogFirst},
                                           OrderCase{"XpDefault", machine::OsVersion::kXp, -1, kAnalogFirst},
                                           OrderCase{"XpDigitalFirst", machine::OsVersion::kXp, 1, kDigitalFirst}),
                         [](const auto &info) { return std::string(info.param.Name); });

struct FilterCase {
    const char *Name;
    machine::OsVersion Os;
    ULONG TopologyNodes;
};

class DigitalDeviceFilters : public DigitalDevice, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(DigitalDeviceFilters, OfferTheSpdifFormatsAndTheSpdifJack) {
    Os(GetParam().Os);
    BootAndOpen();
    const PCFILTER_DESCRIPTOR *wave = wave_->Descriptor();
    ASSERT_EQ(wave->PinCount, 4u);
    const ULONG render = RenderPin(*wave_);
    ASSERT_NE(render, ULONG(-1));
    const KSPIN_DESCRIPTOR &pin = wave->Pins[render].KsPinDescriptor;
    ASSERT_EQ(pin.DataRangesCount, 6u);
    struct Range {
        const GUID *Sub;
        ULONG MinRate, MaxRate;
    } expected[] = {
        {&KSDATAFORMAT_SUBTYPE_PCM, 44100, 44100},       {&KSDATAFORMAT_SUBTYPE_PCM, 48000, 48000},
        {&KSDATAFORMAT_SUBTYPE_PCM, 96000, 96000},       {&KSDATAFORMAT_SUBTYPE_PCM, 192000, 192000},
        {&KSDATAFORMAT_SUBTYPE_WMA_SPDIF, 44100, 48000}, {&KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF, 48000, 48000}};
    for (ULONG i = 0; i < 6; ++i) {
        const KSDATARANGE_AUDIO *r = reinterpret_cast<const KSDATARANGE_AUDIO *>(pin.DataRanges[i]);
        EXPECT_TRUE(IsEqualGUID(r->DataRange.SubFormat, *expected[i].Sub)) << i;
        EXPECT_EQ(r->MinimumSampleFrequency, expected[i].MinRate) << i;
        EXPECT_EQ(r->MaximumSampleFrequency, expected[i].MaxRate) << i;
        EXPECT_EQ(r->MaximumChannels, 2u) << i;
    }
    EXPECT_EQ(topology_->Descriptor()->NodeCount, GetParam().TopologyNodes);

    // AC-3 meets the render pin only: 48 kHz stereo 16-bit, no channel mask.
    KSDATARANGE_AUDIO client = {};
    client.DataRange.FormatSize = sizeof(client);
    client.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    client.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF;
    client.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    client.MaximumChannels = 2;
    client.MinimumBitsPerSample = client.MaximumBitsPerSample = 16;
    client.MinimumSampleFrequency = client.MaximumSampleFrequency = 48000;
    std::vector<BYTE> format;
    ASSERT_EQ(wave_->Intersect(render, &client.DataRange, &format), STATUS_SUCCESS);
    ASSERT_EQ(format.size(), sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE));
    const auto *result = reinterpret_cast<const KSDATAFORMAT_WAVEFORMATEXTENSIBLE *>(format.data());
    EXPECT_EQ(result->WaveFormatExt.Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(result->WaveFormatExt.Format.nChannels, 2u);
    EXPECT_EQ(result->WaveFormatExt.Format.wBitsPerSample, 16u);
    EXPECT_EQ(result->WaveFormatExt.dwChannelMask, 0u);
    EXPECT_TRUE(IsEqualGUID(result->WaveFormatExt.SubFormat, KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF));
    EXPECT_NE(wave_->Intersect(kCapturePin, &client.DataRange, &format), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Cases, DigitalDeviceFilters,
                         ::testing::Values(FilterCase{"Seven", machine::OsVersion::kSeven, 7},
                                           FilterCase{"Xp", machine::OsVersion::kXp, 8}),
                         [](const auto &info) { return std::string(info.param.Name); });

// ---- Playing

struct BoardCase {
    const char *Name;
    const char *Board;
};

class DigitalDevicePlays : public DigitalDevice, public ::testing::WithParamInterface<BoardCase> {};

TEST_P(DigitalDevicePlays, PcmReachesTheSpdifOutputAndTheTopologyVolumesActOnIt) {
    Plug(GetParam().Board);
    BootAndOpen();
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = ExtensibleFormat(KSDATAFORMAT_SUBTYPE_PCM, 48000);
    ASSERT_EQ(Play(&format.DataFormat), STATUS_SUCCESS);

    machine::card::SpdifCapture out = Listen(300);
    ASSERT_FALSE(out.segments.empty()) << "nothing left the S/PDIF output";
    for (const auto &s : out.segments) {
        EXPECT_FALSE(s.non_audio);
        EXPECT_EQ(s.rate, 48000u);
    }
    size_t first = 0;
    long at = Alignment(out.bytes, &first);
    ASSERT_GE(at, 0) << "the output is not the client's data";
    const size_t common = std::min(out.bytes.size() - first, written_->bytes.size() - size_t(at));
    ASSERT_GT(common, 48000u * 4 / 10);
    EXPECT_EQ(std::memcmp(&out.bytes[first], &written_->bytes[size_t(at)], common), 0) << "unchanged at full volume";

    // WaveOutVol -6 dB on both channels: every sample at half its level.
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_VOLUMELEVEL, Node(&KSAUDFNAME_WAVE_VOLUME), -1, -6 * 65536), STATUS_SUCCESS);
    scheduler_.Advance(200 * kMillisecond);
    out = Listen(200);
    const double half = std::pow(10.0, -6.0 / 20);
    const auto *o = reinterpret_cast<const SHORT *>(out.bytes.data());
    const auto *w = reinterpret_cast<const SHORT *>(written_->bytes.data());
    const size_t outSamples = out.bytes.size() / 2, writtenSamples = written_->bytes.size() / 2;
    auto scaled = [&](size_t from, size_t k) { return std::fabs(o[k] - w[from + k] * half) <= 1.0; };
    // Where the output takes up the written samples at half their level.
    size_t from = 0;
    auto fits = [&](size_t s) {
        for (size_t k = 0; k < 16; ++k)
            if (!scaled(s, k)) return false;
        return true;
    };
    while (from + 16 <= writtenSamples && !fits(from)) ++from;
    ASSERT_LT(from + 16, writtenSamples) << "the output does not follow the client's data at -6 dB";
    const size_t n = std::min(outSamples, writtenSamples - from);
    ASSERT_GT(n, 48000u / 10);
    size_t off = 0;
    for (size_t k = 0; k < n; ++k) off += scaled(from, k) ? 0 : 1;
    EXPECT_EQ(off, 0u) << "of " << n << " samples";

    // MasterMute: zeros, whatever the client writes.
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_MUTE, Node(&KSAUDFNAME_MASTER_MUTE, KSNODETYPE_MUTE), -1, 1), STATUS_SUCCESS);
    scheduler_.Advance(200 * kMillisecond);
    out = Listen(200);
    ASSERT_GT(out.bytes.size(), 48000u * 4 / 10);
    EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), 0), long(out.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(Boards, DigitalDevicePlays,
                         ::testing::Values(BoardCase{"Spi", "A"}, BoardCase{"Hdmi", "D"}, BoardCase{"HdmiIcp", "I"},
                                           BoardCase{"Serial4245", "L"}, BoardCase{"OldChip", "7284:9761"}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DigitalDevice, Ac3BytesPassUnchangedAndMarkedNonAudioWhateverTheVolumes) {
    BootAndOpen();
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_VOLUMELEVEL, Node(&KSAUDFNAME_WAVE_VOLUME), -1, -12 * 65536), STATUS_SUCCESS);
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = ExtensibleFormat(KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF, 48000);
    ASSERT_EQ(Play(&format.DataFormat), STATUS_SUCCESS);
    const machine::card::SpdifCapture out = Listen(300);
    ASSERT_FALSE(out.segments.empty());
    for (const auto &s : out.segments) EXPECT_TRUE(s.non_audio);
    size_t first = 0;
    const long at = Alignment(out.bytes, &first);
    ASSERT_GE(at, 0);
    const size_t common = std::min(out.bytes.size() - first, written_->bytes.size() - size_t(at));
    ASSERT_GT(common, 48000u * 4 / 10);
    EXPECT_EQ(std::memcmp(&out.bytes[first], &written_->bytes[size_t(at)], common), 0);
}

// ---- Silence

struct SwitchCase {
    const char *Name;
    ULONG Associate;  // "SpdifSwitchAssociate"
};

class DigitalDeviceSwitch : public DigitalDevice, public ::testing::WithParamInterface<SwitchCase> {};

// Control item 2 with the S/PDIF mode off: node 58 switches the output the way "SpdifSwitchAssociate"
// says, and the digital device, told of it, plays silence until the mode comes back.
TEST_P(DigitalDeviceSwitch, ItemTwoOffSwitchesTheOutputAndSilencesTheDigitalDevice) {
    const SwitchCase &c = GetParam();
    Preset(u"SpdifSwitchAssociate", c.Associate);
    BootAndOpen();
    machine::card::Controller &controller = card_->controller();
    SetSpdifOutputMode(kSpdifPcm48);
    const uint32_t onControl = controller.PortRead(0x70, 1), onOutput = controller.PortRead(0xC0, 1);
    SetSpdifOutputMode(kSpdifOff);
    const uint32_t offControl = controller.PortRead(0x70, 1), offOutput = controller.PortRead(0xC0, 1);
    if (c.Associate != 0) {
        EXPECT_EQ(onOutput & 0x20, 0x20u) << "the output enable bits follow the switch";
        EXPECT_EQ(offOutput & 0x20, 0u);
        EXPECT_EQ(offControl & 0x02, onControl & 0x02) << "register 0x70 is left alone";
    } else {
        EXPECT_EQ(onControl & 0x02, 0x02u);
        EXPECT_EQ(offControl & 0x02, 0u);
    }

    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = ExtensibleFormat(KSDATAFORMAT_SUBTYPE_PCM, 48000);
    ASSERT_EQ(Play(&format.DataFormat), STATUS_SUCCESS);
    machine::card::SpdifCapture out = Listen(300);
    ASSERT_GT(out.bytes.size(), 48000u * 4 / 10);
    EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), 0), long(out.bytes.size())) << "silent while off";

    SetSpdifOutputMode(kSpdifPcm48);
    scheduler_.Advance(150 * kMillisecond);
    out = Listen(200);
    size_t first = 0;
    EXPECT_GE(Alignment(out.bytes, &first), 0) << "the client's data again";
}

INSTANTIATE_TEST_SUITE_P(Cases, DigitalDeviceSwitch,
                         ::testing::Values(SwitchCase{"Associated", 1}, SwitchCase{"NotAssociated", 0}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DigitalDevice, TheSpdifOutMuteNodeSilencesItsStreamsAndReleasingItBringsThemBack) {
    BootAndOpen();
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE format = ExtensibleFormat(KSDATAFORMAT_SUBTYPE_PCM, 48000);
    ASSERT_EQ(Play(&format.DataFormat), STATUS_SUCCESS);
    const ULONG node70 = Node(nullptr, KSNODETYPE_MUTE);
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_MUTE, node70, -1, 1), STATUS_SUCCESS);
    scheduler_.Advance(150 * kMillisecond);
    machine::card::SpdifCapture out = Listen(200);
    EXPECT_EQ(std::count(out.bytes.begin(), out.bytes.end(), 0), long(out.bytes.size()));
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_MUTE, node70, -1, 0), STATUS_SUCCESS);
    scheduler_.Advance(150 * kMillisecond);
    out = Listen(200);
    size_t first = 0;
    EXPECT_GE(Alignment(out.bytes, &first), 0);
}

// ---- Capture pin

TEST_F(DigitalDevice, ACaptureStreamOpensAgainAfterTheFirstIsClosed) {
    BootAndOpen();
    const KSDATAFORMAT_WAVEFORMATEX format = PcmFormat(2, 48000);
    std::unique_ptr<pcsim::KsPin> first, second;
    ASSERT_EQ(wave_->OpenPin(kCapturePin, &format.DataFormat, &first), STATUS_SUCCESS);
    EXPECT_NE(wave_->OpenPin(kCapturePin, &format.DataFormat, &second), STATUS_SUCCESS) << "one at a time";
    ULONG zero = 9, taken = 0, streams = 0;
    IMiniportInternal *digital = Record()->MiniportInternal[kDeviceSlotDigital];
    ASSERT_EQ(digital->GetStreamState(&zero, &taken, &streams), STATUS_SUCCESS);
    EXPECT_EQ(taken, 1u);
    EXPECT_EQ(streams, 1u);
    // A render stream cannot join while the capture holds the device's one channel.
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE render = ExtensibleFormat(KSDATAFORMAT_SUBTYPE_PCM, 48000);
    EXPECT_NE(Play(&render.DataFormat), STATUS_SUCCESS);

    first.reset();
    ASSERT_EQ(digital->GetStreamState(&zero, &taken, &streams), STATUS_SUCCESS);
    EXPECT_EQ(taken, 0u);
    EXPECT_EQ(streams, 0u);
    EXPECT_EQ(wave_->OpenPin(kCapturePin, &format.DataFormat, &second), STATUS_SUCCESS);
}

// ---- Endpoint names

class DigitalDeviceEndpoints : public DigitalDevice {
protected:
    static constexpr char16_t kStore[] =
        u"Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";

    // The endpoint the audio service makes for a wave filter: its interface path as filter path.
    void AddEndpoint(const std::u16string &key, const std::u16string &wave) {
        machine::GuidBytes audio;
        std::memcpy(audio.data(), &KSCATEGORY_AUDIO, sizeof(GUID));
        std::u16string path;
        for (const std::u16string &p : machine::DeviceInterfaceList::Current().Enumerate(audio)) {
            std::u16string reference;
            machine::DeviceInterfaceList::Current().Resolve(p, &reference);
            if (reference == wave || reference == u"\\" + wave) path = p;
        }
        ASSERT_FALSE(path.empty()) << "no interface for the wave filter";
        machine::RegistryHive &hive = session_->Root().Registry();
        auto endpoint = hive.CreateKey(hive.Root(), std::u16string(kStore) + u"\\" + key);
        ULONG active = 1;
        hive.SetValue(endpoint, u"DeviceState", machine::RegistryHive::kDword, &active, 4);
        auto properties = hive.CreateKey(endpoint, u"Properties");
        hive.SetValue(properties, u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1", machine::RegistryHive::kString,
                      path.c_str(), (path.size() + 1) * 2);
    }
    std::u16string Jack(const std::u16string &key) {
        machine::RegistryHive &hive = session_->Root().Registry();
        auto properties = hive.OpenKey(hive.Root(), std::u16string(kStore) + u"\\" + key + u"\\Properties");
        auto value =
            properties ? hive.QueryValue(properties, u"{a45c254e-df1c-4efd-8020-67d146a850e0},2") : std::nullopt;
        if (!value) return u"";
        std::u16string text(value->data.size() / 2, u'\0');
        std::memcpy(text.data(), value->data.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
    ULONG Done() {
        auto value = Setting(u"DigitalChangeMMDevDone");
        ULONG done = 0;
        if (value) std::memcpy(&done, value->data.data(), 4);
        return done;
    }
};

TEST_F(DigitalDeviceEndpoints, TwoSecondsAfterTheStartTheJackNameIsWrittenIntoTheDigitalEndpoint) {
    BootAndOpen();
    AddEndpoint(u"{d1}", u"AB_Wave");
    AddEndpoint(u"{a1}", u"AA_Wave");
    scheduler_.Advance(1900 * kMillisecond);
    EXPECT_EQ(Jack(u"{d1}"), u"") << "not before its delay";
    EXPECT_EQ(Done(), 0u);
    scheduler_.Advance(200 * kMillisecond);
    EXPECT_EQ(Jack(u"{d1}"), u"S/PDIF Pass-through Device");
    EXPECT_EQ(Jack(u"{a1}"), u"") << "the analog device's endpoint is not the digital device's";
    EXPECT_EQ(Done(), 1u);
}

TEST_F(DigitalDeviceEndpoints, AFormatQueryWritesAtOnceAndXpNever) {
    BootAndOpen();
    AddEndpoint(u"{d1}", u"AB_Wave");
    KSDATARANGE_AUDIO client = {};
    client.DataRange.FormatSize = sizeof(client);
    client.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    client.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    client.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    client.MaximumChannels = 2;
    client.MinimumBitsPerSample = client.MaximumBitsPerSample = 16;
    client.MinimumSampleFrequency = client.MaximumSampleFrequency = 48000;
    std::vector<BYTE> format;
    ASSERT_EQ(wave_->Intersect(RenderPin(*wave_), &client.DataRange, &format), STATUS_SUCCESS);
    EXPECT_EQ(Jack(u"{d1}"), u"S/PDIF Pass-through Device");
    EXPECT_EQ(Done(), 1u);
}

TEST_F(DigitalDeviceEndpoints, OnXpNothingIsWrittenWhateverTheSettings) {
    Os(machine::OsVersion::kXp);
    Preset(u"DigitalChangeMMDev", 0xB);
    BootAndOpen();
    AddEndpoint(u"{d1}", u"AB_Wave");
    scheduler_.Advance(3000 * kMillisecond);
    EXPECT_EQ(Jack(u"{d1}"), u"");
    EXPECT_EQ(Done(), 0u);
}

}  // namespace
}  // namespace miniportstest
