// The private device property set: a class factory for CLSID_DirectSoundPrivate makes an
// IKsPropertySet whose device set describes the DirectSound devices (WDM, both directions) one
// record each, to an enumeration callback or for one device id.
#include "dsound_private.h"

#include <objbase.h>

#include <string>
#include <vector>

#include "audio_endpoint.h"
#include "audio_service.h"
#include "machine/os_config.h"
#include "wave_device.h"

namespace mmaudio {
namespace {

struct Described {
    DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA Data{};
    std::string Description, Module, Interface;
};

// From Vista on, DirectSound names a device's module by the id of its audio endpoint: the first
// endpoint of that direction that the device's wave filter streams for. Without one, the driver's
// file name, as before Vista.
std::string ModuleOf(const WaveDevice &device, const std::vector<Endpoint> &endpoints) {
    if (machine::CurrentOs().major >= 6) {
        for (const Endpoint &e : endpoints) {
            if (e.filterPath == device.path) return std::string(e.id.begin(), e.id.end());
        }
    }
    return device.module;
}

std::vector<Described> AllDevices() {
    std::vector<Described> all;
    // The audio service keeps its store up to date with the devices present.
    if (machine::CurrentOs().major >= 6) RefreshEndpoints();
    for (bool render : {true, false}) {
        const std::vector<WaveDevice> devices = WaveDevices(render);
        const std::vector<Endpoint> endpoints = Endpoints(render);
        for (size_t i = 0; i < devices.size(); ++i) {
            Described d;
            d.Data.Type = DIRECTSOUNDDEVICE_TYPE_WDM;
            d.Data.DataFlow = render ? DIRECTSOUNDDEVICE_DATAFLOW_RENDER : DIRECTSOUNDDEVICE_DATAFLOW_CAPTURE;
            d.Data.DeviceId = DeviceGuid(devices[i].path, render);
            d.Data.WaveDeviceId = ULONG(i);
            d.Description = devices[i].name;
            d.Module = ModuleOf(devices[i], endpoints);
            d.Interface.assign(devices[i].path.begin(), devices[i].path.end());
            all.push_back(std::move(d));
        }
    }
    return all;
}

// The text pointers point into the record's own strings, valid while it lives.
void Point(Described &d) {
    d.Data.Description = d.Description.data();
    d.Data.Module = d.Module.data();
    d.Data.Interface = d.Interface.data();
}

class DevicePropertySet final : public IKsPropertySet {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IKsPropertySet)) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IKsPropertySet *>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++m_Refs); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = --m_Refs;
        if (left == 0) delete this;
        return ULONG(left);
    }

    STDMETHODIMP Get(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG length, PULONG returned) override {
        if (returned) *returned = 0;
        if (!IsEqualGUID(set, DSPROPSETID_DirectSoundDevice)) return E_PROP_ID_UNSUPPORTED;
        if (id == DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A) {
            if (data == nullptr || length < sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA)) return E_INVALIDARG;
            auto *request = static_cast<PDSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA>(data);
            if (request->Callback == nullptr) return E_INVALIDARG;
            for (Described &d : AllDevices()) {
                Point(d);
                if (!request->Callback(&d.Data, request->Context)) break;
            }
            if (returned) *returned = sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA);
            return S_OK;
        }
        if (id == DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A) {
            // The caller's device id selects; a default id means the first device of its direction.
            if (data == nullptr || length < sizeof(DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA)) return E_INVALIDARG;
            auto *record = static_cast<PDSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA>(data);
            const GUID wanted = record->DeviceId;
            const bool defaultRender =
                IsEqualGUID(wanted, DSDEVID_DefaultPlayback) || IsEqualGUID(wanted, DSDEVID_DefaultVoicePlayback);
            const bool defaultCapture =
                IsEqualGUID(wanted, DSDEVID_DefaultCapture) || IsEqualGUID(wanted, DSDEVID_DefaultVoiceCapture);
            m_Kept = AllDevices();
            for (Described &d : m_Kept) {
                const bool render = d.Data.DataFlow == DIRECTSOUNDDEVICE_DATAFLOW_RENDER;
                if ((defaultRender && render) || (defaultCapture && !render) || IsEqualGUID(d.Data.DeviceId, wanted)) {
                    Point(d);
                    *record = d.Data;
                    if (returned) *returned = sizeof *record;
                    return S_OK;
                }
            }
            return DSERR_NODRIVER;
        }
        return E_PROP_ID_UNSUPPORTED;
    }
    STDMETHODIMP Set(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG) override { return E_PROP_ID_UNSUPPORTED; }
    STDMETHODIMP QuerySupport(REFGUID set, ULONG id, PULONG support) override {
        if (support == nullptr) return E_POINTER;
        *support = 0;
        if (!IsEqualGUID(set, DSPROPSETID_DirectSoundDevice)) return E_PROP_ID_UNSUPPORTED;
        if (id != DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A && id != DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A)
            return E_PROP_ID_UNSUPPORTED;
        *support = KSPROPERTY_SUPPORT_GET;
        return S_OK;
    }

private:
    LONG m_Refs = 1;
    std::vector<Described> m_Kept;  // the texts the last description points into
};

class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    // One factory for the process's life.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto *set = new DevicePropertySet;
        const HRESULT hr = set->QueryInterface(iid, out);
        set->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

HRESULT STDMETHODCALLTYPE DsoundGetClassObject(REFCLSID clsid, REFIID iid, LPVOID *out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_DirectSoundPrivate)) return CLASS_E_CLASSNOTAVAILABLE;
    static Factory factory;
    return factory.QueryInterface(iid, out);
}

}  // namespace mmaudio
