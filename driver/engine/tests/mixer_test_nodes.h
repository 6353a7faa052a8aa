// Test nodes around a mixer: a source that feeds a rate slot through a tap, and a sink standing for
// the node downstream of the mixer.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "at_dispatch.h"
#include "engine_params.h"
#include "mix_tap.h"
#include "mixer.h"
#include "mixer_source_node.h"
#include "recording_node_control.h"

namespace mixertest {

using testnodes::AtDispatch;
using testnodes::Pull;
using testnodes::SourceNode;

// The node downstream of a mixer: records what the mixer asks of it; the mixer passes GetPosition
// six zeroed values.
class SinkNode final : public testnodes::CRecordingNodeControl {
public:
    SinkNode() { m_CheckZeroedPosition = true; }
};

// The engine parameter block of a test: maximum-rate code and latency as a build would set them.
inline CEngineParams *NewParams(ULONG maxRateCode = 6, ULONG latencyMs = 20) {
    CEngineParams *params = new CEngineParams();
    if (params) {
        params->MaxRateCode = maxRateCode;
        params->LatencyMs = latencyMs;
    }
    return params;
}

}  // namespace mixertest
