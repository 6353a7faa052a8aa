#include "audio_stack.h"

#include "machine/scheduler.h"
#include "pc_internal.h"
#include "property_dispatch.h"
#include "wave_pin.h"

#include <cstring>

namespace pcimpl {
PortInternal *FindSubdevice(PDEVICE_OBJECT device, const std::u16string &name);
}

namespace pcsim {
namespace {

bool Matches(const GUID &mine, const GUID &client) {
    return mine == client || mine == KSDATAFORMAT_TYPE_WILDCARD || client == KSDATAFORMAT_TYPE_WILDCARD;
}

// PortCls's own intersection for miniports that leave it to the port: the range's largest format.
NTSTATUS DefaultIntersection(const KSDATARANGE *mine, std::vector<BYTE> *format) {
    if (mine->FormatSize < sizeof(KSDATARANGE_AUDIO) || mine->Specifier != KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
        return STATUS_NO_MATCH;
    const auto *audio = reinterpret_cast<const KSDATARANGE_AUDIO *>(mine);
    KSDATAFORMAT_WAVEFORMATEX f{};
    f.DataFormat = *mine;
    f.DataFormat.FormatSize = sizeof f;
    WAVEFORMATEX &w = f.WaveFormatEx;
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = static_cast<WORD>(audio->MaximumChannels);
    w.nSamplesPerSec = audio->MaximumSampleFrequency;
    w.wBitsPerSample = static_cast<WORD>(audio->MaximumBitsPerSample);
    w.nBlockAlign = static_cast<WORD>(w.nChannels * w.wBitsPerSample / 8);
    w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
    f.DataFormat.SampleSize = w.nBlockAlign;
    const BYTE *b = reinterpret_cast<const BYTE *>(&f);
    format->assign(b, b + sizeof f);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS KsFilter::Open(PDEVICE_OBJECT device, const std::u16string &name, std::unique_ptr<KsFilter> *filter) {
    filter->reset();
    pcimpl::PortInternal *port = pcimpl::FindSubdevice(device, name);
    if (port == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (port->Descriptor() == nullptr) {
        port->PortUnknown()->Release();
        return STATUS_DEVICE_REMOVED;
    }
    filter->reset(new KsFilter());
    (*filter)->port_ = port;
    return STATUS_SUCCESS;
}

KsFilter::~KsFilter() {
    if (port_ != nullptr) port_->PortUnknown()->Release();
}

const PCFILTER_DESCRIPTOR *KsFilter::Descriptor() const { return port_->Descriptor(); }

SubdeviceKind KsFilter::Kind() const {
    switch (port_->Kind()) {
    case pcimpl::PortKind::Topology: return SubdeviceKind::Topology;
    case pcimpl::PortKind::WaveCyclic: return SubdeviceKind::WaveCyclic;
    case pcimpl::PortKind::Midi: return SubdeviceKind::Midi;
    case pcimpl::PortKind::DMus: break;
    }
    return SubdeviceKind::DMus;
}

NTSTATUS KsFilter::Property(const void *request, ULONG requestSize, void *value, ULONG *valueSize) {
    return pcimpl::DispatchProperty(port_, nullptr, request, requestSize, value, valueSize, nullptr);
}

NTSTATUS KsFilter::NodeProperty(const GUID &set, ULONG id, ULONG verb, ULONG node, const void *instance,
                                ULONG instanceSize, void *value, ULONG *valueSize) {
    std::vector<BYTE> request(sizeof(KSNODEPROPERTY) + instanceSize);
    auto *p = reinterpret_cast<KSNODEPROPERTY *>(request.data());
    p->Property.Set = set;
    p->Property.Id = id;
    p->Property.Flags = verb | KSPROPERTY_TYPE_TOPOLOGY;
    p->NodeId = node;
    if (instanceSize > 0) std::memcpy(request.data() + sizeof(KSNODEPROPERTY), instance, instanceSize);
    return Property(request.data(), static_cast<ULONG>(request.size()), value, valueSize);
}

NTSTATUS KsFilter::Intersect(ULONG pin, const KSDATARANGE *clientRange, std::vector<BYTE> *format) {
    format->clear();
    const PCFILTER_DESCRIPTOR *d = Descriptor();
    if (clientRange == nullptr || d == nullptr || pin >= d->PinCount) return STATUS_INVALID_PARAMETER;
    ULONG stride = d->PinSize ? d->PinSize : sizeof(PCPIN_DESCRIPTOR);
    const auto &k = reinterpret_cast<const PCPIN_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(d->Pins) +
                                                               size_t(stride) * pin)->KsPinDescriptor;
    IMiniport *miniport = port_->Miniport();
    for (ULONG i = 0; i < k.DataRangesCount; ++i) {
        PKSDATARANGE mine = k.DataRanges[i];
        if (!Matches(mine->MajorFormat, clientRange->MajorFormat) ||
            !Matches(mine->SubFormat, clientRange->SubFormat) || !Matches(mine->Specifier, clientRange->Specifier))
            continue;
        auto *client = const_cast<PKSDATARANGE>(clientRange);
        ULONG size = 0;
        NTSTATUS status = miniport->DataRangeIntersection(pin, client, mine, 0, nullptr, &size);
        if (status == STATUS_NOT_IMPLEMENTED) {
            if (NT_SUCCESS(DefaultIntersection(mine, format))) return STATUS_SUCCESS;
            continue;
        }
        if (status == STATUS_BUFFER_OVERFLOW && size > 0) {
            format->assign(size, 0);
            status = miniport->DataRangeIntersection(pin, client, mine, size, format->data(), &size);
            if (NT_SUCCESS(status)) {
                format->resize(size);
                return STATUS_SUCCESS;
            }
        }
        format->clear();
    }
    return STATUS_NO_MATCH;
}

NTSTATUS KsFilter::OpenPin(ULONG pin, const KSDATAFORMAT *format, std::unique_ptr<KsPin> *opened) {
    opened->reset();
    pcimpl::WaveCyclicInternal *wave = nullptr;
    if (!NT_SUCCESS(port_->PortUnknown()->QueryInterface(pcimpl::IID_IPortWaveCyclicInternal,
                                                         reinterpret_cast<PVOID *>(&wave))))
        return STATUS_INVALID_DEVICE_REQUEST;
    pcimpl::WavePin *p = nullptr;
    NTSTATUS status = wave->NewPin(pin, format, &p);
    port_->PortUnknown()->Release();  // the reference the query added
    if (!NT_SUCCESS(status)) return status;
    opened->reset(new KsPin());
    (*opened)->pin_ = p;
    return STATUS_SUCCESS;
}

KsPin::~KsPin() {
    StopClock();
    pin_->Close();
    pin_->Release();
}

NTSTATUS KsPin::SetState(KSSTATE state) { return pin_->SetState(state); }
KSSTATE KsPin::State() const { return pin_->State(); }
NTSTATUS KsPin::SetFormat(const KSDATAFORMAT *format) { return pin_->SetFormat(format); }

NTSTATUS KsPin::Property(const void *request, ULONG requestSize, void *value, ULONG *valueSize) {
    return pcimpl::DispatchProperty(pin_->Port(), pin_, request, requestSize, value, valueSize, nullptr);
}

void KsPin::SetRenderSource(std::function<ULONG(BYTE *, ULONG)> source) { pin_->SetRenderSource(std::move(source)); }
void KsPin::SetCaptureSink(std::function<void(const BYTE *, ULONG)> sink) { pin_->SetCaptureSink(std::move(sink)); }
void KsPin::Service() { pin_->Service(); }

void KsPin::StartClock(ULONGLONG periodNs) {
    StopClock();
    if (periodNs == 0) return;
    auto alive = std::make_shared<bool>(true);
    clock_alive_ = alive;
    pcimpl::WavePin *pin = pin_;
    machine::Scheduler &s = machine::Scheduler::Current();
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [alive, pin, periodNs, &s, weak = std::weak_ptr<std::function<void()>>(tick)] {
        if (!*alive) return;
        pin->Service();
        if (auto t = weak.lock()) s.After(periodNs, [t] { (*t)(); });
    };
    // The scheduled call keeps the tick alive; StopClock ends the chain at its next run.
    s.After(periodNs, [tick] { (*tick)(); });
}

void KsPin::StopClock() {
    if (clock_alive_) *clock_alive_ = false;
    clock_alive_.reset();
}

ULONGLONG KsPin::BytesMoved() const { return pin_->BytesMoved(); }
LONGLONG KsPin::PhysicalTime() const {
    LONGLONG position = static_cast<LONGLONG>(pin_->BytesMoved());
    IMiniportWaveCyclicStream *stream = pin_->Stream();
    if (stream == nullptr || !NT_SUCCESS(stream->NormalizePhysicalPosition(&position))) return -1;
    return position;
}

ULONG KsPin::Underruns() const { return pin_->Underruns(); }
ULONG KsPin::FramingSize() const { return pin_->FramingSize(); }
IMiniportWaveCyclicStream *KsPin::Stream() const { return pin_->Stream(); }
IDmaChannel *KsPin::Dma() const { return pin_->Dma(); }

}  // namespace pcsim
