// QuorDevice and CreateQUORDevice.
#include "quor_device.h"

#include <stdlib.h>
#include <new>
#include <string.h>

#include "klevra_ioctl.h"
#include "quor_connection.h"
#include "quor_handshake_key.h"
#include "quor_notifier.h"

namespace {

const BYTE kIdentityTag[4] = {'Q', 'U', 'O', 'R'};

ULONG RoundUpToStep(ULONG size) {
    return (size + kQuorRequestBufferStep - 1) / kQuorRequestBufferStep * kQuorRequestBufferStep;
}

}  // namespace

QuorDevice::QuorDevice(IUnknown *outer)
    : QuorObject(outer),
      m_handle(INVALID_HANDLE_VALUE),
      m_notifyContext(NULL),
      m_notifyCallback(NULL),
      m_slots(),
      m_path(NULL),
      m_pathSize(0) {}

IUnknown *QuorDevice::PublicInterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IQuorDevice)) return static_cast<IQuorDevice *>(this);
    return NULL;
}

#ifdef QUOR_HOOK_BUILD
HRESULT QuorDevice::Create(IQuorDevice **device, IUnknown *outer, const char *path, const char *openPath,
                           const GUID *expectedId, PVOID context, QuorCallback callback, GUID *id, ULONG *version) {
#else
HRESULT QuorDevice::Create(IQuorDevice **device, IUnknown *outer, const char *path, const GUID *expectedId,
                           PVOID context, QuorCallback callback, GUID *id, ULONG *version) {
#endif
    if (device == NULL) return E_INVALIDARG;
    *device = NULL;
    QuorDevice *object = new (std::nothrow) QuorDevice(outer);
    if (object == NULL) return E_OUTOFMEMORY;
#ifdef QUOR_HOOK_BUILD
    HRESULT hr = object->Open(path, openPath, expectedId, context, callback, id, version);
#else
    HRESULT hr = object->Open(path, expectedId, context, callback, id, version);
#endif
    if (FAILED(hr)) {
        object->NonDelegatingRelease();
        return E_FAIL;
    }
    return Deliver(object, IID_IQuorDevice, device);
}

#ifdef QUOR_HOOK_BUILD
HRESULT QuorDevice::Open(const char *path, const char *openPath, const GUID *expectedId, PVOID context,
                         QuorCallback callback, GUID *id, ULONG *version) {
#else
HRESULT QuorDevice::Open(const char *path, const GUID *expectedId, PVOID context, QuorCallback callback, GUID *id,
                         ULONG *version) {
#endif
    if (path == NULL || path[0] == 0 || m_handle != INVALID_HANDLE_VALUE || m_path != NULL) return E_FAIL;
    m_notifyContext = context;
    m_notifyCallback = callback;
    const size_t pathSize = strlen(path) + 1;
    m_path = static_cast<char *>(malloc(pathSize));
    if (m_path == NULL) {
        Teardown();
        return E_FAIL;
    }
    memcpy(m_path, path, pathSize);
    m_pathSize = ULONG(pathSize);

    HRESULT hr = S_OK;
#ifdef QUOR_HOOK_BUILD
    const char *target = openPath != NULL && openPath[0] != 0 ? openPath : path;
    m_handle = CreateFileA(target, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
#else
    m_handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
#endif
    if (m_handle == INVALID_HANDLE_VALUE) hr = E_FAIL;

    if (SUCCEEDED(hr) && expectedId == NULL && id == NULL) hr = E_FAIL;
    if (SUCCEEDED(hr)) {
        QuorIdentity identity = {};
        memcpy(identity.tag, kIdentityTag, sizeof(kIdentityTag));
        hr = Identify(&identity);
        if (SUCCEEDED(hr)) {
            if (id != NULL) *id = identity.id;
            if (expectedId != NULL &&
                (!IsEqualGUID(identity.id, *expectedId) || identity.version[0] != 1 || identity.version[1] != 0)) {
                hr = E_FAIL;
            }
        }
        if (SUCCEEDED(hr)) {
            if (version != NULL) memcpy(version, identity.version, sizeof(*version));
            // Proves this client to the driver; a refusal does not keep the device from opening.
            Handshake();
        }
    }
    if (SUCCEEDED(hr) && m_notifyCallback != NULL) hr = QuorNotifier::Register(this, m_handle);
    if (FAILED(hr)) Teardown();
    return hr;
}

void QuorDevice::Teardown() {
    if (m_notifyCallback != NULL) {
        QuorNotifier::Unregister(this);
        m_notifyContext = NULL;
        m_notifyCallback = NULL;
    }
    for (RequestBufferSlot &slot : m_slots) {
        free(slot.buffer);
        slot.buffer = NULL;
        slot.capacity = 0;
    }
    if (m_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
    }
    free(m_path);
    m_path = NULL;
    m_pathSize = 0;
}

HRESULT QuorDevice::SendMessage(ULONG id, ULONG op, PVOID data, ULONG dataLength) {
    BYTE payload[sizeof(QuorDeviceMessage) + sizeof(QuorIdentity)] = {};
    if (dataLength > sizeof(QuorIdentity)) return E_INVALIDARG;
    const QuorDeviceMessage message = {id, op, dataLength};
    memcpy(payload, &message, sizeof(message));
    memcpy(payload + sizeof(message), data, dataLength);
    RequestPacketHeader header = {kRequestSystemChannel, kRequestMessage, 0, kRequestWrite,
                                  ULONG(sizeof(message) + dataLength)};
    HRESULT hr = Send(&header, payload);
    if (SUCCEEDED(hr)) memcpy(data, payload + sizeof(message), dataLength);
    return hr;
}

HRESULT QuorDevice::Identify(QuorIdentity *identity) {
    if (identity == NULL) return E_INVALIDARG;
    return SendMessage(kQuorIdentity, kRequestRead, identity, sizeof(*identity));
}

HRESULT QuorDevice::Handshake() {
    SYSTEMTIME now;
    FILETIME stamp;
    GetSystemTime(&now);
    if (!SystemTimeToFileTime(&now, &stamp)) return E_FAIL;
    ULONG low = 0, high = 0;
    ReadQuorHandshakeKey(m_path, &low, &high);
    ULONG data[4] = {stamp.dwLowDateTime, stamp.dwHighDateTime, stamp.dwLowDateTime ^ low, stamp.dwHighDateTime ^ high};
    return SendMessage(kQuorHandshake, kRequestWrite, data, sizeof(data));
}

HRESULT QuorDevice::QueryState(ULONG *value) {
    if (value == NULL) return E_INVALIDARG;
    ULONG data = 0;
    HRESULT hr = SendMessage(kQuorActivity, kRequestRead, &data, sizeof(data));
    if (SUCCEEDED(hr)) *value = data;
    return hr;
}

STDMETHODIMP QuorDevice::Send(RequestPacketHeader *header, PVOID payload) {
    if (header == NULL) return E_FAIL;
    // Each call works in a slot of its own; no lock is taken.
    RequestBufferSlot *slot = NULL;
    for (RequestBufferSlot &candidate : m_slots) {
        if (InterlockedIncrement(&candidate.claims) == 1) {
            slot = &candidate;
            break;
        }
        InterlockedDecrement(&candidate.claims);
    }
    if (slot == NULL) return E_PENDING;

    HRESULT hr = S_OK;
    const ULONG payloadLength = header->PayloadLength;
    const ULONG packetSize = payloadLength + sizeof(RequestPacketHeader);
    if (payloadLength > kQuorMaxPayloadBytes) hr = E_INVALIDARG;
    if (SUCCEEDED(hr) && packetSize > slot->capacity) {
        const ULONG capacity = RoundUpToStep(packetSize);
        PBYTE buffer = static_cast<PBYTE>(malloc(capacity));
        if (buffer == NULL) {
            hr = E_OUTOFMEMORY;
        } else {
            free(slot->buffer);
            slot->buffer = buffer;
            slot->capacity = capacity;
        }
    }
    if (SUCCEEDED(hr)) {
        memset(slot->buffer, 0, slot->capacity);
        memcpy(slot->buffer, header, sizeof(*header));
        if (payloadLength != 0 && payload != NULL) memcpy(slot->buffer + sizeof(*header), payload, payloadLength);
        hr = IoControl(slot->buffer, packetSize);
    }
    if (SUCCEEDED(hr)) {
        memcpy(header, slot->buffer, sizeof(*header));
        // The reply's length is the driver's word: never more than was sent comes back.
        ULONG replyLength = header->PayloadLength;
        if (replyLength > payloadLength) replyLength = payloadLength;
        if (replyLength != 0 && payload != NULL) memcpy(payload, slot->buffer + sizeof(*header), replyLength);
    }
    InterlockedDecrement(&slot->claims);
    return hr;
}

HRESULT QuorDevice::IoControl(PVOID buffer, ULONG size) {
    if (m_handle == INVALID_HANDLE_VALUE) return E_FAIL;
    DWORD returned = 0;
    if (!DeviceIoControl(m_handle, IOCTL_CONTROL_REQUEST, buffer, size, buffer, size, &returned, NULL)) return E_FAIL;
    return S_OK;
}

STDMETHODIMP QuorDevice::AcquireQuorConnection(IQuorConnection **connection, ULONG type) {
    if (connection == NULL) return E_FAIL;
    *connection = NULL;
    return QuorConnection::Create(connection, static_cast<IQuorTransport *>(this), m_path, type);
}

void QuorDevice::OnDeviceChange(QuorDevice *device) {
    if (device == NULL) return;
    ULONG state = 0;
    HRESULT hr = device->QueryState(&state);
    if (SUCCEEDED(hr) && state != 0) return;
    if (FAILED(hr)) {
        QuorIdentity identity = {};
        memcpy(identity.tag, kIdentityTag, sizeof(kIdentityTag));
        if (SUCCEEDED(device->Identify(&identity))) return;
    }
    if (device->m_notifyCallback != NULL) device->m_notifyCallback(device->m_notifyContext);
}

#ifdef QUOR_HOOK_BUILD
HRESULT CreateQUORDevice(IQuorDevice **device, const QuorDevicePathRecord *record, const char *openPath) {
#else
HRESULT CreateQUORDevice(IQuorDevice **device, const QuorDevicePathRecord *record) {
#endif
    if (device == NULL || record == NULL || record->size < kQuorDevicePathRecordSize) return E_INVALIDARG;
    *device = NULL;
    // The field may lack its terminator: the path ends within it.
    char path[kQuorDevicePathChars + 1] = {};
    memcpy(path, record->path, kQuorDevicePathChars);
    GUID id = {};
    ULONG version = 0;
#ifdef QUOR_HOOK_BUILD
    HRESULT hr = QuorDevice::Create(device, NULL, path, openPath, NULL, NULL, NULL, &id, &version);
#else
    HRESULT hr = QuorDevice::Create(device, NULL, path, NULL, NULL, NULL, &id, &version);
#endif
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}
