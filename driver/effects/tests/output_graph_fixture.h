// An effects filter configured as the analog miniport does, with a host whose render object
// counts what each render period pulls and checks that the graph it renders is whole.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include <mmreg.h>

#include "at_dispatch.h"
#include "device_end.h"
#include "effects_filter.h"
#include "mixer.h"
#include "output_stream.h"
#include "output_stream_fake_stages.h"

namespace graphtest {

// The device format a build asked for.
struct DeviceFormat {
    ULONG tag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign, wBitsPerSample;
};

struct RenderStats {
    std::atomic<uint64_t> blocks{0};
    std::atomic<uint64_t> halfBuilt{0};
    std::vector<ULONG> blockFrames;  // single-threaded tests only
    bool recordFrames = true;
    // The device has played all it held by the next position request (once per raise).
    std::atomic<bool> playedAll{false};
};

// The device's render object: queued frames grow by each block it is asked to take.
class RenderEnd final : public DeviceEndBase {
public:
    RenderEnd(CEffectsFilter *filter, PBLOCKSINK source, RenderStats *stats)
        : filter_(filter), source_(source), stats_(stats), ring(65536) {}

    STDMETHODIMP GetPosition(PULONG values) override {
        if (stats_->playedAll.exchange(false)) m_Queued = 0;
        return DeviceEndBase::GetPosition(values);
    }
    STDMETHODIMP_(BOOL) HasRoom(ULONG frames) override {
        const bool whole = filter_->IsGraphBuilt() && filter_->MainMixer() && filter_->Mixer44k() &&
                           filter_->StereoMixer() && filter_->OutputStream() &&
                           (filter_->MaxOutputChannels() <= 6 || filter_->MultichannelMixer());
        if (!whole) ++stats_->halfBuilt;
        if (source_->Render(ring.data(), ULONG(ring.size()), &position) != STATUS_SUCCESS) ++stats_->halfBuilt;
        m_Queued += frames;
        ++stats_->blocks;
        if (stats_->recordFrames) stats_->blockFrames.push_back(frames);
        return TRUE;
    }

private:
    CEffectsFilter *filter_;
    PBLOCKSINK source_;
    RenderStats *stats_;
    std::vector<UCHAR> ring;
    ULONG position = 0;
};

// Opens a render end on the output stream it is given; refuses device formats of the channel
// counts in `refuseChannels`.
class GraphHost : public HostBase {
public:
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG kind, PVOID *renderOutput, PUNKNOWN source, PVOID format,
                                               ULONG_PTR) override {
        const WAVEFORMATEX *wave = static_cast<const WAVEFORMATEX *>(format);
        formats.push_back({wave->wFormatTag, wave->nChannels, wave->nSamplesPerSec, wave->nAvgBytesPerSec,
                           wave->nBlockAlign, wave->wBitsPerSample});
        for (ULONG refused : refuseChannels) {
            if (wave->nChannels == refused) return STATUS_INSUFFICIENT_RESOURCES;
        }
        EXPECT_EQ(kind, 1u);
        return OpenRenderEnd(source, renderOutput,
                             [this](PBLOCKSINK sink) { return end = new RenderEnd(filter, sink, &stats); });
    }
    STDMETHODIMP_(NTSTATUS) OnSpeakerConfig(ULONG config) override {
        told.push_back(config);
        return STATUS_SUCCESS;
    }

    // Forgets what it saw, for the next case of a table.
    void Reset() {
        end = nullptr;
        stats.blocks = 0;
        stats.halfBuilt = 0;
        stats.blockFrames.clear();
        stats.recordFrames = true;
        stats.playedAll = false;
        formats.clear();
        told.clear();
        refuseChannels.clear();
    }

    CEffectsFilter *filter = nullptr;
    RenderEnd *end = nullptr;  // the latest one; owned by the output stream
    RenderStats stats;
    std::vector<DeviceFormat> formats;
    std::vector<ULONG> told;
    std::vector<ULONG> refuseChannels;
};

using testnodes::AtDispatch;

class FilterFixture : public ::testing::Test {
protected:
    void SetUp() override { Make(); }
    void TearDown() override { Drop(); }

    void Make() {
        // The rate and dither stages an 8000 or 192000 Hz device needs.
        outtest::Log() = outtest::StageLog();
        g_stageMakers = outtest::AllFakeStages();
        ASSERT_EQ(CreateEffectsFilter(&control, &host, nullptr), S_OK);
        filter = static_cast<CEffectsFilter *>(control);
        host.filter = filter;
    }
    void Drop() {
        if (control) {
            EXPECT_EQ(control->Release(), 0u);
        }
        control = nullptr;
        g_stageMakers = savedStages;
    }
    // What the analog miniport passes.
    void ConfigureAsMiniport(ULONG latencyMs = 20, ULONG voices2D = 129, ULONG voices3D = 129) {
        ASSERT_EQ(control->Configure(voices2D, voices3D, 0, 0, ULONG(-1), 0, 0, 192000, 192000, latencyMs), S_OK);
    }
    void Period() {
        AtDispatch dispatch;
        EXPECT_EQ(control->RenderPeriod(), S_OK);
    }

    // The driver's own makers, back for the next test in the same process.
    const StageMakers savedStages = g_stageMakers;
    GraphHost host;
    PEFFECTSFILTER control = nullptr;
    CEffectsFilter *filter = nullptr;
};

}  // namespace graphtest
