// The device server's two upmix interfaces: the matrix decoder's five words of item 29, and the
// Neo decoder's record of item 38. Each setter reads the driver's record, changes its one field
// and writes the record back.
#include <ks.h>

#include "klevra_control.h"
#include "vt_device_internal.h"

namespace vtdevice {
namespace {

// Component-version selectors of item 48.
const ULONG kVersionMatrixDecoder = 4;
const ULONG kVersionNeo = 8;

// ---- Matrix decoder: item 29, {enable, mode, dimension, centre width, panorama} ----

enum Pl2xField { kPl2xEnable, kPl2xMode, kPl2xDimension, kPl2xWidth, kPl2xPanorama, kPl2xWords };
const int kPl2xMusic = 2;
const int kPl2xMovie = 3;
const int kPl2xWidestCentre = 7;

class CProLogicIIx final : public CFeature<IVtProLogicIIx> {
public:
    using CFeature::CFeature;

    STDMETHODIMP GetEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtProLogicIIx, 3, on);
        return GetField(kPl2xEnable, on);
    }
    STDMETHODIMP SetEnable(int on) override {
        VT_FAULT(IID_IVtProLogicIIx, 4);
        return SetField(kPl2xEnable, on != 0);
    }
    STDMETHODIMP GetMode(int *mode) override {
        VT_FAULT_OUT(IID_IVtProLogicIIx, 5, mode);
        return GetField(kPl2xMode, mode);
    }
    STDMETHODIMP SetMode(int mode) override {
        VT_FAULT(IID_IVtProLogicIIx, 6);
        if (mode != kPl2xMusic && mode != kPl2xMovie) return E_INVALIDARG;
        return SetField(kPl2xMode, mode);
    }
    STDMETHODIMP GetDimension(int *dimension) override {
        VT_FAULT_OUT(IID_IVtProLogicIIx, 7, dimension);
        return GetField(kPl2xDimension, dimension);
    }
    STDMETHODIMP SetDimension(int dimension) override {
        VT_FAULT(IID_IVtProLogicIIx, 8);
        if (dimension < 0) return E_INVALIDARG;
        return SetField(kPl2xDimension, dimension);
    }
    STDMETHODIMP GetWidth(int *width) override {
        VT_FAULT_OUT(IID_IVtProLogicIIx, 9, width);
        return GetField(kPl2xWidth, width);
    }
    STDMETHODIMP SetWidth(int width) override {
        VT_FAULT(IID_IVtProLogicIIx, 10);
        if (width < 0 || width > kPl2xWidestCentre) return E_INVALIDARG;
        return SetField(kPl2xWidth, width);
    }
    STDMETHODIMP GetPanorama(int *on) override {
        VT_FAULT_OUT(IID_IVtProLogicIIx, 11, on);
        return GetField(kPl2xPanorama, on);
    }
    STDMETHODIMP SetPanorama(int on) override {
        VT_FAULT(IID_IVtProLogicIIx, 12);
        return SetField(kPl2xPanorama, on != 0);
    }
    STDMETHODIMP GetVersion(char *text) override {
        VT_FAULT(IID_IVtProLogicIIx, 13);
        return Version(kVersionMatrixDecoder, text);
    }

private:
    HRESULT GetField(Pl2xField field, int *value) {
        if (!value) return E_POINTER;
        ULONG record[kPl2xWords] = {};
        HRESULT hr = Property(ControlItem::Pl2xProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (SUCCEEDED(hr)) *value = int(record[field]);
        return hr;
    }
    HRESULT SetField(Pl2xField field, int value) {
        ULONG record[kPl2xWords] = {};
        HRESULT hr = Property(ControlItem::Pl2xProperty, KSPROPERTY_TYPE_GET, record, sizeof record);
        if (FAILED(hr)) return hr;
        record[field] = ULONG(value);
        return Property(ControlItem::Pl2xProperty, KSPROPERTY_TYPE_SET, record, sizeof record);
    }
};

// ---- Neo decoder: item 38, {switch, mode, centre gain (float), dimension} ----

struct NeoRecord {
    ULONG Switch;
    ULONG Mode;
    float CentreGain;
    ULONG Dimension;
};
static_assert(sizeof(NeoRecord) == 16, "the item's record");
const int kNeoCinema = 1;
const int kNeoMusic = 2;

class CDtsNeo final : public CFeature<IVtDTSNeo> {
public:
    using CFeature::CFeature;

