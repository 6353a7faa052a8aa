// Around an output stream under test: the effects filter it belongs to, a main mixer standing in
// for the real one (planes given by a function, failures on demand), the device end that renders
// the stream into its ring, mix input nodes, and stage objects that log their calls.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device_end.h"
#include "effects_filter.h"
#include "mixer_interfaces.h"
#include "output_stream.h"
#include "output_stream_nodes.h"

namespace outtest {

using testnodes::AtDispatch;
using testnodes::DeviceEnd;
using testnodes::FakeInputNode;
using testnodes::FakeMixer;

class NullHost : public graphtest::HostBase {
public:
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG, PVOID *, PUNKNOWN, PVOID, ULONG_PTR) override {
        return STATUS_NOT_IMPLEMENTED;
    }
};

}  // namespace outtest
