// The room virtualisers on the started driver: "SpeakerConfig" chooses headphones or two speakers,
// the control items switch the virtualiser on, a 5.1 stream plays on the analog wave filter, and
// the card's left and right outputs are compared with the stream convolved with the room filters
// of the data file the driver loaded (decoded here on their own).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "booted_card_fixture.h"
#include "control_property.h"
#include "engine_params.h"
#include "klevra_control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"

namespace {

using machine::kMillisecond;
using Bytes = std::vector<uint8_t>;

constexpr size_t kEarlyTaps = 1024, kTailTaps = 12 * 512;

Bytes GeneratedBlocks() {
    std::ifstream in(std::string(KLEVRA_BINARY_ROOT) + "/effects_data/effects_blocks.plain", std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The filters of one block: early[channel][ear], tail[ear], sends; coefficients as played.
struct Room {
    std::vector<double> early[5][2];
    std::vector<double> tail[2];
    double sends[5] = {};
};

// Reads the block with Key at 48 kHz (rate code 0) out of the generator's plain blocks.
Room FindRoom(const Bytes &plain, uint8_t key) {
    Room room;
    size_t at = 0;
    while (at + 11 <= plain.size()) {
        const uint8_t *p = &plain[at];
        const size_t size = p[1] | p[2] << 8 | p[3] << 16 | size_t(p[4]) << 24;
        if (p[9] != key || p[10] != 0) {
            at += size;
            continue;
        }
        auto byte = [&](size_t i) { return i < size ? p[i] : uint8_t(0); };
        const int maxWidth = byte(12), exponent = byte(13);
        for (int k = 0; k < 5; ++k) room.sends[k] = int16_t(byte(14 + 2 * k) | byte(15 + 2 * k) << 8) / 16384.0;
        size_t bit = 8 * (70 + size_t(int8_t(byte(69)) + 1));
        auto get = [&](int width) {
            uint32_t v = 0;
            for (int i = 0; i < width; ++i, ++bit) v |= uint32_t((byte(bit / 8) >> (bit % 8)) & 1) << i;
            return v;
        };
        auto chunk = [&](std::vector<double> &out) {
            for (int g = 0; g < 32; ++g) {
                const int w = int(get(5)), m = std::min(w, maxWidth);
                for (int i = 0; i < 16; ++i) {
                    int64_t raw = m ? int64_t(get(m)) : 0;
                    if (m && (raw >> (m - 1))) raw -= int64_t(1) << m;
                    out.push_back(std::ldexp(double(raw), w - m + 1 - exponent));
                }
            }
        };
        const uint8_t presence = byte(11);
        if (presence & 1)
            for (auto &ear : room.tail)
                for (int j = 0; j < 12; ++j) chunk(ear);
        const uint8_t bits[5] = {2, 4, 2, 8, 16};
        for (int k = 0; k < 5; ++k)
            if (presence & bits[k])
                for (auto &ear : room.early[k]) chunk(ear), chunk(ear);
        return room;
    }
    ADD_FAILURE() << "no block for key " << int(key);
    return room;
}

// The stream: six channels (front left, front right, centre, LFE, back left, back right) of noise
// that depends on the sample index only.
SHORT StreamSample(ULONGLONG n) {
    uint32_t h = uint32_t(n) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return SHORT(int32_t(h % 16001) - 8000);
}

class VirtualizerOnCard : public miniportstest::BootedCard {
protected:
    ~VirtualizerOnCard() override {
        pin_.reset();
        filter_.reset();
    }

    void Start(ULONG speakers) {
        Preset(u"SpDigitalOut", kSpdifOff);
        Preset(u"OutputFormat", 48000);
        Preset(u"PcmBitDepth", 32);
        Preset(u"SpeakerConfig", speakers);
        // Unity level, and the rear pair kept for the virtual surrounds.
        Preset(u"DolbyBoost3dB", 0);
        Preset(u"HeadphoneMuteRear", 0);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        OpenAnalogFilters(&topology_, &filter_);
    }

    NTSTATUS SetItem(ULONG id, UCHAR enable, ULONG value) {
        UCHAR record[8] = {enable, 0, 0, 0};
        std::memcpy(record + 4, &value, 4);
        return testnodes::SendControlItem(*topology_, id, KSPROPERTY_TYPE_SET, record, sizeof(record));
    }

    void Play51() {
        const ULONG renderPin = RenderPin(*filter_);
        ASSERT_NE(renderPin, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(6, 48000);
        ASSERT_EQ(filter_->OpenPin(renderPin, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin_->SetRenderSource([written](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 2; ++i) samples[i] = StreamSample((*written)++);
            return bytes;
        });
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }

    // The card's output channel in 16-bit units, full precision.
    std::vector<double> Played(unsigned channel) {
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        std::vector<double> out;
        for (size_t i = 0; i < played.Frames(); ++i)
            out.push_back(played.samples[i * played.channels + channel] / 65536.0);
        return out;
    }

    // The best match of the card's output with the convolution of the stream: error energy against
    // the reference's in dB, over 2048 frames once the whole tail is in play.
    double MatchDb(const std::vector<double> &out, const Room &room, int ear, bool lfeToBothSides) {
        constexpr size_t kFrom = 9000, kCount = 2048;
        auto x = [&](size_t t, int k) {
            // Virtual speakers from the stream's channels: left, centre, right, back left, back right.
            static const int kStream[5] = {0, 2, 1, 4, 5};
            double v = StreamSample(t * 6 + kStream[k]);
            if (lfeToBothSides && (k == 0 || k == 2)) v += StreamSample(t * 6 + 3);
            return v;
        };
        std::vector<double> reference(kCount, 0.0);
        for (size_t i = 0; i < kCount; ++i) {
            const size_t t = kFrom + i;
            double sum = 0;
            for (int k = 0; k < 5; ++k) {
                const std::vector<double> &h = room.early[k][ear];
                for (size_t m = 0; m < h.size(); ++m) sum += h[m] * x(t - m, k);
            }
            for (size_t m = 0; m < room.tail[ear].size(); ++m) {
                double feed = 0;
                for (int k = 0; k < 5; ++k) feed += room.sends[k] * x(t - kEarlyTaps - m, k);
                sum += room.tail[ear][m] * feed;
            }
            reference[i] = sum;
        }
        double energy = 0;
        for (double v : reference) energy += v * v;
        double best = 1e300;
        // The card's output trails the stream by the pipeline's delay.
        for (size_t lag = 0; lag + kFrom + kCount <= out.size() && lag < 16384; ++lag) {
            double error = 0;
            for (size_t i = 0; i < kCount && error < best; ++i)
                error += std::pow(out[kFrom + lag + i] - reference[i], 2);
            best = std::min(best, error);
        }
        return 10 * std::log10(best / energy);
    }

    std::unique_ptr<pcsim::KsFilter> topology_, filter_;
    std::unique_ptr<pcsim::KsPin> pin_;
};

static_assert(kTailTaps + kEarlyTaps < 9000, "the compared frames hear the whole tail");

struct CardCase {
    const char *name;
    ULONG speakers;  // "SpeakerConfig"
    ULONG item;
    ULONG room;  // "DHRoom" or "DVSMode"
    bool lfeToBothSides;
};

class VirtualizerOnCardCase : public VirtualizerOnCard, public ::testing::WithParamInterface<CardCase> {};

TEST_P(VirtualizerOnCardCase, LeftAndRightAreTheStreamConvolvedWithTheLoadedRoom) {
    const CardCase &c = GetParam();
    Start(c.speakers);
    ASSERT_EQ(SetItem(c.item, 1, c.room), STATUS_SUCCESS);
    Play51();
    scheduler_.Advance(400 * kMillisecond);
    const Room room = FindRoom(GeneratedBlocks(), uint8_t(c.room));
    const std::vector<double> left = Played(0), right = Played(1);
    ASSERT_GT(left.size(), 48000u * 300 / 1000);
    EXPECT_LT(MatchDb(left, room, 0, c.lfeToBothSides), -80.0);
    EXPECT_LT(MatchDb(right, room, 1, c.lfeToBothSides), -80.0);
}

INSTANTIATE_TEST_SUITE_P(Items, VirtualizerOnCardCase,
                         ::testing::Values(CardCase{"HeadphonesItem30", kSpeakerModeHeadphones,
                                                    ControlItem::DolbyHeadphoneProperty, 1, true},
                                           CardCase{"TwoSpeakersItem31", kSpeakerModeStereo,
                                                    ControlItem::DolbyVirtualSpeakerProperty, 6, false}),
                         [](const ::testing::TestParamInfo<CardCase> &info) { return std::string(info.param.name); });

// A data file the driver cannot use: the filter plays on without the virtualiser, and headphones
// hear the front pair as the stream has it.
struct DamageCase {
    const char *name;
    bool truncate;  // else block 3 gets format 3
};

class VirtualizerOnCardDamagedFile : public VirtualizerOnCard, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(VirtualizerOnCardDamagedFile, TheFilterPlaysOnWithoutTheVirtualizer) {
    const Bytes plain = GeneratedBlocks();
    const auto path = session_->Root().HostPath(u"C:\\Windows\\System\\KessoFltr.dll");
    ASSERT_TRUE(path.has_value());
    Bytes file;
    {
        std::ifstream in(*path, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t block3 = 24752;
    for (int i = 0; i < 3; ++i) {
        const uint8_t *p = &plain[block3 - 24752];
        block3 += p[1] | p[2] << 8 | p[3] << 16 | size_t(p[4]) << 24;
    }
    ASSERT_LT(block3, file.size());
    if (GetParam().truncate)
        file.resize(block3 + 4);
    else
        file[block3] ^= 2 ^ 3;  // the scramble is an XOR: the plain format byte becomes 3
    std::ofstream(*path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));

    Start(kSpeakerModeHeadphones);
    ASSERT_EQ(SetItem(ControlItem::DolbyHeadphoneProperty, 1, 1), STATUS_SUCCESS);
    Play51();
    scheduler_.Advance(400 * kMillisecond);
    Room passThrough;
    for (int k = 0; k < 5; ++k)
        for (auto &ear : passThrough.early[k]) ear.assign(1, 0.0);
    passThrough.early[0][0][0] = 1.0;
    passThrough.early[2][1][0] = 1.0;
    const std::vector<double> left = Played(0), right = Played(1);
    ASSERT_GT(left.size(), 48000u * 300 / 1000);
    EXPECT_LT(MatchDb(left, passThrough, 0, false), -80.0);
    EXPECT_LT(MatchDb(right, passThrough, 1, false), -80.0);
}

INSTANTIATE_TEST_SUITE_P(Files, VirtualizerOnCardDamagedFile,
                         ::testing::Values(DamageCase{"CutInsideABlockHeader", true},
                                           DamageCase{"ABlockOfAnUnknownFormat", false}),
                         [](const ::testing::TestParamInfo<DamageCase> &info) { return std::string(info.param.name); });

}  // namespace
