#include "toy_miniports.h"

#include "machine/bus.h"
#include "machine/scheduler.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace toy {

int g_live = 0;
IMiniportWaveCyclicStream *g_lastStream = nullptr;
SeenRequest g_seen;

namespace {

NTSTATUS RecordingHandler(PPCPROPERTY_REQUEST r) {
    ++g_seen.calls;
    g_seen.majorTarget = r->MajorTarget;
    g_seen.minorTarget = r->MinorTarget;
    g_seen.node = r->Node;
    g_seen.item = r->PropertyItem;
    g_seen.verb = r->Verb;
    g_seen.instanceSize = r->InstanceSize;
    g_seen.channel = r->InstanceSize >= sizeof(LONG) ? *static_cast<PLONG>(r->Instance) : -99;
    g_seen.valueSize = r->ValueSize;
    g_seen.value = r->Value;
    g_seen.irp = r->Irp;
    if (r->Verb == KSPROPERTY_TYPE_GET) {
        if (r->ValueSize < sizeof(LONG)) return STATUS_BUFFER_TOO_SMALL;
        *static_cast<PLONG>(r->Value) = 0x1234 + g_seen.channel;
        r->ValueSize = sizeof(LONG);
    }
    return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Base for the toy's COM objects.

template <class Itf>
class Unknown : public Itf {
public:
    Unknown() { ++g_live; }
    virtual ~Unknown() { --g_live; }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }

private:
    std::atomic<ULONG> refs_{1};
};

// ---------------------------------------------------------------------------------------------
// Topology

const KSDATARANGE kBridgeRange = {sizeof(KSDATARANGE), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_ANALOG,
                                  KSDATAFORMAT_SPECIFIER_NONE};
const PKSDATARANGE kBridgeRanges[] = {const_cast<PKSDATARANGE>(&kBridgeRange)};

#define TOY_PIN(flow, comm, ranges, count, max)                                                              \
    {max, max, 0, nullptr, {0, nullptr, 0, nullptr, count, ranges, flow, comm, &KSCATEGORY_AUDIO, nullptr, {0}}}

const PCPIN_DESCRIPTOR kTopoPins[] = {
    TOY_PIN(KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_NONE, kBridgeRanges, 1, 0),
    TOY_PIN(KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, kBridgeRanges, 1, 0),
    TOY_PIN(KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, kBridgeRanges, 1, 0),
};

}  // namespace

const PCPROPERTY_ITEM kVolumeItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL,
     KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_BASICSUPPORT, RecordingHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, KSPROPERTY_TYPE_GET, RecordingHandler},
};
const PCPROPERTY_ITEM kMuteItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET, RecordingHandler},
};

namespace {

DEFINE_PCAUTOMATION_TABLE_PROP(kVolumeTable, kVolumeItems);
DEFINE_PCAUTOMATION_TABLE_PROP(kMuteTable, kMuteItems);

const PCNODE_DESCRIPTOR kTopoNodes[] = {
    {0, &kVolumeTable, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME},
    {0, &kMuteTable, &KSNODETYPE_MUTE, &KSAUDFNAME_MASTER_MUTE},
};

// from-wave -> volume -> mute -> line out; line out's mirror feeds the capture bridge.
const PCCONNECTION_DESCRIPTOR kTopoConnections[] = {
    {PCFILTER_NODE, kTopoPinFromWave, 0, 1},
    {0, 0, 1, 1},
    {1, 0, PCFILTER_NODE, kTopoPinLineOut},
};

PCFILTER_DESCRIPTOR kTopoFilter = {0, nullptr, sizeof(PCPIN_DESCRIPTOR), ARRAYSIZE(kTopoPins), kTopoPins,
                                   sizeof(PCNODE_DESCRIPTOR), ARRAYSIZE(kTopoNodes), kTopoNodes,
                                   ARRAYSIZE(kTopoConnections), kTopoConnections, 0, nullptr};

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
        *d = &kTopoFilter;
        return STATUS_SUCCESS;
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY) override { return STATUS_SUCCESS; }
};

// ---------------------------------------------------------------------------------------------
// Wave

const KSDATARANGE_AUDIO kPcmRange = {
    {sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
     KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
    2, 16, 16, 8000, 48000};
const PKSDATARANGE kPcmRanges[] = {const_cast<PKSDATARANGE>(&kPcmRange.DataRange)};

const PCPIN_DESCRIPTOR kWavePins[] = {
    TOY_PIN(KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_SINK, kPcmRanges, 1, 2),
    TOY_PIN(KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, kBridgeRanges, 1, 0),
    TOY_PIN(KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_SINK, kPcmRanges, 1, 1),
    TOY_PIN(KSPIN_DATAFLOW_IN, KSPIN_COMMUNICATION_NONE, kBridgeRanges, 1, 0),
};
const PCPROPERTY_ITEM kRenderPinItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, KSPROPERTY_TYPE_GET, RecordingHandler},
};

}  // namespace

