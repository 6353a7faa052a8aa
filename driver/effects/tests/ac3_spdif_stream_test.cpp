// The stage's output stream: IEC 61937 bursts of AC-3 frames, as a receiver sees them.
#include "ac3_spdif_test_fakes.h"
#include "ac3_test_support.h"

using namespace spdiftest;

namespace {

// First offset of a where b differs or has ended, or -1.
long FirstDifference(const std::vector<UCHAR> &a, const std::vector<UCHAR> &b) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (i >= b.size() || a[i] != b[i]) return static_cast<long>(i);
    }
    return -1;
}

std::vector<UCHAR> Prefix(const std::vector<UCHAR> &v, size_t bytes) {
    return std::vector<UCHAR>(v.begin(), v.begin() + static_cast<long>(std::min(bytes, v.size())));
}

// Drives one path with call sizes taken in turn from pattern until the PCM is used up.
std::vector<UCHAR> RunPath(bool pull, int channels, const std::vector<int16_t> &pcm,
                           const std::vector<size_t> &pattern) {
    Chain chain(channels, pcm);
    std::vector<UCHAR> out;
    size_t left = pcm.size() / channels;
    for (size_t i = 0; left; ++i) {
        const size_t frames = std::min(pattern[i % pattern.size()], left);
        const size_t before = out.size();
        EXPECT_EQ(pull ? chain.Pull(frames, out) : chain.Push(frames, out), STATUS_SUCCESS);
        EXPECT_EQ(out.size() - before, frames * 4) << "4 output bytes per input frame, call " << i;
        left -= frames;
    }
    EXPECT_EQ(chain.upstream.m_WrongRenderOperation, 0) << "render operation of the input's channel count";
    return out;
}

}  // namespace

// Every burst: Pa, Pb, Pc = AC-3, Pd = the frame's length in bits (IEC 61937 counts AC-3 bursts
// in bits), the frame from its sync word on, zero stuffing; one burst every 6144 bytes after a
// silent first one.
TEST(Ac3SpdifStream, BurstsCarryPreambleFrameAndZeroStuffing) {
    const int frames = 6 * kFrameSamples;
    Chain chain(6, Tones(6, frames));
    std::vector<UCHAR> out;
    for (int n = 0; n < frames; n += 128) ASSERT_EQ(chain.Push(128, out), STATUS_SUCCESS);
    ASSERT_EQ(out.size(), static_cast<size_t>(frames) * 4);

    for (size_t i = 0; i < kBurstBytes; ++i) ASSERT_EQ(out[i], 0) << "byte " << i << " of the first burst";
    static const int kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                  192, 224, 256, 320, 384, 448, 512, 576, 640};
    for (size_t burst = 1; burst < out.size() / kBurstBytes; ++burst) {
        SCOPED_TRACE(burst);
        const size_t at = burst * kBurstBytes;
        EXPECT_EQ(out[at], 0x72);
        EXPECT_EQ(out[at + 1], 0xF8);
        EXPECT_EQ(Word(out, at + 2), 0x4E1F);
        EXPECT_EQ(Word(out, at + 4), 0x0001);
        EXPECT_EQ(Word(out, at + 8), 0x0B77);
        // The frame's own size: fscod 0 (48 kHz) and the bit rate of frmsizecod.
        const uint16_t rateWord = Word(out, at + 12);
        ASSERT_EQ(rateWord >> 14, 0);
        const int frameWords = kKbps[((rateWord >> 8) & 0x3F) / 2] * 1000 * kFrameSamples / 48000 / 16;
        EXPECT_EQ(frameWords, 1280);
        EXPECT_EQ(Word(out, at + 6), frameWords * 16);
        EXPECT_EQ(Word(out, at + 6), 20480);
        for (size_t w = 4 + frameWords; w < kBurstBytes / 2; ++w) ASSERT_EQ(Word(out, at + 2 * w), 0) << "word " << w;
    }
}

