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
#include "spdif_chain_nodes.h"
#include "wave_formats.h"

namespace spdiftest {

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kBurstBytes = 6144;
constexpr int kFrameSamples = 1536;

inline WAVEFORMATEX PcmFormat(int channels, int bits = 16, int rate = 48000) {
    return testnodes::Pcm(ULONG(rate), USHORT(bits), USHORT(channels));
}

// Interleaved 16-bit PCM: a distinct tone on every channel.
inline std::vector<int16_t> Tones(int channels, int frames, double amplitude = 8000) {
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

using testnodes::FakeDownstream;
using testnodes::FakeUpstream;
using FakeNodeControl = testnodes::CRecordingNodeControl;

// A stage in front of Downstream, opened on 16-bit 48000 Hz PCM of the given channels; null, with
// nothing kept, when either step fails.
inline PSTREAMNODE OpenedStage(FakeDownstream &Downstream, int channels) {
    PSTREAMNODE stage = nullptr;
    EXPECT_EQ(NewAc3SpdifEncoder(&stage, &Downstream), STATUS_SUCCESS);
    if (stage == nullptr) return nullptr;
    WAVEFORMATEX format = PcmFormat(channels);
    const NTSTATUS opened = stage->Open(&format);
    EXPECT_EQ(opened, STATUS_SUCCESS);
    if (!NT_SUCCESS(opened)) {
        stage->Release();
        return nullptr;
    }
    return stage;
}

// A stage set up in a chain: downstream, stage, upstream; Init-ed and connected.
struct Chain {
    Chain(int channels, std::vector<int16_t> pcm) : upstream(channels, std::move(pcm)) {
        stage = OpenedStage(downstream, channels);
        if (stage == nullptr) return;
        EXPECT_EQ(stage->Attach(IID_IBlockSink, &upstream), STATUS_SUCCESS);
        // The pin stream registers its own data source with the stage, for the pull path.
        PSOURCELINK link = nullptr;
        EXPECT_EQ(stage->QueryInterface(IID_ISourceLink, reinterpret_cast<void **>(&link)), STATUS_SUCCESS);
        EXPECT_EQ(link->SetSource(&upstream), STATUS_SUCCESS);
        EXPECT_EQ(link->SetSource(&upstream), STATUS_UNSUCCESSFUL) << "one source at a time";
        link->Release();
        EXPECT_EQ(stage->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&sink)), STATUS_SUCCESS);
        sink->Release();
        EXPECT_EQ(stage->QueryInterface(IID_INodeControl, reinterpret_cast<void **>(&control)), STATUS_SUCCESS);
        control->Release();
    }
    ~Chain() {
        if (stage) stage->Release();
    }

    // Push: the downstream renders one call of `frames` input frames into its 10000-byte ring;
    // the bytes it gained are appended to out. Runs at DISPATCH_LEVEL, as the render path does.
    NTSTATUS Push(size_t frames, std::vector<UCHAR> &out) {
        upstream.m_Next = frames;
        const ULONG before = position;
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = sink->Render(device, sizeof(device), &position);
        KeLowerIrql(old);
        for (ULONG p = before; p != position; p = (p + 1) % sizeof(device)) out.push_back(device[p]);
        return status;
    }

    // Pull: one GetData of `frames` input frames; both spans appended to out.
    NTSTATUS Pull(size_t frames, std::vector<UCHAR> &out, ULONG *length1 = nullptr, ULONG *length2 = nullptr) {
        upstream.m_Next = frames;
        PSTREAMDATASOURCE source = downstream.m_Source;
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
inline std::vector<UCHAR> ReferenceStream(int channels, const std::vector<int16_t> &pcm) {
    ac3::CAc3Encoder *encoder = nullptr;
    EXPECT_EQ(ac3::CAc3Encoder::Create(&encoder), STATUS_SUCCESS);
    std::vector<UCHAR> out(kBurstBytes, 0);
    const size_t frames = pcm.size() / channels;
    int burst = 1;
    for (size_t block = 0; (block + 1) * 256 <= frames; ++block) {
        encoder->EncodeBlock(pcm.data() + block * 256 * channels, static_cast<ULONG>(channels));
        if (block % 6 == 5) {
            const UCHAR *area = encoder->OutputArea() + burst * kBurstBytes;
            out.insert(out.end(), area, area + kBurstBytes);
            burst ^= 1;
        }
    }
    ac3::CAc3Encoder::Destroy(encoder);
    return out;
}

inline uint16_t Word(const std::vector<UCHAR> &bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace spdiftest
