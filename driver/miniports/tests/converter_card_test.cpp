// The converter path in the driver started on the card: its record slots, its topology's
// controls and private set answering through the audio stack, its name written into the render
// endpoint of "CP_Wave" when a client negotiates a format; and the whole path driven as a client
// and an application drive it: a session and the settings through IOCTL_CONVERTER_MANAGER and the
// topology, a stream played on "CP_Wave" through the effects chain onto the card's engine, and
// the capture block filled with what was converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "converter_client.h"
#include "converter_miniport.h"
#include "converter_stream.h"
#include "machine/card/card.h"
#include "settings_store.h"
#include "virtual_speaker_filter.h"
#include "klevra_control.h"
#include "km/control.h"
#include "machine/wide_text.h"
#include "pool_tags.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"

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
    void BootWithConverter(const char *board = nullptr) {
        Plug(board);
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

using miniportstest::Client;
using miniportstest::OpenClient;
using machine::kMillisecond;

const double kTwoPi = 6.283185307179586;

// Pitch of a sine in Hz: rising zero crossings, placed between samples, from the first to the last.
double PitchHz(const std::vector<double> &x, double rate) {
    std::vector<double> rising;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0 && x[i] >= 0) rising.push_back(double(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
    if (rising.size() < 3) return 0;
    return double(rising.size() - 1) * rate / (rising.back() - rising.front());
}

double Energy(const std::vector<double> &x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return sum;
}

// The converter path driven end to end: a client of the machine holds the session and maps the
// capture block, an application plays a sine on "CP_Wave".
class ConverterPath : public ConverterCard {
protected:
    ~ConverterPath() override {
        pins_.clear();
        for (Client &c : clients_)
            if (c.handle != nullptr && !c.process->Ended()) km::io::UserClose(*c.process, c.handle);
    }

    Client &NewClient(const char *name) {
        clients_.reserve(8);
        return clients_.emplace_back(OpenClient(name));
    }
    // Another handle in a client's process.
    Client &NewHandle(machine::Process &process) {
        clients_.reserve(8);
        return clients_.emplace_back(miniportstest::OpenClientIn(process));
    }

    // Opens a stereo stream as an application does; the left channel plays a sine of hz, the right
    // the same or silence.
    NTSTATUS OpenStream(ULONG rate, USHORT bits, double hz, bool rightSilent = false) {
        const ULONG renderPin = RenderPin(*wave_);
        EXPECT_NE(renderPin, ULONG(-1));
        KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, rate);
        f.WaveFormatEx.wBitsPerSample = bits;
        f.WaveFormatEx.nBlockAlign = USHORT(2 * bits / 8);
        f.WaveFormatEx.nAvgBytesPerSec = rate * f.WaveFormatEx.nBlockAlign;
        f.DataFormat.SampleSize = f.WaveFormatEx.nBlockAlign;
        std::unique_ptr<pcsim::KsPin> pin;
        const NTSTATUS status = wave_->OpenPin(renderPin, &f.DataFormat, &pin);
        if (!NT_SUCCESS(status)) return status;
        auto frame = std::make_shared<ULONGLONG>(0);
        const ULONG sampleBytes = bits / 8;
        const double full = bits == 24 ? 8388607.0 : 32767.0;
        pin->SetRenderSource([=](BYTE *data, ULONG bytes) {
            const ULONG frames = bytes / (2 * sampleBytes);
            for (ULONG i = 0; i < frames; ++i, ++*frame) {
                const int32_t v = int32_t(std::lround(0.25 * full * std::sin(kTwoPi * hz * double(*frame) / rate)));
                const int32_t right = rightSilent ? 0 : v;
                std::memcpy(data + (2 * i) * sampleBytes, &v, sampleBytes);
                std::memcpy(data + (2 * i + 1) * sampleBytes, &right, sampleBytes);
            }
            return frames * 2 * sampleBytes;
        });
        pins_.push_back(std::move(pin));
        return STATUS_SUCCESS;
    }
    pcsim::KsPin &Pin(size_t i) { return *pins_.at(i); }
    NTSTATUS Play(size_t i) {
        const NTSTATUS status = Pin(i).SetState(KSSTATE_PAUSE);
        return NT_SUCCESS(status) ? Pin(i).SetState(KSSTATE_RUN) : status;
    }

    void Run(ULONG ms) { scheduler_.Advance(machine::Nanoseconds(ms) * kMillisecond); }

    // The converter's engine on the card (its hardware channel plays the multichannel engine).
    machine::card::PcmCapture Output() { return card_->controller().Capture(machine::card::Engine::kMultiPlay); }
    // One channel of the card's output from frame `from` on, as fractions of full scale.
    static std::vector<double> OutputChannel(const machine::card::PcmCapture &played, unsigned channel, size_t from) {
        const double full = played.container_bits == 32 ? 2147483648.0 : 32768.0;
        std::vector<double> out;
        for (size_t i = from; i < played.Frames(); ++i) out.push_back(played.samples[i * played.channels + channel] / full);
        return out;
    }

    // The item-30/31 records through the converter topology's private set.
    NTSTATUS Item(ULONG id, ULONG verb, UCHAR *enable, ULONG *value) {
        UCHAR record[8] = {*enable, 0, 0, 0};
        std::memcpy(record + 4, value, 4);
        KSPROPERTY request = {ConverterControlPropertySet, id, verb};
        ULONG size = sizeof(record);
        const NTSTATUS status = topology_->Property(&request, sizeof(request), record, &size);
        *enable = record[0];
        std::memcpy(value, record + 4, 4);
        return status;
    }
    NTSTATUS SetItem(ULONG id, UCHAR enable, ULONG value) { return Item(id, KSPROPERTY_TYPE_SET, &enable, &value); }

    static uint64_t ConverterBlocks() {
        uint64_t blocks = 0;
        for (ULONG tag : {kConverterDevicePoolTag, kConverterHandlerPoolTag, kConverterCapturePoolTag,
                          kConverterAnalogUnitPoolTag, kConverterDigitalUnitPoolTag, kVirtualSpeakerFilterPoolTag,
                          kConverterRingPoolTag, kConverterMiniportPoolTag, kConverterWavePoolTag,
                          kConverterTopologyPoolTag})
            blocks += km::pool::LiveBlocks(tag);
        return blocks;
    }

    std::vector<Client> clients_;
    std::vector<std::unique_ptr<pcsim::KsPin>> pins_;
};

TEST_F(ConverterPath, SessionsSpeedAndRecordsAreKeptAcrossARestart) {
    BootWithConverter();
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    EXPECT_NE(client.session, 0u);
    const USHORT first = client.session;
    EXPECT_EQ(client.Open(), STATUS_INVALID_PARAMETER) << "one session at a time";
    EXPECT_EQ(client.Close(USHORT(first + 1)), STATUS_INVALID_PARAMETER) << "another id does not close it";
    ASSERT_EQ(client.Close(first), STATUS_SUCCESS);
    ASSERT_EQ(client.Open(), STATUS_SUCCESS) << "a closed session can be opened again";
    ASSERT_EQ(client.CloseAll(), STATUS_SUCCESS);

    ULONG speed = 1;
    ASSERT_EQ(client.Speed(kConverterSpeedSet, &speed), STATUS_SUCCESS);
    speed = 3;
    EXPECT_EQ(client.Speed(kConverterSpeedSet, &speed), STATUS_INVALID_PARAMETER);

    // Records through items 30 and 31; those out of range are refused and change nothing.
    ASSERT_EQ(SetItem(ControlItem::DolbyHeadphoneProperty, 1, 2), STATUS_SUCCESS);
    ASSERT_EQ(SetItem(ControlItem::DolbyVirtualSpeakerProperty, 1, 5), STATUS_SUCCESS);
    struct Refused {
        ULONG item, value;
    };
    for (const Refused &r : {Refused{ControlItem::DolbyHeadphoneProperty, 4},
                             Refused{ControlItem::DolbyVirtualSpeakerProperty, 3},
                             Refused{ControlItem::DolbyVirtualSpeakerProperty, 7}}) {
        EXPECT_EQ(SetItem(r.item, 0, r.value), STATUS_INVALID_PARAMETER) << r.item << " " << r.value;
    }
    EXPECT_EQ(ConvValue<ULONG>(L"ConvSpeaker"), 4u) << "the virtual speaker was set on last";
    const auto headphone = ConvValue<DolbyHeadphone>(L"DolbyHeadphone");
    ASSERT_TRUE(headphone.has_value());
    EXPECT_EQ(headphone->Enable, 1);
    EXPECT_EQ(headphone->Room, 2u);

    // The next start reads them back.
    topology_.reset();
    wave_.reset();
    km::io::UserClose(*client.process, client.handle);
    client.handle = nullptr;
    ASSERT_EQ(session_->Restart(), STATUS_SUCCESS);
    topology_ = OpenFilter(u"CP_Topology");
    wave_ = OpenFilter(u"CP_Wave");
    ASSERT_NE(topology_, nullptr);
    UCHAR enable = 0;
    ULONG value = 0;
    ASSERT_EQ(Item(ControlItem::DolbyHeadphoneProperty, KSPROPERTY_TYPE_GET, &enable, &value), STATUS_SUCCESS);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(value, 2u);
    ASSERT_EQ(Item(ControlItem::DolbyVirtualSpeakerProperty, KSPROPERTY_TYPE_GET, &(enable = 0), &(value = 0)),
              STATUS_SUCCESS);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(value, 5u);
    Client &again = NewClient("again.exe");
    ASSERT_EQ(again.Speed(kConverterSpeedGet, &(speed = 0)), STATUS_SUCCESS);
    EXPECT_EQ(speed, 1u);
    EXPECT_EQ(again.Open(), STATUS_SUCCESS) << "no session survives a restart";
}

// Playback through the converter: the card's engine runs at the channel's rate times the speed and
// plays the stream's tone at its pitch times the speed.
struct PlayCase {
    const char *board;
    ULONG rate;
    USHORT bits;
    ULONG speed;
};

class ConverterPlayback : public ConverterPath, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(ConverterPlayback, TheCardPlaysTheToneAtItsPitchTimesTheSpeed) {
    const PlayCase &c = GetParam();
    BootWithConverter(c.board);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ULONG speed = c.speed;
    ASSERT_EQ(client.Speed(kConverterSpeedSet, &speed), STATUS_SUCCESS);
    const double hz = 1000;
    ASSERT_EQ(OpenStream(c.rate, c.bits, hz), STATUS_SUCCESS);
    ASSERT_EQ(Play(0), STATUS_SUCCESS);
    Run(400);

    const machine::card::PcmCapture played = Output();
    EXPECT_EQ(played.rate, c.rate * c.speed);
    const size_t settle = played.rate / 10;
    ASSERT_GT(played.Frames(), settle + played.rate / 5) << "the engine played";
    for (unsigned channel : {0u, 1u}) {
        const std::vector<double> out = OutputChannel(played, channel, settle);
        EXPECT_GT(Energy(out) / double(out.size()), 0.25 * 0.25 / 2 / 4) << "channel " << channel << " carries the tone";
        EXPECT_NEAR(PitchHz(out, played.rate), hz * c.speed, hz * c.speed * 0.005) << "channel " << channel;
    }
    EXPECT_GT(Pin(0).BytesMoved(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ConverterPlayback,
    ::testing::Values(PlayCase{"A", 48000, 16, 1}, PlayCase{"A", 48000, 16, 2}, PlayCase{"A", 44100, 16, 1},
                      PlayCase{"A", 44100, 16, 2}, PlayCase{"A", 48000, 24, 1}, PlayCase{"A", 48000, 24, 2},
                      PlayCase{"A", 44100, 24, 2}, PlayCase{"B", 48000, 16, 2}, PlayCase{"B", 44100, 24, 1},
                      PlayCase{"D", 48000, 16, 2}, PlayCase{"D", 44100, 24, 1}, PlayCase{"K", 48000, 16, 2},
                      PlayCase{"K", 44100, 24, 1}, PlayCase{"L", 48000, 16, 2}, PlayCase{"L", 44100, 24, 1}),
    [](const ::testing::TestParamInfo<PlayCase> &info) {
        const PlayCase &c = info.param;
        return std::string(c.board) + "_" + std::to_string(c.rate) + "_" + std::to_string(c.bits) + "bit_x" +
               std::to_string(c.speed);
    });

// On Windows XP the render pin takes eight instances (one on later releases), so a second stream
// can be created while the first runs.
TEST_F(ConverterPath, AStreamRunsOnlyWithASessionAndOneAtATime) {
    Os(machine::OsVersion::kXp);
    BootWithConverter();
    ASSERT_EQ(OpenStream(48000, 16, 1000), STATUS_SUCCESS) << "a stream is created without a session";
    ASSERT_EQ(Pin(0).SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(Pin(0).SetState(KSSTATE_RUN), STATUS_UNSUCCESSFUL) << "but cannot run";
    EXPECT_EQ(Pin(0).State(), KSSTATE_PAUSE);

    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ASSERT_EQ(Pin(0).SetState(KSSTATE_RUN), STATUS_SUCCESS);
    ASSERT_EQ(OpenStream(44100, 16, 500), STATUS_SUCCESS);
    ASSERT_EQ(Pin(1).SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(Pin(1).SetState(KSSTATE_RUN), STATUS_UNSUCCESSFUL) << "the unit is lent to the first stream";
    Run(100);
    EXPECT_EQ(Pin(1).BytesMoved(), 0u);

    // Once the first pauses the second runs, and the card plays its tone.
    ASSERT_EQ(Pin(0).SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    const size_t before = Output().Frames();
    ASSERT_EQ(Pin(1).SetState(KSSTATE_RUN), STATUS_SUCCESS);
    Run(300);
    const machine::card::PcmCapture played = Output();
    EXPECT_EQ(played.rate, 44100u * 2) << "the default speed";
    const std::vector<double> out = OutputChannel(played, 0, std::max(before, played.Frames() - played.rate / 10));
    EXPECT_NEAR(PitchHz(out, played.rate), 1000, 5);

    // A closed session keeps the running stream but lets no other start.
    ASSERT_EQ(client.Close(client.session), STATUS_SUCCESS);
    ASSERT_EQ(Pin(1).SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(Pin(0).SetState(KSSTATE_RUN), STATUS_UNSUCCESSFUL);
}

// The capture block while the converter plays: record source 14 records the converter's output
// through the card's record path (the record codec's link input), and the block's converter takes
// it at the nominal rate. So the write position advances at the rate times the speed, and the
// block, read at the header's rate, holds the played tone at the stream's own pitch and at the
// level the card played it. It holds while paused. Board K keeps the record silent for its
// anti-pop delay after the source change.
struct CaptureCase {
    const char *board;
    ULONG speed;
};

class ConverterCaptureBlock : public ConverterPath, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(ConverterCaptureBlock, CarriesTheConvertedToneAtTheRateTimesTheSpeed) {
    const CaptureCase &c = GetParam();
    const double hz = 1000;
    BootWithConverter(c.board);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ULONG value = c.speed;
    ASSERT_EQ(client.Speed(kConverterSpeedSet, &value), STATUS_SUCCESS);
    ConverterMapPayload map = {};
    ASSERT_EQ(client.Map(0, nullptr, &map), STATUS_SUCCESS);
    const auto *header = reinterpret_cast<const ConverterCaptureHeader *>(uintptr_t(map.UserAddress));
    const auto *data = reinterpret_cast<const int16_t *>(uintptr_t(map.UserAddress) + sizeof(ConverterCaptureHeader));

    ASSERT_EQ(OpenStream(48000, 16, hz), STATUS_SUCCESS);
    ASSERT_EQ(Play(0), STATUS_SUCCESS);
    EXPECT_EQ(header->Running, 1u);
    EXPECT_EQ(header->SampleRate, 48000u);
    Run(800);
    const ULONG from = header->WritePosition;
    Run(500);
    const ULONG to = header->WritePosition;
    const ULONG advanced = (to + header->DataSize - from) % header->DataSize;
    const double expected = 48000.0 * 4 * 0.5 * c.speed;
    EXPECT_NEAR(advanced, expected, expected * 0.05);

    // The newest 4800 frames of the block, and what the card played last.
    const ULONG frames = header->DataSize / 4;
    std::vector<double> left, right;
    for (ULONG i = 0; i < 4800; ++i) {
        const ULONG frame = (to / 4 + frames - 4800 + i) % frames;
        left.push_back(data[2 * frame] / 32768.0);
        right.push_back(data[2 * frame + 1] / 32768.0);
    }
    const machine::card::PcmCapture played = Output();
    ASSERT_EQ(played.rate, 48000u * c.speed);
    std::vector<double> out;  // the last 100 ms the card played, as fractions of full scale
    for (size_t i = played.Frames() - played.rate / 10; i < played.Frames(); ++i)
        out.push_back(played.samples[i * played.channels] / 2147483648.0);
    const double playedLevel = testnodes::Amplitude(out, hz * c.speed, played.rate, 0, out.size());
    ASSERT_GT(playedLevel, 0.1) << "the card plays the converted tone";
    EXPECT_NEAR(PitchHz(left, 48000), hz, hz * 0.005) << "read at the header's rate";
    EXPECT_NEAR(PitchHz(right, 48000), hz, hz * 0.005);
    EXPECT_NEAR(testnodes::Amplitude(left, hz, 48000, 0, left.size()), playedLevel, playedLevel * 0.05);
    EXPECT_NEAR(testnodes::Amplitude(right, hz, 48000, 0, right.size()), playedLevel, playedLevel * 0.05);
    const testnodes::ToneFit fit = testnodes::FitTone(left, hz, 48000, 0, left.size());
    double residual = 0;
    for (size_t i = 0; i < left.size(); ++i) {
        const double tone = fit.amplitude * std::sin(kTwoPi * hz * double(i) / 48000 + fit.phase);
        residual += (left[i] - tone) * (left[i] - tone);
    }
    EXPECT_LT(std::sqrt(residual / double(left.size())), fit.amplitude * 0.01) << "the tone is whole, without slips";

    ASSERT_EQ(Pin(0).SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    EXPECT_EQ(header->Running, 0u);
    Run(50);
    const ULONG held = header->WritePosition;
    Run(100);
    EXPECT_EQ(header->WritePosition, held) << "nothing is written while the stream does not run";
    ASSERT_EQ(client.Unmap(0), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Boards, ConverterCaptureBlock,
                         ::testing::Values(CaptureCase{"A", 1}, CaptureCase{"A", 2}, CaptureCase{"B", 2},
                                           CaptureCase{"K", 2}),
                         [](const ::testing::TestParamInfo<CaptureCase> &info) {
                             return std::string(info.param.board) + "_x" + std::to_string(info.param.speed);
                         });

// A client whose address space has no room for the block: the mapping's raise is taken and the map
// is refused, nothing is mapped and the block is not marked mapped, so the next map succeeds and
// the block fills while a stream plays.
TEST_F(ConverterPath, ABlockTheClientHasNoRoomForIsRefusedAndMapsLater) {
    BootWithConverter();
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    km::mm::FailUserMappings(1);
    ConverterMapPayload map = {};
    EXPECT_EQ(client.Map(0, nullptr, &map), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(km::mm::RaisedUserMappings(), 1u) << "the mapping raised";
    EXPECT_EQ(map.UserAddress, 0u);
    EXPECT_EQ(client.process->ViewCount(), 0u);
    EXPECT_EQ(client.Unmap(0), STATUS_INVALID_PARAMETER) << "nothing to unmap";

    ASSERT_EQ(client.Map(0, nullptr, &map), STATUS_SUCCESS);
    ASSERT_NE(map.UserAddress, 0u);
    EXPECT_EQ(client.process->ViewCount(), 1u);
    const auto *header = reinterpret_cast<const ConverterCaptureHeader *>(uintptr_t(map.UserAddress));
    ASSERT_EQ(OpenStream(48000, 16, 1000), STATUS_SUCCESS);
    ASSERT_EQ(Play(0), STATUS_SUCCESS);
    Run(100);
    const ULONG from = header->WritePosition;
    Run(100);
    EXPECT_NE(header->WritePosition, from) << "the mapped block fills";
    ASSERT_EQ(client.Unmap(0), STATUS_SUCCESS);
    EXPECT_EQ(client.process->ViewCount(), 0u);
}

// The headphone record switches the chain's virtualiser: a tone on the left alone reaches the right
// ear once it is on (item 30), and not after it is off again.
TEST_F(ConverterPath, TheHeadphoneRecordSwitchesTheVirtualiser) {
    BootWithConverter();
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ULONG speed = 1;
    ASSERT_EQ(client.Speed(kConverterSpeedSet, &speed), STATUS_SUCCESS);
    ASSERT_EQ(OpenStream(48000, 16, 1000, true), STATUS_SUCCESS);
    ASSERT_EQ(Play(0), STATUS_SUCCESS);

    // Right against left energy over the last 100 ms.
    auto crossTalk = [&] {
        const machine::card::PcmCapture played = Output();
        const size_t from = played.Frames() - played.rate / 10;
        return Energy(OutputChannel(played, 1, from)) / Energy(OutputChannel(played, 0, from));
    };
    Run(300);
    const double off = crossTalk();
    EXPECT_LT(off, 1e-6) << "the right channel stays silent without the virtualiser";

    ASSERT_EQ(SetItem(ControlItem::DolbyHeadphoneProperty, 1, 1), STATUS_SUCCESS);
    Run(300);
    const double on = crossTalk();
    EXPECT_GT(on, 1e-3) << "the virtual room reaches the right ear";

    ASSERT_EQ(SetItem(ControlItem::DolbyHeadphoneProperty, 0, 1), STATUS_SUCCESS);
    Run(300);
    EXPECT_LT(crossTalk(), 1e-6) << "and off again";
}

// The session serves the handle that opened it and nothing else: another process, or another
// handle of the same process, that knows or guesses the id maps no block, unmaps nothing and
// closes nothing, and its refusals cost the session's client nothing.
TEST_F(ConverterPath, ASessionServesOnlyTheHandleThatOpenedIt) {
    BootWithConverter();
    Client &owner = NewClient("owner.exe");
    ASSERT_EQ(owner.Open(), STATUS_SUCCESS);
    ASSERT_EQ(OpenStream(48000, 16, 1000), STATUS_SUCCESS);
    ASSERT_EQ(Play(0), STATUS_SUCCESS);
    Run(100);

    Client &intruder = NewClient("intruder.exe");
    Client &sibling = NewHandle(*owner.process);
    for (Client *other : {&intruder, &sibling}) {
        SCOPED_TRACE(other == &intruder ? "another process" : "another handle of the owner's process");
        other->session = owner.session;
        ConverterMapPayload map = {};
        EXPECT_EQ(other->Map(0, nullptr, &map), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(other->Map(1, nullptr, &map), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(other->Unmap(0), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(other->Close(owner.session), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(other->CloseAll(), STATUS_SUCCESS) << "it has no session to close";
        EXPECT_EQ(other->Open(), STATUS_INVALID_PARAMETER) << "one session at a time";
    }
    EXPECT_EQ(intruder.process->ViewCount(), 0u);
    EXPECT_EQ(owner.process->ViewCount(), 0u);

    // A run of 4096 guesses from the other process around the id, the id among them: all refused,
    // nothing mapped, nothing kept.
    const uint64_t mark = km::pool::Mark();
    ULONG mapped = 0;
    for (ULONG guess = 0; guess < 4096; ++guess) {
        const USHORT id = USHORT(owner.session - 2048 + guess);
        miniportstest::ConverterBytes request =
            miniportstest::Request(kConverterEntryMap, 1, sizeof(ConverterMapPayload), id, 0);
        mapped += NT_SUCCESS(intruder.Send(request)) ? 1 : 0;
    }
    EXPECT_EQ(mapped, 0u);
    EXPECT_EQ(intruder.process->ViewCount(), 0u);
    EXPECT_EQ(km::pool::LeakReport(mark), "") << "the refusals keep nothing";

    // The owner's session is as it was: its block maps and fills with what the stream plays.
    ConverterMapPayload map = {};
    ASSERT_EQ(owner.Map(0, nullptr, &map), STATUS_SUCCESS);
    const auto *header = reinterpret_cast<const ConverterCaptureHeader *>(uintptr_t(map.UserAddress));
    EXPECT_EQ(header->Running, 1u);
    const ULONG from = header->WritePosition;
    Run(100);
    EXPECT_NE(header->WritePosition, from);
    ASSERT_EQ(owner.CloseAll(), STATUS_SUCCESS);
    EXPECT_EQ(owner.process->ViewCount(), 0u);
    Client &next = NewClient("next.exe");
    EXPECT_EQ(next.Open(), STATUS_SUCCESS) << "the owner's own close all ended it";
}

// A client that ends with its session open and the block mapped, by ending its process or by
// closing its handle, leaves no view in its process and no session: the next client opens one and
// maps the block, which the stream still playing goes on filling; removal afterwards gives back
// every block.
class ConverterClientEnd : public ConverterPath, public ::testing::WithParamInterface<bool> {};

TEST_P(ConverterClientEnd, TheSessionAndTheBlockGoWithTheClient) {
    const bool processEnds = GetParam();
    BootWithConverter();
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    HANDLE event = km::io::CreateUserEvent(*client.process, true, false);
    ConverterMapPayload map = {};
    ASSERT_EQ(client.Map(0, event, &map), STATUS_SUCCESS);
    ASSERT_EQ(OpenStream(48000, 16, 1000), STATUS_SUCCESS);
    ASSERT_EQ(Play(0), STATUS_SUCCESS);
    Run(100);

    if (processEnds)
        machine::ProcessTable::Current().End(*client.process);
    else
        ASSERT_EQ(km::io::UserClose(*client.process, client.handle), STATUS_SUCCESS);
    client.handle = nullptr;
    EXPECT_EQ(client.process->ViewCount(), 0u);
    Run(100);

    Client &next = NewClient("next.exe");
    ASSERT_EQ(next.Open(), STATUS_SUCCESS) << "the session ended with its client";
    ConverterMapPayload again = {};
    ASSERT_EQ(next.Map(0, nullptr, &again), STATUS_SUCCESS) << "and its block is free";
    const auto *header = reinterpret_cast<const ConverterCaptureHeader *>(uintptr_t(again.UserAddress));
    const ULONG from = header->WritePosition;
    Run(100);
    EXPECT_NE(header->WritePosition, from) << "the stream kept its unit";
    EXPECT_EQ(next.Unmap(0), STATUS_SUCCESS);

    pins_.clear();
    topology_.reset();
    wave_.reset();
    km::io::UserClose(*next.process, next.handle);
    next.handle = nullptr;
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(ConverterBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ends, ConverterClientEnd, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "ProcessEnds" : "HandleClosed"; });

// Removal while a converter stream runs: the stream is let go by the audio stack as it closes its
// pin, the unit stops and the engine with it, and nothing of the converter stays.
TEST_F(ConverterPath, RemovalWithARunningStreamIsClean) {
    BootWithConverter();
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ConverterMapPayload map = {};
    ASSERT_EQ(client.Map(0, nullptr, &map), STATUS_SUCCESS);
    ASSERT_EQ(OpenStream(44100, 24, 1000), STATUS_SUCCESS);
    ASSERT_EQ(Play(0), STATUS_SUCCESS);
    Run(200);
    ASSERT_EQ(Pin(0).State(), KSSTATE_RUN);

    pins_.clear();
    topology_.reset();
    wave_.reset();
    const size_t played = Output().Frames();
    Run(100);
    EXPECT_LE(Output().Frames(), played + 44100 * 2 / 100) << "the engine stops with the stream";
    km::io::UserClose(*client.process, client.handle);
    client.handle = nullptr;
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(ConverterBlocks(), 0u);
    Run(50);
}

}  // namespace
