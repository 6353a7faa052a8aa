// The MMDevice objects over the audio service's endpoint store: the enumerator lists the endpoint
// keys of a direction, a device reads its state and "Properties" values, and activates audio
// clients and its session manager on the wave filter the endpoint names.
#include <mmdeviceapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_endpoint.h"
#include "audio_service.h"
#include "win32/user_mode.h"

#include <audioclient.h>
#include <audiopolicy.h>

HRESULT PropVariantClear(PROPVARIANT *pvar) {
    if (pvar == nullptr) return E_POINTER;
    if (pvar->vt == VT_LPWSTR) CoTaskMemFree(pvar->pwszVal);
    if (pvar->vt == VT_BLOB) CoTaskMemFree(pvar->blob.pBlobData);
    if (pvar->vt == VT_CLSID) CoTaskMemFree(pvar->puuid);
    std::memset(pvar, 0, sizeof *pvar);
    return S_OK;
}

namespace mmaudio {
namespace {

LPWSTR TaskString(const std::u16string &text) {
    auto *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return out;
}

// "{1da5d803-d492-4edd-8c23-e0c0ffee7f0e},0" -> the key; false for a name of another form.
bool ParseKeyName(const char *name, PROPERTYKEY *key) {
    unsigned d1, d2, d3, b[8], pid;
    char end = 0;
    if (std::sscanf(name, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x},%u%c", &d1, &d2, &d3, &b[0], &b[1], &b[2], &b[3], &b[4],
                    &b[5], &b[6], &b[7], &pid, &end) != 12)
        return false;
    key->fmtid.Data1 = d1;
    key->fmtid.Data2 = (unsigned short)d2;
    key->fmtid.Data3 = (unsigned short)d3;
    for (int i = 0; i < 8; ++i) key->fmtid.Data4[i] = (unsigned char)b[i];
    key->pid = pid;
    return true;
}

bool SameKey(const PROPERTYKEY &a, const PROPERTYKEY &b) { return IsEqualGUID(a.fmtid, b.fmtid) && a.pid == b.pid; }

std::u16string Wide(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Objects whose last reference went keep their memory (and nothing else) for the process's life,
// so that a released pointer used again answers an error instead of touching freed memory.
template <class T, class... Args>
T *Make(Args &&...args) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<T>> all;
    std::lock_guard<std::mutex> g(lock);
    all.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return all.back().get();
}

// The reference count and husk state every object here shares.
class Counted {
protected:
    bool AddOne(ULONG *count) {
        std::lock_guard<std::mutex> g(m_CountLock);
        if (m_Dead) return false;
        *count = ULONG(++m_Refs);
        return true;
    }
    ULONG DropOne() {
        std::lock_guard<std::mutex> g(m_CountLock);
        if (m_Dead) return 0;
        if (--m_Refs == 0) m_Dead = true;
        return ULONG(m_Refs);
    }
    bool Dead() {
        std::lock_guard<std::mutex> g(m_CountLock);
        return m_Dead;
    }

private:
    std::mutex m_CountLock;
    LONG m_Refs = 1;
    bool m_Dead = false;
};

#define COUNTED_IUNKNOWN(Interface, iid)                                                  \
    STDMETHODIMP QueryInterface(REFIID riid, void **out) override {                       \
        if (out == nullptr) return E_POINTER;                                             \
        *out = nullptr;                                                                   \
        if (Dead()) return RPC_E_DISCONNECTED;                                            \
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid)) return E_NOINTERFACE; \
        ULONG n;                                                                          \
        if (!AddOne(&n)) return RPC_E_DISCONNECTED;                                       \
        *out = static_cast<Interface *>(this);                                            \
        return S_OK;                                                                      \
    }                                                                                     \
    STDMETHODIMP_(ULONG) AddRef() override {                                              \
        ULONG n = 0;                                                                      \
        return AddOne(&n) ? n : 0;                                                        \
    }                                                                                     \
    STDMETHODIMP_(ULONG) Release() override { return DropOne(); }

