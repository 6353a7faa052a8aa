// waveOut on the klevra driver: what a program queues reaches the card's analog outputs, and the
// program hears of each buffer once the card has played it.
#include <string>
#include <vector>

#include "audio_api_fixture.h"

namespace audioapi {
namespace {

struct Event {
    UINT message;
    DWORD_PTR param;
};

void CALLBACK Record(HANDLE, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    reinterpret_cast<std::vector<Event> *>(instance)->push_back({message, param1});
}

class WaveOutTest : public AudioApiTest {
protected:
    // Blocks of a continuous tone, each its own header.
    void MakeBlocks(double hz, double amplitude, size_t blocks, size_t frames) {
        data_.clear();
        headers_.assign(blocks, WAVEHDR{});
        for (size_t b = 0; b < blocks; ++b) data_.push_back(Sine(hz, amplitude, frames, 2, b * frames));
        for (size_t b = 0; b < blocks; ++b) {
            headers_[b].lpData = reinterpret_cast<LPSTR>(data_[b].data());
            headers_[b].dwBufferLength = DWORD(data_[b].size() * sizeof(int16_t));
        }
    }
    std::vector<std::vector<int16_t>> data_;
    std::vector<WAVEHDR> headers_;
};

TEST_F(WaveOutTest, ToneThroughTheMapperReachesTheAnalogOutputs) {
    ASSERT_GE(waveOutGetNumDevs(), 1u);
    std::vector<Event> events;
    const WAVEFORMATEX format = Pcm16();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, DWORD_PTR(&Record), DWORD_PTR(&events), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, UINT(WOM_OPEN));

    card_->controller().ClearCaptures();
    MakeBlocks(1000, 0.5, 4, kRate / 10);  // 4 x 100 ms
    for (WAVEHDR &h : headers_) {
        ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
    }
    // Nothing is done before the card has played it.
    Run(150);
    size_t doneAt150 = events.size() - 1;
    EXPECT_GE(doneAt150, 1u);
    EXPECT_LE(doneAt150, 2u);
    EXPECT_EQ(headers_[3].dwFlags & WHDR_DONE, 0u);
    MMTIME position{};
    position.wType = TIME_BYTES;
    ASSERT_EQ(waveOutGetPosition(out, &position, sizeof position), MMSYSERR_NOERROR);
    EXPECT_GT(position.u.cb, 100u * 192);
    EXPECT_LT(position.u.cb, 200u * 192);

    Run(400);
    ASSERT_EQ(events.size(), 5u);
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(events[b + 1].message, UINT(WOM_DONE));
        EXPECT_EQ(events[b + 1].param, DWORD_PTR(&headers_[b])) << "in the order written";
        EXPECT_EQ(headers_[b].dwFlags, DWORD(WHDR_DONE | WHDR_PREPARED));
    }
    for (WAVEHDR &h : headers_) EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(events.back().message, UINT(WOM_CLOSE));

    for (unsigned channel : {0u, 1u}) {
        const Heard heard = Output(channel);
        EXPECT_NEAR(heard.frequency, 1000, 2) << "channel " << channel;
        EXPECT_NEAR(heard.amplitude, 0.5, 0.03) << "channel " << channel;
        EXPECT_NEAR(heard.seconds, 0.4, 0.02) << "channel " << channel;
    }
}

TEST_F(WaveOutTest, WindowHearsOpenDoneAndCloseAndVolumeScales) {
    HWND window = Window();
    const WAVEFORMATEX format = Pcm16();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &format, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutSetVolume(out, 0x40004000), MMSYSERR_NOERROR);
    DWORD volume = 0;
    ASSERT_EQ(waveOutGetVolume(out, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x40004000u);
    card_->controller().ClearCaptures();
    MakeBlocks(440, 0.8, 2, kRate / 5);
    for (WAVEHDR &h : headers_) {
        ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
    }
    Run(600);
    auto opened = Take(window, MM_WOM_OPEN);
    auto done = Take(window, MM_WOM_DONE);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].wParam, WPARAM(out));
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].lParam, LPARAM(&headers_[0]));
    EXPECT_EQ(done[1].lParam, LPARAM(&headers_[1]));
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(Take(window, MM_WOM_CLOSE).size(), 1u);

    const Heard heard = Output(0);
    EXPECT_NEAR(heard.frequency, 440, 2);
    EXPECT_NEAR(heard.amplitude, 0.8 * 0x4000 / 0xFFFF, 0.02) << "a quarter of the volume";
}

