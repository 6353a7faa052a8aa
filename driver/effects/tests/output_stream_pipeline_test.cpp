// The output stream's block path: layout, channel map, peaks and stage order per speaker
// configuration, the rate stages, the ring write and its split, the output widths, the inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "km/control.h"
#include "output_stream_fixture.h"

namespace {

using namespace outtest;

using Calls = std::vector<std::string>;

struct LayoutCase {
    ULONG config;
    ULONG outputs;
    ULONG mainSpeakers;
    ULONG lfe;
    std::vector<ULONG> outputMap;
    std::vector<SHORT> peaks;  // engine peaks 100 + internal channel, in output order
    const char *stereoOperation;
    // Frame 0 on the device, planes at 1000 (c + 1): the standard fold-down of 8 inputs.
    std::vector<int> frame;
};

const LayoutCase kLayouts[] = {
    {1, 2, 2, 0, {0, 1}, {100, 101}, "MixStereo", {18787, 21787}},
    {2, 2, 2, 0, {0, 1}, {100, 101}, "MixStereo", {18787, 21787}},
    {4, 2, 2, 0, {0, 1}, {100, 101}, "MixStereo", {18787, 21787}},
    {3, 4, 4, 0, {0, 1, 2, 3}, {100, 101, 102, 103}, "MixQuad", {8787, 9787, 10000, 12000}},
    {5, 4, 4, 0, {0, 1, 2, 3}, {100, 101, 102, 103}, "MixQuad", {8787, 9787, 10000, 12000}},
    {6, 6, 5, 1, {0, 1, 4, 5, 2, 3}, {100, 101, 104, 105, 102, 103}, "MixSix", {1000, 2000, 5000, 6000, 10000, 12000}},
    {7,
     8,
     7,
     1,
     {0, 1, 4, 5, 2, 3, 6, 7},
     {100, 101, 104, 105, 102, 103, 106, 107},
     "MixEight",
     {1000, 2000, 5000, 6000, 3000, 4000, 7000, 8000}},
    {19, 6, 4, 1, {0, 1, 4, 5, 2, 3}, {100, 101, 104, 105, 102, 103}, "MixSix", {4540, 5540, 0, 6000, 10000, 12000}},
    {20, 6, 2, 1, {0, 1, 4, 5, 2, 3}, {100, 101, 104, 105, 102, 103}, "MixSix", {14540, 17540, 0, 6000, 0, 0}},
};

class OutputStream : public OutputStreamFixture {};

// Every speaker configuration: its layout, the map and peaks in output order, the stages of one
// block in their order, and the fold-down's result on the device.
TEST_F(OutputStream, LayoutMapPeaksAndStageOrderPerSpeakerConfiguration) {
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(c.config);
        Reset();
        for (int i = 0; i < 8; ++i) engine->Peaks[i] = SHORT(100 + i);
        engine->EnableKeyShift = 1;
        ASSERT_EQ(Make(c.config | 0x3300), S_OK) << "upper bytes travel with the configuration";
        EXPECT_EQ(stream->OutputChannels(), c.outputs);
        EXPECT_EQ(stream->MainSpeakers(), c.mainSpeakers);
        EXPECT_EQ(stream->BlockLength(), 128u);
        EXPECT_EQ(std::vector<ULONG>(stream->OutputChannelMap(), stream->OutputChannelMap() + c.outputs), c.outputMap);
        EXPECT_EQ(Log().bassMain, c.mainSpeakers);
        EXPECT_EQ(Log().bassLfe, c.lfe);
        EXPECT_EQ(Log().bassCrossover, 100.0f);
        EXPECT_EQ(Log().autoChannels, c.outputs);
        EXPECT_EQ(Log().eqChannels, c.outputs);
        EXPECT_EQ(Log().shifterInputs, 8u);
        EXPECT_EQ(Log().positions.size(), 8u) << "every input channel gets its virtual position";

        std::vector<SHORT> peaks(c.outputs, -1);
        EXPECT_EQ(stream->GetPeakLevels(peaks.data(), c.outputs), S_OK);
        EXPECT_EQ(peaks, c.peaks);
        std::vector<SHORT> untouched(9, -1);
        EXPECT_EQ(stream->GetPeakLevels(untouched.data(), c.outputs + 1), E_INVALIDARG);
        EXPECT_EQ(untouched, std::vector<SHORT>(9, -1));

        ASSERT_EQ(stream->AttachStereoInput(&stereoNode), S_OK);
        EXPECT_EQ(stereoNode.m_Connected, static_cast<PNODECONTROL>(stream));
        Device();
        Log().calls.clear();
        ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
        EXPECT_EQ(Log().calls, (Calls{"keyshift", c.stereoOperation, "eq", "bass", "autovolume"}));
        EXPECT_EQ(device->m_Position, 128 * c.outputs * 2);
        std::vector<int> frame;
        for (ULONG j = 0; j < c.outputs; ++j) frame.push_back(Sample16(0, j));
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(Sample16(127, 0), c.frame[0]);
        stream->DetachStereoInput();
        EXPECT_EQ(stereoNode.m_Connected, nullptr);
    }
}

