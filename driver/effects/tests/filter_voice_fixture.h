// Sound buffers played through an effects filter with real mixer voices: a device end that keeps
// the 16-bit frames each render period writes into its ring, client streams of known samples, and
// the sine fit the level and cleanliness checks use.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "device_end.h"
#include "sound_buffer_test_support.h"
#include "stage_stand_in.h"

namespace voicetest {

// The device's render object: renders each block it has room for and keeps the 16-bit frames.
class CaptureEnd final : public graphtest::DeviceEndBase {
public:
    CaptureEnd(PBLOCKSINK source, ULONG channels)
        : source_(source), channels_(channels), ring_(49152) {}  // whole frames of 2, 4, 6 and 8 channels
    // A device that holds the latency takes nothing more this period.
    STDMETHODIMP_(BOOL) HasRoom(ULONG frames) override {
        if (m_Queued >= m_Latency) return FALSE;
        const ULONG before = position_;
        EXPECT_EQ(source_->Render(ring_.data(), ULONG(ring_.size()), &position_), STATUS_SUCCESS);
        for (ULONG at = before; at != position_; at = (at + 2) % ULONG(ring_.size())) {
            samples.push_back(*reinterpret_cast<const SHORT *>(&ring_[at]));
        }
        m_Queued += frames;
        return TRUE;
    }
    double At(size_t frame, ULONG channel) const { return samples[frame * channels_ + channel]; }
    size_t Frames() const { return samples.size() / channels_; }
    ULONG Channels() const { return channels_; }

    std::vector<SHORT> samples;

private:
    PBLOCKSINK source_;
    ULONG channels_;
    std::vector<UCHAR> ring_;
    ULONG position_ = 0;
};

class CaptureHost final : public graphtest::HostBase {
public:
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG, PVOID *renderOutput, PUNKNOWN source, PVOID format,
                                               ULONG_PTR) override {
        const ULONG channels = static_cast<const WAVEFORMATEX *>(format)->nChannels;
        return graphtest::OpenRenderEnd(source, renderOutput,
                                        [&](PBLOCKSINK sink) { return end = new CaptureEnd(sink, channels); });
    }
    CaptureEnd *end = nullptr;
};

// An effects filter whose sound buffers get real mixer voices, with the given engine stages; the
// derived fixture starts the engine as its case needs.
class FilterWithVoices : public ::testing::Test {
protected:
    explicit FilterWithVoices(StageMakers stages) : stages_(stages), savedStages_(g_stageMakers) {}

