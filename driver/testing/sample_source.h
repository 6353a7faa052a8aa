// The sound buffer behind a voice, as the voice sees it: a signal per engine channel.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "sound_buffer_interfaces.h"
#include "test_unknown.h"

namespace testnodes {

// The buffer side of a voice: answers reads with a signal per engine channel (mid for stereo
// reads is what a buffer would give), and keeps the voice as a buffer does.
class FakeSource final : public ISampleSource {
public:
    using Signal = std::function<float(int channel, uint64_t frame)>;
    FakeSource(ULONG channels, Signal signal) : m_Channels(channels), m_Signal(std::move(signal)) {}
    ~FakeSource() { Connect(nullptr); }

    TEST_UNKNOWN_FIXED(ISampleSource, IID_ISampleSource)

    STDMETHODIMP_(NTSTATUS) ReadBlock(PVOID output, ULONG frames) override {
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        if (m_Channels == 1) {
            Fill(static_cast<PFLOAT>(output), 0, frames);
        } else {
            PFLOAT *arrays = static_cast<PFLOAT *>(output);
            for (ULONG c = 0; c < m_Channels; ++c) Fill(arrays[c], int(c), frames);
        }
        m_Clock += frames;
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT mid, PFLOAT left, PFLOAT right, ULONG frames) override {
        Fill(left, 0, frames);
        Fill(right, 1, frames);
        for (ULONG i = 0; i < frames; ++i) mid[i] = (left[i] + right[i]) * 0.5f;
        m_Clock += frames;
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) Connect(PVOICECONTROL voice) override {
        m_Connects.push_back(voice);
        if (voice) voice->AddRef();
        if (m_Voice) m_Voice->Release();
        m_Voice = voice;
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved6() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved9() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved10() override { return STATUS_NOT_IMPLEMENTED; }

    PVOICECONTROL Voice() const { return m_Voice; }
    std::vector<PVOICECONTROL> m_Connects;

private:
    void Fill(PFLOAT out, int channel, ULONG frames) {
        for (ULONG i = 0; i < frames; ++i) out[i] = m_Signal(channel, m_Clock + i);
    }
    ULONG m_Channels;
    Signal m_Signal;
    PVOICECONTROL m_Voice = nullptr;
    uint64_t m_Clock = 0;
};

}  // namespace testnodes