// An enabled speaker shifter replaces the fold-down on four or more main speakers; on two it runs
// first and the fold-down still follows.
TEST_F(OutputStream, ShifterReplacesTheFoldDownOnlyAboveTwoSpeakers) {
    const struct {
        ULONG config;
        ULONG channel;  // of the first frame on the device
        int sample;
        const char *what;
    } cases[] = {
        {6, 4, 3000, "no back-into-side fold"},
        {4, 0, 18787, "the fold-down still runs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.config);
        Reset();
        engine->EnableWexal3D = 1;
        ASSERT_EQ(Make(c.config), S_OK);
        Device();
        ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
        EXPECT_EQ(Log().calls, (Calls{"shifter", "eq", "bass", "autovolume"}));
        EXPECT_EQ(Sample16(0, c.channel), c.sample) << c.what;
    }
}

// Two speakers plus subwoofer with the speaker virtualiser on: no fold-down at all, the centre and
// the rear pair pass through to outputs 2, 4 and 5.
TEST_F(OutputStream, TwoSpeakersWithSubAndVirtualiserPassTheSurroundsThrough) {
    engine->SpeakerMode = 20;
    engine->DVSEnable = 1;
    ASSERT_EQ(Make(20), S_OK);
    Device();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    const std::vector<int> expected{1000, 2000, 5000, 6000, 3000, 4000};
    for (ULONG j = 0; j < 6; ++j) EXPECT_EQ(Sample16(5, j), expected[j]) << j;
}

// Mixer failures come back unchanged; nothing is written and the position stays.
TEST_F(OutputStream, MixerFailureRendersNothing) {
    ASSERT_EQ(Make(4), S_OK);
    Device(4096);
    device->m_Position = 100;
    mixer.m_Result = STATUS_DEVICE_NOT_READY;
    EXPECT_EQ(device->RenderBlock(), STATUS_DEVICE_NOT_READY);
    EXPECT_EQ(device->m_Position, 100u);
    EXPECT_EQ(device->m_Ring, std::vector<UCHAR>(4096, 0xEE));
    EXPECT_TRUE(Log().calls.empty());
    // Arguments the ring cannot take are refused before the mixer is asked.
    ULONG past = 4096;
    EXPECT_EQ(stream->Render(device->m_Ring.data(), 4096, &past), STATUS_INVALID_PARAMETER);
    mixer.m_Result = STATUS_SUCCESS;
    ULONG start = 0;
    UCHAR small[256];
    AtDispatch dispatch;
    EXPECT_EQ(stream->Render(small, sizeof(small), &start), STATUS_BUFFER_TOO_SMALL) << "a block of 512 bytes";
    EXPECT_EQ(start, 0u);
}

// A block that does not fit before the ring end is split there: the second part starts with the
// first frame that did not fit and lands at the ring start; the tap is asked for both parts.
TEST_F(OutputStream, BlockCrossingTheRingEndIsSplitAtTheEnd) {
    mixer = FakeMixer([](int c, ULONG frame, int block) {
        const float v = float(frame + 1000 * block);
        return c == 0 ? v : c == 1 ? -v : 0.0f;
    });
    ASSERT_EQ(Make(4), S_OK);
    tapNode.m_AsTap = true;
    tapNode.m_TapLeft16 = 3;
    tapNode.m_TapRight16 = -3;
    ASSERT_EQ(stream->AttachOutputTapInput(&tapNode), S_OK);
    EXPECT_EQ(stream->AttachOutputTapInput(&tapNode), E_FAIL) << "one output tap at a time";
    Device(1000);  // 250 frames of 4 bytes
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(device->m_Position, 512u);
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(device->m_Position, 24u);
    EXPECT_EQ(tapNode.m_TapFrames, (std::vector<ULONG>{128, 0, 122, 6}));
    for (ULONG f = 0; f < 122; ++f) {
        EXPECT_EQ(Sample16(f, 0, 512), int(1000 + f) + 3);
        EXPECT_EQ(Sample16(f, 1, 512), -int(1000 + f) - 3);
    }
    for (ULONG f = 0; f < 6; ++f) EXPECT_EQ(Sample16(f, 0), int(1122 + f) + 3) << f;
    EXPECT_EQ(Sample16(6, 0), 6 + 3) << "the first block's frame 6 is still there";
}

// The output widths on the device: 2, 3 or 4 bytes per sample, the tap added in the same width.
TEST_F(OutputStream, BlocksLeaveInEveryOutputWidth) {
    mixer = FakeMixer([](int c, ULONG, int) { return c == 0 ? 0.5f : c == 1 ? -20000.25f : 0.0f; });
    struct WidthCase {
        ULONG width;
        ULONG frameBytes;
        std::vector<UCHAR> frame;
    } cases[] = {
        {0, 4, {0x01, 0x00, 0xE0, 0xB1}},
        {1, 6, {0x80, 0x00, 0x00, 0xC0, 0xDF, 0xB1}},
        {2, 8, {0x00, 0x80, 0x00, 0x00, 0x00, 0xC0, 0xDF, 0xB1}},
        {3, 8, {0x80, 0x00, 0x00, 0x00, 0xC0, 0xDF, 0xB1, 0xFF}},
        {5, 8, {0x00, 0x00, 0x80, 0x37, 0x80, 0x40, 0x1C, 0xBF}},
    };
    for (const WidthCase &c : cases) {
        SCOPED_TRACE(c.width);
        Reset();
        mixer = FakeMixer([](int ch, ULONG, int) { return ch == 0 ? 0.5f : ch == 1 ? -20000.25f : 0.0f; });
        engine->OutputWidth = c.width;
        ASSERT_EQ(Make(4), S_OK);
        Device(8192);
        device->m_Position = 8;
        ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
        EXPECT_EQ(device->m_Position, 8 + 128 * c.frameBytes);
        for (ULONG f : {0u, 127u})
            EXPECT_EQ(std::vector<UCHAR>(device->m_Ring.begin() + 8 + f * c.frameBytes,
                                         device->m_Ring.begin() + 8 + (f + 1) * c.frameBytes),
                      c.frame);
        EXPECT_EQ(device->m_Ring[8 + 128 * c.frameBytes], 0xEE);
    }
}

// Output rates: x2 by the interpolator (256 frames from 128), x4 by the per-channel upsamplers,
// /6 by the decimators (21 or 22 frames a block, the position following).
TEST_F(OutputStream, RateStagesSetTheFramesPerBlock) {
    ASSERT_EQ(Make(4, 48000, 96000), S_OK);
    EXPECT_EQ(Log().autoFramesPerCall, 256u);
    EXPECT_EQ(Log().autoPrepareRate, 96000u);
    Device();
    for (int b = 0; b < 2; ++b) ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(device->m_Position, 2 * 256 * 4u);
    for (ULONG f = 0; f < 256; ++f) EXPECT_NEAR(Sample16(256 + f, 0), 18787, 1) << f;

    Reset();
    g_stageMakers.CreateUpsampler4x = kDriverStageMakers.CreateUpsampler4x;
    ASSERT_EQ(Make(6, 48000, 192000), S_OK) << "the driver's own upsampler";
    Device();
    for (int b = 0; b < 2; ++b) ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(device->m_Position, 2 * 512 * 12u);
    // The steady planes come out at their level once the filter window holds only the input.
    for (ULONG f = 128; f < 1024; f += 37) EXPECT_NEAR(Sample16(f, 2), 5000, 1) << "centre, frame " << f;
    Reset();
    Log().upsampleValue = 777.0f;
    ASSERT_EQ(Make(6, 48000, 192000), S_OK);
    EXPECT_EQ(Log().live, 5 + 6) << "five stages and one upsampler per output channel";
    Device();
    Log().calls.clear();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Log().calls, (Calls{"eq", "bass", "up4x", "up4x", "up4x", "up4x", "up4x", "up4x", "autovolume"}));
    EXPECT_EQ(device->m_Position, 512 * 12u);
    EXPECT_EQ(Sample16(511, 5), 777);

    Reset();
    Log().decimated = {21, 22, 22};
    ASSERT_EQ(Make(4, 48000, 8000), S_OK);
    Device();
    ULONG expected = 0;
    for (int b = 0; b < 6; ++b) {
        ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
        expected += (b % 3 == 0 ? 21 : 22) * 4;
        EXPECT_EQ(device->m_Position, expected) << b;
    }
}