// An independent IEC 61937 demuxer finds every burst and the decoder decodes each frame (CRCs
// checked), with every channel's tone back at its level. The PCM comes in 10 ms calls, more than
// one block each.
TEST(Ac3SpdifStream, FfmpegDemuxesAndDecodesEveryBurst) {
    ASSERT_EQ(std::system("ffmpeg -version > /dev/null 2>&1"), 0) << "ffmpeg not found; run scripts/setup.sh";
    const int bursts = 12;
    const int frames = bursts * kFrameSamples;
    const double amplitude = 8000;
    const std::vector<UCHAR> out = RunPath(false, 6, Tones(6, frames, amplitude), {480});
    ASSERT_EQ(out.size(), static_cast<size_t>(frames) * 4);

    const std::string path = ac3test::TempPath("spdif.raw");
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char *>(out.data()), static_cast<std::streamsize>(out.size()));
    }
    const std::string pcm = path + ".f32";
    const std::string log = path + ".log";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -v error -err_detect crccheck -f spdif -i '" + path +
                            "' -f f32le -acodec pcm_f32le -y '" + pcm + "' 2> '" + log + "'";
    const int status = std::system(cmd.c_str());
    ac3test::Decoded d;
    d.channels = 6;
    {
        std::ifstream lf(log);
        d.log.assign(std::istreambuf_iterator<char>(lf), std::istreambuf_iterator<char>());
        std::ifstream pf(pcm, std::ios::binary | std::ios::ate);
        if (pf) {
            d.samples.resize(static_cast<size_t>(pf.tellg()) / sizeof(float));
            pf.seekg(0);
            pf.read(reinterpret_cast<char *>(d.samples.data()), static_cast<std::streamsize>(d.samples.size() * 4));
        }
    }
    std::remove(path.c_str());
    std::remove(pcm.c_str());
    std::remove(log.c_str());
    ASSERT_EQ(status, 0) << d.log;
    EXPECT_EQ(d.log, "") << "demuxer or decoder reported problems";
    ASSERT_EQ(d.Frames(), (bursts - 1) * kFrameSamples) << "every burst after the silent first one decoded";

    static const double kFrequency[6] = {440, 1000, 2500, 60, 5000, 3300};
    for (int ch = 0; ch < 6; ++ch) {
        const ac3test::ToneFit fit = ac3test::FitTone(d, ch, kFrequency[ch], 2 * kFrameSamples, 8 * kFrameSamples);
        const double level = 20 * std::log10(fit.amplitude / (amplitude / 32768));
        std::printf("[spdif] channel %d (%.0f Hz): level %+.3f dB, SNR %.1f dB\n", ch, kFrequency[ch], level,
                    fit.SnrDb());
        EXPECT_NEAR(level, 0.0, 0.5) << "channel " << ch;
        EXPECT_GT(fit.SnrDb(), 20.0) << "channel " << ch;
    }
}

// Whatever the call sizes (none, a few frames, more than a block, more than a burst) both paths
// emit exactly the burst stream the encoder makes of the same PCM: no burst is read before it is
// complete or after it is reused, and nothing is skipped or repeated.
TEST(Ac3SpdifStream, PushAndPullMatchTheEncoderForAnyCallSizes) {
    struct Case {
        int channels;
        std::vector<size_t> pattern;
    } cases[] = {
        {6, {128}},
        {2, {256}},
        {4, {480}},
        {6, {1000}},
        {6, {0, 37, 300, 0, 1792, 5, 256, 1536, 700, 1}},
        {2, {1, 255, 1537, 0, 999, 3}},
    };
    const int frames = 7 * kFrameSamples + 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.channels << " channels, first call " << c.pattern[0]);
        const std::vector<int16_t> pcm = Tones(c.channels, frames);
        const std::vector<UCHAR> reference = ReferenceStream(c.channels, pcm);
        const std::vector<UCHAR> push = RunPath(false, c.channels, pcm, c.pattern);
        const std::vector<UCHAR> pull = RunPath(true, c.channels, pcm, c.pattern);
        ASSERT_EQ(push.size(), static_cast<size_t>(frames) * 4);
        ASSERT_GE(reference.size(), 7 * kBurstBytes);
        EXPECT_EQ(FirstDifference(push, reference), -1) << "push path against the encoder's bursts";
        EXPECT_EQ(FirstDifference(pull, push), -1) << "pull path against the push path";
        EXPECT_TRUE(push == pull);
    }
}

// A call that brings no PCM emits nothing and leaves the positions alone.
TEST(Ac3SpdifStream, CallWithoutAudioEmitsNothing) {
    Chain chain(2, Tones(2, 1000));
    std::vector<UCHAR> out;
    ASSERT_EQ(chain.Push(100, out), STATUS_SUCCESS);
    const ULONG position = chain.position;
    EXPECT_EQ(chain.Push(0, out), STATUS_SUCCESS);
    EXPECT_EQ(chain.position, position);
    EXPECT_EQ(out.size(), 400u);

    ULONG l1 = 1, l2 = 1;
    EXPECT_EQ(chain.Pull(0, out, &l1, &l2), STATUS_SUCCESS);
    EXPECT_EQ(l1, 0u);
    EXPECT_EQ(l2, 0u);
    EXPECT_EQ(out.size(), 400u);
}

// Output that crosses the end of the two-burst area comes as two spans.
TEST(Ac3SpdifStream, GetDataSplitsOutputAtTheAreaEnd) {
    Chain chain(2, Tones(2, 4000));
    std::vector<UCHAR> out;
    ULONG l1 = 0, l2 = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(chain.Pull(1000, out, &l1, &l2), STATUS_SUCCESS);
        EXPECT_EQ(l1, 4000u);
        EXPECT_EQ(l2, 0u);
    }
    ASSERT_EQ(chain.Pull(1000, out, &l1, &l2), STATUS_SUCCESS);
    EXPECT_EQ(l1, 12288u - 12000u);
    EXPECT_EQ(l2, 4000u - 288u);
    EXPECT_EQ(FirstDifference(out, Prefix(ReferenceStream(2, Tones(2, 4000)), 16000)), -1);
}

