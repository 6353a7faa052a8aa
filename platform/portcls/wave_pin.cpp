#include "wave_pin.h"

#include <algorithm>
#include <cstring>

namespace pcimpl {

namespace {
constexpr ULONG kNotificationIntervalMs = 10;
}  // namespace

WavePin::WavePin(PortInternal *port, ULONG pinId, bool capture) :
    Object(kTagPin), port_(port), pin_id_(pinId), capture_(capture) {
    port_->PortUnknown()->AddRef();
}

WavePin::~WavePin() {
    Close();
    port_->PortUnknown()->Release();
}

NTSTATUS WavePin::Query(REFIID iid, PVOID *out) {
    if (out == nullptr) return STATUS_INVALID_PARAMETER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IServiceSink) return Hand(static_cast<IServiceSink *>(this), out);
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS WavePin::Init(IMiniportWaveCyclic *miniport, const KSDATAFORMAT *format) {
    NTSTATUS status = miniport->NewStream(&stream_, nullptr, NonPagedPool, pin_id_, capture_,
                                          const_cast<PKSDATAFORMAT>(format), &dma_, &group_);
    if (!NT_SUCCESS(status)) {
        stream_ = nullptr;
        dma_ = nullptr;
        group_ = nullptr;
        return status;
    }
    if (stream_ == nullptr || dma_ == nullptr) return STATUS_UNSUCCESSFUL;
    if (group_ != nullptr) group_->AddMember(this);
    framing_ = 0;
    stream_->SetNotificationFreq(kNotificationIntervalMs, &framing_);
    return STATUS_SUCCESS;
}

void WavePin::Close() {
    IMiniportWaveCyclicStream *stream;
    IDmaChannel *dma;
    IServiceGroup *group;
    bool open;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (stream_ != nullptr) SetState(KSSTATE_STOP);
        open = stream_ != nullptr;
        stream = stream_;
        dma = dma_;
        group = group_;
        stream_ = nullptr;
        dma_ = nullptr;
        group_ = nullptr;
    }
    if (group != nullptr) {
        group->RemoveMember(this);
        group->Release();
    }
    if (dma != nullptr) dma->Release();
    if (stream != nullptr) stream->Release();
    if (open) WavePinClosed(port_, this);
}

KSSTATE WavePin::State() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return state_;
}

NTSTATUS WavePin::SetState(KSSTATE target) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (target < KSSTATE_STOP || target > KSSTATE_RUN) return STATUS_INVALID_PARAMETER;
    if (stream_ == nullptr) return target == KSSTATE_STOP ? STATUS_SUCCESS : STATUS_DEVICE_REMOVED;
    while (state_ != target) {
        KSSTATE next = static_cast<KSSTATE>(state_ + (target > state_ ? 1 : -1));
        NTSTATUS status = stream_->SetState(next);
        if (!NT_SUCCESS(status)) return status;
        KSSTATE previous = state_;
        state_ = next;
        if (next == KSSTATE_STOP) ResetPositions();
        // The buffer is filled before the stream first runs.
        if (next == KSSTATE_PAUSE && previous == KSSTATE_ACQUIRE && !capture_) Service();
    }
    return STATUS_SUCCESS;
}

NTSTATUS WavePin::SetFormat(const KSDATAFORMAT *format) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (stream_ == nullptr) return STATUS_DEVICE_REMOVED;
    if (format == nullptr) return STATUS_INVALID_PARAMETER;
    return stream_->SetFormat(const_cast<PKSDATAFORMAT>(format));
}

void WavePin::SetRenderSource(RenderSource source) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    source_ = std::move(source);
}

void WavePin::SetCaptureSink(CaptureSink sink) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    sink_ = std::move(sink);
}

ULONGLONG WavePin::BytesMoved() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return capture_ ? moved_ : played_;
}

ULONG WavePin::Underruns() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return underruns_;
}

void WavePin::ResetPositions() {
    written_ = played_ = 0;
    last_position_ = write_offset_ = read_offset_ = 0;
}

// DISPATCH_LEVEL, as the port's deferred call runs it.
void WavePin::Service() {
    KIRQL old = RaiseTo(DISPATCH_LEVEL);
    ServiceAtDispatch();
    LowerIrql(old);
}

void WavePin::ServiceAtDispatch() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (stream_ == nullptr || dma_ == nullptr || state_ < KSSTATE_PAUSE) return;
    if (capture_ && state_ != KSSTATE_RUN) return;
    ULONG size = dma_->BufferSize();
    auto *base = static_cast<BYTE *>(dma_->SystemAddress());
    if (size == 0 || base == nullptr) return;
    ULONG position = 0;
    if (!NT_SUCCESS(stream_->GetPosition(&position))) return;
    position %= size;
    if (scratch_.size() < size) scratch_.resize(size);
    if (capture_)
        ServiceCapture(base, size, position);
    else
        ServiceRender(base, size, position);
}

void WavePin::ServiceRender(BYTE *base, ULONG size, ULONG position) {
    played_ += (position + size - last_position_) % size;
    last_position_ = position;
    if (written_ < played_) {
        // The stream played past what was written: start again right behind its position.
        ++underruns_;
        written_ = played_;
        write_offset_ = position;
    }
    ULONG room = size - static_cast<ULONG>(written_ - played_);
    while (room > 0) {
        ULONG chunk = std::min(room, size - write_offset_);
        ULONG got = source_ ? std::min(source_(scratch_.data(), chunk), chunk) : 0;
        if (got > 0) dma_->CopyTo(base + write_offset_, scratch_.data(), got);
        if (got < chunk) stream_->Silence(base + write_offset_ + got, chunk - got);
        write_offset_ = (write_offset_ + chunk) % size;
        written_ += chunk;
        room -= chunk;
    }
}

void WavePin::ServiceCapture(BYTE *base, ULONG size, ULONG position) {
    ULONG available = (position + size - read_offset_) % size;
    while (available > 0) {
        ULONG chunk = std::min(available, size - read_offset_);
        dma_->CopyFrom(scratch_.data(), base + read_offset_, chunk);
        if (sink_) sink_(scratch_.data(), chunk);
        read_offset_ = (read_offset_ + chunk) % size;
        moved_ += chunk;
        available -= chunk;
    }
}

}  // namespace pcimpl
