#include "tone_listener.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "machine/card/controller.h"
#include "mmaudio/mmsystem.h"

namespace paneltest {

namespace {
constexpr uint32_t kRate = 48000;
constexpr double kToneHz = 1000.0;
constexpr DWORD kToneMs = 400;
// The stretch measured: after the engine's ramps, before the tone ends.
constexpr double kMeasureFrom = 0.1, kMeasureTo = 0.3;

// The level of every output over the measured stretch, counted from the first frame that carries
// sound on any output (the whole capture is quiet when nothing was heard).
Heard Measure(machine::card::Controller &card) {
    const machine::card::PcmCapture capture = card.Capture(machine::card::Engine::kMultiPlay);
    Heard heard;
    heard.channels = capture.channels;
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
}  // namespace

double Heard::Loudest(unsigned from) const {
    double loudest = 0;
    for (unsigned c = from; c < rms.size(); ++c) loudest = std::max(loudest, rms[c]);
    return loudest;
}

double Ratio(const Heard &after, const Heard &before, unsigned channel) {
    return before.Level(channel) > 0 ? after.Level(channel) / before.Level(channel) : 0.0;
}

double Db(double dB) { return std::pow(10.0, dB / 20.0); }

Heard ListenToTone(machine::card::Controller &card, const std::function<void(DWORD ms)> &runFor, const char *device) {
    card.ClearCaptures();
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    std::vector<int16_t> samples(size_t(kRate) * kToneMs / 1000 * 2);
    for (size_t i = 0; i < samples.size() / 2; ++i) {
        const double v = kToneLevel * 32767.0 * std::sin(2 * M_PI * kToneHz * double(i) / kRate);
        samples[2 * i] = samples[2 * i + 1] = int16_t(std::lround(v));
    }
    UINT id = WAVE_MAPPER;
    for (UINT i = 0; device && i < waveOutGetNumDevs(); ++i) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR && !std::strcmp(caps.szPname, device)) id = i;
    }
    if (device && id == WAVE_MAPPER) return {};
    HWAVEOUT out = nullptr;
    if (waveOutOpen(&out, id, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR || out == nullptr) return {};
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = DWORD(samples.size() * sizeof(int16_t));
    waveOutPrepareHeader(out, &header, sizeof header);
    waveOutWrite(out, &header, sizeof header);
    runFor(kToneMs + 300);
    waveOutUnprepareHeader(out, &header, sizeof header);
    waveOutClose(out);
    return Measure(card);
}

}  // namespace paneltest
