// QuorDevice: one opened device path of the driver. It proves itself to the driver (identity and
// time-stamp handshake) and carries every packet of the library through one DeviceIoControl call
// on a pool of reusable request buffers.
#pragma once
#include "quor_object.h"

// At most this many packets are in flight on one device.
const ULONG kQuorRequestSlots = 32;
// Request buffers grow in steps of this many bytes.
const ULONG kQuorRequestBufferStep = 128;
// The largest payload a packet may carry; more would overflow the packet size.
const ULONG kQuorMaxPayloadBytes = 0x7FFFFFFFu - sizeof(RequestPacketHeader);

class QuorDevice : public QuorObject, public IQuorDevice, public IQuorTransport {
public:
    // The device's creation: on success the IQuorDevice interface, the caller's only reference.
    // E_INVALIDARG without an out pointer, E_OUTOFMEMORY, E_FAIL when the open fails.
#ifdef QUOR_HOOK_BUILD
    static HRESULT Create(IQuorDevice **device, IUnknown *outer, const char *path, const char *openPath,
                          const GUID *expectedId, PVOID context, QuorCallback callback, GUID *id, ULONG *version);
#else
    static HRESULT Create(IQuorDevice **device, IUnknown *outer, const char *path, const GUID *expectedId,
                          PVOID context, QuorCallback callback, GUID *id, ULONG *version);
#endif

    explicit QuorDevice(IUnknown *outer);

    QUOR_FORWARD_UNKNOWN()
    STDMETHODIMP AcquireQuorConnection(IQuorConnection **connection, ULONG type) override;
    STDMETHODIMP Send(RequestPacketHeader *header, PVOID payload) override;

#ifdef QUOR_HOOK_BUILD
    HRESULT Open(const char *path, const char *openPath, const GUID *expectedId, PVOID context, QuorCallback callback,
                 GUID *id, ULONG *version);
#else
    HRESULT Open(const char *path, const GUID *expectedId, PVOID context, QuorCallback callback, GUID *id,
                 ULONG *version);
#endif
    HRESULT Identify(QuorIdentity *identity);
    HRESULT Handshake();
    HRESULT QueryState(ULONG *value);
    HRESULT IoControl(PVOID buffer, ULONG size);

    // The path that names the device's sessions; null until opened.
    const char *DevicePath() const { return m_path; }
    HANDLE Handle() const { return m_handle; }
    // The capacity of a request buffer slot, in bytes.
    ULONG SlotCapacity(ULONG slot) const { return slot < kQuorRequestSlots ? m_slots[slot].capacity : 0; }
    // The removal notifier calls this with the device when the system asks to remove it.
    static void OnDeviceChange(QuorDevice *device);

protected:
    IUnknown *PublicInterface(REFIID iid) override;
    void FinalRelease() override { Teardown(); }

private:
    struct RequestBufferSlot {
        volatile LONG claims;
        PBYTE buffer;
        ULONG capacity;
    };

    // One device message on channel 0; data is sent and the reply written over it.
    HRESULT SendMessage(ULONG id, ULONG op, PVOID data, ULONG dataLength);
    void Teardown();

    HANDLE m_handle;
    PVOID m_notifyContext;
    QuorCallback m_notifyCallback;
    RequestBufferSlot m_slots[kQuorRequestSlots];
    char *m_path;
    ULONG m_pathSize;  // with the terminating zero
};
