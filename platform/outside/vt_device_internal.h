// What the device server's parts share: the failures tests inject, the card instance's way to the
// driver, and the feature objects an instance hands out for the interfaces that have one of their
// own (each a small object that holds the instance for its life and answers QueryInterface
// through it).
#pragma once
#include <vtdevice.h>

#include <string>

#include "outside.h"

namespace vtdevice {

const size_t kTextSize = 260;
// Select-then-get: a SET with this bit in the first word only chooses what the next GET answers.
const ULONG kSelectQuery = 0x80000000u;

// Whether tests made the interface absent.
bool IsAbsent(REFIID iid);
// The failure tests injected at that place of the interface; S_OK when none.
HRESULT Injected(REFIID iid, int slot, int value = 0);
// Keeps a Wave line record the driver was given, for tests.
void RecordLineLevels(const outside::VtLineLevels &levels);
// A text into a caller's buffer of kTextSize bytes.
void PutText(char *to, const std::string &text);
// The length IVtUart Read reports instead of its own; 0 for its own.
int UartReportedLength();
int RefusedSpeakerCode();

// An injected failure of a getter leaves a mark in its out values first, as a server that fails
// halfway may: a caller that keeps its own value must not have passed its variable.
const float kFailureMarkFloat = -5.0e5f;
inline void MarkFailed(int *out) {
    if (out) *out = outside::kVtFailureMark;
}
inline void MarkFailed(float *out) {
    if (out) *out = kFailureMarkFloat;
}
template <class... Out>
HRESULT InjectedWithMarks(REFIID iid, int slot, Out *...outs) {
    const HRESULT hr = Injected(iid, slot);
    if (FAILED(hr)) (MarkFailed(outs), ...);
    return hr;
}

#define VT_FAULT(iid, slot)                                    \
    do {                                                       \
        HRESULT injected_ = ::vtdevice::Injected(iid, slot);   \
        if (FAILED(injected_)) return injected_;               \
    } while (0)
// A setter's call, recorded with the value asked for.
#define VT_FAULT_SET(iid, slot, value)                                 \
    do {                                                               \
        HRESULT injected_ = ::vtdevice::Injected(iid, slot, value);    \
        if (FAILED(injected_)) return injected_;                       \
    } while (0)
#define VT_FAULT_OUT(iid, slot, ...)                                                \
    do {                                                                            \
        HRESULT injected_ = ::vtdevice::InjectedWithMarks(iid, slot, __VA_ARGS__);  \
        if (FAILED(injected_)) return injected_;                                    \
    } while (0)

// What a feature object needs of its card's instance.
class CardLink {
public:
    // A request of the driver's control set on the card's analog topology filter.
    virtual HRESULT Property(ULONG item, ULONG verb, void *value, ULONG size) = 0;
    // A component's version text (the driver's version item), into a buffer of kTextSize bytes.
    virtual HRESULT Version(ULONG selector, char *text) = 0;

protected:
    ~CardLink() = default;
};

// A feature object for iid, or E_NOINTERFACE when iid is not one of the maker's: IVtProLogicIIx
// and IVtDTSNeo (upmix), IVtDurmond and IVtCalvira (levels), IVtHdmi, IVtTarquel (voice).
HRESULT NewUpmixFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out);
HRESULT NewLevelFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out);
HRESULT NewHdmiFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out);
HRESULT NewVoiceFeature(REFIID iid, IUnknown *outer, CardLink *link, void **out);

// The common part of a feature object: one interface I, its own count, the instance held.
template <class I>
class CFeature : public I {
public:
    CFeature(IUnknown *outer, CardLink *link) : outer_(outer), link_(link) { outer_->AddRef(); }
    virtual ~CFeature() { outer_->Release(); }
    CFeature(const CFeature &) = delete;
    CFeature &operator=(const CFeature &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override { return outer_->QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG r = InterlockedDecrement(&refs_);
        if (r == 0) delete this;
        return ULONG(r);
    }

protected:
    HRESULT Property(ULONG item, ULONG verb, void *value, ULONG size) {
        return link_->Property(item, verb, value, size);
    }
    HRESULT Version(ULONG selector, char *text) { return link_->Version(selector, text); }

private:
    LONG refs_ = 1;
    IUnknown *outer_;
    CardLink *link_;
};

// Hands out a new feature object of class F as interface I.
template <class F, class I>
HRESULT HandOut(IUnknown *outer, CardLink *link, void **out) {
    *out = static_cast<I *>(new F(outer, link));
    return S_OK;
}

}  // namespace vtdevice
