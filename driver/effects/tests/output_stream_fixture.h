// A filter, a main mixer, an output stream bound to them and the device end it renders into.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "output_stream_fake_stages.h"
#include "output_stream_test_support.h"

namespace outtest {

// Plane c carries 1000 (c + 1) in every frame unless a test gives another signal.
inline float Steps(int channel, ULONG, int) {
    return 1000.0f * float(channel + 1);
}

class OutputStreamFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateEffectsFilter(&filterInterface_, &host_, nullptr), S_OK);
        filter = static_cast<CEffectsFilter *>(filterInterface_);
        engine = filter->EngineParams();
        Log() = StageLog();
        g_stageMakers = AllFakeStages();
    }
    void TearDown() override {
        if (stream) {
            EXPECT_EQ(stream->Release(), 0u);
            stream = nullptr;
        }
        g_stageMakers = savedStages_;
        EXPECT_EQ(Log().live, 0) << "every stage object is destroyed with the stream";
        EXPECT_EQ(filterInterface_->Release(), 0u);
    }

    HRESULT Make(ULONG config, ULONG processingRate = 48000, ULONG outputRate = 48000, ULONG inputs = 8,
                 const ULONG *map = nullptr) {
        stream = new CFxOutputStream();
        if (!stream) return E_OUTOFMEMORY;
        stream->AddRef();
        return stream->Init(filter, &mixer, config, processingRate, outputRate, inputs, map);
    }
    // A fresh filter, mixer and stream for the next case of a table.
    void Reset() {
        TearDown();
        device.reset();
        mixer = FakeMixer(Steps);
        SetUp();
    }
    // The device end connected as the stream's downstream node.
    DeviceEnd &Device(ULONG ringBytes = 65536) {
        device = std::make_unique<DeviceEnd>(static_cast<PBLOCKSINK>(stream), ringBytes);
        stream->Connect(device.get());
        return *device;
    }
    // Sample (frame, channel) of the device ring in the 16-bit width.
    int Sample16(ULONG frame, ULONG channel, ULONG byteOffset = 0) const {
        const ULONG at = byteOffset + (frame * stream->OutputChannels() + channel) * 2;
        return int16_t(device->m_Ring[at] | device->m_Ring[at + 1] << 8);
    }

    const StageMakers savedStages_ = g_stageMakers;  // back after the test
    NullHost host_;
    PEFFECTSFILTER filterInterface_ = nullptr;
    CEffectsFilter *filter = nullptr;
    CEngineParams *engine = nullptr;
    FakeMixer mixer{Steps};
    FakeMixer highRateMixer{Steps};
    FakeInputNode stereoNode{&Log().calls};
    FakeInputNode tapNode;
    CFxOutputStream *stream = nullptr;
    std::unique_ptr<DeviceEnd> device;
};

}  // namespace outtest
