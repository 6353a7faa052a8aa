// A measurement program's wave handles on the card: the hook takes them, the sound goes between
// the program's headers and driver DMA rings, and the window hears of every finished header in
// order. A chain of short headers plays without a seam; a reset does not leave later writes
// hanging; waveInStop stops the hook's capture; a released process leaves no session behind.
#include <km/control.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pool_tags.h"
#include "wave_machine.h"

namespace hooktest {
namespace {

const uint32_t kRate = 48000;
// The driver's pool tag of a hook session.
const ULONG kHookSessionTag = KlevraPoolTag("HukS");

// Where the card's channel carries sound, and the largest step by which it leaves the sine of hz
// there (s[n+1] + s[n-1] = 2 cos(w) s[n] holds for every sample of an unbroken sine).
struct ToneRun {
    size_t start = 0;
    size_t length = 0;
    double worstBreak = 0;
};
ToneRun FindToneRun(const std::vector<double> &s, double hz, uint32_t rate) {
    ToneRun run;
    const double quiet = 40;
    size_t first = 0;
    while (first < s.size() && std::fabs(s[first]) <= quiet) ++first;
    size_t last = s.size();
    while (last > first && std::fabs(s[last - 1]) <= quiet) --last;
    if (last <= first + 4) return run;
    run.start = first;
    run.length = last - first;
    const double c = 2 * std::cos(2 * M_PI * hz / rate);
    for (size_t i = first + 2; i + 2 < last; ++i)
        run.worstBreak = std::max(run.worstBreak, std::fabs(s[i + 1] + s[i - 1] - c * s[i]));
    return run;
}

class WaveHooksTest : public WaveProgramTest {
protected:
    void SetUp() override {
        WaveProgramTest::SetUp();
        if (HasFatalFailure()) return;
        Attach("C:\\Bench\\RMAA.exe");
    }
    // Runs the machine until the window got `count` messages of that kind, for at most `ms`.
    static void RunUntil(UINT message, size_t count, int ms) {
        for (int t = 0; t < ms && Got(message).size() < count; t += 5) RunMs(5);
    }
    HWAVEOUT OpenOut(const WAVEFORMATEX &format) {
        HWAVEOUT out = nullptr;
        EXPECT_EQ(waveOutOpen(&out, WaveId(), &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
        return out;
    }
    // The card's first recording device.
    static UINT CardWaveIn() {
        for (UINT id = 0; id < waveInGetNumDevs(); ++id) {
            WAVEINCAPSA caps{};
            if (waveInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && std::string(caps.szPname) == "AA_Wave")
                return id;
        }
        ADD_FAILURE() << "the card records nowhere";
        return 99;
    }
    // Headers of 2 to 42 ms after a first one of 30 ms, which goes ahead whole: the DMA runs 30 ms
    // ahead of the header being finished, across several short ones. The headers after the first
    // are written `laterMs` after it. Every header is reported done, in the order written, and the
    // card plays the whole sine once, without a gap or a repeat.
    void PlayChainOfShortHeaders(int laterMs) {
        const WAVEFORMATEX format = PcmFormat(2, kRate, 16);
        HWAVEOUT out = OpenOut(format);
        ASSERT_NE(out, nullptr);
        RunMs(1);
        ASSERT_EQ(Got(MM_WOM_OPEN).size(), 1u);
        EXPECT_EQ(Got(MM_WOM_OPEN)[0].handle, WPARAM(out));
        EXPECT_NE(LogOf("rmaa").find("[WAV] hookedWaveOutOpen(48000 2 16) returns 1"), std::string::npos);

        // The first header is 30 ms, all of it sent ahead; most after it are shorter than that lead.
        const size_t cycle[] = {240, 700, 96, 2000, 480, 1112, 1440};
        std::vector<size_t> lengths = {1440};
        size_t total = lengths[0];
        for (size_t i = 0; total < kRate / 2; ++i) {
            lengths.push_back(cycle[i % 7]);
            total += lengths.back();
        }
        HeaderChain chain(StereoSine(997, 0.25, total, kRate), lengths);
        Session().Card().controller().ClearCaptures();
        for (size_t i = 0; i < chain.size(); ++i)
            ASSERT_EQ(waveOutPrepareHeader(out, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(InitFlags(), std::vector<ULONG>{kHookInitPrimary | kHookInitMeasurement})
            << "one stream, announced once as a measurement program's";
        for (size_t i = 0; i < chain.size(); ++i) {
            ASSERT_EQ(waveOutWrite(out, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            if (i == 0 && laterMs != 0) RunMs(laterMs);
        }
        RunUntil(MM_WOM_DONE, chain.size(), 3000);
        RunMs(60);

        const std::vector<Posted> done = Got(MM_WOM_DONE);
        ASSERT_EQ(done.size(), chain.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(done[i].handle, WPARAM(out));
            EXPECT_EQ(done[i].param, LPARAM(&chain[i])) << "header " << i;
            EXPECT_EQ(chain[i].dwFlags, DWORD(WHDR_DONE | WHDR_PREPARED)) << "header " << i;
        }
        const CardPair card = CardFrontPair(Session());
        const ToneRun run = FindToneRun(card.left, 997, card.rate);
        EXPECT_NEAR(double(run.length), double(total) * card.rate / kRate, 4.0) << "every frame once";
        EXPECT_LT(run.worstBreak, 40.0) << "no seam at any header's end";

        for (size_t i = 0; i < chain.size(); ++i)
            EXPECT_EQ(waveOutUnprepareHeader(out, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(chain[0].dwFlags, 0u);
        ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        RunMs(1);
        EXPECT_EQ(Got(MM_WOM_CLOSE).size(), 1u);
        EXPECT_EQ(km::pool::LiveBlocks(kHookSessionTag), 0u) << "the handle's session ended with it";
    }
    // The same tone into every input of the card, whichever the recording takes.
    void FeedInputs(double hz, double level) {
        using machine::card::InputJack;
        for (InputJack jack : {InputJack::kMic, InputJack::kLineIn, InputJack::kCd, InputJack::kAux})
            Session().Card().SetJack(jack, machine::card::Signal::Tone(hz, level));
    }
};

TEST_F(WaveHooksTest, ChainOfShortHeadersPlaysThroughTheDmaWithoutASeam) { PlayChainOfShortHeaders(0); }

// A worker step finds only the first header queued; the ring still holds most of it, so the step
// waits for the program's next headers rather than sending silence ahead of them.
TEST_F(WaveHooksTest, HeadersWrittenAfterTheWorkersFirstStepFollowWithoutAGap) { PlayChainOfShortHeaders(6); }

// A reset hands back every prepared header not yet done; a header written afterwards, with the
// first still prepared, plays and is reported, 30 ms after it is marked done.
TEST_F(WaveHooksTest, AWriteAfterAResetPlaysAndIsReported) {
    const WAVEFORMATEX format = PcmFormat(2, kRate, 16);
    HWAVEOUT out = OpenOut(format);
    ASSERT_NE(out, nullptr);
    HeaderChain chain(StereoSine(440, 0.25, 9600, kRate), {4800, 4800});
    for (size_t i = 0; i < 2; ++i) ASSERT_EQ(waveOutPrepareHeader(out, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &chain[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    RunMs(20);
    EXPECT_EQ(waveOutUnprepareHeader(out, &chain[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR + WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    RunMs(1);
    // Every prepared header not yet done comes back, the one never written as well.
    ASSERT_EQ(Got(MM_WOM_DONE).size(), 2u);
    const std::vector<LPARAM> returned = {Got(MM_WOM_DONE)[0].param, Got(MM_WOM_DONE)[1].param};
    EXPECT_TRUE(std::is_permutation(returned.begin(), returned.end(),
                                    std::vector<LPARAM>{LPARAM(&chain[0]), LPARAM(&chain[1])}.begin()));
    EXPECT_EQ(chain[0].dwFlags, DWORD(WHDR_DONE | WHDR_PREPARED));

    ASSERT_EQ(waveOutWrite(out, &chain[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    int markedAt = -1, reportedAt = -1;
    for (int ms = 0; ms < 600 && reportedAt < 0; ++ms) {
        RunMs(1);
        if (markedAt < 0 && (chain[1].dwFlags & WHDR_DONE)) markedAt = ms;
        if (Got(MM_WOM_DONE).size() == 3) reportedAt = ms;
    }
    ASSERT_GE(markedAt, 0) << "the second header played to its end";
    ASSERT_GE(reportedAt, 0);
    EXPECT_EQ(Got(MM_WOM_DONE)[2].param, LPARAM(&chain[1]));
    EXPECT_GE(reportedAt - markedAt, 29);
    EXPECT_LE(reportedAt - markedAt, 40);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(waveOutUnprepareHeader(out, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// A reset while a long header plays, with the headers left prepared: the card goes quiet rather
// than going round the ring's last contents, and a header written afterwards is heard again.
TEST_F(WaveHooksTest, AfterAResetTheCardIsSilentUntilTheNextWrite) {
    const WAVEFORMATEX format = PcmFormat(2, kRate, 16);
    HWAVEOUT out = OpenOut(format);
    ASSERT_NE(out, nullptr);
    HeaderChain chain(StereoSine(1000, 0.5, 2 * kRate, kRate), {kRate, kRate});
    for (size_t i = 0; i < 2; ++i) ASSERT_EQ(waveOutPrepareHeader(out, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &chain[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    RunMs(200);
    const CardPair playing = CardFrontPair(Session());
    ASSERT_GT(Rms(playing.left, playing.left.size() / 2), 0.3 * 32767 / std::sqrt(2.0)) << "the tone plays";

    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    RunMs(100);  // what the engine had rendered already
    Session().Card().controller().ClearCaptures();
    RunMs(300);
    const CardPair after = CardFrontPair(Session());
    ASSERT_GT(after.left.size(), size_t(after.rate / 4)) << "the card kept running";
    double peak = 0;
    for (double v : after.left) peak = std::max(peak, std::fabs(v));
    EXPECT_LT(peak, 40.0) << "silence after the reset, not the ring going round";

    // Both headers came back; the second, written now, plays from its start.
    RunMs(1);
    ASSERT_EQ(Got(MM_WOM_DONE).size(), 2u);
    Session().Card().controller().ClearCaptures();
    ASSERT_EQ(waveOutWrite(out, &chain[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    RunMs(300);
    const CardPair again = CardFrontPair(Session());
    EXPECT_GT(Rms(again.left, again.left.size() / 2), 0.3 * 32767 / std::sqrt(2.0)) << "the next write is heard";
    EXPECT_NEAR(Pitch(again.left, again.rate, again.left.size() / 2), 1000.0, 10.0);

    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(waveOutUnprepareHeader(out, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// Recording: the headers fill in the order added with the tone at the card's inputs, each
// reported when full; the position counts what was recorded.
TEST_F(WaveHooksTest, RecordingFillsTheHeadersInOrderWithTheCardsInput) {
    FeedInputs(440, 0.1);
    const WAVEFORMATEX format = PcmFormat(2, kRate, 16);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, CardWaveIn(), &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    HeaderChain chain(std::vector<int16_t>(4 * 9600 * 2, 0x7777), {9600, 9600, 9600, 9600});
    for (size_t i = 0; i < chain.size(); ++i) {
        ASSERT_EQ(waveInPrepareHeader(in, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(InitFlags(), std::vector<ULONG>{kHookInitPrimary | kHookInitMeasurement});
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    RunMs(500);
    MMTIME position{};
    ASSERT_EQ(waveInGetPosition(in, &position, sizeof position), MMSYSERR_NOERROR);
    EXPECT_EQ(position.wType, UINT(TIME_BYTES));
    EXPECT_NEAR(double(position.u.cb), 500.0 * 192, 50.0 * 192);
    RunUntil(MM_WIM_DATA, 4, 1000);
    const std::vector<Posted> data = Got(MM_WIM_DATA);
    ASSERT_EQ(data.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data[i].handle, WPARAM(in));
        EXPECT_EQ(data[i].param, LPARAM(&chain[i])) << "in the order added";
        EXPECT_EQ(chain[i].dwBytesRecorded, chain[i].dwBufferLength);
        EXPECT_EQ(chain[i].dwFlags, DWORD(WHDR_DONE | WHDR_PREPARED));
    }
    // The headers hold the input's tone (past the first, where the record path settles).
    std::vector<double> left;
    const int16_t *recorded = reinterpret_cast<const int16_t *>(chain[1].lpData);
    for (size_t i = 0; i < 3 * 9600; ++i) left.push_back(recorded[2 * i]);
    EXPECT_NEAR(Pitch(left, kRate), 440.0, 3.0);
    EXPECT_GT(Rms(left), 0.1 * 32767 / std::sqrt(2.0) / 4) << "the input, not silence or the fill pattern";
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(waveInUnprepareHeader(in, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    RunMs(1);
    EXPECT_EQ(Got(MM_WIM_OPEN).size(), 1u);
    EXPECT_EQ(Got(MM_WIM_CLOSE).size(), 1u);
}

// waveInStop on the hook's handle stops the recording and keeps the headers; a start goes on
// into them; a reset hands back the rest, a partly filled one with what it holds.
TEST_F(WaveHooksTest, StopHoldsTheRecordingAndResetReturnsEveryAddedHeader) {
    FeedInputs(440, 0.1);
    const WAVEFORMATEX format = PcmFormat(2, kRate, 16);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, CardWaveIn(), &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    HeaderChain chain(std::vector<int16_t>(3 * 9600 * 2, 0), {9600, 9600, 9600});
    for (size_t i = 0; i < chain.size(); ++i) {
        ASSERT_EQ(waveInPrepareHeader(in, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInAddBuffer(in, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    RunMs(100);
    ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR) << "the hook's handle stops in the hook";
    RunMs(10);
    const DWORD held = chain[0].dwBytesRecorded;
    EXPECT_GT(held, 0u);
    RunMs(300);
    EXPECT_EQ(chain[0].dwBytesRecorded, held) << "nothing recorded while stopped";
    EXPECT_TRUE(Got(MM_WIM_DATA).empty());

    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    RunUntil(MM_WIM_DATA, 1, 500);
    ASSERT_EQ(Got(MM_WIM_DATA).size(), 1u);
    EXPECT_EQ(chain[0].dwBytesRecorded, chain[0].dwBufferLength);
    RunMs(50);
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    RunMs(1);
    const std::vector<Posted> data = Got(MM_WIM_DATA);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[1].param, LPARAM(&chain[1]));
    EXPECT_EQ(data[2].param, LPARAM(&chain[2]));
    EXPECT_GT(chain[1].dwBytesRecorded, 0u);
    EXPECT_LT(chain[1].dwBytesRecorded, chain[1].dwBufferLength);
    EXPECT_EQ(chain[2].dwBytesRecorded, 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(chain[i].dwFlags, DWORD(WHDR_DONE | WHDR_PREPARED));
        EXPECT_EQ(waveInUnprepareHeader(in, &chain[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// A value that is no handle of the hook is never followed: the hook looks for it in its lists and
// leaves it to Windows, which refuses it.
TEST_F(WaveHooksTest, AForeignHandleIsLeftToWindows) {
    std::vector<BYTE> junk(512, 0xA5);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(junk.data());
    header.dwBufferLength = 64;
    HWAVEOUT out = reinterpret_cast<HWAVEOUT>(junk.data());
    HWAVEIN in = reinterpret_cast<HWAVEIN>(junk.data());
    EXPECT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStart(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInStop(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(in), MMSYSERR_INVALHANDLE);
    EXPECT_TRUE(std::all_of(junk.begin(), junk.end(), [](BYTE b) { return b == 0xA5; })) << "nothing written there";
    EXPECT_NE(LogOf("rmaa").find("[WAV] hookedWaveOutClose() failed!"), std::string::npos);
}

// Process detach with handles still open: their sessions end, and the wave functions reach
// Windows again.
TEST_F(WaveHooksTest, DetachReleasesOpenHandlesAndRestoresTheOriginals) {
    const WAVEFORMATEX format = PcmFormat(2, kRate, 16);
    HWAVEOUT out = OpenOut(format);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, CardWaveIn(), &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    HeaderChain chain(StereoSine(440, 0.25, 9600, kRate), {4800, 4800});
    ASSERT_EQ(waveOutPrepareHeader(out, &chain[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &chain[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    RunMs(20);
    EXPECT_EQ(km::pool::LiveBlocks(kHookSessionTag), 2u);

    HookProcessDetach();
    EXPECT_EQ(km::pool::LiveBlocks(kHookSessionTag), 0u);
    RunMs(1);
    EXPECT_TRUE(Got(MM_WOM_CLOSE).empty()) << "nothing posted at detach";

    const size_t inits = InitFlags().size();
    HWAVEOUT windows = nullptr;
    ASSERT_EQ(waveOutOpen(&windows, WaveId(), &format, DWORD_PTR(window_), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(windows, &chain[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(InitFlags().size(), inits) << "Windows' own handle, no hook stream";
    EXPECT_EQ(waveOutUnprepareHeader(windows, &chain[1], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(windows), MMSYSERR_NOERROR);
}

}  // namespace
}  // namespace hooktest
