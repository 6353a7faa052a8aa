// QuorFactory.
#include "quor_factory.h"

#include <ks.h>
#include <ksmedia.h>
#include <setupapi.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include "quor_device.h"

const QuorClassRecord kQuorFactoryClass = {&CLSID_QuorFactory, "Vantrel QUOR Factory", "vtquor.1"};

QuorFactory::QuorFactory(IUnknown *outer) : QuorObject(outer), m_entries(NULL) { InitializeCriticalSection(&m_lock); }

QuorFactory::~QuorFactory() {
    Clear();
    DeleteCriticalSection(&m_lock);
}

IUnknown *QuorFactory::PublicInterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IQuorFactory)) return static_cast<IQuorFactory *>(this);
    return NULL;
}

HRESULT QuorFactory::Create(IQuorFactory **factory, IUnknown *outer) {
    if (factory == NULL) return E_FAIL;
    *factory = NULL;
    QuorFactory *object = new (std::nothrow) QuorFactory(outer);
    if (object == NULL) return E_OUTOFMEMORY;
    EnterCriticalSection(&object->m_lock);
    object->EnumerateDevices();
    LeaveCriticalSection(&object->m_lock);
    return Deliver(object, IID_IQuorFactory, factory);
}

void QuorFactory::Clear() {
    while (m_entries != NULL) {
        Entry *entry = m_entries;
        m_entries = entry->next;
        free(entry->path);
        delete entry;
    }
}

BOOL QuorFactory::Append(const char *path, const GUID &id, ULONG version) {
    Entry *entry = new (std::nothrow) Entry();
    if (entry == NULL) return FALSE;
    const size_t size = strlen(path) + 1;
    entry->path = static_cast<char *>(malloc(size));
    if (entry->path == NULL) {
        delete entry;
        return FALSE;
    }
    memcpy(entry->path, path, size);
    entry->id = id;
    entry->version = version;
    entry->next = NULL;
    Entry **tail = &m_entries;
    while (*tail != NULL) tail = &(*tail)->next;
    *tail = entry;
    return TRUE;
}

void QuorFactory::EnumerateDevices() {
    Clear();
    // Devices that are not present are listed too; they fail to open.
    HDEVINFO devices = SetupDiGetClassDevsA(&KSCATEGORY_TOPOLOGY, NULL, NULL, DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) return;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof(device);
        if (!SetupDiEnumDeviceInfo(devices, index, &device)) break;
        char instance[MAX_PATH] = {};
        if (!SetupDiGetDeviceInstanceIdA(devices, &device, instance, sizeof(instance), NULL)) break;
        HDEVINFO interfaces = SetupDiGetClassDevsA(&KSCATEGORY_TOPOLOGY, instance, NULL, DIGCF_DEVICEINTERFACE);
        if (interfaces == INVALID_HANDLE_VALUE) break;
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        DWORD needed = 0;
        PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail = NULL;
        BOOL listed = SetupDiEnumDeviceInterfaces(interfaces, NULL, &KSCATEGORY_TOPOLOGY, 0, &data);
        if (listed) {
            SetupDiGetDeviceInterfaceDetailA(interfaces, &data, NULL, 0, &needed, NULL);
            detail = needed != 0 ? static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(malloc(needed)) : NULL;
            if (detail != NULL) detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            listed = detail != NULL && SetupDiGetDeviceInterfaceDetailA(interfaces, &data, detail, needed, NULL, NULL);
        }
        SetupDiDestroyDeviceInfoList(interfaces);
        BOOL appended = listed;
        if (listed) {
            IQuorDevice *opened = NULL;
            GUID id = {};
            ULONG version = 0;
            HRESULT hr = QuorDevice::Create(&opened, NULL, detail->DevicePath, NULL, NULL, NULL, &id, &version);
            if (SUCCEEDED(hr)) {
                appended = Append(detail->DevicePath, id, version);
                opened->Release();
            }
        }
        free(detail);
        if (!appended) break;
    }
    SetupDiDestroyDeviceInfoList(devices);
}

QuorFactory::Entry *QuorFactory::Matching(const GUID *filter, ULONG index) {
    for (Entry *entry = m_entries; entry != NULL; entry = entry->next) {
        if (filter != NULL && !IsEqualGUID(entry->id, *filter)) continue;
        if (index-- == 0) return entry;
    }
    return NULL;
}

STDMETHODIMP QuorFactory::GetDeviceCount(const GUID *filter, BOOL refresh, ULONG *count) {
    if (count == NULL) return E_FAIL;
    EnterCriticalSection(&m_lock);
    if (refresh) EnumerateDevices();
    ULONG found = 0;
    while (Matching(filter, found) != NULL) ++found;
    LeaveCriticalSection(&m_lock);
    *count = found;
    return S_OK;
}

STDMETHODIMP QuorFactory::GetDevicePath(char *path, const GUID *filter, ULONG index) {
    if (path == NULL) return E_FAIL;
    Entry *entry = Matching(filter, index);
    if (entry == NULL) return E_FAIL;
    // A path that does not fit would open another device, or none.
    const size_t size = strlen(entry->path) + 1;
    if (size > kQuorDevicePathChars) return E_FAIL;
    memcpy(path, entry->path, size);
    return S_OK;
}

STDMETHODIMP QuorFactory::GetDeviceId(GUID *id, ULONG index) {
    if (id == NULL) return E_FAIL;
    EnterCriticalSection(&m_lock);
    Entry *entry = Matching(NULL, index);
    if (entry != NULL) *id = entry->id;
    LeaveCriticalSection(&m_lock);
    return entry != NULL ? S_OK : E_FAIL;
}

STDMETHODIMP QuorFactory::CreateDevice(IQuorDevice **device, const GUID *filter, ULONG index, PVOID context,
                                       QuorCallback callback) {
    if (device == NULL) return E_FAIL;
    *device = NULL;
    char path[kQuorDevicePathChars] = {};
    EnterCriticalSection(&m_lock);
    HRESULT hr = GetDevicePath(path, filter, index);
    LeaveCriticalSection(&m_lock);
    if (FAILED(hr)) return hr;
    return QuorDevice::Create(device, NULL, path, filter, context, callback, NULL, NULL);
}
