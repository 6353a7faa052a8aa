// The device end the period benchmarks render into: it plays all it holds between periods, and
// each block it takes is rendered into its ring.
#pragma once

#include <vector>

#include "../driver/effects/tests/device_end.h"

namespace bench {

class Device final : public graphtest::DeviceEndBase {
public:
    explicit Device(PBLOCKSINK source) : source_(source), ring_(1 << 16) {}
    STDMETHODIMP_(BOOL) HasRoom(ULONG frames) override {
        source_->Render(ring_.data(), ULONG(ring_.size()), &position_);
        m_Queued += frames;
        return TRUE;
    }

private:
    PBLOCKSINK source_;
    std::vector<UCHAR> ring_;
    ULONG position_ = 0;
};

class Host final : public graphtest::HostBase {
public:
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG, PVOID *out, PUNKNOWN source, PVOID, ULONG_PTR) override {
        return graphtest::OpenRenderEnd(source, out, [this](PBLOCKSINK sink) { return device = new Device(sink); });
    }
    Device *device = nullptr;
};

}  // namespace bench
