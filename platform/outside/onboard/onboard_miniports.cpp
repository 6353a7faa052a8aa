#include "onboard_miniports.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "machine/bus.h"
#include "machine/scheduler.h"

namespace outside::onboard {
namespace {

template <class Itf>
class Unknown : public Itf {
public:
    virtual ~Unknown() = default;
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// ---- Topology ---------------------------------------------------------------------------------

enum : ULONG { kMasterVolume = 0, kMasterMute = 1 };

// Levels (16.16 dB) and mute switches by node and channel, as the codec keeps them.
std::mutex g_levels_lock;
std::map<std::pair<ULONG, LONG>, LONG> g_levels;

NTSTATUS LevelHandler(PPCPROPERTY_REQUEST r) {
    if (r->InstanceSize < sizeof(LONG) || r->ValueSize < sizeof(LONG)) return STATUS_BUFFER_TOO_SMALL;
    const LONG channel = *static_cast<const LONG *>(r->Instance);
    if (channel < 0 || channel > 1) return STATUS_INVALID_PARAMETER;
    std::lock_guard<std::mutex> g(g_levels_lock);
    LONG &level = g_levels[{r->Node, channel}];
    if (r->Verb & KSPROPERTY_TYPE_GET) {
        *static_cast<LONG *>(r->Value) = level;
    } else {
        const LONG value = *static_cast<const LONG *>(r->Value);
        level = r->Node == kMasterMute ? LONG(value != 0) : std::clamp<LONG>(value, -96 * 65536, 0);
    }
    r->ValueSize = sizeof(LONG);
    return STATUS_SUCCESS;
}

const PCPROPERTY_ITEM kVolumeItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, LevelHandler},
};
const PCEVENT_ITEM kVolumeEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT,
     nullptr},
};
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kVolumeTable, kVolumeItems, kVolumeEvents);
const PCPROPERTY_ITEM kMuteItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, LevelHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kMuteTable, kMuteItems);

const KSDATARANGE kBridgeRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                                  KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE kBridgeRanges[] = {const_cast<PKSDATARANGE>(&kBridgeRange)};

PCPIN_DESCRIPTOR Pin(KSPIN_DATAFLOW flow, KSPIN_COMMUNICATION communication, const PKSDATARANGE *ranges,
                     const GUID *category, ULONG instances) {
    PCPIN_DESCRIPTOR pin = {};
    pin.MaxGlobalInstanceCount = pin.MaxFilterInstanceCount = instances;
    pin.KsPinDescriptor.DataRangesCount = 1;
    pin.KsPinDescriptor.DataRanges = const_cast<PKSDATARANGE *>(ranges);
    pin.KsPinDescriptor.DataFlow = flow;
    pin.KsPinDescriptor.Communication = communication;
    pin.KsPinDescriptor.Category = category;
    return pin;
}

const PCPIN_DESCRIPTOR kTopologyPins[] = {
    Pin(KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_NONE, kBridgeRanges, &KSCATEGORY_AUDIO, 0),
    Pin(KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, kBridgeRanges, &KSNODETYPE_SPEAKER, 0),
};
const PCNODE_DESCRIPTOR kTopologyNodes[] = {
    {0, &kVolumeTable, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME},
    {0, &kMuteTable, &KSNODETYPE_MUTE, &KSAUDFNAME_MASTER_MUTE},
};
// bridge in -> master volume -> master mute -> speakers
const PCCONNECTION_DESCRIPTOR kTopologyConnections[] = {
    {PCFILTER_NODE, kTopologyBridgeIn, kMasterVolume, 1},
    {kMasterVolume, 0, kMasterMute, 1},
    {kMasterMute, 0, PCFILTER_NODE, kTopologySpeakers},
};
const PCFILTER_DESCRIPTOR kTopologyFilter = {
    0, nullptr, sizeof(PCPIN_DESCRIPTOR), ARRAYSIZE(kTopologyPins), kTopologyPins, sizeof(PCNODE_DESCRIPTOR),
    ARRAYSIZE(kTopologyNodes), kTopologyNodes, ARRAYSIZE(kTopologyConnections), kTopologyConnections, 0, nullptr};

class Topology final : public Unknown<IMiniportTopology> {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportTopology) {
            AddRef();
            *out = static_cast<IMiniportTopology *>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *d) override {
        *d = const_cast<PPCFILTER_DESCRIPTOR>(&kTopologyFilter);
        return STATUS_SUCCESS;
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY) override {
        std::lock_guard<std::mutex> g(g_levels_lock);
        g_levels.clear();
        return STATUS_SUCCESS;
    }
};

// ---- Wave -------------------------------------------------------------------------------------

constexpr ULONG kDmaBufferBytes = 19200;  // 100 ms of 48 kHz stereo
constexpr machine::Nanoseconds kPeriod = 10 * machine::kMillisecond;

