#include "tone_listener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "machine/card/controller.h"
#include "mmaudio/mmsystem.h"

namespace paneltest {

namespace {

constexpr uint32_t kRate = 48000;
// The stretch measured: after the engine's ramps, before the tone ends.
constexpr double kMeasureFrom = 0.1, kMeasureTo = 0.3;

struct Playing {
    std::vector<int16_t> samples;
    WAVEHDR header{};
};
Playing g_playing;

}  // namespace

double Ratio(const Heard &after, const Heard &before, unsigned channel) {
    return before.Level(channel) > 0 ? after.Level(channel) / before.Level(channel) : 0.0;
}

double DbToRatio(double dB) { return std::pow(10.0, dB / 20.0); }

void ToneListener::Start(machine::card::Controller &card) { card.ClearCaptures(); }

UINT ToneListener::AnalogDevice() {
    for (UINT device = 0; device < waveOutGetNumDevs(); ++device) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCapsA(device, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname) == "AA_Wave")
            return device;
    }
    return WAVE_MAPPER;
}

HWAVEOUT ToneListener::Play(UINT device, bool leftOnly, double hz) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    g_playing.samples.assign(size_t(kRate) * kToneMs / 1000 * 2, 0);
    for (size_t i = 0; i < g_playing.samples.size() / 2; ++i) {
        const double v = kToneLevel * 32767.0 * std::sin(2 * M_PI * hz * double(i) / kRate);
        g_playing.samples[2 * i] = int16_t(std::lround(v));
        g_playing.samples[2 * i + 1] = leftOnly ? 0 : g_playing.samples[2 * i];
    }
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveOutOpen(&out, device, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    if (out == nullptr) return nullptr;
    g_playing.header = WAVEHDR{};
    g_playing.header.lpData = reinterpret_cast<LPSTR>(g_playing.samples.data());
    g_playing.header.dwBufferLength = DWORD(g_playing.samples.size() * sizeof(int16_t));
    EXPECT_EQ(waveOutPrepareHeader(out, &g_playing.header, sizeof g_playing.header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(out, &g_playing.header, sizeof g_playing.header), MMSYSERR_NOERROR);
    return out;
}

// The level of every output over the measured stretch, counted from the first frame that carries
// sound on any output (the whole capture is quiet when nothing was heard).
Heard ToneListener::Stop(machine::card::Controller &card, HWAVEOUT out) {
    if (out != nullptr) {
        waveOutUnprepareHeader(out, &g_playing.header, sizeof g_playing.header);
        waveOutClose(out);
    }
    const machine::card::PcmCapture capture = card.Capture(machine::card::Engine::kMultiPlay);
    Heard heard;
    heard.channels = capture.channels;
    heard.rate = capture.rate;
    heard.rms.assign(capture.channels, 0.0);
    const size_t frames = capture.Frames();
    size_t start = frames;
    for (size_t f = 0; f < frames && start == frames; ++f)
        for (unsigned c = 0; c < capture.channels; ++c)
            if (std::abs(int64_t(capture.samples[f * capture.channels + c])) > (int64_t(1) << 20)) start = f;
    if (start == frames) start = 0;
    const size_t from = start + size_t(kMeasureFrom * capture.rate);
    const size_t to = std::min(frames, start + size_t(kMeasureTo * capture.rate));
    if (to <= from) return heard;
    for (unsigned c = 0; c < capture.channels; ++c) {
        double sum = 0;
        for (size_t f = from; f < to; ++f) {
            const double v = capture.samples[f * capture.channels + c] / 2147483648.0;
            sum += v * v;
        }
        heard.rms[c] = std::sqrt(sum / double(to - from));
    }
    return heard;
}

}  // namespace paneltest
