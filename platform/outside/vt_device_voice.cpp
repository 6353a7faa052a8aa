// The device server's voice effects. The games' voice effect, its local monitor and the chat voice
// are the vocal-effect object's items of item 112; the microphone echo and the voice changer are
// the microphone-effect object's items of item 24. Both are select-then-get.
#include <ks.h>

#include "klevra_control.h"
#include "vt_device_internal.h"

namespace vtdevice {
namespace {

const int kPoldaneModes = 4;
const int kZindelVoices = 5;

class CTarquel final : public CFeature<IVtTarquel> {
public:
    using CFeature::CFeature;

    STDMETHODIMP GetTarquelEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtTarquel, 3, on);
        return GetVocal(kMelbrinEnvironment, 0, on);
    }
    STDMETHODIMP SetTarquelEnable(int on) override {
        VT_FAULT(IID_IVtTarquel, 4);
        return SetVocal(kMelbrinEnvironment, 0, on != 0);
    }
    STDMETHODIMP GetPoldaneEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtTarquel, 5, on);
        return GetVocal(kMelbrinFilter, 0, on);
    }
    STDMETHODIMP SetPoldaneEnable(int on) override {
        VT_FAULT(IID_IVtTarquel, 6);
        return SetVocal(kMelbrinFilter, 0, on != 0);
    }
    STDMETHODIMP GetPoldaneMode(int *mode) override {
        VT_FAULT_OUT(IID_IVtTarquel, 7, mode);
        return GetVocal(kMelbrinFilter, 1, mode);
    }
    STDMETHODIMP SetPoldaneMode(int mode) override {
        VT_FAULT(IID_IVtTarquel, 8);
        if (mode < 0 || mode >= kPoldaneModes) return E_INVALIDARG;
        return SetVocal(kMelbrinFilter, 1, mode);
    }
    STDMETHODIMP GetMicEchoEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtTarquel, 9, on);
        return GetMic(kMicEffectEchoEnable, on);
    }
    STDMETHODIMP SetMicEchoEnable(int on) override {
        VT_FAULT(IID_IVtTarquel, 10);
        return SetMic(kMicEffectEchoEnable, on != 0);
    }
    // The driver keeps 16.16 decibels.
    STDMETHODIMP GetMicEchoGain(int *gain) override {
        VT_FAULT_OUT(IID_IVtTarquel, 11, gain);
        HRESULT hr = GetMic(kMicEffectEchoGain, gain);
        if (SUCCEEDED(hr)) *gain >>= 16;
        return hr;
    }
    STDMETHODIMP SetMicEchoGain(int gain) override {
        VT_FAULT(IID_IVtTarquel, 12);
        return SetMic(kMicEffectEchoGain, int(ULONG(gain) << 16));
    }
    STDMETHODIMP GetZindelEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtTarquel, 13, on);
        return GetMic(kMicEffectVoiceEnable, on);
    }
    STDMETHODIMP SetZindelEnable(int on) override {
        VT_FAULT(IID_IVtTarquel, 14);
        return SetMic(kMicEffectVoiceEnable, on != 0);
    }
    STDMETHODIMP GetZindelMode(int *voice) override {
        VT_FAULT_OUT(IID_IVtTarquel, 15, voice);
        return GetMic(kMicEffectVoice, voice);
    }
    STDMETHODIMP SetZindelMode(int voice) override {
        VT_FAULT(IID_IVtTarquel, 16);
        if (voice < 0 || voice >= kZindelVoices) return E_INVALIDARG;
        return SetMic(kMicEffectVoice, voice);
    }
    STDMETHODIMP GetLocalTarquelEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtTarquel, 17, on);
        return GetVocal(kMelbrinMonitorMode, 0, on);
    }
    STDMETHODIMP SetLocalTarquelEnable(int on) override {
        VT_FAULT(IID_IVtTarquel, 18);
        return SetVocal(kMelbrinMonitorMode, 0, on != 0);
    }

private:
    // ---- Item 112: {item, values[3]}; a negative item selects ----
    HRESULT QueryVocal(LONG item, MelbrinItemRecord *r) {
        *r = {LONG(kSelectQuery | ULONG(item)), {}};
        HRESULT hr = Property(ControlItem::MelbrinProperty, KSPROPERTY_TYPE_SET, r, sizeof *r);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::MelbrinProperty, KSPROPERTY_TYPE_GET, r, sizeof *r);
        if (SUCCEEDED(hr) && r->Item != item) return E_FAIL;  // another client's selection answered
        return hr;
    }
    HRESULT GetVocal(LONG item, int word, int *value) {
        if (!value) return E_POINTER;
        MelbrinItemRecord r;
        HRESULT hr = QueryVocal(item, &r);
        if (SUCCEEDED(hr)) *value = int(r.Values[word]);
        return hr;
    }
    // The item's other word goes back as the driver holds it.
    HRESULT SetVocal(LONG item, int word, int value) {
        MelbrinItemRecord r;
        HRESULT hr = QueryVocal(item, &r);
        if (FAILED(hr)) return hr;
        r.Values[word] = ULONG(value);
        return Property(ControlItem::MelbrinProperty, KSPROPERTY_TYPE_SET, &r, sizeof r);
    }

    // ---- Item 24: {item, value}; switches answer in the value's first byte ----
    HRESULT GetMic(LONG item, int *value) {
        if (!value) return E_POINTER;
        MicEffectRecord r = {LONG(kSelectQuery | ULONG(item)), 0};
        HRESULT hr = Property(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &r, sizeof r);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_GET, &r, sizeof r);
        if (FAILED(hr)) return hr;
        if (r.Item != item) return E_FAIL;
        const bool isSwitch = item == kMicEffectEchoEnable || item == kMicEffectVoiceEnable;
        *value = isSwitch ? int(r.Value & 0xFF) : int(r.Value);
        return S_OK;
    }
    HRESULT SetMic(LONG item, int value) {
        MicEffectRecord r = {item, ULONG(value)};
        return Property(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &r, sizeof r);
    }
};

}  // namespace

HRESULT NewVoiceFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out) {
    if (IsEqualGUID(iid, IID_IVtTarquel)) return HandOut<CTarquel, IVtTarquel>(outer, link, out);
    return E_NOINTERFACE;
}

}  // namespace vtdevice
