// The machine's view of Port Class, and the audio stack that plays Windows' part on it: it lists
// the subdevices and physical connections a driver registered, opens filters and pins, intersects
// data ranges, drives stream states, moves a client's PCM through the cyclic buffers by position,
// and sends KS property requests.
#pragma once
#include <portcls.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pcimpl {
class PortInternal;
class WavePin;
}  // namespace pcimpl

namespace pcsim {

enum class SubdeviceKind { Topology, WaveCyclic, Midi, DMus };

struct Subdevice {
    std::u16string name;
    SubdeviceKind kind;
    PUNKNOWN port;  // the registered port (the registration holds the reference)
};

struct PhysicalConnection {
    std::u16string fromSubdevice;
    ULONG fromPin;
    std::u16string toSubdevice;
    ULONG toPin;
};

// In registration order.
std::vector<Subdevice> ListSubdevices(PDEVICE_OBJECT device);
std::vector<PhysicalConnection> ListPhysicalConnections(PDEVICE_OBJECT device);
// The adapter's power management interface, once registered (no reference added).
PUNKNOWN AdapterPowerManagement(PDEVICE_OBJECT device);
// Sets the device power state as Windows would: the adapter first, then every miniport that
// wants to know.
void SetDevicePowerState(PDEVICE_OBJECT device, DEVICE_POWER_STATE state);
// What removal does to PortCls's records of the device: ports let their miniports go and every
// registration is dropped.
void ReleaseDevice(PDEVICE_OBJECT device);
// Blocks PortCls itself still has allocated (ports, pins, groups, lists, DMA buffers...).
size_t LiveObjects();

// An event a miniport generated through its port (IPortEvents::GenerateEventList) that its filter
// declares (the node's, pin's or filter's automation table lists the set and id): what a client
// that enabled the event hears.
struct PortEvent {
    PDEVICE_OBJECT device;    // the function device the filter belongs to
    std::u16string subdevice;  // the filter's registered name
    GUID set;
    ULONG id;
    bool pinEvent;
    ULONG pin;
    bool nodeEvent;
    ULONG node;
};
// The one client of port events (the Windows mixer, as the system's audio stack enables every
// control-change event it finds). Called on the thread that generated the event, at its IRQL
// (DISPATCH_LEVEL from a DPC): the sink must not block or call back into the driver. An empty one
// drops them.
void SetPortEventSink(std::function<void(const PortEvent &)> sink);

// What the system's UART miniport was given (found through a MIDI subdevice's port: the
// miniport is the port's MajorTarget, see MiniportOf).
struct UartResources {
    ULONG ioBase;
    ULONG ioLength;
    bool hasInterrupt;
    ULONG vector;
};
bool GetUartResources(PUNKNOWN miniport, UartResources *resources);
// The miniport interface a registered port holds (no reference added).
PUNKNOWN MiniportOf(PDEVICE_OBJECT device, const std::u16string &subdevice);

class KsPin;

// An open filter: one registered subdevice.
class KsFilter {
public:
    static NTSTATUS Open(PDEVICE_OBJECT device, const std::u16string &name, std::unique_ptr<KsFilter> *filter);
    ~KsFilter();

    const PCFILTER_DESCRIPTOR *Descriptor() const;
    SubdeviceKind Kind() const;

    // A KS property request on the filter: `request` starts with a KSPROPERTY (KSP_NODE form with
    // KSPROPERTY_TYPE_TOPOLOGY for a node); *valueSize is the value buffer's size in, the answer's out.
    NTSTATUS Property(const void *request, ULONG requestSize, void *value, ULONG *valueSize);
    // The same for a node: builds the KSNODEPROPERTY, followed by `instance` (a channel, say).
    NTSTATUS NodeProperty(const GUID &set, ULONG id, ULONG verb, ULONG node, const void *instance,
                          ULONG instanceSize, void *value, ULONG *valueSize);

    // The pin's data format that suits the client's range: the miniport's answer for the first of
    // the pin's ranges that matches.
    NTSTATUS Intersect(ULONG pin, const KSDATARANGE *clientRange, std::vector<BYTE> *format);
    NTSTATUS OpenPin(ULONG pin, const KSDATAFORMAT *format, std::unique_ptr<KsPin> *opened);

private:
    KsFilter() = default;
    pcimpl::PortInternal *port_ = nullptr;
};

// An open pin of a wave-cyclic filter.
class KsPin {
public:
    ~KsPin();  // closes the pin: back to STOP, the stream released

    NTSTATUS SetState(KSSTATE state);
    KSSTATE State() const;
    NTSTATUS SetFormat(const KSDATAFORMAT *format);
    // A property request on the pin instance (the stream is the handler's MinorTarget).
    NTSTATUS Property(const void *request, ULONG requestSize, void *value, ULONG *valueSize);

    // Render: the client's data, asked for as room appears. Capture: where recorded data goes.
    void SetRenderSource(std::function<ULONG(BYTE *data, ULONG bytes)> source);
    void SetCaptureSink(std::function<void(const BYTE *data, ULONG bytes)> sink);
    // Services the pin now (positions and data), as an interrupt's Notify would.
    void Service();
    // The stack's own clock: services the pin every period while the machine runs.
    void StartClock(ULONGLONG periodNs);
    void StopClock();

    ULONGLONG BytesMoved() const;  // played (render) or recorded (capture) since STOP
    // BytesMoved as time in 100-ns units, as the stream converts it (NormalizePhysicalPosition).
    LONGLONG PhysicalTime() const;
    ULONG Underruns() const;
    ULONG FramingSize() const;
    IMiniportWaveCyclicStream *Stream() const;
    IDmaChannel *Dma() const;

private:
    friend class KsFilter;
    KsPin() = default;
    pcimpl::WavePin *pin_ = nullptr;
    std::shared_ptr<bool> clock_alive_;
};

}  // namespace pcsim
