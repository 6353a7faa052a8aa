#include <cstdint>

#include "sound_buffer_test_support.h"

using namespace buftest;

namespace {

constexpr float kUntouched = 12345.0f;

class SoundBufferReader : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        Build();
    }

    // A buffer of `format` whose stream serves `bytes`; its voice is the latest fake voice.
    CSoundBuffer *Open(const WAVEFORMATEXTENSIBLE &format, const std::vector<UCHAR> &bytes, ULONG frequency = 0) {
        FakeStream *stream = NewStream(format.Format.nBlockAlign);
        stream->bytes = bytes;
        CSoundBuffer *buffer = nullptr;
        EXPECT_EQ(Create(&format.Format, stream, 0, &buffer), S_OK);
        if (buffer != nullptr && frequency != 0) buffer->SetFrequency(frequency);
        lastStream = stream;
        return buffer;
    }
    // One read of `frames` into eight planes pre-filled with kUntouched.
    std::vector<std::vector<float>> ReadPlanes(ULONG frames) {
        std::vector<std::vector<float>> planes(8, std::vector<float>(frames, kUntouched));
        PFLOAT pointers[8];
        for (int c = 0; c < 8; ++c) pointers[c] = planes[c].data();
        graphtest::AtDispatch dispatch;
        LatestVoice()->source->ReadBlock(pointers, frames);
        return planes;
    }
    std::vector<float> ReadMono(ULONG frames) {
        std::vector<float> out(frames, kUntouched);
        graphtest::AtDispatch dispatch;
        LatestVoice()->source->ReadBlock(out.data(), frames);
        return out;
    }
    struct Stereo {
        std::vector<float> mid, left, right;
    };
    Stereo ReadStereo(ULONG frames) {
        Stereo s{std::vector<float>(frames), std::vector<float>(frames), std::vector<float>(frames)};
        graphtest::AtDispatch dispatch;
        LatestVoice()->source->ReadStereo(s.mid.data(), s.left.data(), s.right.data(), frames);
        return s;
    }

    FakeStream *lastStream = nullptr;
};

