// Waveform devices over the machine's wave filters, and streams on their PCM pins.
#include "wave_device.h"

#include <ks.h>
#include <wdm.h>
#include <ksmedia.h>

#include <cstring>

#include "machine/device_interfaces.h"
#include "portcls/audio_stack.h"

namespace mmaudio {
namespace {

machine::GuidBytes Bytes(const GUID &g) {
    machine::GuidBytes b;
    std::memcpy(b.data(), &g, sizeof g);
    return b;
}

const KSPIN_DESCRIPTOR &PinOf(const PCFILTER_DESCRIPTOR *d, ULONG pin) {
    const BYTE *base = reinterpret_cast<const BYTE *>(d->Pins);
    return reinterpret_cast<const PCPIN_DESCRIPTOR *>(base + size_t(d->PinSize ? d->PinSize : sizeof(PCPIN_DESCRIPTOR)) *
                                                                  pin)
        ->KsPinDescriptor;
}

// A pin a client streams PCM through: a sink described by WAVEFORMATEX ranges, data flowing in
// for render and out for capture.
bool IsPcmStreamPin(const KSPIN_DESCRIPTOR &pin, bool render) {
    if (pin.Communication != KSPIN_COMMUNICATION_SINK) return false;
    if (pin.DataFlow != (render ? KSPIN_DATAFLOW_IN : KSPIN_DATAFLOW_OUT)) return false;
    for (ULONG r = 0; r < pin.DataRangesCount; ++r) {
        const KSDATARANGE *range = pin.DataRanges[r];
        if (range->MajorFormat == KSDATAFORMAT_TYPE_AUDIO && range->SubFormat == KSDATAFORMAT_SUBTYPE_PCM &&
            range->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX)
            return true;
    }
    return false;
}

std::unique_ptr<pcsim::KsFilter> OpenWaveFilter(const std::u16string &path, std::u16string *reference,
                                                std::string *module = nullptr) {
    std::u16string file;
    void *pdo = machine::DeviceInterfaceList::Current().Resolve(path, &file);
    if (pdo == nullptr) return nullptr;
    while (!file.empty() && file.front() == u'\\') file.erase(file.begin());
    if (reference) *reference = file;
    PDEVICE_OBJECT device = IoGetAttachedDevice(static_cast<PDEVICE_OBJECT>(pdo));
    if (module && device->DriverObject) {
        // "\Driver\<service>": the service's image is "<service>.sys".
        const UNICODE_STRING &name = device->DriverObject->DriverName;
        std::string service;
        for (USHORT i = 0; i < name.Length / sizeof(WCHAR); ++i) {
            const WCHAR c = name.Buffer[i];
            if (c == L'\\') service.clear();
            else service += char(c);
        }
        *module = service + ".sys";
    }
    std::unique_ptr<pcsim::KsFilter> filter;
    if (!NT_SUCCESS(pcsim::KsFilter::Open(device, file, &filter)) || filter->Kind() != pcsim::SubdeviceKind::WaveCyclic)
        return nullptr;
    return filter;
}

KSDATAFORMAT_WAVEFORMATEXTENSIBLE PinFormat(const WAVEFORMATEX *w) {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = {};
    const bool extensible = w->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    f.DataFormat.FormatSize = extensible ? sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE) : sizeof(KSDATAFORMAT_WAVEFORMATEX);
    f.DataFormat.SampleSize = w->nBlockAlign;
    f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    f.DataFormat.SubFormat =
        extensible ? reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(w)->SubFormat : KSDATAFORMAT_SUBTYPE_PCM;
    f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    if (extensible)
        f.WaveFormatExt = *reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(w);
    else {
        f.WaveFormatExt.Format = *w;
        f.WaveFormatExt.Format.cbSize = 0;
    }
    return f;
}

}  // namespace

std::vector<WaveDevice> WaveDevices(bool render) {
    std::vector<WaveDevice> devices;
    for (const std::u16string &path : machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_AUDIO))) {
        std::u16string reference;
        std::string module;
        std::unique_ptr<pcsim::KsFilter> filter = OpenWaveFilter(path, &reference, &module);
        if (!filter) continue;
        const PCFILTER_DESCRIPTOR *d = filter->Descriptor();
        for (ULONG pin = 0; d != nullptr && pin < d->PinCount; ++pin) {
            if (!IsPcmStreamPin(PinOf(d, pin), render)) continue;
            WaveDevice device;
            device.path = path;
            device.reference = reference;
            device.name.assign(reference.begin(), reference.end());
            device.pin = pin;
            device.render = render;
            device.module = module;
            const BYTE *base = reinterpret_cast<const BYTE *>(d->Pins);
            device.instances =
                reinterpret_cast<const PCPIN_DESCRIPTOR *>(base + size_t(d->PinSize ? d->PinSize : sizeof(PCPIN_DESCRIPTOR)) * pin)
                    ->MaxFilterInstanceCount;
            devices.push_back(std::move(device));
            break;
        }
    }
    return devices;
}