TEST_F(WaveOutTest, BadCallsAnswerTheirCodesAndLeaveTheQueueAlone) {
    const WAVEFORMATEX format = Pcm16();
    std::vector<Event> events;
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, DWORD_PTR(&Record), DWORD_PTR(&events), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    MakeBlocks(1000, 0.5, 2, kRate / 10);
    WAVEHDR &first = headers_[0], &second = headers_[1];
    EXPECT_EQ(waveOutWrite(out, &first, sizeof first), MMSYSERR_NOERROR + WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutPrepareHeader(out, &first, sizeof first - 1), MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveOutPrepareHeader(out, &first, sizeof first), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &first, sizeof first), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(out, &first, sizeof first), MMSYSERR_NOERROR + WAVERR_STILLPLAYING) << "queued twice";
    EXPECT_EQ(waveOutUnprepareHeader(out, &first, sizeof first), MMSYSERR_NOERROR + WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR + WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutPrepareHeader(out, &second, sizeof second), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &second, sizeof second), MMSYSERR_NOERROR);

    // Reset hands back every header, done, in order.
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].param, DWORD_PTR(&first));
    EXPECT_EQ(events[2].param, DWORD_PTR(&second));
    EXPECT_EQ(second.dwFlags & (WHDR_DONE | WHDR_INQUEUE), DWORD(WHDR_DONE));
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    // The released handle is no longer one.
    EXPECT_EQ(waveOutWrite(out, &second, sizeof second), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_INVALHANDLE);
    DWORD volume = 0;
    EXPECT_EQ(waveOutGetVolume(out, &volume), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutReset(reinterpret_cast<HWAVEOUT>(&events)), MMSYSERR_INVALHANDLE);
}

struct FormatCase {
    const char *name;
    WORD tag;
    WORD channels;
    DWORD rate;
    WORD bits;
    MMRESULT expected;
};

class WaveOutFormat : public WaveOutTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(WaveOutFormat, QueryAnswersWhatTheDeviceTakes) {
    const FormatCase &c = GetParam();
    WAVEFORMATEX f{};
    f.wFormatTag = c.tag;
    f.nChannels = c.channels;
    f.nSamplesPerSec = c.rate;
    f.wBitsPerSample = c.bits;
    f.nBlockAlign = WORD(c.channels * ((c.bits + 7) / 8));
    f.nAvgBytesPerSec = c.rate * f.nBlockAlign;
    HWAVEOUT out = reinterpret_cast<HWAVEOUT>(0x1234);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), c.expected);
    EXPECT_EQ(out, reinterpret_cast<HWAVEOUT>(0x1234)) << "a query opens nothing";
    // Nothing was left open: the format the device takes still opens afterwards.
    const WAVEFORMATEX good = Pcm16();
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

const FormatCase kFormats[] = {
    {"Stereo48k16", WAVE_FORMAT_PCM, 2, 48000, 16, MMSYSERR_NOERROR},
    {"Stereo44k16", WAVE_FORMAT_PCM, 2, 44100, 16, MMSYSERR_NOERROR},
    {"NoChannels", WAVE_FORMAT_PCM, 0, 48000, 16, WAVERR_BADFORMAT},
    {"CompressedTag", 0x0055, 2, 48000, 16, WAVERR_BADFORMAT},
    {"RateTooHigh", WAVE_FORMAT_PCM, 2, 1000000, 16, WAVERR_BADFORMAT},
};
INSTANTIATE_TEST_SUITE_P(Formats, WaveOutFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase> &i) { return std::string(i.param.name); });

TEST_F(WaveOutTest, DeviceIdsAndInterfaceQueries) {
    HWAVEOUT out = nullptr;
    const WAVEFORMATEX format = Pcm16();
    EXPECT_EQ(waveOutOpen(&out, waveOutGetNumDevs(), &format, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    ULONG size = 0;
    ASSERT_EQ(waveOutMessage(HWAVEOUT(0), DRV_QUERYDEVICEINTERFACESIZE, DWORD_PTR(&size), 0), MMSYSERR_NOERROR);
    ASSERT_GT(size, sizeof(WCHAR));
    std::vector<WCHAR> path(size / sizeof(WCHAR), WCHAR('x'));
    EXPECT_EQ(waveOutMessage(HWAVEOUT(0), DRV_QUERYDEVICEINTERFACE, DWORD_PTR(path.data()), size - 1),
              MMSYSERR_INVALPARAM);
    ASSERT_EQ(waveOutMessage(HWAVEOUT(0), DRV_QUERYDEVICEINTERFACE, DWORD_PTR(path.data()), size), MMSYSERR_NOERROR);
    EXPECT_EQ(path.back(), WCHAR(0));
    const std::string prefix(path.begin(), path.begin() + 4);
    EXPECT_EQ(prefix, "\\\\?\\") << "an interface path";
    WAVEOUTCAPSA caps{};
    ASSERT_EQ(waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "AA_Wave");

    // Programs that bind "winmm.dll" at run time reach the same functions.
    HMODULE winmm = LoadLibraryA("winmm.dll");
    ASSERT_NE(winmm, nullptr);
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(winmm, "waveOutOpen")), reinterpret_cast<void *>(&waveOutOpen));
    EXPECT_EQ(reinterpret_cast<void *>(GetProcAddress(winmm, "waveInMessage")), reinterpret_cast<void *>(&waveInMessage));
    FreeLibrary(winmm);
}

}  // namespace
}  // namespace audioapi
