// The mix input node: the stereo input spreading a client's frames over the layout's planes, the
// output tap writing them in the device's integer form with its gains, and both made by the
// effects filter, attached to its output stream and let go when the client goes.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "mix_input_node.h"
#include "output_graph_fixture.h"
#include "output_stream_fixture.h"
#include "wave_formats.h"

namespace outtest {
namespace {

// The client stream: frame n of the stream's format comes from `frame(n, bytes)`.
class FakeClient final : public IEngineStreamSource {
public:
    FakeClient(ULONG frameBytes, std::function<void(ULONGLONG, UCHAR *)> frame)
        : frameBytes_(frameBytes), frame_(std::move(frame)) {}
    ~FakeClient() { EXPECT_EQ(node, nullptr) << "the node was let go"; }
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP_(NTSTATUS) ReadFrames(PVOID destination, ULONG frames) override {
        auto *out = static_cast<UCHAR *>(destination);
        for (ULONG i = 0; i < frames; ++i, ++read) frame_(read, out + i * frameBytes_);
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) ConnectEngineBuffer(PUNKNOWN buffer) override {
        if (buffer) buffer->AddRef();
        if (node) node->Release();
        node = buffer;
        return STATUS_SUCCESS;
    }
    // The client goes: drops the node it holds and the control interface it was handed.
    void Go(PVOID control) {
        ConnectEngineBuffer(nullptr);
        static_cast<PUNKNOWN>(control)->Release();
    }

