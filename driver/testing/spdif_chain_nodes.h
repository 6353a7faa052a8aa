// Neighbours of a stage in a pin stream's output chain: the pin stream upstream (PCM by render or
// by pointer from its own cyclic buffer) and the stage downstream with its node control.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "recording_node_control.h"
#include "stream_node_interfaces.h"

namespace testnodes {

// The stage the pin stream's output went to before the encoder stage was put in front of it.
class FakeDownstream : public IStreamNode, public ISourceLink, public IStreamBufferInfo {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IStreamNode)) {
            *out = static_cast<IStreamNode *>(this);
        } else if (IsEqualGUID(iid, IID_ISourceLink) && answersLink) {
            *out = static_cast<ISourceLink *>(this);
        } else if (IsEqualGUID(iid, IID_IStreamBufferInfo)) {
            *out = static_cast<IStreamBufferInfo *>(this);
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX format) override {
        ++inits;
        this->format = *format;
        return initResult;
    }
    STDMETHODIMP_(NTSTATUS) Close() override {
        ++uninits;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Attach(REFIID iid, PBLOCKSINK node) override {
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

    STDMETHODIMP_(NTSTATUS) SetSource(PSTREAMDATASOURCE s) override {
        if (s && linkResult != STATUS_SUCCESS) return linkResult;
        source = s;
        return STATUS_SUCCESS;
    }

    STDMETHODIMP_(NTSTATUS) GetBufferInfo(PVOID *, PULONG, PWAVEFORMATEX) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) GetPosition(PULONG p) override {
        *p = position;
        return STATUS_SUCCESS;
    }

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
    CRecordingNodeControl control{1, 4321};
};

// The pin stream: renders its PCM into a cyclic buffer (push) or hands it out by pointer from its
// own cyclic buffer (pull), `next` frames per call.
class FakeUpstream : public CBlockSinkBase, public IStreamDataSource {
public:
    FakeUpstream(int channels, std::vector<int16_t> pcm) : channels_(channels), pcm_(std::move(pcm)) {}

    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        downstream = node;
        ++connects;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(2, b, s, p); }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(4, b, s, p); }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(6, b, s, p); }

    STDMETHODIMP_(NTSTATUS) GetData(PUCHAR *d1, PULONG l1, PUCHAR *d2, PULONG l2) override {
        // Its own cyclic buffer, sized so that spans wrap at odd places.
        const size_t frameBytes = static_cast<size_t>(channels_) * 2;
        if (ring_.empty()) ring_.resize(3001 * frameBytes);
        const size_t bytes = Take() * frameBytes;
        const size_t first = std::min(bytes, ring_.size() - pullPos_);
        const auto *src = reinterpret_cast<const UCHAR *>(pcm_.data()) + (cursor_ - bytes / frameBytes) * frameBytes;
        std::copy(src, src + first, ring_.begin() + static_cast<long>(pullPos_));
        std::copy(src + first, src + bytes, ring_.begin());
        *d1 = bytes ? ring_.data() + pullPos_ : nullptr;
        *l1 = static_cast<ULONG>(first);
        *d2 = bytes > first ? ring_.data() : nullptr;
        *l2 = static_cast<ULONG>(bytes - first);
        pullPos_ = (pullPos_ + bytes) % ring_.size();
        return STATUS_SUCCESS;
    }

    size_t next = 0;  // frames per call
    NTSTATUS renderResult = STATUS_SUCCESS;
    PNODECONTROL downstream = nullptr;
    int connects = 0;
    int wrongRenderOperation = 0;  // calls of a render operation for another channel count

private:
    size_t Take() {
        const size_t frames = std::min(next, pcm_.size() / channels_ - cursor_);
        cursor_ += frames;
        return frames;
    }
    NTSTATUS RenderFrames(int channels, PUCHAR buffer, ULONG size, PULONG position) {
        if (channels != channels_) ++wrongRenderOperation;
        const size_t frameBytes = static_cast<size_t>(channels_) * 2;
        const size_t frames = Take();
        const auto *src = reinterpret_cast<const UCHAR *>(pcm_.data()) + (cursor_ - frames) * frameBytes;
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

}  // namespace testnodes