// Dither runs for 16-bit output only; its objects exist for any width while it is switched on.
TEST_F(OutputStream, DitherRunsOnSixteenBitOutputOnly) {
    for (ULONG width : {0u, 2u}) {
        SCOPED_TRACE(width);
        Reset();
        engine->DitherEnable = 1;
        engine->OutputWidth = width;
        ASSERT_EQ(Make(4), S_OK);
        EXPECT_EQ(Log().live, 5 + 2);
        Device();
        Log().calls.clear();
        ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
        Calls expected{"eq", "bass", "autovolume"};
        if (width == 0) expected.insert(expected.end(), {"dither", "dither"});
        EXPECT_EQ(Log().calls, expected);
    }
}

// Missing memory: the buffer area and the per-channel objects fail Init; the other stages are
// left out and the stream still renders.
TEST_F(OutputStream, InitFailuresAndStagesLeftOut) {
    km::pool::FailNthAllocation(2);  // the first is the stream itself
    EXPECT_EQ(Make(4), E_OUTOFMEMORY);
    km::pool::ClearFaults();

    Reset();
    engine->DitherEnable = 1;
    Log().fail = 7;  // every optional stage and the first dither object
    EXPECT_EQ(Make(4), E_OUTOFMEMORY);
    EXPECT_EQ(mixer.m_Sink, nullptr) << "a stream whose Init failed is not the mixer's sink";

    Reset();
    g_stageMakers = {};
    ASSERT_EQ(Make(6), S_OK);
    EXPECT_EQ(mixer.m_Sink, static_cast<PNODECONTROL>(stream));
    Device();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Sample16(3, 4), 10000);
    EXPECT_EQ(stream->EnableKeyShift(1), E_OUTOFMEMORY) << "no key shifter";
    EXPECT_EQ(stream->EnableVirtualizer(1), 0u) << "no data set";
    EXPECT_EQ(stream->EnableVirtualizer(0), 1u);
}

