// The card with the driver's adapter started, its hardware channels made as the analog device
// makes them, a real periodic timer in the device record, and a stand-in analog miniport that
// owns a render pump and an analog output node. Tests add a real effects filter on top and
// listen to what the card's playback engine plays.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "adapter_fixture.h"
#include "device_extension.h"
#include "effects_filter.h"
#include "hardware_channel.h"
#include "output_node.h"
#include "periodic_timer.h"
#include "playback_tap.h"
#include "render_pump.h"
#include "wave_formats.h"
#include "played_channel.h"

namespace renderchaintest {

// The analog miniport as the output chain sees it.
class StandInMiniport final : public IAnalogRenderOwner {
public:
    StandInMiniport() { KeInitializeMutex(&mutex, 0); }
    BOOLEAN IsEngineStarted() override { return engineStarted; }
    PKMUTEX GetMutex() override { return &mutex; }
    PSTREAMNODE GetStreamNode() override { return streamNode; }
    PRENDERPUMP GetRenderPump() override { return pumpForTick != nullptr ? pumpForTick : pump; }
    BOOLEAN IsOutputStreamOpen() override { return outputStreamOpen; }
    void SetOutputStreamOpen(BOOLEAN open) override { outputStreamOpen = open; }
    NTSTATUS GetMixFormat(PWAVEFORMATEX format) override {
        *format = mixFormat;
        return mixFormatStatus;
    }
    void NotifyPort() override { ++notifications; }
    IEffectsFilter *GetEffectsFilter() override { return filter; }
    PDEVICE_OBJECT GetDeviceObject() override { return device; }
    IPlaybackTap *GetPlaybackTap() override { return tap; }

    KMUTEX mutex;
    BOOLEAN engineStarted = FALSE;
    BOOLEAN outputStreamOpen = FALSE;
    PSTREAMNODE streamNode = nullptr;
    PRENDERPUMP pump = nullptr;
    PRENDERPUMP pumpForTick = nullptr;  // a test's own pump for the tick, when set
    WAVEFORMATEX mixFormat = {};
    NTSTATUS mixFormatStatus = STATUS_SUCCESS;
    ULONG notifications = 0;
    IEffectsFilter *filter = nullptr;
    PDEVICE_OBJECT device = nullptr;
    IPlaybackTap *tap = nullptr;
};

using testnodes::Pcm;

// A source of the main mixer (as a voice will be): Sample(n) on the left, -Sample(n) on the
// right, in 16-bit scale.
class MixSource final : public IBlockSink {
public:
    explicit MixSource(std::function<float(ULONG)> sample) : sample_(std::move(sample)) {}
    ~MixSource() { Connect(nullptr); }
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        if (node) {
            node->AddRef();
            node->Start();
        }
        if (tap_) tap_->Release();
        tap_ = node;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Reserved3() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT, PFLOAT) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l, PFLOAT r, PULONG has, ULONG frames, ULONG) override {
        for (ULONG i = 0; i < frames; ++i) {
            const float v = sample_(next_ + i);
            l[i] = *has ? l[i] + v : v;
            r[i] = *has ? r[i] - v : -v;
        }
        next_ += frames;
        *has = 1;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT, PFLOAT, PULONG, ULONG f,
                                    ULONG v) override {
        return MixStereo(l0, r0, h0, f, v);
    }
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved14() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved15() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved18() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved19() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG,
                                   ULONG f, ULONG v) override {
        return MixStereo(l0, r0, h0, f, v);
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG,
                                     PFLOAT, PFLOAT, PULONG, ULONG f, ULONG v) override {
        return MixStereo(l0, r0, h0, f, v);
    }
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved23() override { return STATUS_NOT_IMPLEMENTED; }

private:
    std::function<float(ULONG)> sample_;
    PNODECONTROL tap_ = nullptr;
    ULONG next_ = 0;
};

