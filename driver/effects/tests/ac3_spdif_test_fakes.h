// Neighbours of the AC-3 S/PDIF stage in its chain: the pin stream upstream (PCM by render or
// by pointer), the downstream stage and the downstream's node control; plus drivers of the
// push and pull paths and the burst stream the encoder alone makes of the same PCM.
#pragma once

#include <gtest/gtest.h>

#include <wdm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ac3_encoder.h"
#include "ac3_spdif_encoder.h"

namespace spdiftest {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kBurstBytes = 6144;
constexpr int kFrameSamples = 1536;

inline WAVEFORMATEX PcmFormat(int channels, int bits = 16, int rate = 48000)
{
    WAVEFORMATEX f{};
    f.wFormatTag = 1;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(rate);
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    return f;
}

// Interleaved 16-bit PCM: a distinct tone on every channel.
inline std::vector<int16_t> Tones(int channels, int frames, double amplitude = 8000)
{
    static const double kFrequency[6] = {440, 1000, 2500, 60, 5000, 3300};
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels);
    for (int n = 0; n < frames; ++n) {
        for (int ch = 0; ch < channels; ++ch) {
            pcm[static_cast<size_t>(n) * channels + ch] =
                static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * kFrequency[ch] * n / 48000)));
        }
    }
    return pcm;
}

// The node control the downstream hands the stage.
class FakeNodeControl : public INodeControl {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_INodeControl)) {
            *out = static_cast<INodeControl*>(this);
            AddRef();
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP Start() override { calls += "start "; return result; }
    STDMETHODIMP Stop() override { calls += "stop "; return result; }
    STDMETHODIMP Update() override { calls += "update "; return result; }
    STDMETHODIMP SetFrequency(ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP SetVolume(PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP GetPosition(PULONG values) override { values[0] = 4321; return STATUS_SUCCESS; }
    STDMETHODIMP Realign(ULONG frames) override
    {
        calls += "realign " + std::to_string(frames) + " ";
        return result;
    }
    STDMETHODIMP Attach(PNODECONTROL) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP Detach(PNODECONTROL) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG frames) override
    {
        calls += "hasroom " + std::to_string(frames) + " ";
        return hasRoom;
    }

    ULONG refs = 1;
    NTSTATUS result = STATUS_SUCCESS;
    BOOL hasRoom = TRUE;
    std::string calls;
};

// The stage the pin stream's output went to before the encoder stage was put in front of it.
class FakeDownstream : public IStreamNode, public ISourceLink, public IStreamBufferInfo {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IStreamNode)) {
            *out = static_cast<IStreamNode*>(this);
        } else if (IsEqualGUID(iid, IID_ISourceLink) && answersLink) {
            *out = static_cast<ISourceLink*>(this);
        } else if (IsEqualGUID(iid, IID_IStreamBufferInfo)) {
            *out = static_cast<IStreamBufferInfo*>(this);
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX format) override
    {
        ++inits;
        this->format = *format;
        return initResult;
    }
    STDMETHODIMP_(NTSTATUS) Close() override { ++uninits; return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) Attach(REFIID iid, PBLOCKSINK node) override
    {
        EXPECT_TRUE(IsEqualGUID(iid, IID_IBlockSink));
        if (node) {
            upstream = node;
            return upstream->Connect(&control);
        }
        if (upstream) {
            upstream->Connect(static_cast<PNODECONTROL>(nullptr));
        }
        upstream = nullptr;
        ++disconnects;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG, PULONG) override { return STATUS_SUCCESS; }

    STDMETHODIMP_(NTSTATUS) SetSource(PSTREAMDATASOURCE s) override
    {
        if (s && linkResult != STATUS_SUCCESS) return linkResult;
        source = s;
        return STATUS_SUCCESS;
    }

    STDMETHODIMP_(NTSTATUS) GetBufferInfo(PVOID*, PULONG, PWAVEFORMATEX) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) GetPosition(PULONG p) override { *p = position; return STATUS_SUCCESS; }

    ULONG refs = 1;
    int inits = 0;
    int uninits = 0;
    int disconnects = 0;
    NTSTATUS initResult = STATUS_SUCCESS;
    NTSTATUS linkResult = STATUS_SUCCESS;
    bool answersLink = true;
    ULONG position = 0;
    WAVEFORMATEX format{};
    PSTREAMDATASOURCE source = nullptr;
    PBLOCKSINK upstream = nullptr;
    FakeNodeControl control;
};

