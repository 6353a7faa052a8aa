// Voices in the effects filter: sound buffers played through the filter's graph reach the device
// ring at the right level, volume changes ramp, and the voice limits hold with every voice mixed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../../effects/tests/effects_data_files.h"
#include "mixer_voice.h"
#include "sound_buffer_test_support.h"
#include "voice_format_adapter.h"

namespace {

using buftest::FakeStream;
using buftest::MakeFormat;

// The device's render object: renders each block it has room for and keeps the 16-bit frames.
class CaptureEnd final : public INodeControl {
public:
    explicit CaptureEnd(PBLOCKSINK source, ULONG channels) : source_(source), channels_(channels), ring_(32768) {}
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP Start() override { return S_OK; }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(PULONG values) override {
        values[0] = queued;
        return S_OK;
    }
    STDMETHODIMP Realign(ULONG frames) override {
        latency = frames;
        return S_OK;
    }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    // A device that holds the latency takes nothing more this period.
    STDMETHODIMP_(BOOL) HasRoom(ULONG frames) override {
        if (queued >= latency) return FALSE;
        const ULONG before = position_;
        EXPECT_EQ(source_->Render(ring_.data(), ULONG(ring_.size()), &position_), STATUS_SUCCESS);
        for (ULONG at = before; at != position_; at = (at + 2) % ULONG(ring_.size())) {
            samples.push_back(*reinterpret_cast<const SHORT *>(&ring_[at]));
        }
        queued += frames;
        return TRUE;
    }
    // Sample s of channel c.
    float At(size_t frame, ULONG channel) const { return samples[frame * channels_ + channel]; }
    size_t Frames() const { return samples.size() / channels_; }

    ULONG queued = 0;
    ULONG latency = 0;
    std::vector<SHORT> samples;

private:
    ULONG refs_ = 0;
    PBLOCKSINK source_;
    ULONG channels_;
    std::vector<UCHAR> ring_;
    ULONG position_ = 0;
};

class CaptureHost : public IAnalogEngineHost {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) OpenRenderOutput(ULONG, PVOID *renderOutput, PUNKNOWN source, PVOID format,
                                             ULONG_PTR) override {
        PBLOCKSINK sink = nullptr;
        if (source->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&sink)) != S_OK) return STATUS_UNSUCCESSFUL;
        sink->Release();
        end = new CaptureEnd(sink, static_cast<const WAVEFORMATEX *>(format)->nChannels);
        sink->Connect(end);
        *renderOutput = end;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) NotifySpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Render() override { return STATUS_SUCCESS; }
    CaptureEnd *end = nullptr;
};

class VoicesInFilter : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = g_BufferVoiceComponents;
        g_BufferVoiceComponents = {CMixerVoice::CreateOnMixer, CVoiceFormatAdapter::ConnectForFilter};
        g_OutputStageComponents = outtest::AllFakeStages();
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
        g_OutputStageComponents = {};
        g_BufferVoiceComponents = saved_;
    }
    // As the analog miniport starts the engine: 129 voices of each kind, the high-rate mixer
    // forced, a 48 kHz two-speaker output.
    void Start(ULONG speakers = 4) {
        ASSERT_EQ(control_->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 20), S_OK);
        ASSERT_EQ(control_->SetForceHighRate(1), S_OK);
        ASSERT_EQ(control_->Initialize(48000, speakers, 0), S_OK);
        ASSERT_NE(host_.end, nullptr);
    }
    // One device period: the device played what it held, the filter refills it.
    void Periods(int count) {
        for (int i = 0; i < count; ++i) {
            host_.end->queued = 0;
            graphtest::AtDispatch dispatch;
            ASSERT_EQ(control_->RenderPeriod(), S_OK);
        }
    }
    FakeStream *Stream(const WAVEFORMATEX &format, const std::vector<SHORT> &samples) {
        streams_.push_back(std::make_unique<FakeStream>(format.nBlockAlign));
        FakeStream *stream = streams_.back().get();
        stream->bytes.resize(samples.size() * 2);
        std::memcpy(stream->bytes.data(), samples.data(), stream->bytes.size());
        return stream;
    }
    PVOICECONTROL Keep(HRESULT hr, PVOID *result) {
        EXPECT_EQ(hr, S_OK);
        if (FAILED(hr)) return nullptr;
        buffers_.push_back(static_cast<PVOICECONTROL>(*result));
        return buffers_.back();
    }

    fxdata::Machine machine_;  // the filter looks for its data file on the machine's root
    CaptureHost host_;
    PEFFECTSFILTER control_ = nullptr;
    CEffectsFilter *filter_ = nullptr;
    BufferVoiceComponents saved_ = {};
    std::vector<std::unique_ptr<FakeStream>> streams_;
    std::vector<PVOICECONTROL> buffers_;
};

// One second of a 16-bit stereo sine (whole cycles, so the stream wraps without a seam).
std::vector<SHORT> Sine(double hz, double amplitude, ULONG rate) {
    std::vector<SHORT> out(2 * rate);
    for (ULONG i = 0; i < rate; ++i) {
        const SHORT v = SHORT(std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / rate)));
        out[2 * i] = out[2 * i + 1] = v;
    }
    return out;
}