const KSDATARANGE_AUDIO kPcmRange = {
    {sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
     KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
    2, 16, 16, 44100, 48000};
const PKSDATARANGE kPcmRanges[] = {const_cast<PKSDATARANGE>(&kPcmRange.DataRange)};

const PCPIN_DESCRIPTOR kWavePins[] = {
    Pin(KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, kPcmRanges, &KSCATEGORY_AUDIO, 1),
    Pin(KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, kBridgeRanges, &KSCATEGORY_AUDIO, 0),
};
const PCFILTER_DESCRIPTOR kWaveFilter = {
    0, nullptr, sizeof(PCPIN_DESCRIPTOR), ARRAYSIZE(kWavePins), kWavePins, sizeof(PCNODE_DESCRIPTOR), 0, nullptr,
    0, nullptr, 0, nullptr};

// The device plays its buffer at the stream's rate from the moment it runs: the frames due by the
// machine's clock go to the function's output, and every period the port hears of it.
class Stream final : public Unknown<IMiniportWaveCyclicStream> {
public:
    Stream(IPortWaveCyclic *port, PSERVICEGROUP group, machine::OnboardFunction *function, const WAVEFORMATEX &format)
        : port_(port), group_(group), function_(function), format_(format) {
        port_->AddRef();
        group_->AddRef();
    }
    ~Stream() override {
        StopPeriods();
        if (dma_ != nullptr) dma_->Release();
        group_->Release();
        port_->Release();
    }

    NTSTATUS Init() {
        NTSTATUS status = port_->NewMasterDmaChannel(&dma_, nullptr, nullptr, kDmaBufferBytes, TRUE, FALSE, Width32Bits,
                                                     Compatible);
        if (!NT_SUCCESS(status)) return status;
        return dma_->AllocateBuffer(kDmaBufferBytes, nullptr);
    }
    IDmaChannel *Dma() { return dma_; }

    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniportWaveCyclicStream) {
            AddRef();
            *out = static_cast<IMiniportWaveCyclicStream *>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_INVALID_DEVICE_REQUEST; }
    ULONG SetNotificationFreq(ULONG interval, PULONG framing) override {
        *framing = format_.nSamplesPerSec * interval / 1000 * format_.nBlockAlign;
        return interval;
    }
    NTSTATUS SetState(KSSTATE state) override {
        Advance();
        if (state == KSSTATE_RUN && state_ != KSSTATE_RUN) {
            run_start_ = machine::Scheduler::Current().Now();
            frames_at_start_ = frames_;
            SchedulePeriod();
        } else if (state != KSSTATE_RUN) {
            StopPeriods();
        }
        if (state == KSSTATE_STOP) frames_ = frames_at_start_ = 0;
        state_ = state;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetPosition(PULONG position) override {
        Advance();
        *position = ULONG((frames_ * format_.nBlockAlign) % dma_->BufferSize());
        return STATUS_SUCCESS;
    }
    NTSTATUS NormalizePhysicalPosition(PLONGLONG p) override {
        *p = *p * 10000000 / (LONGLONG(format_.nSamplesPerSec) * format_.nBlockAlign);
        return STATUS_SUCCESS;
    }
    void Silence(PVOID buffer, ULONG bytes) override { std::memset(buffer, 0, bytes); }

private:
    void Advance() {
        if (state_ != KSSTATE_RUN) return;
        const machine::Nanoseconds elapsed = machine::Scheduler::Current().Now() - run_start_;
        const ULONGLONG due = frames_at_start_ + elapsed * format_.nSamplesPerSec / machine::kSecond;
        const ULONG size = dma_->BufferSize();
        const auto *memory = static_cast<const BYTE *>(
            machine::PhysicalMemory::Current().Resolve(uint64_t(dma_->PhysicalAddress().QuadPart), size));
        if (memory == nullptr) return;
        std::vector<int16_t> played;
        for (; frames_ < due; ++frames_) {
            const ULONG offset = ULONG((frames_ * format_.nBlockAlign) % size);
            int16_t frame[8] = {};
            std::memcpy(frame, memory + offset, std::min<size_t>(format_.nBlockAlign, sizeof frame));
            played.insert(played.end(), frame, frame + format_.nChannels);
        }
        if (!played.empty())
            function_->Play(played.data(), played.size() / format_.nChannels, format_.nSamplesPerSec, format_.nChannels);
    }
    void SchedulePeriod() {
        period_ = machine::Scheduler::Current().After(kPeriod, [this] {
            period_ = 0;
            port_->Notify(group_);
            SchedulePeriod();
        });
    }
    void StopPeriods() {
        if (period_ != 0) machine::Scheduler::Current().Cancel(period_);
        period_ = 0;
    }

    IPortWaveCyclic *port_;
    PSERVICEGROUP group_;
    machine::OnboardFunction *function_;
    WAVEFORMATEX format_;
    IDmaChannel *dma_ = nullptr;
    KSSTATE state_ = KSSTATE_STOP;
    machine::Nanoseconds run_start_ = 0;
    ULONGLONG frames_ = 0;
    ULONGLONG frames_at_start_ = 0;
    machine::Scheduler::EventId period_ = 0;
};

class Wave final : public Unknown<IMiniportWaveCyclic> {
public:
    explicit Wave(machine::OnboardFunction *function) : function_(function) {}
    ~Wave() override {
        if (group_ != nullptr) group_->Release();
        if (port_ != nullptr) port_->Release();
    }
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportWaveCyclic) {
            AddRef();
            *out = static_cast<IMiniportWaveCyclic *>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *d) override {
        *d = const_cast<PPCFILTER_DESCRIPTOR>(&kWaveFilter);
        return STATUS_SUCCESS;
    }
    // The client's range meets the pin's at 16 bits, the channels and highest rate both allow.
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE client, PKSDATARANGE mine, ULONG outLength, PVOID out,
                                   PULONG resultLength) override {
        if (client->FormatSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_NO_MATCH;
        auto *c = reinterpret_cast<PKSDATARANGE_AUDIO>(client);
        auto *m = reinterpret_cast<PKSDATARANGE_AUDIO>(mine);
        if (c->MaximumSampleFrequency < m->MinimumSampleFrequency || c->MinimumSampleFrequency > m->MaximumSampleFrequency ||
            c->MaximumBitsPerSample < 16 || c->MinimumBitsPerSample > 16)
            return STATUS_NO_MATCH;
        *resultLength = sizeof(KSDATAFORMAT_WAVEFORMATEX);
        if (outLength == 0) return STATUS_BUFFER_OVERFLOW;
        if (outLength < sizeof(KSDATAFORMAT_WAVEFORMATEX)) return STATUS_BUFFER_TOO_SMALL;
        KSDATAFORMAT_WAVEFORMATEX f{};
        f.DataFormat = *mine;
        f.DataFormat.FormatSize = sizeof f;
        f.WaveFormatEx.wFormatTag = WAVE_FORMAT_PCM;
        f.WaveFormatEx.nChannels = WORD(std::min(c->MaximumChannels, m->MaximumChannels));
        f.WaveFormatEx.nSamplesPerSec = std::min(c->MaximumSampleFrequency, m->MaximumSampleFrequency);
        f.WaveFormatEx.wBitsPerSample = 16;
        f.WaveFormatEx.nBlockAlign = WORD(f.WaveFormatEx.nChannels * 2);
        f.WaveFormatEx.nAvgBytesPerSec = f.WaveFormatEx.nSamplesPerSec * f.WaveFormatEx.nBlockAlign;
        f.DataFormat.SampleSize = f.WaveFormatEx.nBlockAlign;
        std::memcpy(out, &f, sizeof f);
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTWAVECYCLIC port) override {
        port_ = port;
        port_->AddRef();
        return PcNewServiceGroup(&group_, nullptr);
    }
    NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM *out, PUNKNOWN, POOL_TYPE, ULONG pin, BOOLEAN capture,
                       PKSDATAFORMAT format, PDMACHANNEL *dma, PSERVICEGROUP *group) override {
        *out = nullptr;
        if (pin != kWaveRender || capture || format->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX))
            return STATUS_INVALID_PARAMETER;
        const WAVEFORMATEX &w = reinterpret_cast<PKSDATAFORMAT_WAVEFORMATEX>(format)->WaveFormatEx;
        if (w.wBitsPerSample != 16 || w.nChannels < 1 || w.nChannels > 2 || w.nSamplesPerSec < 44100 ||
            w.nSamplesPerSec > 48000)
            return STATUS_INVALID_PARAMETER;
        auto *s = new Stream(port_, group_, function_, w);
        NTSTATUS status = s->Init();
        if (!NT_SUCCESS(status)) {
            s->Release();
            return status;
        }
        *out = s;
        s->Dma()->AddRef();
        *dma = s->Dma();
        group_->AddRef();
        *group = group_;
        return STATUS_SUCCESS;
    }

private:
    machine::OnboardFunction *function_;
    PPORTWAVECYCLIC port_ = nullptr;
    PSERVICEGROUP group_ = nullptr;
};

}  // namespace

NTSTATUS NewTopologyMiniport(PUNKNOWN *out) {
    *out = static_cast<IMiniportTopology *>(new Topology());
    return STATUS_SUCCESS;
}

NTSTATUS NewWaveMiniport(machine::OnboardFunction *function, PUNKNOWN *out) {
    *out = static_cast<IMiniportWaveCyclic *>(new Wave(function));
    return STATUS_SUCCESS;
}

}  // namespace outside::onboard