std::vector<UCHAR> Bytes16(const std::vector<int16_t> &samples) {
    std::vector<UCHAR> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::vector<UCHAR> Bytes24(const std::vector<int32_t> &samples) {
    std::vector<UCHAR> bytes;
    for (int32_t s : samples) {
        bytes.push_back(UCHAR(s));
        bytes.push_back(UCHAR(s >> 8));
        bytes.push_back(UCHAR(s >> 16));
    }
    return bytes;
}

std::vector<UCHAR> Bytes32(const std::vector<int32_t> &samples) {
    std::vector<UCHAR> bytes(samples.size() * 4);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

TEST_F(SoundBufferReader, UnitStepCopiesEveryWidthOnTheSixteenBitScale) {
    struct Case {
        ULONG bits;
        std::vector<UCHAR> bytes;
        std::vector<float> expected;
    } cases[] = {
        {8, {0x80, 0xFF, 0x00, 0x81}, {0.0f, 32512.0f, -32768.0f, 256.0f}},
        {16, Bytes16({-32768, 32767, 0, -1}), {-32768.0f, 32767.0f, 0.0f, -1.0f}},
        {24, Bytes24({0x7FFFFF, -0x800000, 256, -1}), {32767.99609375f, -32768.0f, 1.0f, -1.0f / 256}},
        {32, Bytes32({0x7FFFFFFF, INT32_MIN, 65536, -65536}), {32768.0f, -32768.0f, 1.0f, -1.0f}},
    };
    for (const Case &c : cases) {
        Open(MakeFormat(1, c.bits, 48000), c.bytes);
        // Several blocks: what is fetched, converted and kept carries over from block to block.
        for (int block = 0; block < 3; ++block) {
            const std::vector<float> out = ReadMono(256);
            for (ULONG i = 0; i < 256; ++i) ASSERT_EQ(out[i], c.expected[i % 4]) << c.bits << " bits, frame " << i;
        }
    }
}

TEST_F(SoundBufferReader, HalfStepInterpolatesAndConsumesHalf) {
    // 16-bit truncates toward zero; -3 and 0 half-way give -1.
    Open(MakeFormat(1, 16, 48000), Bytes16({-3, 0, 100, 101}), 24000);
    const std::vector<float> out = ReadMono(8);
    const std::vector<float> expected = {-3, -1, 0, 50, 100, 100, 101, 49};
    EXPECT_EQ(out, expected);
    // 8 output frames need 4 source frames plus the guard of 4.
    EXPECT_EQ(lastStream->framesRead, 8u);
    ReadMono(256);
    EXPECT_EQ(lastStream->framesRead, 4u + 128u + 4u);

    // 8-bit: scaled before the division.
    Open(MakeFormat(1, 8, 48000), {0x80, 0x81, 0x7F, 0x80}, 24000);
    const std::vector<float> out8 = ReadMono(4);
    EXPECT_EQ(out8, (std::vector<float>{0.0f, 128.0f, 256.0f, 0.0f}));
}

TEST_F(SoundBufferReader, ResamplingMatchesTheFormulaAcrossBlocks) {
    // A 16-bit ramp at 36000 Hz played on a 48000 Hz voice (step 0.75), read in blocks of 256.
    std::vector<int16_t> ramp;
    for (int i = 0; i < 4000; ++i) ramp.push_back(int16_t((i * 37) % 20000 - 10000));
    Open(MakeFormat(1, 16, 48000), Bytes16(ramp), 36000);
    uint32_t position = 0;
    for (int block = 0; block < 10; ++block) {
        const std::vector<float> out = ReadMono(256);
        for (ULONG i = 0; i < 256; ++i, position += 0xC000) {
            const int32_t k = int32_t(position >> 16), f = int32_t(position & 0xFFFF);
            const int32_t expected = (f * ramp[k + 1] + (65536 - f) * ramp[k]) / 65536;
            ASSERT_EQ(out[i], float(expected)) << "block " << block << " frame " << i;
        }
    }
}

TEST_F(SoundBufferReader, WideSourcesInterpolateInFloat) {
    Open(MakeFormat(1, 24, 48000), Bytes24({0x000100, 0x000300, 0x7FFFFF, 0}), 12000);
    const std::vector<float> out = ReadMono(5);
    // Step 0.25: 1 + (3 - 1) x f for f = 0, 0.25, 0.5, 0.75, then frame 1 exactly.
    EXPECT_EQ(out, (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f, 3.0f}));
}

TEST_F(SoundBufferReader, StereoReadersGiveMidLeftRight) {
    struct Case {
        ULONG bits;
        std::vector<UCHAR> frame;
        float left, right;
    } cases[] = {
        {8, {0xC0, 0x40}, 16384.0f, -16384.0f},
        {16, Bytes16({1000, -3001}), 1000.0f, -3001.0f},
        {24, Bytes24({0x010000, -0x020000}), 256.0f, -512.0f},
        {32, Bytes32({0x01000000, 0x00010000}), 256.0f, 1.0f},
    };
    for (const Case &c : cases) {
        Open(MakeFormat(2, c.bits, 44100), c.frame);
        const Stereo s = ReadStereo(128);
        for (ULONG i = 0; i < 128; ++i) {
            ASSERT_EQ(s.left[i], c.left) << c.bits;
            ASSERT_EQ(s.right[i], c.right) << c.bits;
            ASSERT_EQ(s.mid[i], (c.left + c.right) * 0.5f) << c.bits;
        }
        // A stereo buffer is read only through ReadStereo.
        const auto planes = ReadPlanes(4);
        EXPECT_EQ(planes[0][0], kUntouched);
    }
}

TEST_F(SoundBufferReader, NativeLayoutsLandOnTheEngineChannels) {
    // Source channel c carries (c + 1) x 100 (scaled to each width's 16-bit value).
    struct Case {
        ULONG channels, bits, mask;
        std::vector<float> engine;  // what each engine channel receives
    } cases[] = {
        {4, 16, 0x33, {100, 200, 300, 400, kUntouched, kUntouched, kUntouched, kUntouched}},
        {6, 16, 0x3F, {100, 200, 500, 600, 300, 400, kUntouched, kUntouched}},
        {8, 16, 0x63F, {100, 200, 700, 800, 300, 400, 500, 600}},
        {7, 16, ULONG(-1), {100, 200, 500, 600, 300, 400, 700, 700}},
        {6, 24, 0x3F, {100, 200, 500, 600, 300, 400, kUntouched, kUntouched}},
        {4, 32, ULONG(-1), {100, 200, 300, 400, kUntouched, kUntouched, kUntouched, kUntouched}},
        {6, 8, 0x3F, {256, 512, 1280, 1536, 768, 1024, kUntouched, kUntouched}},
    };
    for (const Case &c : cases) {
        std::vector<UCHAR> frame;
        for (ULONG ch = 0; ch < c.channels; ++ch) {
            const int32_t v = int32_t(ch + 1) * 100;
            std::vector<UCHAR> one = c.bits == 8    ? std::vector<UCHAR>{UCHAR(128 + ch + 1)}
                                     : c.bits == 16 ? Bytes16({int16_t(v)})
                                     : c.bits == 24 ? Bytes24({v * 256})
                                                    : Bytes32({v * 65536});
            frame.insert(frame.end(), one.begin(), one.end());
        }
        Open(MakeFormat(c.channels, c.bits, 48000, c.mask), frame);
        const auto planes = ReadPlanes(256);
        for (int e = 0; e < 8; ++e) {
            EXPECT_EQ(planes[e][0], c.engine[e]) << c.channels << " x " << c.bits << ", engine channel " << e;
            EXPECT_EQ(planes[e][255], c.engine[e]) << c.channels << " x " << c.bits << ", engine channel " << e;
        }
    }
}

TEST_F(SoundBufferReader, RemappedLayoutsFollowTheChannelMap) {
    struct Case {
        ULONG channels, mask;
        std::vector<float> engine;
    } cases[] = {
        // No mask: 0, 1, 4, 2, 3; the LFE is not written.
        {5, ULONG(-1), {100, 200, 400, 500, 300, kUntouched}},
        // Centre and LFE only.
        {2, 0xC, {kUntouched, kUntouched, kUntouched, kUntouched, 100, 200}},
        // Back centre split at half level onto the rear pair.
        {4, 0x107, {100, 200, 200, 200, 300, kUntouched}},
        // Three channels without a mask: front left, front right, centre.
        {3, ULONG(-1), {100, 200, kUntouched, kUntouched, 300, kUntouched}},
    };
    for (const Case &c : cases) {
        std::vector<int16_t> frame;
        for (ULONG ch = 0; ch < c.channels; ++ch) frame.push_back(int16_t((ch + 1) * 100));
        Open(MakeFormat(c.channels, 16, 48000, c.mask), Bytes16(frame));
        const auto planes = ReadPlanes(256);
        for (int e = 0; e < 6; ++e)
            EXPECT_EQ(planes[e][7], c.engine[e]) << c.channels << " mask " << c.mask << ", engine channel " << e;
        EXPECT_EQ(planes[6][7], kUntouched);
    }
}

TEST_F(SoundBufferReader, RemappedReaderRoundsTowardMinusInfinity) {
    // Three channels (remapped); channel 0 holds -3 then 0; half-way gives -2, not -1.
    Open(MakeFormat(3, 16, 48000), Bytes16({-3, 0, 0, 0, 0, 0}), 24000);
    auto planes = ReadPlanes(2);
    EXPECT_EQ(planes[0][0], -3.0f);
    EXPECT_EQ(planes[0][1], -2.0f);
    // A split channel on the copying path gets sample >> 1: -3 gives -2.
    Open(MakeFormat(4, 16, 48000, 0x107), Bytes16({0, 0, 0, -3}));
    planes = ReadPlanes(2);
    EXPECT_EQ(planes[2][0], -2.0f);
    EXPECT_EQ(planes[3][0], -2.0f);
}

TEST_F(SoundBufferReader, ReadsLongerThanABlockMatchBlockByBlockReads) {
    std::vector<int16_t> ramp;
    for (int i = 0; i < 3000; ++i) ramp.push_back(int16_t(i * 11 - 16000));
    // Step 3.125: three blocks at once need more frames than the work buffer holds.
    Open(MakeFormat(1, 16, 48000), Bytes16(ramp), 150000);
    const std::vector<float> once = ReadMono(256 * 3);
    Open(MakeFormat(1, 16, 48000), Bytes16(ramp), 150000);
    std::vector<float> blocks;
    for (int b = 0; b < 3; ++b) {
        const std::vector<float> one = ReadMono(256);
        blocks.insert(blocks.end(), one.begin(), one.end());
    }
    EXPECT_EQ(once, blocks);
}

TEST_F(SoundBufferReader, FrequencyZeroHoldsTheCurrentFrame) {
    CSoundBuffer *buffer = Open(MakeFormat(1, 16, 48000), Bytes16({7, 8, 9, 10}));
    ReadMono(1);  // consumes frame 0
    lastStream->framesRead = 0;
    buffer->SetFrequency(0);
    const std::vector<float> out = ReadMono(256);
    for (float v : out) ASSERT_EQ(v, 8.0f);
    EXPECT_EQ(lastStream->framesRead, 0u) << "nothing is consumed, so nothing more is fetched";
}

TEST_F(SoundBufferReader, HelperOperationsConvertAsStated) {
    CSoundBuffer *buffer = Open(MakeFormat(2, 16, 48000), Bytes16({100, 301}));
    // Stereo to 16-bit mono: integer mean.
    SHORT mono[4];
    {
        graphtest::AtDispatch dispatch;
        buffer->ReadStereo16ToMono16(mono, 4);
    }
    EXPECT_EQ(mono[0], 200);
    CSoundBuffer *bytes8 = Open(MakeFormat(2, 8, 48000), {0xFF, 0x00});
    {
        graphtest::AtDispatch dispatch;
        bytes8->ReadStereo8ToMono16(mono, 4);
    }
    EXPECT_EQ(mono[0], (32512 - 32768) / 2);

    // Split stereo pairs with a stride of four samples (every other pair).
    const int16_t pairs[8] = {1, -2, 99, 99, -32768, 32767, 99, 99};
    float left[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    float right[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    buffer->SplitStereoPairs(pairs, 4, left, right, 2, 1);
    EXPECT_EQ(left[0], kUntouched);
    EXPECT_EQ(left[1], 1.0f);
    EXPECT_EQ(right[1], -2.0f);
    EXPECT_EQ(left[2], -32768.0f);
    EXPECT_EQ(right[2], 32767.0f);
    EXPECT_EQ(left[3], kUntouched);

    float cleared[5] = {1, 1, 1, 1, 1};
    buffer->ClearChannel(cleared, 1, 3);
    EXPECT_EQ(std::vector<float>(cleared, cleared + 5), (std::vector<float>{1, 0, 0, 0, 1}));
}

}  // namespace
