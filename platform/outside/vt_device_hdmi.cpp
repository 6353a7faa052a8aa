// The device server's HDMI interface: the driver's HDMI mode record, item 114.
#include <ks.h>

#include <atomic>
#include <cstring>

#include "klevra_control.h"
#include "vt_device_internal.h"

namespace vtdevice {
namespace {

std::atomic<bool> g_sinkDetached{false};

// Item 114: {u32 mode, u16 sink attached, u16 busy, u32 most analog channels}. The driver marks
// the output busy while the analog device streams.
#pragma pack(push, 1)
struct HdmiRecord {
    ULONG Mode;
    USHORT Attached;
    USHORT Busy;
    ULONG MaxAnalogChannels;
};
#pragma pack(pop)
static_assert(sizeof(HdmiRecord) == 12, "the item's record");

class CHdmi final : public CFeature<IVtHdmi> {
public:
    using CFeature::CFeature;

    STDMETHODIMP GetHdmiEnable(int *on) override {
        VT_FAULT_OUT(IID_IVtHdmi, 3, on);
        return Answer(on, [](const HdmiRecord &r) { return int(r.Mode != 0); });
    }
    STDMETHODIMP SetHdmiEnable(int on) override {
        VT_FAULT(IID_IVtHdmi, 4);
        HdmiRecord r = {ULONG(on != 0), 0, 0, 0};
        return Property(ControlItem::HdmiModeProperty, KSPROPERTY_TYPE_SET, &r, sizeof r);
    }
    STDMETHODIMP IsAttached(int *attached) override {
        VT_FAULT_OUT(IID_IVtHdmi, 5, attached);
        return Answer(attached, [](const HdmiRecord &r) { return int(r.Attached != 0 && !g_sinkDetached); });
    }
    STDMETHODIMP IsStreaming(int *streaming) override {
        VT_FAULT_OUT(IID_IVtHdmi, 6, streaming);
        return Answer(streaming, [](const HdmiRecord &r) { return int(r.Busy != 0); });
    }
    STDMETHODIMP GetMaxAnalogChannels(int *count) override {
        VT_FAULT_OUT(IID_IVtHdmi, 7, count);
        return Answer(count, [](const HdmiRecord &r) { return int(r.MaxAnalogChannels); });
    }

private:
    template <class Field>
    HRESULT Answer(int *out, Field field) {
        if (!out) return E_POINTER;
        HdmiRecord r = {};
        HRESULT hr = Property(ControlItem::HdmiModeProperty, KSPROPERTY_TYPE_GET, &r, sizeof r);
        if (SUCCEEDED(hr)) *out = field(r);
        return hr;
    }
};

}  // namespace

HRESULT NewHdmiFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out) {
    if (IsEqualGUID(iid, IID_IVtHdmi)) return HandOut<CHdmi, IVtHdmi>(outer, link, out);
    return E_NOINTERFACE;
}

}  // namespace vtdevice

namespace outside {

void SetVtHdmiSinkDetached(bool detached) { vtdevice::g_sinkDetached = detached; }

}  // namespace outside