// The pin stream: renders its PCM into a cyclic buffer (push) or hands it out by pointer from its
// own cyclic buffer (pull), `next` frames per call.
class FakeUpstream : public IBlockSink, public IStreamDataSource {
public:
    FakeUpstream(int channels, std::vector<int16_t> pcm) : channels_(channels), pcm_(std::move(pcm)) {}

    STDMETHODIMP QueryInterface(REFIID, void** out) override { *out = nullptr; return STATUS_INVALID_PARAMETER; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP_(NTSTATUS) Reserved3() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override
    {
        downstream = node;
        ++connects;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT, PFLOAT) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(2, b, s, p); }
    STDMETHODIMP_(NTSTATUS) Reserved14() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved15() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(4, b, s, p); }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(6, b, s, p); }
    STDMETHODIMP_(NTSTATUS) Reserved18() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved19() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG,
                                   ULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT,
                                     PFLOAT, PULONG, ULONG, ULONG) override
    {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved23() override { return STATUS_NOT_IMPLEMENTED; }

    STDMETHODIMP_(NTSTATUS) GetData(PUCHAR* d1, PULONG l1, PUCHAR* d2, PULONG l2) override
    {
        // Its own cyclic buffer, sized so that spans wrap at odd places.
        const size_t frameBytes = static_cast<size_t>(channels_) * 2;
        if (ring_.empty()) ring_.resize(3001 * frameBytes);
        const size_t bytes = Take() * frameBytes;
        const size_t first = std::min(bytes, ring_.size() - pullPos_);
        const auto* src = reinterpret_cast<const UCHAR*>(pcm_.data()) + (cursor_ - bytes / frameBytes) * frameBytes;
        std::copy(src, src + first, ring_.begin() + static_cast<long>(pullPos_));
        std::copy(src + first, src + bytes, ring_.begin());
        *d1 = bytes ? ring_.data() + pullPos_ : nullptr;
        *l1 = static_cast<ULONG>(first);
        *d2 = bytes > first ? ring_.data() : nullptr;
        *l2 = static_cast<ULONG>(bytes - first);
        pullPos_ = (pullPos_ + bytes) % ring_.size();
        return STATUS_SUCCESS;
    }

    size_t next = 0;               // frames per call
    NTSTATUS renderResult = STATUS_SUCCESS;
    PNODECONTROL downstream = nullptr;
    int connects = 0;
    int wrongRenderOperation = 0;  // calls of a render operation for another channel count

private:
    size_t Take()
    {
        const size_t frames = std::min(next, pcm_.size() / channels_ - cursor_);
        cursor_ += frames;
        return frames;
    }
    NTSTATUS RenderFrames(int channels, PUCHAR buffer, ULONG size, PULONG position)
    {
        if (channels != channels_) ++wrongRenderOperation;
        const size_t frameBytes = static_cast<size_t>(channels_) * 2;
        const size_t frames = Take();
        const auto* src = reinterpret_cast<const UCHAR*>(pcm_.data()) + (cursor_ - frames) * frameBytes;
        for (size_t i = 0; i < frames * frameBytes; ++i) {
            buffer[*position] = src[i];
            *position = (*position + 1) % size;
        }
        return renderResult;
    }

    int channels_;
    std::vector<int16_t> pcm_;
    size_t cursor_ = 0;
    std::vector<UCHAR> ring_;
    size_t pullPos_ = 0;
};