GUID DeviceGuid(const std::u16string &path, bool render) {
    // FNV-1a over the interface path: the same device keeps its GUID across sessions.
    uint64_t h = 0xCBF29CE484222325ull, g = 0x84222325CBF29CE4ull;
    for (char16_t c : path) {
        h = (h ^ uint64_t(c)) * 0x100000001B3ull;
        g = (g ^ uint64_t(c)) * 0x100000001B3ull + 1;
    }
    if (!render) h ^= 0x5A5A5A5A5A5A5A5Aull;
    GUID guid;
    guid.Data1 = uint32_t(h);
    guid.Data2 = uint16_t(h >> 32);
    guid.Data3 = uint16_t(0x4000 | ((h >> 48) & 0x0FFF));
    for (int i = 0; i < 8; ++i) guid.Data4[i] = uint8_t(g >> (8 * i));
    guid.Data4[0] = uint8_t(0x80 | (guid.Data4[0] & 0x3F));
    return guid;
}

bool WellFormed(const WAVEFORMATEX *w) {
    if (w == nullptr || w->nChannels == 0 || w->nSamplesPerSec == 0 || w->wBitsPerSample == 0) return false;
    if (w->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (w->cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) return false;
    } else if (w->wFormatTag != WAVE_FORMAT_PCM) {
        return false;
    }
    return w->nBlockAlign == w->nChannels * ((w->wBitsPerSample + 7) / 8);
}

WaveStream::OpenResult WaveStream::Open(const WaveDevice &device, const WAVEFORMATEX *format,
                                        std::unique_ptr<WaveStream> *stream) {
    stream->reset();
    if (!WellFormed(format)) return OpenResult::kBadFormat;
    std::unique_ptr<WaveStream> s(new WaveStream);
    s->filter_ = OpenWaveFilter(device.path, nullptr);
    if (!s->filter_) return OpenResult::kNoDevice;
    const KSDATAFORMAT_WAVEFORMATEXTENSIBLE pinFormat = PinFormat(format);
    const NTSTATUS status = s->filter_->OpenPin(device.pin, &pinFormat.DataFormat, &s->pin_);
    if (status == STATUS_DEVICE_BUSY || status == STATUS_INVALID_DEVICE_REQUEST) return OpenResult::kBusy;
    // A driver without a stream for this pin has no device to offer.
    if (status == STATUS_NOT_IMPLEMENTED) return OpenResult::kNoDevice;
    if (!NT_SUCCESS(status)) return OpenResult::kBadFormat;
    if (!NT_SUCCESS(s->pin_->SetState(KSSTATE_ACQUIRE))) return OpenResult::kBusy;
    *stream = std::move(s);
    return OpenResult::kOk;
}

WaveStream::~WaveStream() {
    if (pin_) {
        pin_->SetRenderSource(nullptr);
        pin_->SetCaptureSink(nullptr);
        pin_->SetState(KSSTATE_STOP);
    }
}

void WaveStream::SetRenderSource(std::function<ULONG(BYTE *, ULONG)> source) { pin_->SetRenderSource(std::move(source)); }
void WaveStream::SetCaptureSink(std::function<void(const BYTE *, ULONG)> sink) { pin_->SetCaptureSink(std::move(sink)); }

bool WaveStream::Run() {
    if (!NT_SUCCESS(pin_->SetState(KSSTATE_PAUSE)) || !NT_SUCCESS(pin_->SetState(KSSTATE_RUN))) return false;
    running_ = true;
    return true;
}

bool WaveStream::Pause() {
    running_ = false;
    return NT_SUCCESS(pin_->SetState(KSSTATE_PAUSE));
}

bool WaveStream::Stop() {
    running_ = false;
    return NT_SUCCESS(pin_->SetState(KSSTATE_STOP)) && NT_SUCCESS(pin_->SetState(KSSTATE_ACQUIRE));
}

uint64_t WaveStream::BytesMoved() const { return pin_->BytesMoved(); }

ULONG WaveStream::BufferBytes() const {
    IDmaChannel *dma = pin_->Dma();
    return dma ? dma->BufferSize() : 0;
}

}  // namespace mmaudio
