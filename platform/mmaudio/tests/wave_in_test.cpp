// waveIn on the klevra driver: a tone fed to the card's line input reaches the program's buffers,
// which come back full, in order, each with a message; stopping hands back the partly filled one.
#include <vector>

#include "audio_api_fixture.h"

namespace audioapi {
namespace {

class WaveInTest : public AudioApiTest {
protected:
    void MakeBuffers(size_t count, size_t frames) {
        data_.assign(count, std::vector<int16_t>(frames * 2, 0x7777));
        headers_.assign(count, WAVEHDR{});
        for (size_t b = 0; b < count; ++b) {
            headers_[b].lpData = reinterpret_cast<LPSTR>(data_[b].data());
            headers_[b].dwBufferLength = DWORD(data_[b].size() * sizeof(int16_t));
        }
    }
    void Queue(HWAVEIN in) {
        for (WAVEHDR &h : headers_) {
            ASSERT_EQ(waveInPrepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
            ASSERT_EQ(waveInAddBuffer(in, &h, sizeof h), MMSYSERR_NOERROR);
        }
    }
    std::vector<std::vector<int16_t>> data_;
    std::vector<WAVEHDR> headers_;
};

TEST_F(WaveInTest, LineInputToneFillsTheBuffersInOrder) {
    FeedLineIn();
    ASSERT_GE(waveInGetNumDevs(), 1u);
    HWND window = Window();
    const WAVEFORMATEX format = Pcm16();
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &format, DWORD_PTR(window), 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    MakeBuffers(4, kRate / 5);  // 4 x 200 ms
    Queue(in);
    Run(100);
    EXPECT_TRUE(Take(window, MM_WIM_DATA).empty()) << "nothing records before waveInStart";
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    Run(500);
    auto early = Take(window, MM_WIM_DATA);
    ASSERT_EQ(early.size(), 2u) << "two buffers full after half a second";
    MMTIME position{};
    position.wType = TIME_BYTES;
    ASSERT_EQ(waveInGetPosition(in, &position, sizeof position), MMSYSERR_NOERROR);
    EXPECT_NEAR(double(position.u.cb), 500.0 * 192, 20.0 * 192);
    Run(400);
    auto late = Take(window, MM_WIM_DATA);
    ASSERT_EQ(late.size(), 2u);
    early.insert(early.end(), late.begin(), late.end());
    for (size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(early[b].wParam, WPARAM(in));
        EXPECT_EQ(early[b].lParam, LPARAM(&headers_[b])) << "in the order added";
        EXPECT_EQ(headers_[b].dwBytesRecorded, headers_[b].dwBufferLength);
        EXPECT_EQ(headers_[b].dwFlags, DWORD(WHDR_DONE | WHDR_PREPARED));
    }
    // The last buffer holds the line input's tone on both channels.
    const std::vector<int16_t> &last = data_.back();
    for (unsigned channel : {0u, 1u}) {
        const Recorded r = MeasureRecorded(last.data(), last.size() / 2, 2, channel);
        EXPECT_NEAR(r.frequency, kLineHz, 1.0) << "channel " << channel;
        EXPECT_NEAR(r.amplitude, kLineLevel, kLineLevel * 0.05) << "channel " << channel;
    }
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(Take(window, MM_WIM_OPEN).size(), 1u);
    EXPECT_EQ(Take(window, MM_WIM_CLOSE).size(), 1u);
}

TEST_F(WaveInTest, StopHandsBackThePartlyFilledBufferAndResetTheRest) {
    FeedLineIn();
    std::vector<UINT> messages;
    std::vector<DWORD_PTR> params;
    struct Log {
        std::vector<UINT> *messages;
        std::vector<DWORD_PTR> *params;
    } log{&messages, &params};
    auto callback = [](HANDLE, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
        auto *l = reinterpret_cast<Log *>(instance);
        l->messages->push_back(message);
        l->params->push_back(p1);
    };
    const WAVEFORMATEX format = Pcm16();
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, 0, &format, DWORD_PTR(+callback), DWORD_PTR(&log), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    MakeBuffers(3, kRate / 5);
    EXPECT_EQ(waveInAddBuffer(in, &headers_[0], sizeof headers_[0]), MMSYSERR_NOERROR + WAVERR_UNPREPARED);
    Queue(in);
    EXPECT_EQ(waveInUnprepareHeader(in, &headers_[0], sizeof headers_[0]), MMSYSERR_NOERROR + WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR + WAVERR_STILLPLAYING) << "buffers still queued";
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    Run(300);  // the first full, the second half
    ASSERT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1], UINT(WIM_DATA));
    EXPECT_EQ(params[2], DWORD_PTR(&headers_[1]));
    EXPECT_EQ(headers_[0].dwBytesRecorded, headers_[0].dwBufferLength);
    EXPECT_NEAR(double(headers_[1].dwBytesRecorded), headers_[1].dwBufferLength / 2.0,
                headers_[1].dwBufferLength * 0.1);
    EXPECT_EQ(data_[1].back(), 0x7777) << "nothing written past what was recorded";
    // Stopped: the third stays queued and untouched until reset hands it back empty.
    Run(300);
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_EQ(headers_[2].dwFlags & WHDR_INQUEUE, DWORD(WHDR_INQUEUE));
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(params[3], DWORD_PTR(&headers_[2]));
    EXPECT_EQ(headers_[2].dwBytesRecorded, 0u);
    EXPECT_EQ(data_[2].front(), 0x7777);
    for (WAVEHDR &h : headers_) EXPECT_EQ(waveInUnprepareHeader(in, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_EQ(messages.back(), UINT(WIM_CLOSE));

    // A closed handle, or a waveOut one, is no waveIn handle.
    EXPECT_EQ(waveInStart(in), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInAddBuffer(in, &headers_[0], sizeof headers_[0]), MMSYSERR_INVALHANDLE);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &format, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInStart(reinterpret_cast<HWAVEIN>(out)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(WaveInTest, RefusedFormatsOpenNothingAndInterfaceQueriesNameTheFilter) {
    WAVEFORMATEX bad = Pcm16();
    bad.nSamplesPerSec = 1000000;
    bad.nAvgBytesPerSec = bad.nSamplesPerSec * bad.nBlockAlign;
    HWAVEIN in = reinterpret_cast<HWAVEIN>(0x1234);
    EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &bad, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR + WAVERR_BADFORMAT);
    EXPECT_EQ(in, reinterpret_cast<HWAVEIN>(0x1234));
    EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &bad, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR + WAVERR_BADFORMAT);
    const WAVEFORMATEX good = Pcm16();
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &good, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);

    ULONG size = 0;
    ASSERT_EQ(waveInMessage(HWAVEIN(0), DRV_QUERYDEVICEINTERFACESIZE, DWORD_PTR(&size), 0), MMSYSERR_NOERROR);
    std::vector<WCHAR> path(size / sizeof(WCHAR));
    ASSERT_EQ(waveInMessage(HWAVEIN(0), DRV_QUERYDEVICEINTERFACE, DWORD_PTR(path.data()), size), MMSYSERR_NOERROR);
    std::vector<WCHAR> outPath(size / sizeof(WCHAR));
    ASSERT_EQ(waveOutMessage(HWAVEOUT(0), DRV_QUERYDEVICEINTERFACE, DWORD_PTR(outPath.data()), size),
              MMSYSERR_NOERROR);
    EXPECT_EQ(path, outPath) << "recording and playing go through the same wave filter";
    EXPECT_EQ(waveInMessage(HWAVEIN(UINT_PTR(waveInGetNumDevs())), DRV_QUERYDEVICEINTERFACESIZE, DWORD_PTR(&size), 0),
              MMSYSERR_BADDEVICEID);
}

}  // namespace
}  // namespace audioapi