// A stage set up in a chain: downstream, stage, upstream; Init-ed and connected.
struct Chain {
    Chain(int channels, std::vector<int16_t> pcm) : upstream(channels, std::move(pcm))
    {
        EXPECT_EQ(NewAc3SpdifEncoder(&stage, &downstream), STATUS_SUCCESS);
        WAVEFORMATEX format = PcmFormat(channels);
        EXPECT_EQ(stage->Open(&format), STATUS_SUCCESS);
        EXPECT_EQ(stage->Attach(IID_IBlockSink, &upstream), STATUS_SUCCESS);
        // The pin stream registers its own data source with the stage, for the pull path.
        PSOURCELINK link = nullptr;
        EXPECT_EQ(stage->QueryInterface(IID_ISourceLink, reinterpret_cast<void**>(&link)), STATUS_SUCCESS);
        EXPECT_EQ(link->SetSource(&upstream), STATUS_SUCCESS);
        EXPECT_EQ(link->SetSource(&upstream), STATUS_UNSUCCESSFUL) << "one source at a time";
        link->Release();
        EXPECT_EQ(stage->QueryInterface(IID_IBlockSink, reinterpret_cast<void**>(&sink)), STATUS_SUCCESS);
        sink->Release();
        EXPECT_EQ(stage->QueryInterface(IID_INodeControl, reinterpret_cast<void**>(&control)), STATUS_SUCCESS);
        control->Release();
    }
    ~Chain()
    {
        if (stage) stage->Release();
    }

    // Push: the downstream renders one call of `frames` input frames into its 10000-byte ring;
    // the bytes it gained are appended to out. Runs at DISPATCH_LEVEL, as the render path does.
    NTSTATUS Push(size_t frames, std::vector<UCHAR>& out)
    {
        upstream.next = frames;
        const ULONG before = position;
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = sink->Render(device, sizeof(device), &position);
        KeLowerIrql(old);
        for (ULONG p = before; p != position; p = (p + 1) % sizeof(device)) out.push_back(device[p]);
        return status;
    }

    // Pull: one GetData of `frames` input frames; both spans appended to out.
    NTSTATUS Pull(size_t frames, std::vector<UCHAR>& out, ULONG* length1 = nullptr, ULONG* length2 = nullptr)
    {
        upstream.next = frames;
        PSTREAMDATASOURCE source = downstream.source;
        PUCHAR d1 = nullptr, d2 = nullptr;
        ULONG l1 = 0, l2 = 0;
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = source->GetData(&d1, &l1, &d2, &l2);
        KeLowerIrql(old);
        if (d1) out.insert(out.end(), d1, d1 + l1);
        if (d2) out.insert(out.end(), d2, d2 + l2);
        if (length1) *length1 = l1;
        if (length2) *length2 = l2;
        return status;
    }

    FakeDownstream downstream;
    FakeUpstream upstream;
    PSTREAMNODE stage = nullptr;
    PBLOCKSINK sink = nullptr;
    PNODECONTROL control = nullptr;
    UCHAR device[10000] = {};
    ULONG position = 0;
};

// What the stage must emit for this PCM: one silent burst, then the bursts of the encoder fed
// the same PCM block by block.
inline std::vector<UCHAR> ReferenceStream(int channels, const std::vector<int16_t>& pcm)
{
    ac3::CAc3Encoder* encoder = nullptr;
    EXPECT_EQ(ac3::CAc3Encoder::Create(&encoder), STATUS_SUCCESS);
    std::vector<UCHAR> out(kBurstBytes, 0);
    const size_t frames = pcm.size() / channels;
    int burst = 1;
    for (size_t block = 0; (block + 1) * 256 <= frames; ++block) {
        encoder->EncodeBlock(pcm.data() + block * 256 * channels, static_cast<ULONG>(channels));
        if (block % 6 == 5) {
            const UCHAR* area = encoder->OutputArea() + burst * kBurstBytes;
            out.insert(out.end(), area, area + kBurstBytes);
            burst ^= 1;
        }
    }
    ac3::CAc3Encoder::Destroy(encoder);
    return out;
}

inline uint16_t Word(const std::vector<UCHAR>& bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace spdiftest
