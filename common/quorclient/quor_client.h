// The driver-client library: the user-mode end of the driver's private request channel. Objects
// follow COM's rules (reference counts, QueryInterface by IID, HRESULT results) without being
// registered with COM. The hook DLL's build (QUOR_HOOK_BUILD) opens a path of its own choosing and
// has no factory.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "request_packets.h"

// All of a device's request buffers are in flight.
#ifndef E_PENDING
#define E_PENDING ((HRESULT)0x8000000AL)
#endif

DEFINE_GUID(IID_IQuorFactory, 0xBA600000, 0xD6C1, 0x492F, 0x9E, 0x36, 0x2B, 0x75, 0x0E, 0x6E, 0xD7, 0x6C);
DEFINE_GUID(IID_IQuorDevice, 0xBA600001, 0xD6C1, 0x492F, 0x9E, 0x36, 0x2B, 0x75, 0x0E, 0x6E, 0xD7, 0x6C);
DEFINE_GUID(IID_IQuorConnection, 0xBA600002, 0xD6C1, 0x492F, 0x9E, 0x36, 0x2B, 0x75, 0x0E, 0x6E, 0xD7, 0x6C);
DEFINE_GUID(IID_IQuorDma, 0xBA600003, 0xD6C1, 0x492F, 0x9E, 0x36, 0x2B, 0x75, 0x0E, 0x6E, 0xD7, 0x6C);

const DWORD kQuorDevicePathChars = 512;
// What a caller puts in QuorDevicePathRecord::size.
const DWORD kQuorDevicePathRecordSize = 516;

#pragma pack(push, 1)
struct QuorDevicePathRecord {
    DWORD size;  // at least kQuorDevicePathRecordSize
    char path[kQuorDevicePathChars];
};

// The data of the identity message.
struct QuorIdentity {
    BYTE tag[4];      // "QUOR"
    BYTE version[4];  // the driver answers 1, 0, 0, 5
    GUID id;          // the driver object that answered
};

struct QuorDmaFormat {
    ULONG channels;
    ULONG sampleRate;
    ULONG bytesPerFrame;
    ULONG bitsPerSample;
    ULONG kind;  // 1 PCM
};

// The payload of the stream-open request.
struct QuorDmaOpenRecord {
    ULONG type;  // only the low byte is sent: 0 capture, anything else render
    QuorDmaFormat format;
    ULONG ringFrames;  // wanted; 0 lets the driver choose
};

// The start of the ring the driver maps into the process; the frames follow.
struct QuorDmaRingHeader {
    ULONG status;    // bits 0 and 1 signal a condition to the stream callback
    ULONG position;  // the driver's, in frames
};
#pragma pack(pop)
static_assert(sizeof(QuorDevicePathRecord) == 516, "wire format");
static_assert(sizeof(QuorIdentity) == 24, "wire format");
static_assert(sizeof(QuorDmaFormat) == 20, "wire format");
static_assert(sizeof(QuorDmaOpenRecord) == 28, "wire format");
static_assert(sizeof(QuorDmaRingHeader) == 8, "wire format");

// Removal notification and stream conditions call back with the context the caller gave.
typedef void (*QuorCallback)(PVOID context);

// The packet carrier of a device, shared by its connections and DMA objects; safe from any number
// of threads at once.
DECLARE_INTERFACE_(IQuorTransport, IUnknown) {
    // Sends the header and its payload; the reply comes back into both.
    STDMETHOD(Send)(RequestPacketHeader * header, PVOID payload) PURE;
};

DECLARE_INTERFACE_(IQuorDma, IUnknown) {
    STDMETHOD(Start)() PURE;
    STDMETHOD(Stop)() PURE;
    // The ring's length in frames; 0 before it is known.
    STDMETHOD_(ULONG, GetDmaSize)() PURE;
    // Render: frames that may be written; capture: frames recorded and not read yet.
    STDMETHOD_(ULONG, GetAvailableFrames)() PURE;
    STDMETHOD(CopyFrames)(PVOID data, ULONG frames) PURE;
};

DECLARE_INTERFACE_(IQuorConnection, IUnknown) {
    // The three words the driver reports for a stream type.
    STDMETHOD(QueryDma)(ULONG type, ULONG * words) PURE;
    // The format is sent and overwritten with the driver's.
    STDMETHOD(AcquireDma)(ULONG type, QuorDmaFormat * format, ULONG ringFrames, IQuorDma * *dma, PVOID context,
                          QuorCallback callback) PURE;
    // A message to the session; the reply overwrites it.
    STDMETHOD(SendRequest)(PVOID message, ULONG length) PURE;
};

DECLARE_INTERFACE_(IQuorDevice, IUnknown) {
    // A session on the driver's request channel `type`, named by the device path.
    STDMETHOD(AcquireQuorConnection)(IQuorConnection * *connection, ULONG type) PURE;
};

#ifndef QUOR_HOOK_BUILD
DECLARE_INTERFACE_(IQuorFactory, IUnknown) {
    STDMETHOD(GetDeviceCount)(const GUID *filter, BOOL refresh, ULONG *count) PURE;
    // path: kQuorDevicePathChars bytes.
    STDMETHOD(GetDevicePath)(char *path, const GUID *filter, ULONG index) PURE;
    STDMETHOD(GetDeviceId)(GUID * id, ULONG index) PURE;
    STDMETHOD(CreateDevice)(IQuorDevice * *device, const GUID *filter, ULONG index, PVOID context,
                            QuorCallback callback) PURE;
};
#endif

#ifdef QUOR_HOOK_BUILD
// openPath: what to open (null or empty: the record's path); the record's path names the sessions.
HRESULT CreateQUORDevice(IQuorDevice **device, const QuorDevicePathRecord *record, const char *openPath);
#else
HRESULT CreateQUORDevice(IQuorDevice **device, const QuorDevicePathRecord *record);
#endif

// Library objects alive in this process.
LONG QuorLiveObjectCount();