    void SetUp() override {
        g_stageMakers = stages_;
        ASSERT_EQ(CreateEffectsFilter(&control_, &host_, nullptr), S_OK);
        filter_ = static_cast<CEffectsFilter *>(control_);
    }
    void TearDown() override {
        for (PVOICECONTROL buffer : buffers_) {
            if (buffer) buffer->Release();
        }
        for (auto &stream : streams_) stream->ConnectEngineBuffer(nullptr);
        if (control_) {
            control_->Shutdown();
            EXPECT_EQ(control_->Release(), 0u);
        }
        g_stageMakers = savedStages_;
    }
    // As the analog miniport starts the engine: 129 voices of each kind, the high-rate mixer
    // forced, a 48 kHz output on Speakers. Option word 1 (the miniport's) folds the output
    // stream's channels; 0 shows the nodes' channels as they are.
    void StartAt48k(ULONG speakers, ULONG maxChannels, ULONG optionWord) {
        ASSERT_EQ(control_->SetMaxChannels(maxChannels), S_OK);
        ASSERT_EQ(control_->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 20), S_OK);
        ASSERT_EQ(control_->SetForceHighRate(1), S_OK);
        ASSERT_EQ(control_->SetOptionWord(optionWord), S_OK);
        ASSERT_EQ(control_->Initialize(48000, speakers, 0), S_OK);
        ASSERT_NE(host_.end, nullptr);
    }
    // One device period each: the device played what it held, the filter refills it.
    void Periods(int count) {
        for (int i = 0; i < count; ++i) {
            host_.end->m_Queued = 0;
            graphtest::AtDispatch dispatch;
            ASSERT_EQ(control_->RenderPeriod(), S_OK);
        }
    }
    buftest::FakeStream *Stream(const WAVEFORMATEX &format, const std::vector<SHORT> &samples) {
        streams_.push_back(std::make_unique<buftest::FakeStream>(format.nBlockAlign));
        buftest::FakeStream *stream = streams_.back().get();
        const auto *first = reinterpret_cast<const unsigned char *>(samples.data());
        stream->bytes.assign(first, first + samples.size() * sizeof(SHORT));
        return stream;
    }
    // Keeps the buffer a creation operation made, released at tear-down.
    PVOICECONTROL Keep(HRESULT hr, PVOID *result) {
        EXPECT_EQ(hr, S_OK);
        if (FAILED(hr)) return nullptr;
        buffers_.push_back(static_cast<PVOICECONTROL>(*result));
        return buffers_.back();
    }

    // One channel of what the device kept, from frame `from` on.
    std::vector<double> Channel(ULONG channel, size_t from) const {
        std::vector<double> x;
        for (size_t f = from; f < host_.end->Frames(); ++f) x.push_back(host_.end->At(f, channel));
        return x;
    }
    // Past the converter's start-up, both channels against the ideal 48 kHz 1 kHz sine: at
    // `amplitude` within 0.1 dB and at least 70 dB clean. The SNRs go to the test's record.
    void ExpectCleanSineOnBothChannels(double amplitude);

    fxdata::Machine machine_;  // the filter looks for its data file on the machine's root
    CaptureHost host_;
    PEFFECTSFILTER control_ = nullptr;
    CEffectsFilter *filter_ = nullptr;
    std::vector<std::unique_ptr<buftest::FakeStream>> streams_;
    std::vector<PVOICECONTROL> buffers_;  // a case may release one early and leave null

private:
    StageMakers stages_;
    StageMakers savedStages_;  // the driver's own, back after the test
};

// One second of a 16-bit sine on every channel (whole cycles, so the stream wraps without a seam).
inline std::vector<SHORT> Sine(double hz, double amplitude, ULONG rate, ULONG channels = 2) {
    std::vector<SHORT> out(size_t(channels) * rate);
    for (ULONG i = 0; i < rate; ++i) {
        const SHORT v = SHORT(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
        for (ULONG c = 0; c < channels; ++c) out[size_t(i) * channels + c] = v;
    }
    return out;
}

// Least-squares fit of a sine of known frequency: amplitude and SNR of the rest.
struct Fit {
    double amplitude, snrDb;
};
inline Fit FitSine(const std::vector<double> &x, double hz, double rate) {
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(2 * M_PI * hz * n / rate), c = std::cos(2 * M_PI * hz * n / rate);
        ss += s * s, sc += s * c, cc += c * c, xs += x[n] * s, xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double signal = 0, noise = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double fit = a * std::sin(2 * M_PI * hz * n / rate) + b * std::cos(2 * M_PI * hz * n / rate);
        signal += fit * fit;
        noise += (x[n] - fit) * (x[n] - fit);
    }
    return {std::hypot(a, b), 10 * std::log10(signal / noise)};
}

inline void FilterWithVoices::ExpectCleanSineOnBothChannels(double amplitude) {
    for (ULONG channel = 0; channel < 2; ++channel) {
        const std::vector<double> x = Channel(channel, 4800);
        ASSERT_GT(x.size(), 48000u);
        const Fit fit = FitSine(x, 1000.0, 48000.0);
        const double levelDb = 20 * std::log10(fit.amplitude / amplitude);
        EXPECT_NEAR(levelDb, 0.0, 0.1) << "channel " << channel;
        EXPECT_GE(fit.snrDb, 70.0) << "channel " << channel;
        RecordProperty(channel ? "snr_right_db" : "snr_left_db", std::to_string(fit.snrDb));
        std::printf("channel %u: level %+.4f dB, SNR %.1f dB\n", channel, levelDb, fit.snrDb);
    }
}

}  // namespace voicetest
