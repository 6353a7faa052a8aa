// A program on the machine with the klevra driver started, playing and recording through the
// Windows audio APIs, and what the card's analog outputs carried.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "machine/card/card.h"
#include "mmsystem.h"
#include "program_fixture.h"
#include "tone_measure.h"

namespace audioapi {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kMs = 1'000'000;
// Below 1 % of full scale an output counts as quiet (the engine's tails and dither).
constexpr int64_t kQuiet = int64_t(0.01 * 2147483648.0);

inline WAVEFORMATEX Pcm16(uint16_t channels = 2, uint32_t rate = kRate) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = 16;
    f.nBlockAlign = WORD(channels * 2);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// A sine of hz at amplitude (fraction of full scale) on every channel, 16-bit interleaved,
// starting at frame `first` so that consecutive blocks join without a step.
inline std::vector<int16_t> Sine(double hz, double amplitude, size_t frames, unsigned channels = 2,
                                 uint64_t first = 0, uint32_t rate = kRate) {
    std::vector<int16_t> s(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * 32767.0 * std::sin(2 * M_PI * hz * double(first + i) / rate);
        for (unsigned c = 0; c < channels; ++c) s[i * channels + c] = int16_t(std::lround(v));
    }
    return s;
}

// The tone of one channel of recorded 16-bit interleaved samples, over their second half (the
// start holds what the converters and the record path take to settle).
struct Recorded {
    double frequency = 0;
    double amplitude = 0;
};
inline Recorded MeasureRecorded(const int16_t *samples, size_t frames, unsigned channels, unsigned channel,
                                uint32_t rate = kRate) {
    Recorded r;
    if (frames < 2) return r;
    std::vector<int32_t> wide;
    for (size_t i = frames / 2; i < frames; ++i) wide.push_back(int32_t(samples[i * channels + channel]) * 65536);
    r.frequency = klevra::play::MeasureTone(wide, rate).frequency;
    r.amplitude = klevra::play::ToneAmplitude(wide, rate, r.frequency);
    return r;
}

class AudioApiTest : public cardtopology::RealProgramTest {
protected:
    void Run(uint64_t ms) { session_->Advance(ms * kMs); }

    // What is fed to the card's line input, and the record source set to it as a program sets it:
    // the wave-in destination's source selector of the card's mixer.
    static constexpr double kLineHz = 440.0;
    static constexpr double kLineLevel = 0.1;
    void FeedLineIn() {
        card_->SetJack(machine::card::InputJack::kLineIn, machine::card::Signal::Tone(kLineHz, kLineLevel));
        SelectLineIn();
    }
    void SelectLineIn() {
        HMIXER mixer = nullptr;
        ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        const HMIXEROBJ object = HMIXEROBJ(mixer);
        MIXERLINEA recording{};
        recording.cbStruct = sizeof recording;
        recording.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
        ASSERT_EQ(mixerGetLineInfoA(object, &recording, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
                  MMSYSERR_NOERROR);
        DWORD lineId = DWORD(-1);
        for (DWORD i = 0; i < recording.cConnections; ++i) {
            MIXERLINEA source{};
            source.cbStruct = sizeof source;
            source.dwDestination = recording.dwDestination;
            source.dwSource = i;
            ASSERT_EQ(mixerGetLineInfoA(object, &source, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE),
                      MMSYSERR_NOERROR);
            if (source.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_LINE) lineId = source.dwLineID;
        }
        ASSERT_NE(lineId, DWORD(-1)) << "the recording side offers the line input";
        MIXERCONTROLA mux{};
        mux.cbStruct = sizeof mux;
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = recording.dwLineID;
        controls.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof mux;
        controls.pamxctrl = &mux;
        ASSERT_EQ(mixerGetLineControlsA(object, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
                  MMSYSERR_NOERROR);
        std::vector<MIXERCONTROLDETAILS_LISTTEXTA> texts(mux.cMultipleItems);
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = mux.dwControlID;
        details.cChannels = 1;
        details.cMultipleItems = mux.cMultipleItems;
        details.cbDetails = sizeof texts[0];
        details.paDetails = texts.data();
        ASSERT_EQ(mixerGetControlDetailsA(object, &details, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_LISTTEXT),
                  MMSYSERR_NOERROR);
        std::vector<DWORD> chosen(mux.cMultipleItems, 0);
        for (size_t i = 0; i < texts.size(); ++i) chosen[i] = texts[i].dwParam1 == lineId;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = chosen.data();
        ASSERT_EQ(mixerSetControlDetails(object, &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
        mixerClose(mixer);
        // Boards with a record relay keep the record silent for a while after a source change.
        Run(kSourceSettleMs);
    }
    static constexpr uint64_t kSourceSettleMs = 700;

    // The strongest tone of an analog output channel and its amplitude, over the stretch of the
    // capture where the card's output is not silent.
    struct Heard {
        double frequency = 0;
        double amplitude = 0;
        double seconds = 0;  // how long the output carried sound
    };
    Heard Output(unsigned channel) {
        const machine::card::PcmCapture capture =
            card_->controller().Capture(machine::card::Engine::kMultiPlay);
        Heard heard;
        if (capture.Frames() == 0) return heard;
        std::vector<int32_t> all = capture.Channel(channel), sound;
        for (size_t i = 0; i < all.size(); ++i) {
            if (std::abs(int64_t(all[i])) > kQuiet) {
                size_t last = all.size();
                while (last > i && std::abs(int64_t(all[last - 1])) <= kQuiet) --last;
                // A few milliseconds off both ends: the edges of the sound are not the tone.
                const size_t margin = capture.rate / 200;
                if (last - i > 2 * margin) sound.assign(all.begin() + i + margin, all.begin() + last - margin);
                break;
            }
        }
        heard.seconds = double(sound.size()) / capture.rate;
        if (sound.empty()) return heard;
        heard.frequency = klevra::play::MeasureTone(sound, capture.rate).frequency;
        heard.amplitude = klevra::play::ToneAmplitude(sound, capture.rate, heard.frequency);
        return heard;
    }
};

}  // namespace audioapi