// The endpoint's "Properties" values as they were when the store was opened.
class PropertyStore final : public IPropertyStore, private Counted {
public:
    explicit PropertyStore(const std::string &key) {
        HKEY properties;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (key + "\\Properties").c_str(), 0, KEY_READ, &properties) != ERROR_SUCCESS)
            return;
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD nameChars = sizeof name, type = 0, bytes = 0;
            if (RegEnumValueA(properties, i, name, &nameChars, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) break;
            Value value;
            if (!ParseKeyName(name, &value.Key)) continue;
            value.Type = type;
            value.Data.resize(bytes);
            DWORD got = bytes;
            if (RegQueryValueExA(properties, name, nullptr, nullptr, value.Data.data(), &got) != ERROR_SUCCESS) continue;
            value.Data.resize(got);
            m_Values.push_back(std::move(value));
        }
        RegCloseKey(properties);
    }

    COUNTED_IUNKNOWN(IPropertyStore, IID_IPropertyStore)

    STDMETHODIMP GetCount(DWORD *count) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (count == nullptr) return E_POINTER;
        *count = DWORD(m_Values.size());
        return S_OK;
    }
    STDMETHODIMP GetAt(DWORD index, PROPERTYKEY *key) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (key == nullptr) return E_POINTER;
        if (index >= m_Values.size()) return E_INVALIDARG;
        *key = m_Values[index].Key;
        return S_OK;
    }
    // A key the endpoint does not carry reads as an empty value.
    STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT *pv) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (pv == nullptr) return E_POINTER;
        std::memset(pv, 0, sizeof *pv);
        for (const Value &v : m_Values) {
            if (!SameKey(v.Key, key)) continue;
            if (v.Type == REG_DWORD && v.Data.size() == sizeof(DWORD)) {
                pv->vt = VT_UI4;
                std::memcpy(&pv->ulVal, v.Data.data(), sizeof(DWORD));
            } else if (v.Type == REG_SZ) {
                std::string text(v.Data.begin(), v.Data.end());
                text.resize(std::strlen(text.c_str()));
                pv->pwszVal = TaskString(Wide(text));
                if (pv->pwszVal == nullptr) return E_OUTOFMEMORY;
                pv->vt = VT_LPWSTR;
            } else {
                pv->blob.pBlobData = static_cast<BYTE *>(CoTaskMemAlloc(v.Data.size()));
                if (pv->blob.pBlobData == nullptr) return E_OUTOFMEMORY;
                std::memcpy(pv->blob.pBlobData, v.Data.data(), v.Data.size());
                pv->blob.cbSize = ULONG(v.Data.size());
                pv->vt = VT_BLOB;
            }
            break;
        }
        return S_OK;
    }
    // Programs read endpoint properties; what they hold belongs to the service and the driver.
    STDMETHODIMP SetValue(REFPROPERTYKEY, REFPROPVARIANT) override {
        return Dead() ? RPC_E_DISCONNECTED : STG_E_ACCESSDENIED;
    }
    STDMETHODIMP Commit() override { return Dead() ? RPC_E_DISCONNECTED : STG_E_ACCESSDENIED; }

private:
    struct Value {
        PROPERTYKEY Key{};
        DWORD Type = 0;
        std::vector<BYTE> Data;
    };
    std::vector<Value> m_Values;
};

class Device final : public IMMDevice, private Counted {
public:
    explicit Device(const Endpoint &endpoint) : m_Endpoint(endpoint) {}

    COUNTED_IUNKNOWN(IMMDevice, IID_IMMDevice)

    STDMETHODIMP Activate(REFIID iid, DWORD, PROPVARIANT *, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        if (!(m_Endpoint.state & DEVICE_STATE_ACTIVE)) return AUDCLNT_E_DEVICE_INVALIDATED;
        if (IsEqualIID(iid, IID_IAudioClient)) return NewAudioClient(m_Endpoint, out);
        if (IsEqualIID(iid, IID_IAudioSessionManager)) return NewSessionManager(m_Endpoint, out);
        return E_NOINTERFACE;
    }
    STDMETHODIMP OpenPropertyStore(DWORD access, IPropertyStore **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        if (access != STGM_READ) return E_ACCESSDENIED;
        *out = Make<PropertyStore>(m_Endpoint.key);
        return S_OK;
    }
    STDMETHODIMP GetId(LPWSTR *id) override {
        if (id == nullptr) return E_POINTER;
        *id = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        *id = TaskString(m_Endpoint.id);
        return *id ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetState(DWORD *state) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (state == nullptr) return E_POINTER;
        *state = m_Endpoint.state;
        return S_OK;
    }

private:
    Endpoint m_Endpoint;
};

class Collection final : public IMMDeviceCollection, private Counted {
public:
    explicit Collection(std::vector<Endpoint> endpoints) : m_Endpoints(std::move(endpoints)) {}

    COUNTED_IUNKNOWN(IMMDeviceCollection, IID_IMMDeviceCollection)

    STDMETHODIMP GetCount(UINT *count) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (count == nullptr) return E_POINTER;
        *count = UINT(m_Endpoints.size());
        return S_OK;
    }
    STDMETHODIMP Item(UINT index, IMMDevice **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        if (index >= m_Endpoints.size()) return E_INVALIDARG;
        *out = Make<Device>(m_Endpoints[index]);
        return S_OK;
    }

