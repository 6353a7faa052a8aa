// The playback tap's dump file on the started driver: with "DumpPrmdtr" set and the played sound
// recorded (record source 8: the tap alone), every block the tap copies goes into a WAV file under C:\temp. The
// file parses with ffprobe with the tapped format and sizes, ends in the maker's information
// chunk, and holds the played samples in order, without gaps or repeats.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "control_property.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"

namespace {

using machine::kMillisecond;
using Bytes = std::vector<uint8_t>;

uint32_t Le32(const Bytes &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t Le16(const Bytes &b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

std::string RunCommand(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

SHORT Ramp(ULONGLONG frame) {
    return SHORT(frame % 20000 + 1);
}

class PlaybackDump : public miniportstest::BootedCard {
protected:
    ~PlaybackDump() override {
        pins_.clear();
        filter_.reset();
    }

    void Boot(ULONG dump) {
        Plug("A");
        Preset(u"SpDigitalOut", 0);
        Preset(u"OutputFormat", 48000);
        Preset(u"PcmBitDepth", 16);
        Preset(u"DumpPrmdtr", dump);
        const auto temp = session_->Root().HostPath(u"C:\\temp");
        ASSERT_TRUE(temp.has_value());
        std::filesystem::create_directories(*temp);
        tempDir_ = *temp;
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        filter_ = OpenFilter(u"AA_Wave");
        ASSERT_NE(filter_, nullptr);
        capturePin_ = CapturePin(*filter_);
        renderPin_ = RenderPin(*filter_);
        ASSERT_NE(capturePin_, ULONG(-1));
        ASSERT_NE(renderPin_, ULONG(-1));
    }

    // Plays the ramp (left n, right -n) and records the played sound for Ms.
    void PlayAndRecord(ULONG ms) {
        ASSERT_EQ(static_cast<CAnalogMiniport *>(Analog())->ChooseRecordSource(8), STATUS_SUCCESS);
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
        std::unique_ptr<pcsim::KsPin> render;
        ASSERT_EQ(filter_->OpenPin(renderPin_, &f.DataFormat, &render), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        render->SetRenderSource([written](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i + 1 < bytes / 2; i += 2, ++*written) {
                samples[i] = Ramp(*written);
                samples[i + 1] = SHORT(-Ramp(*written));
            }
            return bytes;
        });
        ASSERT_EQ(render->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(render->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        std::unique_ptr<pcsim::KsPin> capture;
        ASSERT_EQ(filter_->OpenPin(capturePin_, &f.DataFormat, &capture), STATUS_SUCCESS);
        capture->SetCaptureSink([this](const BYTE *, ULONG bytes) { recorded_ += bytes; });
        ASSERT_EQ(capture->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(capture->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        capture->StartClock(5 * kMillisecond);
        scheduler_.Advance(ms * kMillisecond);
        pins_.push_back(std::move(capture));
        pins_.push_back(std::move(render));
    }

    std::vector<std::filesystem::path> DumpFiles() {
        std::vector<std::filesystem::path> files;
        for (const auto &entry : std::filesystem::directory_iterator(tempDir_))
            if (entry.path().filename().string().rfind("prmdtr_", 0) == 0) files.push_back(entry.path());
        return files;
    }

    std::unique_ptr<pcsim::KsFilter> filter_;
    std::vector<std::unique_ptr<pcsim::KsPin>> pins_;
    ULONG capturePin_ = ULONG(-1);
    ULONG renderPin_ = ULONG(-1);
    std::filesystem::path tempDir_;
    size_t recorded_ = 0;
};

TEST_F(PlaybackDump, TheDumpIsAWavFileOfThePlayedSoundInOrder) {
    Boot(1);
    PlayAndRecord(600);
    ASSERT_GT(recorded_, 48000u) << "the played sound was recorded";
    // The card's record of what it played, to find the dump's samples in.
    const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
    pins_.clear();
    filter_.reset();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);

    const auto files = DumpFiles();
    ASSERT_EQ(files.size(), 1u) << "one file per connection";
    const std::string name = files[0].filename().string();
    // prmdtr_<16 hex digits of the tap>_<16 hex digits of the time>.wav
    EXPECT_EQ(name.size(), std::string("prmdtr_").size() + 16 + 1 + 16 + 4) << name;
    std::ifstream in(files[0], std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(file.size(), 68u + 44u);

    // WAVEFORMATEXTENSIBLE: a 40-byte fmt chunk, "data" at 60, the audio from 68, then the maker.
    const uint16_t channels = Le16(file, 22);
    const uint32_t rate = Le32(file, 24);
    const uint16_t bits = Le16(file, 34);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 16), 40u);
    EXPECT_EQ(Le16(file, 20), 0xFFFE);
    EXPECT_EQ(Le16(file, 36), 22);
    EXPECT_EQ(Le16(file, 38), bits) << "valid bits";
    EXPECT_EQ(Le32(file, 40), played.channels == 2 ? 3u : played.channels == 8 ? 1599u : 63u);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(channels, played.channels);
    EXPECT_EQ(std::string(file.begin() + 60, file.begin() + 64), "data");
    const uint32_t dataSize = Le32(file, 64);
    ASSERT_EQ(file.size(), 68u + dataSize + 44u);
    EXPECT_EQ(Le32(file, 4), dataSize + 24 + 40 + 40);
    EXPECT_EQ(std::string(file.end() - 44, file.end() - 24), std::string("LIST\x24\0\0\0INFOICOP\x18\0\0\0", 20));
    EXPECT_EQ(std::string(file.end() - 24, file.end()), "Vantrel Electronics Inc.");
    const uint32_t frameBytes = channels * bits / 8;
    ASSERT_GT(frameBytes, 0u);
    EXPECT_EQ(dataSize % frameBytes, 0u);
    // About the half second that was recorded, at most what was played.
    EXPECT_GT(dataSize / frameBytes, 48000u * 4 / 10);
    EXPECT_LE(dataSize / frameBytes, played.Frames());

    // ffprobe reads it as the same stream.
    const std::string probe = RunCommand(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name,channels,sample_rate,bits_per_sample,duration_ts -of "
        "default=noprint_wrappers=1 '" +
        files[0].string() + "' 2>&1");
    EXPECT_NE(probe.find("codec_name=pcm_s" + std::to_string(bits) + "le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=" + std::to_string(channels)), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("duration_ts=" + std::to_string(dataSize / frameBytes)), std::string::npos) << probe;

    // Blocks in order: after the start-up silence every frame's left sample is the ramp's next
    // value and the right one its negative.
    ASSERT_EQ(bits, 16);
    const auto sample = [&](size_t frame, unsigned channel) {
        return SHORT(Le16(file, 68 + frame * frameBytes + channel * 2));
    };
    const size_t frames = dataSize / frameBytes;
    size_t first = 0;
    while (first < frames && sample(first, 0) == 0) ++first;
    ASSERT_LT(first + 48000 / 4, frames) << "most of the dump is the ramp";
    for (size_t i = first; i + 1 < frames; ++i) {
        ASSERT_EQ(sample(i + 1, 0), sample(i, 0) % 20000 + 1) << "frame " << i;
        ASSERT_EQ(sample(i, 1), -sample(i, 0)) << "frame " << i;
    }
}

TEST_F(PlaybackDump, NoFileWithoutTheSwitch) {
    Boot(0);
    PlayAndRecord(100);
    pins_.clear();
    filter_.reset();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_TRUE(DumpFiles().empty());
}

}  // namespace
