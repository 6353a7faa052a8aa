// A loop cable on the card, its line output into its line input: what a program plays through
// waveOut comes back in what it records through waveIn, late by the round trip through the
// driver's and the engines' buffers.
#include <cmath>
#include <cstdio>
#include <vector>

#include "audio_api_fixture.h"

namespace audioapi {
namespace {

class LoopCableTest : public AudioApiTest {
protected:
    // Records for `ms` while playing `play` from the same moment; what came in, 16-bit stereo.
    std::vector<int16_t> PlayAndRecord(const std::vector<int16_t> &play, uint64_t ms) {
        const WAVEFORMATEX format = Pcm16();
        HWAVEIN in = nullptr;
        EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        const size_t blocks = size_t(ms / 100);
        std::vector<std::vector<int16_t>> data(blocks, std::vector<int16_t>(kRate / 10 * 2));
        std::vector<WAVEHDR> in_headers(blocks, WAVEHDR{});
        for (size_t b = 0; b < blocks; ++b) {
            in_headers[b].lpData = reinterpret_cast<LPSTR>(data[b].data());
            in_headers[b].dwBufferLength = DWORD(data[b].size() * sizeof(int16_t));
            waveInPrepareHeader(in, &in_headers[b], sizeof(WAVEHDR));
            waveInAddBuffer(in, &in_headers[b], sizeof(WAVEHDR));
        }
        HWAVEOUT out = nullptr;
        EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        WAVEHDR out_header{};
        out_header.lpData = reinterpret_cast<LPSTR>(const_cast<int16_t *>(play.data()));
        out_header.dwBufferLength = DWORD(play.size() * sizeof(int16_t));
        waveOutPrepareHeader(out, &out_header, sizeof out_header);
        EXPECT_EQ(waveInStart(in), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOutWrite(out, &out_header, sizeof out_header), MMSYSERR_NOERROR);
        Run(ms + 50);
        waveInStop(in);
        std::vector<int16_t> recorded;
        for (size_t b = 0; b < blocks; ++b) {
            recorded.insert(recorded.end(), data[b].begin(), data[b].begin() + in_headers[b].dwBytesRecorded / 2);
            waveInUnprepareHeader(in, &in_headers[b], sizeof(WAVEHDR));
        }
        waveInClose(in);
        waveOutReset(out);
        waveOutUnprepareHeader(out, &out_header, sizeof out_header);
        waveOutClose(out);
        return recorded;
    }
    // The first frame whose left sample passes a tenth of full scale; SIZE_MAX when none.
    static size_t Onset(const std::vector<int16_t> &stereo) {
        for (size_t f = 0; f < stereo.size() / 2; ++f)
            if (std::abs(int(stereo[2 * f])) > 3277) return f;
        return SIZE_MAX;
    }
};

TEST_F(LoopCableTest, ToneFromTheLineOutIsRecordedOnTheLineInOneRoundTripLater) {
    card_->PlugLoopCable(machine::card::OutputJack::kLineOut, machine::card::InputJack::kLineIn);
    SelectLineIn();
    // 200 ms of silence, then 400 ms of 1 kHz at half scale.
    const size_t lead = kRate / 5;
    std::vector<int16_t> play(lead * 2, 0);
    const std::vector<int16_t> tone = Sine(1000, 0.5, kRate * 2 / 5, 2, lead);
    play.insert(play.end(), tone.begin(), tone.end());

    const std::vector<int16_t> recorded = PlayAndRecord(play, 1000);
    const size_t onset = Onset(recorded);
    ASSERT_NE(onset, SIZE_MAX) << "the tone came back";
    const double round_trip_ms = (double(onset) - double(Onset(play))) * 1000.0 / kRate;
    std::printf("round trip line out -> line in: %.1f ms\n", round_trip_ms);
    RecordProperty("round_trip_ms", std::to_string(round_trip_ms));
    EXPECT_GE(round_trip_ms, 0.0);
    EXPECT_LT(round_trip_ms, 150.0);
    // Its middle is the tone, at the level it was played (the line input at 0 dB).
    const size_t from = onset + kRate / 20, frames = kRate / 5;
    ASSERT_LE((from + frames) * 2, recorded.size());
    for (unsigned channel : {0u, 1u}) {
        const Recorded r = MeasureRecorded(recorded.data() + from * 2, frames, 2, channel);
        EXPECT_NEAR(r.frequency, 1000, 2) << "channel " << channel;
        EXPECT_NEAR(r.amplitude, 0.5, 0.05) << "channel " << channel;
    }

    // Unplugged, the line input is silent again.
    card_->UnplugLoopCable();
    EXPECT_EQ(Onset(PlayAndRecord(play, 700)), SIZE_MAX);
}

}  // namespace
}  // namespace audioapi