class Stream final : public Unknown<IMiniportWaveCyclicStream> {
public:
    Stream(IPortWaveCyclic *port, PSERVICEGROUP group, bool capture, const WAVEFORMATEX &format) :
        port_(port), group_(group), capture_(capture), format_(format) {
        port_->AddRef();
        group_->AddRef();
    }
    ~Stream() override {
        Stop();
        if (dma_ != nullptr) dma_->Release();
        group_->Release();
        port_->Release();
    }

    NTSTATUS Init() {
        NTSTATUS status = port_->NewMasterDmaChannel(&dma_, nullptr, nullptr, 0x10000, TRUE, FALSE, Width32Bits, Compatible);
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
    NTSTATUS SetFormat(PKSDATAFORMAT) override { return state_ == KSSTATE_RUN ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS; }
    ULONG SetNotificationFreq(ULONG interval, PULONG framing) override {
        *framing = format_.nSamplesPerSec * interval / 1000 * format_.nBlockAlign;
        return interval;
    }
    NTSTATUS SetState(KSSTATE state) override {
        record.states.push_back(state);
        Advance();
        if (state == KSSTATE_RUN) {
            run_start_ = machine::Scheduler::Current().Now();
            frames_at_start_ = frames_;
            if (record.interruptEveryPeriod) ScheduleInterrupt();
        } else if (state_ == KSSTATE_RUN) {
            Stop();
        }
        if (state == KSSTATE_STOP) frames_ = frames_at_start_ = 0;
        state_ = state;
        return STATUS_SUCCESS;
    }
    NTSTATUS GetPosition(PULONG position) override {
        Advance();
        *position = static_cast<ULONG>((frames_ * format_.nBlockAlign) % dma_->BufferSize());
        return STATUS_SUCCESS;
    }
    NTSTATUS NormalizePhysicalPosition(PLONGLONG p) override {
        *p = *p * 10000000 / (format_.nSamplesPerSec * format_.nBlockAlign);
        return STATUS_SUCCESS;
    }
    void Silence(PVOID buffer, ULONG bytes) override { std::memset(buffer, 0, bytes); }

    StreamRecord record;

private:
    // The engine moves the frames due by now through the buffer, at the physical address the
    // driver gave it, as a card's DMA would.
    void Advance() {
        if (state_ != KSSTATE_RUN) return;
        machine::Nanoseconds elapsed = machine::Scheduler::Current().Now() - run_start_;
        ULONGLONG due = frames_at_start_ + elapsed * format_.nSamplesPerSec / machine::kSecond;
        ULONG size = dma_->BufferSize();
        auto *memory = static_cast<BYTE *>(machine::PhysicalMemory::Current().Resolve(
            static_cast<uint64_t>(dma_->PhysicalAddress().QuadPart), size));
        for (; frames_ < due; ++frames_) {
            ULONG offset = static_cast<ULONG>((frames_ * format_.nBlockAlign) % size);
            if (capture_) {
                for (ULONG b = 0; b < format_.nBlockAlign; b += 2) {
                    std::memcpy(memory + offset + b, &record.nextCaptureWord, 2);
                    ++record.nextCaptureWord;
                }
                record.capturedBytes += format_.nBlockAlign;
            } else {
                record.played.insert(record.played.end(), memory + offset, memory + offset + format_.nBlockAlign);
            }
        }
    }
    // A period interrupt: the port services the stream's group.
    void ScheduleInterrupt() {
        interrupt_ = machine::Scheduler::Current().After(5 * machine::kMillisecond, [this] {
            interrupt_ = 0;
            port_->Notify(group_);
            ScheduleInterrupt();
        });
    }
    void Stop() {
        if (interrupt_ != 0) machine::Scheduler::Current().Cancel(interrupt_);
        interrupt_ = 0;
    }

    IPortWaveCyclic *port_;
    PSERVICEGROUP group_;
    bool capture_;
    WAVEFORMATEX format_;
    IDmaChannel *dma_ = nullptr;
    KSSTATE state_ = KSSTATE_STOP;
    machine::Nanoseconds run_start_ = 0;
    ULONGLONG frames_ = 0;
    ULONGLONG frames_at_start_ = 0;
    machine::Scheduler::EventId interrupt_ = 0;
};

namespace {

DEFINE_PCAUTOMATION_TABLE_PROP(kRenderPinTable, kRenderPinItems);
DEFINE_PCAUTOMATION_TABLE_PROP(kStreamVolumeTable, kVolumeItems);
// One stream-volume node behind the render pin (a pin instance's requests to it carry the stream).
const PCNODE_DESCRIPTOR kWaveNodes[] = {{0, &kStreamVolumeTable, &KSNODETYPE_VOLUME, nullptr}};

class Wave final : public Unknown<IMiniportWaveCyclic> {
public:
    Wave() {
        std::copy(std::begin(kWavePins), std::end(kWavePins), pins_);
        pins_[kWavePinRender].AutomationTable = &kRenderPinTable;
        filter_ = {0, nullptr, sizeof(PCPIN_DESCRIPTOR), ARRAYSIZE(pins_), pins_,
                   sizeof(PCNODE_DESCRIPTOR), ARRAYSIZE(kWaveNodes), kWaveNodes, 0, nullptr, 0, nullptr};
    }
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
        *d = &filter_;
        return STATUS_SUCCESS;
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE client, PKSDATARANGE mine, ULONG outLength, PVOID out,
                                   PULONG resultLength) override {
        if (client->FormatSize < sizeof(KSDATARANGE_AUDIO)) return STATUS_NO_MATCH;
        auto *c = reinterpret_cast<PKSDATARANGE_AUDIO>(client);
        auto *m = reinterpret_cast<PKSDATARANGE_AUDIO>(mine);
        if (c->MaximumSampleFrequency < m->MinimumSampleFrequency || c->MaximumBitsPerSample < 16)
            return STATUS_NO_MATCH;
        *resultLength = sizeof(KSDATAFORMAT_WAVEFORMATEX);
        if (outLength == 0) return STATUS_BUFFER_OVERFLOW;
        if (outLength < sizeof(KSDATAFORMAT_WAVEFORMATEX)) return STATUS_BUFFER_TOO_SMALL;
        KSDATAFORMAT_WAVEFORMATEX f{};
        f.DataFormat = *mine;
        f.DataFormat.FormatSize = sizeof f;
        f.WaveFormatEx.wFormatTag = WAVE_FORMAT_PCM;
        f.WaveFormatEx.nChannels = static_cast<WORD>(std::min(c->MaximumChannels, m->MaximumChannels));
        f.WaveFormatEx.nSamplesPerSec = std::min(c->MaximumSampleFrequency, m->MaximumSampleFrequency);
        f.WaveFormatEx.wBitsPerSample = 16;
        f.WaveFormatEx.nBlockAlign = static_cast<WORD>(f.WaveFormatEx.nChannels * 2);
        f.WaveFormatEx.nAvgBytesPerSec = f.WaveFormatEx.nSamplesPerSec * f.WaveFormatEx.nBlockAlign;
        f.DataFormat.SampleSize = f.WaveFormatEx.nBlockAlign;
        std::memcpy(out, &f, sizeof f);
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTWAVECYCLIC port) override {
        port_ = port;
        port_->AddRef();  // held until the port lets its miniport go, as drivers do
        return PcNewServiceGroup(&group_, nullptr);
    }
    NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM *out, PUNKNOWN, POOL_TYPE, ULONG pin, BOOLEAN capture,
                       PKSDATAFORMAT format, PDMACHANNEL *dma, PSERVICEGROUP *group) override {
        *out = nullptr;
        if (format->FormatSize < sizeof(KSDATAFORMAT_WAVEFORMATEX)) return STATUS_INVALID_PARAMETER;
        if ((pin == kWavePinCapture) != (capture != FALSE)) return STATUS_INVALID_PARAMETER;
        const WAVEFORMATEX &w = reinterpret_cast<PKSDATAFORMAT_WAVEFORMATEX>(format)->WaveFormatEx;
        auto *s = new Stream(port_, group_, capture, w);
        NTSTATUS status = s->Init();
        if (!NT_SUCCESS(status)) {
            s->Release();
            return status;
        }
        *out = s;
        g_lastStream = s;
        s->Dma()->AddRef();
        *dma = s->Dma();
        group_->AddRef();
        *group = group_;
        return STATUS_SUCCESS;
    }

private:
    PCPIN_DESCRIPTOR pins_[ARRAYSIZE(kWavePins)];
    PCFILTER_DESCRIPTOR filter_;
    PPORTWAVECYCLIC port_ = nullptr;
    PSERVICEGROUP group_ = nullptr;
};

}  // namespace

NTSTATUS NewTopology(PUNKNOWN *out) {
    *out = static_cast<IMiniportTopology *>(new Topology());
    return STATUS_SUCCESS;
}

NTSTATUS NewWave(PUNKNOWN *out) {
    *out = static_cast<IMiniportWaveCyclic *>(new Wave());
    return STATUS_SUCCESS;
}

StreamRecord *RecordOf(IMiniportWaveCyclicStream *stream) {
    return stream == nullptr ? nullptr : &static_cast<Stream *>(stream)->record;
}

}  // namespace toy
