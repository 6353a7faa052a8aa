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
        } else if (IsEqualGUID(iid, IID_ISourceLink) && m_AnswersLink) {
            *out = static_cast<ISourceLink *>(this);
        } else if (IsEqualGUID(iid, IID_IStreamBufferInfo)) {
            *out = static_cast<IStreamBufferInfo *>(this);
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        AddRef();
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_Refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_Refs; }

    STDMETHODIMP_(NTSTATUS) Open(PWAVEFORMATEX format) override {
        ++m_Inits;
        this->m_Format = *format;
        return m_InitResult;
    }
    STDMETHODIMP_(NTSTATUS) Close() override {
        ++m_Uninits;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Attach(REFIID iid, PBLOCKSINK node) override {
        EXPECT_TRUE(IsEqualGUID(iid, IID_IBlockSink));
        if (node) {
            m_Upstream = node;
            return m_Upstream->Connect(&m_Control);
        }
        if (m_Upstream) {
            m_Upstream->Connect(static_cast<PNODECONTROL>(nullptr));
        }
        m_Upstream = nullptr;
        ++m_Disconnects;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) PowerChange(ULONG, PULONG) override { return STATUS_SUCCESS; }

    STDMETHODIMP_(NTSTATUS) SetSource(PSTREAMDATASOURCE s) override {
        if (s && m_LinkResult != STATUS_SUCCESS) return m_LinkResult;
        m_Source = s;
        return STATUS_SUCCESS;
    }

    STDMETHODIMP_(NTSTATUS) GetBufferInfo(PVOID *, PULONG, PWAVEFORMATEX) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) GetPosition(PULONG p) override {
        *p = m_Position;
        return STATUS_SUCCESS;
    }

    ULONG m_Refs = 1;
    int m_Inits = 0;
    int m_Uninits = 0;
    int m_Disconnects = 0;
    NTSTATUS m_InitResult = STATUS_SUCCESS;
    NTSTATUS m_LinkResult = STATUS_SUCCESS;
    bool m_AnswersLink = true;
    ULONG m_Position = 0;
    WAVEFORMATEX m_Format{};
    PSTREAMDATASOURCE m_Source = nullptr;
    PBLOCKSINK m_Upstream = nullptr;
    CRecordingNodeControl m_Control{1, 4321};
};

// The pin stream: renders its PCM into a cyclic buffer (push) or hands it out by pointer from its
// own cyclic buffer (pull), `m_Next` frames per call.
class FakeUpstream : public CBlockSinkBase, public IStreamDataSource {
public:
    FakeUpstream(int channels, std::vector<int16_t> pcm) : m_Channels(channels), m_Pcm(std::move(pcm)) {}

    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        m_Downstream = node;
        ++m_Connects;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(2, b, s, p); }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(4, b, s, p); }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR b, ULONG s, PULONG p) override { return RenderFrames(6, b, s, p); }

    STDMETHODIMP_(NTSTATUS) GetData(PUCHAR *d1, PULONG l1, PUCHAR *d2, PULONG l2) override {
        // Its own cyclic buffer, sized so that spans wrap at odd places.
        const size_t frameBytes = static_cast<size_t>(m_Channels) * 2;
        if (m_Ring.empty()) m_Ring.resize(3001 * frameBytes);
        const size_t bytes = Take() * frameBytes;
        const size_t first = std::min(bytes, m_Ring.size() - m_PullPos);
        const auto *src = reinterpret_cast<const UCHAR *>(m_Pcm.data()) + (m_Cursor - bytes / frameBytes) * frameBytes;
        std::copy(src, src + first, m_Ring.begin() + static_cast<long>(m_PullPos));
        std::copy(src + first, src + bytes, m_Ring.begin());
        *d1 = bytes ? m_Ring.data() + m_PullPos : nullptr;
        *l1 = static_cast<ULONG>(first);
        *d2 = bytes > first ? m_Ring.data() : nullptr;
        *l2 = static_cast<ULONG>(bytes - first);
        m_PullPos = (m_PullPos + bytes) % m_Ring.size();
        return STATUS_SUCCESS;
    }

    size_t m_Next = 0;  // frames per call
    NTSTATUS m_RenderResult = STATUS_SUCCESS;
    PNODECONTROL m_Downstream = nullptr;
    int m_Connects = 0;
    int m_WrongRenderOperation = 0;  // calls of a render operation for another channel count

private:
    size_t Take() {
        const size_t frames = std::min(m_Next, m_Pcm.size() / m_Channels - m_Cursor);
        m_Cursor += frames;
        return frames;
    }
    NTSTATUS RenderFrames(int channels, PUCHAR buffer, ULONG size, PULONG position) {
        if (channels != m_Channels) ++m_WrongRenderOperation;
        const size_t frameBytes = static_cast<size_t>(m_Channels) * 2;
        const size_t frames = Take();
        const auto *src = reinterpret_cast<const UCHAR *>(m_Pcm.data()) + (m_Cursor - frames) * frameBytes;
        for (size_t i = 0; i < frames * frameBytes; ++i) {
            buffer[*position] = src[i];
            *position = (*position + 1) % size;
        }
        return m_RenderResult;
    }

    int m_Channels;
    std::vector<int16_t> m_Pcm;
    size_t m_Cursor = 0;
    std::vector<UCHAR> m_Ring;
    size_t m_PullPos = 0;
};

}  // namespace testnodes