// Least-squares fit of a sine of known frequency (with offset): amplitude and SNR of the rest.
struct Fit {
    double amplitude, snrDb;
};
Fit FitSine(const std::vector<double> &x, double hz, double rate) {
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

TEST_F(VoicesInFilter, SineAt44kComesOutAt48kAtItsLevelAndClean) {
    Start();
    const WAVEFORMATEX format = MakeFormat(2, 16, 44100).Format;
    constexpr double kAmplitude = 16384.0;
    FakeStream *stream = Stream(format, Sine(1000.0, kAmplitude, 44100));
    PVOID result = nullptr;
    PVOICECONTROL buffer = Keep(control_->CreateStereoBuffer(&result, stream, &format, nullptr), &result);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Start(), S_OK);
    Periods(60);  // about 1.3 s of output

    // Past the converter's start-up, both channels against the ideal 48 kHz sine.
    for (ULONG channel = 0; channel < 2; ++channel) {
        std::vector<double> x;
        for (size_t f = 4800; f < host_.end->Frames(); ++f) x.push_back(host_.end->At(f, channel));
        ASSERT_GT(x.size(), 48000u);
        const Fit fit = FitSine(x, 1000.0, 48000.0);
        const double levelDb = 20 * std::log10(fit.amplitude / kAmplitude);
        EXPECT_NEAR(levelDb, 0.0, 0.1) << "channel " << channel;
        EXPECT_GE(fit.snrDb, 70.0) << "channel " << channel;
        RecordProperty(channel ? "snr_right_db" : "snr_left_db", std::to_string(fit.snrDb));
        std::printf("channel %u: level %+.4f dB, SNR %.1f dB\n", channel, levelDb, fit.snrDb);
    }
}

// A volume change is a straight ramp over half a 44.1 kHz block: no step bigger than the ramp's.
TEST_F(VoicesInFilter, VolumeChangeRampsWithoutAClick) {
    Start();
    const WAVEFORMATEX format = MakeFormat(2, 16, 44100).Format;
    FakeStream *stream = Stream(format, std::vector<SHORT>(2 * 441, SHORT(8000)));
    PVOID result = nullptr;
    PVOICECONTROL buffer = Keep(control_->CreateStereoBuffer(&result, stream, &format, nullptr), &result);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Start(), S_OK);
    Periods(10);
    const size_t change = host_.end->Frames();
    EXPECT_NEAR(host_.end->At(change - 1, 0), 8000.0 * 0xFFFF / 65536, 2.0);

    ULONG quarter[2] = {0x4000, 0x4000};
    ASSERT_EQ(buffer->SetVolume(quarter), S_OK);
    Periods(5);
    double largestStep = 0;
    size_t moving = 0;
    for (size_t f = change - 100; f < host_.end->Frames(); ++f) {
        const double step = std::fabs(host_.end->At(f, 0) - host_.end->At(f - 1, 0));
        largestStep = std::max(largestStep, step);
        if (step > 1.0) ++moving;
    }
    EXPECT_NEAR(host_.end->At(host_.end->Frames() - 1, 0), 2000.0, 2.0);
    // 6000 over 64 frames of 44.1 kHz (about 70 at 48 kHz): about 86 per frame.
    EXPECT_LT(largestStep, 120.0);
    EXPECT_GE(moving, 60u) << "the change is spread, not a jump";
    std::printf("largest step %.1f over %zu moving frames\n", largestStep, moving);
}

// 129 3-D voices all play and add up; a 130th finds no voice and the sum does not change.
TEST_F(VoicesInFilter, AllVoicesMixWithinTheLimits) {
    Start();
    const WAVEFORMATEX format = MakeFormat(1, 16, 22050).Format;
    auto play = [&]() -> PVOICECONTROL {
        FakeStream *stream = Stream(format, std::vector<SHORT>(64, SHORT(100)));
        PVOID result = nullptr;
        PVOICECONTROL buffer = Keep(control_->CreateSoundBuffer(&result, stream, &format, 1, 0, nullptr), &result);
        if (buffer) buffer->Start();
        return buffer;
    };
    play();
    Periods(8);
    const double one = host_.end->At(host_.end->Frames() - 1, 0);
    ASSERT_GT(one, 10.0);
    for (int i = 1; i < 129; ++i) play();
    EXPECT_EQ(filter_->VoicesInUse(), 129u);
    Periods(8);
    const double all = host_.end->At(host_.end->Frames() - 1, 0);
    EXPECT_NEAR(all, 129 * one, 129 * 1.0);

    CSoundBuffer *extra = static_cast<CSoundBuffer *>(play());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->StopReason(), ULONG(STOP_REASON_NO_VOICE));
    EXPECT_EQ(filter_->VoicesInUse(), 129u);
    Periods(4);
    EXPECT_NEAR(host_.end->At(host_.end->Frames() - 1, 0), all, 1.0);
}

}  // namespace

namespace {

// A 5.1 buffer takes one 2-D slot for its pair of voices and gives it back with the buffer (the
// adapter and both voices go with it: the pool check of every test sees any left behind). Where
// its channels land is shown on the mixers themselves (VoiceFormatAdapterTest): the stereo mixer
// feeds nothing in this graph yet.
TEST_F(VoicesInFilter, FiveOneBufferTakesOneSlotForItsPairOfVoices) {
    ASSERT_EQ(control_->SetMaxChannels(6), S_OK);
    Start(6);
    const WAVEFORMATEX format = MakeFormat(6, 16, 48000).Format;
    FakeStream *stream = Stream(format, std::vector<SHORT>(6 * 48, SHORT(1000)));
    PVOID result = nullptr;
    PVOICECONTROL buffer = Keep(control_->CreateMultichannelBuffer(&result, stream, &format, nullptr), &result);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(filter_->VoicesInUse(), 1u);
    EXPECT_EQ(filter_->Voices2DInUse(), 1u);
    ASSERT_EQ(buffer->Start(), S_OK);
    Periods(2);
    ASSERT_EQ(buffer->Stop(), S_OK);
    stream->ConnectEngineBuffer(nullptr);
    buffers_.back()->Release();
    buffers_.back() = nullptr;
    EXPECT_EQ(filter_->VoicesInUse(), 0u);
}

}  // namespace
