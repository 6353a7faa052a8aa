#pragma once

#include <portcls.h>

namespace testing_support {

// The COM side of a test topology miniport; the test gives the filter (GetDescription) and, when it needs the
// port, Init. Topology filters have no data pins, so range intersection is left to the port's default.
class PlainTopology : public IMiniportTopology {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniport || iid == IID_IMiniportTopology) {
            AddRef();
            *out = static_cast<IMiniportTopology *>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        ULONG r = --refs_;
        if (r == 0) delete this;
        return r;
    }
    NTSTATUS DataRangeIntersection(ULONG, PKSDATARANGE, PKSDATARANGE, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY) override { return STATUS_SUCCESS; }

protected:
    virtual ~PlainTopology() = default;

private:
    ULONG refs_ = 1;
};

}  // namespace testing_support