    STDMETHODIMP GetEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtDTSNeo, 3, on);
        if (!on) return E_POINTER;
        NeoRecord r;
        HRESULT hr = Read(&r);
        if (SUCCEEDED(hr)) *on = int(r.Switch);
        return hr;
    }
    STDMETHODIMP SetEnable(int on) override {
        VT_FAULT(IID_IVtDTSNeo, 4);
        return Change([&](NeoRecord *r) { r->Switch = on != 0; });
    }
    STDMETHODIMP GetMode(int *mode) override {
        VT_FAULT_OUT(IID_IVtDTSNeo, 5, mode);
        if (!mode) return E_POINTER;
        NeoRecord r;
        HRESULT hr = Read(&r);
        if (SUCCEEDED(hr)) *mode = int(r.Mode);
        return hr;
    }
    STDMETHODIMP SetMode(int mode) override {
        VT_FAULT(IID_IVtDTSNeo, 6);
        if (mode != kNeoCinema && mode != kNeoMusic) return E_INVALIDARG;
        return Change([&](NeoRecord *r) { r->Mode = ULONG(mode); });
    }
    STDMETHODIMP GetCenterGain(float *gain) override {
        VT_FAULT_OUT(IID_IVtDTSNeo, 7, gain);
        if (!gain) return E_POINTER;
        NeoRecord r;
        HRESULT hr = Read(&r);
        if (SUCCEEDED(hr)) *gain = r.CentreGain;
        return hr;
    }
    STDMETHODIMP SetCenterGain(float gain) override {
        VT_FAULT(IID_IVtDTSNeo, 8);
        if (!(gain >= 0.0f && gain <= 1.0f)) return E_INVALIDARG;
        return Change([&](NeoRecord *r) { r->CentreGain = gain; });
    }
    STDMETHODIMP GetDimension(int *dimension) override {
        VT_FAULT_OUT(IID_IVtDTSNeo, 9, dimension);
        if (!dimension) return E_POINTER;
        NeoRecord r;
        HRESULT hr = Read(&r);
        if (SUCCEEDED(hr)) *dimension = int(r.Dimension);
        return hr;
    }
    STDMETHODIMP SetDimension(int dimension) override {
        VT_FAULT(IID_IVtDTSNeo, 10);
        if (dimension < 0) return E_INVALIDARG;
        return Change([&](NeoRecord *r) { r->Dimension = ULONG(dimension); });
    }
    STDMETHODIMP GetVersion(char *text) override {
        VT_FAULT(IID_IVtDTSNeo, 11);
        return Version(kVersionNeo, text);
    }

private:
    HRESULT Read(NeoRecord *r) {
        *r = NeoRecord{};
        return Property(ControlItem::NeoProperty, KSPROPERTY_TYPE_GET, r, sizeof *r);
    }
    template <class Edit>
    HRESULT Change(Edit edit) {
        NeoRecord r;
        HRESULT hr = Read(&r);
        if (FAILED(hr)) return hr;
        edit(&r);
        return Property(ControlItem::NeoProperty, KSPROPERTY_TYPE_SET, &r, sizeof r);
    }
};

}  // namespace

HRESULT NewUpmixFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out) {
    if (IsEqualGUID(iid, IID_IVtProLogicIIx)) return HandOut<CProLogicIIx, IVtProLogicIIx>(outer, link, out);
    if (IsEqualGUID(iid, IID_IVtDTSNeo)) return HandOut<CDtsNeo, IVtDTSNeo>(outer, link, out);
    return E_NOINTERFACE;
}

}  // namespace vtdevice