class RenderChain : public adaptertest::AdapterMachine {
protected:
    ~RenderChain() override {
        DropFilter();
        if (miniport_.streamNode) miniport_.streamNode->Release();
        if (miniport_.pump) miniport_.pump->Release();
        if (record_ != nullptr) {
            if (record_->Timer != nullptr) record_->Timer->Release();
            record_->Timer = nullptr;
            record_->WavePort[kDeviceSlotAnalog] = nullptr;
        }
        ReleaseAdapter();
        if (port_ != nullptr) port_->Release();
    }

    // The adapter with its channels, the timer, the pump and the output node.
    void Boot(const char *board = "A") {
        Plug(board);
        AdapterPieces c = adaptertest::StandInLayers();
        c.CreateHardwareChannels = kDriverAdapterPieces.CreateHardwareChannels;
        c.OpenChannel = kDriverAdapterPieces.OpenChannel;
        c.SelectCaptureFormat = kDriverAdapterPieces.SelectCaptureFormat;
        g_adapterPieces = c;
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        miniport_.device = IoGetAttachedDevice(pdo_);
        record_ = GetDeviceExtensionLayout(miniport_.device);
        PPORT port = nullptr;
        ASSERT_EQ(PcNewPort(&port, CLSID_PortWaveCyclic), STATUS_SUCCESS);
        ASSERT_EQ(port->QueryInterface(IID_IPortWaveCyclic, reinterpret_cast<PVOID *>(&port_)), STATUS_SUCCESS);
        port->Release();
        record_->WavePort[kDeviceSlotAnalog] = port_;
        ASSERT_EQ(Adapter()->ConnectNodeListeners(0), STATUS_SUCCESS);
        // A test that gave the adapter its timer at the start keeps that one.
        if (record_->Timer == nullptr) {
            ASSERT_EQ(CreatePeriodicTimer(&record_->Timer), STATUS_SUCCESS);
        }
        ASSERT_EQ(NewRenderPump(&miniport_.pump, &miniport_), STATUS_SUCCESS);
        ASSERT_EQ(NewAnalogOutputNode(&miniport_.streamNode, &miniport_, Adapter()), STATUS_SUCCESS);
        miniport_.mixFormat = Pcm(48000, 16, 2);
    }

    // The effects filter with the pump as its host, set up as the analog miniport sets it up,
    // its engine started at the rate and speaker configuration.
    void StartEngine(ULONG rate = 48000, ULONG speakers = kSpeakerModeStereo, ULONG latencyMs = 10) {
        PVOID host = nullptr;
        ASSERT_EQ(miniport_.pump->QueryInterface(IID_IRenderPump, &host), STATUS_SUCCESS);
        miniport_.pump->Release();  // the miniport's own reference keeps it
        ASSERT_EQ(CreateEffectsFilter(&miniport_.filter, static_cast<PRENDERPUMP>(host), nullptr), S_OK);
        ASSERT_EQ(miniport_.filter->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, latencyMs), S_OK);
        ASSERT_EQ(miniport_.filter->Initialize(rate, speakers, 0), S_OK);
        miniport_.engineStarted = TRUE;
    }
    void DropFilter() {
        if (miniport_.filter == nullptr) return;
        miniport_.engineStarted = FALSE;
        miniport_.filter->Shutdown();
        miniport_.filter->Release();
        miniport_.filter = nullptr;
    }
    CEffectsFilter *Filter() { return static_cast<CEffectsFilter *>(miniport_.filter); }

    // The playback engine's output since the last ClearCaptures, per channel (16-bit values).
    std::vector<int> Played(unsigned channel) {
        return testnodes::PlayedChannel(Controller().Capture(machine::card::Engine::kMultiPlay), channel);
    }

    StandInMiniport miniport_;
    DeviceExtensionLayout *record_ = nullptr;
    IPortWaveCyclic *port_ = nullptr;
};

}  // namespace renderchaintest