// A karaoke change before a block switches key shift and vocal cancel for that block; the level
// goes to the key shifter.
TEST_F(OutputStream, KaraokeChangesApplyFromTheNextBlock) {
    ASSERT_EQ(Make(7), S_OK);
    EXPECT_EQ(Log().keyChannels, 8u);
    EXPECT_EQ(Log().keyFrames, 140u);
    EXPECT_EQ(Log().keyQuality, 1u);
    Device();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Log().calls, (Calls{"eq", "bass", "autovolume"}));

    engine->EnableKeyShift = 1;
    engine->KeyShiftLevel = ULONG(-3);
    engine->EnableVocalCancel = 1;
    engine->VocalCancelLevel = 100;
    engine->RaiseKaraokeChange(kKaraokeChangeKeyShift | kKaraokeChangeVocalCancel);
    mixer = FakeMixer([](int c, ULONG, int) { return c == 1 ? 1000.0f : c == 0 ? 1000.0f : c == 4 ? 700.0f : 0.0f; });
    Log().calls.clear();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Log().calls, (Calls{"keyshift-reset", "keyshift", "eq", "bass", "autovolume"}));
    EXPECT_EQ(Log().keyLevel, -3);
    EXPECT_EQ(engine->KaraokeChangeBits, 0) << "the whole change word is taken";
    const ULONG second = 128 * 16;
    EXPECT_EQ(Sample16(9, 0, second), 0) << "equal fronts cancel at level 100";
    EXPECT_EQ(Sample16(9, 1, second), 0);
    EXPECT_EQ(Sample16(9, 2, second), 0) << "so does the centre";

    engine->EnableKaraoke = 0;
    engine->RaiseKaraokeChange(kKaraokeChangeEnable);
    Log().calls.clear();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Log().calls, (Calls{"eq", "bass", "autovolume"}));
    EXPECT_EQ(Sample16(9, 0, 2 * second), 1000);
}

