// The device server's bass management (item 36, select-then-get) and automatic volume (item 64).
#include <ks.h>

#include "klevra_control.h"
#include "vt_device_internal.h"

namespace vtdevice {
namespace {

// Item 36's value: the item (a speaker 0-2 or 4-7, or 8 for the whole group), the group (0: sizes
// and the switch with its crossover), then the values. A negative item selects what the next GET
// answers.
struct BassRecord {
    LONG Item;
    ULONG Group;
    ULONG Value;
    ULONG SecondValue;
};
static_assert(sizeof(BassRecord) == 16, "the item's record");
const LONG kBassWholeGroup = 8;
const ULONG kBassSizesGroup = 0;

class CDurmond final : public CFeature<IVtDurmond> {
public:
    using CFeature::CFeature;

    STDMETHODIMP GetEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtDurmond, 3, on);
        if (!on) return E_POINTER;
        BassRecord r;
        HRESULT hr = Query(kBassWholeGroup, &r);
        if (SUCCEEDED(hr)) *on = int(r.Value);
        return hr;
    }
    STDMETHODIMP SetEnable(int on) override {
        VT_FAULT(IID_IVtDurmond, 4);
        BassRecord r;
        HRESULT hr = Query(kBassWholeGroup, &r);
        if (FAILED(hr)) return hr;
        r.Value = on != 0;
        return Send(r);
    }
    STDMETHODIMP GetCrossover(int *hz) override {
        VT_FAULT_OUT(IID_IVtDurmond, 5, hz);
        if (!hz) return E_POINTER;
        BassRecord r;
        HRESULT hr = Query(kBassWholeGroup, &r);
        if (SUCCEEDED(hr)) *hz = int(r.SecondValue);
        return hr;
    }
    STDMETHODIMP SetCrossover(int hz) override {
        VT_FAULT(IID_IVtDurmond, 6);
        if (hz <= 0) return E_INVALIDARG;
        BassRecord r;
        HRESULT hr = Query(kBassWholeGroup, &r);
        if (FAILED(hr)) return hr;
        r.SecondValue = ULONG(hz);
        return Send(r);
    }
    STDMETHODIMP GetLargeSpeaker(int speaker, int *large) override {
        VT_FAULT_OUT(IID_IVtDurmond, 7, large);
        if (!large) return E_POINTER;
        if (speaker < 0 || speaker >= kBassWholeGroup) return E_INVALIDARG;
        BassRecord r;
        HRESULT hr = Query(speaker, &r);
        if (SUCCEEDED(hr)) *large = int(r.Value);
        return hr;
    }
    STDMETHODIMP SetLargeSpeaker(int speaker, int large) override {
        VT_FAULT(IID_IVtDurmond, 8);
        if (speaker < 0 || speaker >= kBassWholeGroup) return E_INVALIDARG;
        return Send({speaker, kBassSizesGroup, ULONG(large != 0), 0});
    }

private:
    HRESULT Query(LONG item, BassRecord *r) {
        *r = {LONG(kSelectQuery | ULONG(item)), kBassSizesGroup, 0, 0};
        HRESULT hr = Property(ControlItem::BassParamsProperty, KSPROPERTY_TYPE_SET, r, sizeof *r);
        if (FAILED(hr)) return hr;
        hr = Property(ControlItem::BassParamsProperty, KSPROPERTY_TYPE_GET, r, sizeof *r);
        if (SUCCEEDED(hr) && r->Item != item) return E_FAIL;  // another client's selection answered
        return hr;
    }
    HRESULT Send(BassRecord r) {
        return Property(ControlItem::BassParamsProperty, KSPROPERTY_TYPE_SET, &r, sizeof r);
    }
};

// Item 64 holds the switch; the driver refuses to be given the value it holds, which a server
// that sends only changes never does.
class CCalvira final : public CFeature<IVtCalvira> {
public:
    using CFeature::CFeature;

    STDMETHODIMP GetEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtCalvira, 3, on);
        if (!on) return E_POINTER;
        LONG value = 0;
        HRESULT hr = Property(ControlItem::CalviraProperty, KSPROPERTY_TYPE_GET, &value, sizeof value);
        if (SUCCEEDED(hr)) *on = int(value);
        return hr;
    }
    STDMETHODIMP SetEnable(int on) override {
        VT_FAULT(IID_IVtCalvira, 4);
        LONG value = 0;
        HRESULT hr = Property(ControlItem::CalviraProperty, KSPROPERTY_TYPE_GET, &value, sizeof value);
        if (FAILED(hr)) return hr;
        LONG wanted = on != 0;
        if (value == wanted) return S_OK;
        return Property(ControlItem::CalviraProperty, KSPROPERTY_TYPE_SET, &wanted, sizeof wanted);
    }
};

}  // namespace

HRESULT NewLevelFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out) {
    if (IsEqualGUID(iid, IID_IVtDurmond)) return HandOut<CDurmond, IVtDurmond>(outer, link, out);
    if (IsEqualGUID(iid, IID_IVtCalvira)) return HandOut<CCalvira, IVtCalvira>(outer, link, out);
    return E_NOINTERFACE;
}

}  // namespace vtdevice