// Realignment restarts the ring at the downstream's position (modulo the ring) and drops the PCM
// that was waiting; silence takes its place, so later bursts stay whole and in step.
TEST(Ac3SpdifStream, RealignKeepsBurstsWhole) {
    const int frames = 6 * kFrameSamples;
    std::vector<int16_t> pcm = Tones(6, frames);
    Chain chain(6, pcm);
    std::vector<UCHAR> out;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(chain.Push(100, out), STATUS_SUCCESS);

    ULONG queued[6] = {};
    ASSERT_EQ(chain.control->GetPosition(queued), STATUS_SUCCESS);
    EXPECT_EQ(queued[0], 44u) << "300 frames in, one block gathered";

    // A refused realignment changes nothing.
    chain.downstream.m_Control.m_Result = STATUS_DEVICE_NOT_READY;
    EXPECT_EQ(chain.control->Realign(960), STATUS_DEVICE_NOT_READY);
    ASSERT_EQ(chain.control->GetPosition(queued), STATUS_SUCCESS);
    EXPECT_EQ(queued[0], 44u);

    chain.downstream.m_Control.m_Result = STATUS_SUCCESS;
    chain.downstream.m_Position = 40000;  // 10000 frames: past the 2048-frame ring
    EXPECT_EQ(chain.control->Realign(960), STATUS_SUCCESS);
    EXPECT_NE(chain.downstream.m_Control.m_Calls.find("realign 960"), std::string::npos);
    PSTREAMBUFFERINFO position = nullptr;
    ASSERT_EQ(chain.stage->QueryInterface(IID_IStreamBufferInfo, reinterpret_cast<void **>(&position)), STATUS_SUCCESS);
    ULONG p = 0;
    EXPECT_EQ(position->GetPosition(&p), STATUS_SUCCESS);
    position->Release();
    EXPECT_EQ(p, 10000u * 12 % 24576);
    ASSERT_EQ(chain.control->GetPosition(queued), STATUS_SUCCESS);
    EXPECT_EQ(queued[0], 0u);

    for (int n = 300; n < frames; n += 128) ASSERT_EQ(chain.Push(128, out), STATUS_SUCCESS);
    ASSERT_EQ(out.size(), static_cast<size_t>(frames) * 4);
    std::fill(pcm.begin() + 256 * 6, pcm.begin() + 300 * 6, 0);
    EXPECT_EQ(FirstDifference(out, Prefix(ReferenceStream(6, pcm), out.size())), -1);
}

// A render the upstream fails takes back what it wrote: the stage emits nothing for it, keeps
// its ring as it was, and the stream goes on with the PCM of the calls that succeeded, one
// output frame for each of their input frames.
TEST(Ac3SpdifStream, FailedUpstreamRenderLeavesNoPcmBehind) {
    const int channels = 6;
    const std::vector<int16_t> pcm = Tones(channels, 4 * kFrameSamples);
    Chain chain(channels, pcm);
    std::vector<UCHAR> out;
    ULONG queued[6] = {};
    ASSERT_EQ(chain.Push(300, out), STATUS_SUCCESS);
    ASSERT_EQ(chain.control->GetPosition(queued), STATUS_SUCCESS);
    EXPECT_EQ(queued[0], 300u - 256u);

    chain.upstream.m_RenderResult = STATUS_DEVICE_NOT_READY;
    const ULONG position = chain.position;
    EXPECT_EQ(chain.Push(100, out), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(chain.position, position);
    EXPECT_EQ(out.size(), 300u * 4);
    ASSERT_EQ(chain.control->GetPosition(queued), STATUS_SUCCESS);
    EXPECT_EQ(queued[0], 300u - 256u) << "the failed call's PCM is not in the ring";

    chain.upstream.m_RenderResult = STATUS_SUCCESS;
    const size_t rest = pcm.size() / channels - 400;
    for (size_t done = 0; done < rest; done += 256) ASSERT_EQ(chain.Push(256, out), STATUS_SUCCESS);
    EXPECT_EQ(out.size(), (pcm.size() / channels - 100) * 4);

    std::vector<int16_t> delivered(pcm.begin(), pcm.begin() + 300 * channels);
    delivered.insert(delivered.end(), pcm.begin() + 400 * channels, pcm.end());
    std::vector<UCHAR> reference = ReferenceStream(channels, delivered);
    ASSERT_GE(reference.size(), out.size());
    reference.resize(out.size());
    EXPECT_EQ(FirstDifference(out, reference), -1);
}