// The stereo input is fed the front pair alone while stereo upmix is off, and every pair of the
// layout in the order (L, R), (RL, RR), (C, LFE), (BL, BR) while it is on.
TEST_F(OutputStream, StereoInputFeedFollowsTheUpmixSwitch) {
    mixer = FakeMixer([](int, ULONG, int) { return 0.0f; });
    stereoNode.m_Stereo = 100.0f;
    ASSERT_EQ(Make(7), S_OK);
    ASSERT_EQ(stream->AttachStereoInput(&stereoNode), S_OK);
    Device();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    // Pair p adds 100 (p + 1); device order FL FR C LFE RL RR BL BR.
    const std::vector<int> upmixed{100, 100, 300, 300, 200, 200, 400, 400};
    for (ULONG j = 0; j < 8; ++j) EXPECT_EQ(Sample16(4, j), upmixed[j]) << j;

    UpmixParam off{0, 7, 3};
    engine->SetUpmixParams(&off);
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    const std::vector<int> front{100, 100, 0, 0, 0, 0, 0, 0};
    for (ULONG j = 0; j < 8; ++j) EXPECT_EQ(Sample16(4, j, 128 * 16), front[j]) << j;
}

// The high-rate mixer adds its front pair after the rate stage, for the frames the block has at
// the output rate.
TEST_F(OutputStream, HighRateTapAddsIntoTheStagedFrontPair) {
    ASSERT_EQ(Make(4, 48000, 96000), S_OK);
    ASSERT_EQ(stream->CreateHighRateTap(&highRateMixer), S_OK);
    ASSERT_NE(highRateMixer.m_Sink, nullptr);
    highRateMixer.m_HighRate = 10.0f;
    ASSERT_EQ(highRateMixer.m_Sink->Start(), S_OK);
    Device();
    for (int b = 0; b < 2; ++b) ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(highRateMixer.m_MixFrames, (std::vector<ULONG>{256, 256}));
    EXPECT_NEAR(Sample16(300, 0), 18797, 1);
}

// Channel volumes become the automatic-volume stage's gains on the first block and after each
// change; a map that leaves an output without a source is refused and the old one kept.
TEST_F(OutputStream, ChannelVolumesAndChannelMap) {
    engine->ChannelVolume[0] = -6 * 65536;
    engine->ChannelVolume[5] = 23 * 65536;
    ASSERT_EQ(Make(6), S_OK);
    EXPECT_FLOAT_EQ(Log().autoGains[0], 513.0f / 1024);
    EXPECT_FLOAT_EQ(Log().autoGains[1], 1.0f);
    EXPECT_FLOAT_EQ(Log().autoGains[5], 14464.0f / 1024);
    engine->ChannelVolume[1] = -200 * 65536;
    engine->MarkChannelVolumesChanged();
    Device();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Log().autoGains[1], 0.0f);

    const ULONG swapped[8] = {1, 0, 5, 4, 3, 2, 7, 6};
    ASSERT_EQ(stream->SetChannelMap(swapped), S_OK);
    EXPECT_EQ(std::vector<ULONG>(stream->OutputChannelMap(), stream->OutputChannelMap() + 6),
              (std::vector<ULONG>{1, 0, 5, 4, 3, 2}));
    const ULONG outOfRange[8] = {0, 1, 4, 5, 2, 9, 6, 7};
    EXPECT_EQ(stream->SetChannelMap(outOfRange), E_INVALIDARG);
    const ULONG noRear[8] = {0, 1, 4, 5, 6, 7, 6, 7};
    EXPECT_EQ(stream->SetChannelMap(noRear), E_INVALIDARG);
    EXPECT_EQ(std::vector<ULONG>(stream->OutputChannelMap(), stream->OutputChannelMap() + 6),
              (std::vector<ULONG>{1, 0, 5, 4, 3, 2}));
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Sample16(0, 0, 128 * 12), 2000);
    EXPECT_EQ(Sample16(0, 2, 128 * 12), 6000);
}

}  // namespace