private:
    std::vector<Endpoint> m_Endpoints;
};

std::vector<Endpoint> Matching(EDataFlow flow, DWORD mask) {
    std::vector<Endpoint> all;
    for (bool render : {true, false}) {
        if ((render && flow == eCapture) || (!render && flow == eRender)) continue;
        for (Endpoint &e : Endpoints(render))
            if (e.state & mask) all.push_back(std::move(e));
    }
    return all;
}

class Enumerator final : public IMMDeviceEnumerator, private Counted {
public:
    Enumerator() {
        // The service keeps its store up to date with the devices present.
        RefreshEndpoints();
    }

    COUNTED_IUNKNOWN(IMMDeviceEnumerator, IID_IMMDeviceEnumerator)

    STDMETHODIMP EnumAudioEndpoints(EDataFlow flow, DWORD mask, IMMDeviceCollection **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        if (flow < eRender || flow > eAll || mask == 0 || (mask & ~DWORD(DEVICE_STATEMASK_ALL))) return E_INVALIDARG;
        *out = Make<Collection>(Matching(flow, mask));
        return S_OK;
    }
    // The first active endpoint of the direction, for every role.
    STDMETHODIMP GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        if ((flow != eRender && flow != eCapture) || role < eConsole || role > eCommunications) return E_INVALIDARG;
        std::vector<Endpoint> active = Matching(flow, DEVICE_STATE_ACTIVE);
        if (active.empty()) return E_NOTFOUND;
        *out = Make<Device>(active.front());
        return S_OK;
    }
    STDMETHODIMP GetDevice(LPCWSTR id, IMMDevice **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        if (id == nullptr) return E_POINTER;
        for (const Endpoint &e : Matching(eAll, DEVICE_STATEMASK_ALL)) {
            if (e.id == reinterpret_cast<const char16_t *>(id)) {
                *out = Make<Device>(e);
                return S_OK;
            }
        }
        return E_NOTFOUND;
    }
    STDMETHODIMP RegisterEndpointNotificationCallback(IMMNotificationClient *client) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (client == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> g(m_Lock);
        m_Clients.push_back(client);
        return S_OK;
    }
    STDMETHODIMP UnregisterEndpointNotificationCallback(IMMNotificationClient *client) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (client == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> g(m_Lock);
        for (auto it = m_Clients.begin(); it != m_Clients.end(); ++it) {
            if (*it == client) {
                m_Clients.erase(it);
                return S_OK;
            }
        }
        return E_NOTFOUND;
    }

private:
    std::mutex m_Lock;
    std::vector<IMMNotificationClient *> m_Clients;
};

const bool g_enumeratorClass = [] {
    win32::RegisterSystemComClass(CLSID_MMDeviceEnumerator, [](IUnknown *outer, REFIID iid, void **out) -> HRESULT {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        Enumerator *e = Make<Enumerator>();
        const HRESULT hr = e->QueryInterface(iid, out);
        e->Release();
        return hr;
    });
    return true;
}();

}  // namespace

std::vector<Endpoint> Endpoints(bool render) {
    std::vector<Endpoint> endpoints;
    const std::string store = render ? kRenderEndpoints : kCaptureEndpoints;
    HKEY root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, store.c_str(), 0, KEY_READ, &root) != ERROR_SUCCESS) return endpoints;
    for (DWORD i = 0;; ++i) {
        char name[128];
        DWORD chars = sizeof name;
        if (RegEnumKeyExA(root, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        Endpoint e;
        e.render = render;
        e.key = store + "\\" + name;
        e.id = Wide(std::string(render ? "{0.0.0.00000000}." : "{0.0.1.00000000}.") + name);
        HKEY endpoint;
        if (RegOpenKeyExA(root, name, 0, KEY_READ, &endpoint) != ERROR_SUCCESS) continue;
        DWORD bytes = sizeof e.state;
        RegQueryValueExA(endpoint, "DeviceState", nullptr, nullptr, reinterpret_cast<BYTE *>(&e.state), &bytes);
        char path[512] = {};
        bytes = sizeof path - 1;
        HKEY properties;
        if (RegOpenKeyExA(endpoint, "Properties", 0, KEY_READ, &properties) == ERROR_SUCCESS) {
            if (RegQueryValueExA(properties, kFilterPathProperty, nullptr, nullptr, reinterpret_cast<BYTE *>(path),
                                 &bytes) == ERROR_SUCCESS)
                e.filterPath.assign(path, path + std::strlen(path));
            RegCloseKey(properties);
        }
        RegCloseKey(endpoint);
        endpoints.push_back(std::move(e));
    }
    RegCloseKey(root);
    return endpoints;
}

}  // namespace mmaudio
