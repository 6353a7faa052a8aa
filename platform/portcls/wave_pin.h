// A pin instance of a wave-cyclic filter: the port's side of a stream. It drives the miniport's
// stream through the KS states and moves the client's data into (render) or out of (capture) the
// stream's cyclic buffer by the stream's position, each time it is serviced.
#pragma once
#include "pc_internal.h"

#include <functional>
#include <mutex>
#include <vector>

namespace pcimpl {

class WavePin final : public IServiceSink, public Object {
public:
    // Supplies up to `bytes` of render data; fewer means the client has no more now.
    using RenderSource = std::function<ULONG(BYTE *data, ULONG bytes)>;
    using CaptureSink = std::function<void(const BYTE *data, ULONG bytes)>;

    WavePin(PortInternal *port, ULONG pinId, bool capture);
    ~WavePin() override;

    NTSTATUS Init(IMiniportWaveCyclic *miniport, const KSDATAFORMAT *format);

    PCIMPL_UNKNOWN

    // Notify on the stream's service group and the client's clock both end here.
    void RequestService() override { Service(); }
    void Service();

    // Steps through the states in between, as KS clients do: STOP, ACQUIRE, PAUSE, RUN.
    NTSTATUS SetState(KSSTATE target);
    KSSTATE State();
    NTSTATUS SetFormat(const KSDATAFORMAT *format);
    void SetRenderSource(RenderSource source);
    void SetCaptureSink(CaptureSink sink);
    // Stops the stream and lets the miniport's objects go; later calls find no stream.
    void Close();

    ULONG PinId() const { return pin_id_; }
    bool Capture() const { return capture_; }
    IMiniportWaveCyclicStream *Stream() { return stream_; }
    IDmaChannel *Dma() { return dma_; }
    PortInternal *Port() { return port_; }
    ULONGLONG BytesMoved();
    ULONG Underruns();
    ULONG FramingSize() const { return framing_; }

private:
    NTSTATUS Query(REFIID iid, PVOID *out);
    void ResetPositions();
    void ServiceAtDispatch();
    void ServiceRender(BYTE *base, ULONG size, ULONG pos);
    void ServiceCapture(BYTE *base, ULONG size, ULONG pos);

    std::recursive_mutex lock_;
    PortInternal *port_;
    ULONG pin_id_;
    bool capture_;
    IMiniportWaveCyclicStream *stream_ = nullptr;
    IDmaChannel *dma_ = nullptr;
    IServiceGroup *group_ = nullptr;
    KSSTATE state_ = KSSTATE_STOP;
    ULONG framing_ = 0;
    RenderSource source_;
    CaptureSink sink_;
    std::vector<BYTE> scratch_;
    // Render: bytes written ahead and bytes the stream has played, both since STOP.
    ULONGLONG written_ = 0;
    ULONGLONG played_ = 0;
    ULONG last_position_ = 0;
    ULONG write_offset_ = 0;
    // Capture: where the next unread byte is.
    ULONG read_offset_ = 0;
    ULONGLONG moved_ = 0;
    ULONG underruns_ = 0;
};

}  // namespace pcimpl