    ULONG refs = 1;
    ULONGLONG read = 0;
    PUNKNOWN node = nullptr;

private:
    ULONG frameBytes_;
    std::function<void(ULONGLONG, UCHAR *)> frame_;
};

void Put16(UCHAR *at, int value) {
    at[0] = UCHAR(value);
    at[1] = UCHAR(value >> 8);
}

WAVEFORMATEX Format(ULONG rate, WORD bits) {
    return testnodes::Pcm(rate, bits, 2);
}

class MixInputNode : public OutputStreamFixture {
protected:
    // A stereo input made by the filter for `client`; its control interface in `control`.
    CMixInputNode *CreateStereoInput(FakeClient &client, const WAVEFORMATEX &format) {
        control = nullptr;
        EXPECT_EQ(filter->CreateStereoInput(&control, &client, &format), S_OK);
        EXPECT_NE(client.node, nullptr);
        return filter->StereoInputNode();
    }
    // An output tap made as the filter makes it, past the filter's check of the device format.
    CMixInputNode *CreateTap(FakeClient &client, const WAVEFORMATEX &format) {
        CMixInputNode *node = new CMixInputNode();
        node->AddRef();
        EXPECT_EQ(node->Init(&control, &client, filter, kMixInputOutputTap, &format), S_OK);
        node->Release();
        EXPECT_EQ(filter->OutputTapNode(), node);
        return node;
    }
    PVOID control = nullptr;
};

// Left and right of frame n: (-3 - 2n, 1000 + n), so the centre mean of an odd negative sum shows.
void StereoRamp(ULONGLONG n, UCHAR *frame) {
    Put16(frame, -3 - 2 * int(n));
    Put16(frame + 2, 1000 + int(n));
}

TEST_F(MixInputNode, StereoInputSpreadsOverTheLayoutsPlanes) {
    struct Case {
        const char *name;
        ULONG planes;
        // Expected add of (l, r) into plane p.
        std::function<float(ULONG p, int l, int r)> add;
    } cases[] = {
        {"stereo", 2, [](ULONG p, int l, int r) { return p == 0   ? float(l)
                                                         : p == 1 ? float(r)
                                                                  : 0.0f; }},
        {"quad", 4, [](ULONG p, int l, int r) { return p % 2 == 0 ? float(l) : float(r); }},
        {"six", 6,
         [](ULONG p, int l, int r) {
             return p == 4 ? float((l + r) >> 1) : p == 5 ? 0.0f : p % 2 == 0 ? float(l) : float(r);
         }},
        {"eight", 8,
         [](ULONG p, int l, int r) {
             if (p == 4) return float((l + r) >> 1);
             if (p == 5) return 0.0f;
             const float side = p % 2 == 0 ? float(l) : float(r);
             return p < 2 ? side : 0.7079f * side;
         }},
    };
    const WAVEFORMATEX format = Format(48000, 16);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClient client(4, StereoRamp);
        CMixInputNode *node = CreateStereoInput(client, format);
        ASSERT_NE(node, nullptr);
        // More frames than the node's block: the node reads them in turns.
        const ULONG frames = 300;
        std::vector<std::vector<float>> p(8, std::vector<float>(frames, 10.0f));
        ULONG has[4] = {};
        if (c.planes == 2) node->MixStereo(p[0].data(), p[1].data(), &has[0], frames, 0);
        if (c.planes == 4)
            node->MixQuad(p[0].data(), p[1].data(), &has[0], p[2].data(), p[3].data(), &has[1], frames, 0);
        if (c.planes == 6)
            node->MixSix(p[0].data(), p[1].data(), &has[0], p[2].data(), p[3].data(), &has[1], p[4].data(), p[5].data(),
                         &has[2], frames, 0);
        if (c.planes == 8)
            node->MixEight(p[0].data(), p[1].data(), &has[0], p[2].data(), p[3].data(), &has[1], p[4].data(),
                           p[5].data(), &has[2], p[6].data(), p[7].data(), &has[3], frames, 0);
        for (ULONG plane = 0; plane < 8; ++plane) {
            for (ULONG n : {0u, 1u, 200u, 299u}) {
                const int l = -3 - 2 * int(n), r = 1000 + int(n);
                const float expected = 10.0f + (plane < c.planes ? c.add(plane, l, r) : 0.0f);
                EXPECT_FLOAT_EQ(p[plane][n], expected) << "plane " << plane << " frame " << n;
            }
        }
        // The gains do not scale the stereo input.
        EXPECT_EQ(node->Gain(0), 1.0);
        client.Go(control);
        EXPECT_EQ(filter->StereoInputNode(), nullptr);
    }
}

TEST_F(MixInputNode, OutputTapCopiesAtUnityAndSaturatesWhenScaled) {
    struct Case {
        const char *name;
        WORD bits;
        ULONG volume;  // set gain, both sides
        LONG frontDb;  // engine front volumes, 16.16 dB
        LONG in[2];    // the client's left and right, as its format holds them
        LONG out[2];   // what the work buffers get
    } cases[] = {
        {"16-bit unity", 16, 65535, 0, {-32768, 12345}, {-32768, 12345}},
        {"16-bit half", 16, 32767, 0, {20000, -20000}, {9999, -9999}},
        {"16-bit +12 dB saturates", 16, 65535, 12 << 16, {20000, -20000}, {32767, -32768}},
        {"24-bit unity left-justified", 24, 65535, 0, {-1, 0x123456}, {LONG(0xFFFFFF00u), 0x12345600}},
        {"32-bit +12 dB saturates",
         32,
         65535,
         12 << 16,
         {0x40000000, LONG(0xC0000000u)},
         {0x7FFFFFFF, LONG(0x80000000u)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ULONG frameBytes = c.bits == 24 ? 6 : 2 * c.bits / 8;
        FakeClient client(frameBytes, [&](ULONGLONG, UCHAR *frame) {
            for (int side = 0; side < 2; ++side)
                for (ULONG b = 0; b < frameBytes / 2; ++b)
                    frame[side * frameBytes / 2 + b] = UCHAR(c.in[side] >> (8 * b));
        });
        CMixInputNode *node = CreateTap(client, Format(48000, c.bits));
        ASSERT_NE(node, nullptr);
        static_cast<IVoiceControl *>(control)->SetChannelVolume(-1, c.volume);
        filter->EngineParams()->ChannelVolume[0] = c.frontDb;
        filter->EngineParams()->ChannelVolume[1] = c.frontDb;
        LONG left[8] = {}, right[8] = {};
        ULONG has = 0;
        node->MixStereo(reinterpret_cast<PFLOAT>(left), reinterpret_cast<PFLOAT>(right), &has, 8, 0);
        if (c.bits == 16) {
            EXPECT_EQ(reinterpret_cast<SHORT *>(left)[7], c.out[0]);
            EXPECT_EQ(reinterpret_cast<SHORT *>(right)[7], c.out[1]);
        } else {
            EXPECT_EQ(left[7], c.out[0]);
            EXPECT_EQ(right[7], c.out[1]);
        }
        client.Go(control);
        EXPECT_EQ(filter->OutputTapNode(), nullptr);
    }
}

// Through an output stream: the tap is added into the front pair of what the device gets, with
// saturation.
TEST_F(MixInputNode, TheFiltersOutputStreamAddsTheTapToTheDeviceFrames) {
    ASSERT_EQ(Make(kSpeakerModeStereo), S_OK);
    FakeClient client(4, [](ULONGLONG, UCHAR *frame) {
        Put16(frame, 10000);
        Put16(frame + 2, -500);
    });
    Device();
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    const int base[2] = {Sample16(5, 0), Sample16(5, 1)};
    CMixInputNode *node = CreateTap(client, Format(48000, 16));
    ASSERT_EQ(stream->AttachOutputTapInput(static_cast<IBlockSink *>(node)), S_OK);
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Sample16(128 + 5, 0), base[0] + 10000);
    EXPECT_EQ(Sample16(128 + 5, 1), base[1] - 500);
    // +12 dB on the front left scales the tap's left about four times: the sum saturates.
    engine->ChannelVolume[0] = 12 << 16;
    ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    EXPECT_EQ(Sample16(256 + 5, 0), 32767);
    EXPECT_EQ(Sample16(256 + 5, 1), base[1] - 500);
    stream->DetachOutputTapInput();
    client.Go(control);
}

// The filter's own graph: a stereo input is read by every block while its client lives; a second
// one takes the first one's place, and a client that goes leaves nothing behind in the stream.
class MixInputOnTheGraph : public graphtest::FilterFixture {};

TEST_F(MixInputOnTheGraph, ASecondStereoInputTakesThePlaceOfTheFirst) {
    ConfigureAsMiniport();
    ASSERT_EQ(control->Initialize(48000, kSpeakerModeStereo, 0), S_OK);
    ASSERT_NE(filter->OutputStream(), nullptr);
    const WAVEFORMATEX format = Format(48000, 16);
    FakeClient first(4, StereoRamp), second(4, StereoRamp);
    PVOID firstControl = nullptr, secondControl = nullptr;
    ASSERT_EQ(filter->CreateStereoInput(&firstControl, &first, &format), S_OK);
    Period();
    EXPECT_GT(first.read, 0u);

    ASSERT_EQ(filter->CreateStereoInput(&secondControl, &second, &format), S_OK);
    const ULONGLONG firstRead = first.read;
    Period();
    EXPECT_EQ(first.read, firstRead) << "the first input is no longer read";
    EXPECT_GT(second.read, 0u);
    first.Go(firstControl);  // the stream does not hold it: nothing to detach
    EXPECT_NE(filter->StereoInputNode(), nullptr);
    Period();

    second.Go(secondControl);
    EXPECT_EQ(filter->StereoInputNode(), nullptr);
    const ULONGLONG secondRead = second.read;
    Period();
    EXPECT_EQ(second.read, secondRead);
}

}  // namespace
}  // namespace outtest
