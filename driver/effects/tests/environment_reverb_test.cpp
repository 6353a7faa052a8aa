// The effects filter's environment reverb: the global environment and the EAX selections create
// and switch the environment listener, which joins the output graph with the reverb-send mixer.
#include <cmath>
#include <cstring>

#include "km/control.h"
#include "output_graph_fixture.h"
#include "reverb_send.h"

namespace {

class EnvironmentReverb : public graphtest::FilterFixture {
protected:
    void Build() {
        ConfigureAsMiniport();
        ASSERT_EQ(control->Initialize(48000, kSpeakerMode51, 0), S_OK);
        ASSERT_EQ(control->QueryInterface(IID_IGlobalReverb, reinterpret_cast<void **>(&reverb)), S_OK);
        reverb->Release();  // lives as long as the filter
    }
    // A period that renders at least one block.
    uint64_t RenderingPeriod() {
        const uint64_t before = host.stats.blocks;
        host.stats.playedAll = true;
        Period();
        return host.stats.blocks - before;
    }

    IGlobalReverb *reverb = nullptr;
};

// A concert-hall-like room, as the control panel's table gives one.
constexpr I3dl2ListenerBlock kHall = {-1000, -500, 0.0f, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 100.0f, 60.0f, 5000.0f};

TEST_F(EnvironmentReverb, GlobalEnvironmentReachesTheListenerAtTheNextBlock) {
    Build();
    ASSERT_EQ(filter->EnvironmentListener(), nullptr);
    EXPECT_EQ(filter->ReverbSendMixer(), nullptr);

    ASSERT_EQ(reverb->SetEnvironment(&kHall, 2), S_OK);
    CEnvironmentListener *listener = filter->EnvironmentListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_I3DL2));
    EXPECT_NE(filter->ReverbSendMixer(), nullptr) << "the graph was rebuilt around the listener";
    EXPECT_EQ(filter->ReverbSendMixer()->Rate(), 44100u);
    EXPECT_TRUE(filter->IsGraphBuilt());
    EXPECT_GT(RenderingPeriod(), 0u);

    const ReverbParamBlock &p = listener->Params();
    EXPECT_EQ(p.Room, -1000);
    EXPECT_EQ(p.RoomHF, -500);
    EXPECT_FLOAT_EQ(p.DecayTime, 3.92f);
    EXPECT_EQ(p.Reflections, -1230);
    EXPECT_FLOAT_EQ(p.Diffusion, 1.0f);
    EXPECT_NEAR(p.EnvironmentSize, (2.0f - 0.6f) * (3.92f - 1.0f) * 5.0f, 1e-4) << "from the block's density";
    EXPECT_EQ(std::memcmp(&filter->CurrentI3dl2(), &kHall, sizeof(kHall)), 0);
    EXPECT_EQ(std::memcmp(&filter->StoredI3dl2(), &kHall, sizeof(kHall)), 0) << "the stored block stays as given";

    // No block: the I3DL2 defaults, a silent room.
    ASSERT_EQ(reverb->SetEnvironment(nullptr, 0), S_OK);
    RenderingPeriod();
    EXPECT_EQ(listener->Params().Room, -10000);
    EXPECT_EQ(listener->Params().Reverb, -10000);
    EXPECT_EQ(filter->EnvironmentListener(), listener) << "one listener for the filter's life";
}

TEST_F(EnvironmentReverb, EnvironmentSurvivesAGraphRebuild) {
    Build();
    ASSERT_EQ(reverb->SetEnvironment(&kHall, 2), S_OK);
    RenderingPeriod();
    const ReverbParamBlock before = filter->EnvironmentListener()->Params();
    ASSERT_EQ(control->SetSpeakerConfig(kSpeakerModeStereo), S_OK);
    EXPECT_NE(filter->ReverbSendMixer(), nullptr);
    EXPECT_GT(RenderingPeriod(), 0u);
    EXPECT_EQ(std::memcmp(&filter->EnvironmentListener()->Params(), &before, sizeof(before)), 0);
}

TEST_F(EnvironmentReverb, DeferredEnvironmentHoldsTheEaxSelectionsBack) {
    Build();
    ASSERT_EQ(reverb->SetEnvironment(&kHall, 3), S_OK);
    CEnvironmentListener *listener = filter->EnvironmentListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_TRUE(listener->IsDeferred());
    EXPECT_EQ(filter->SelectEax2Reverb(), S_OK);
    EXPECT_EQ(filter->SelectEax1Reverb(), S_OK);
    EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_I3DL2)) << "a deferred environment keeps its model";
    RenderingPeriod();
    EXPECT_EQ(listener->Params().Room, -1000);
}

TEST_F(EnvironmentReverb, EaxSelectionsSwitchTheModelAndLoadItsDefaults) {
    EXPECT_EQ(filter->SelectEax2Reverb(), E_NOTIMPL) << "no graph yet";
    Build();
    EXPECT_EQ(filter->GetReverbListener(REVERB_MODEL_EAX1), nullptr);
    ASSERT_EQ(filter->SelectEax2Reverb(), S_OK);
    CEnvironmentListener *listener = filter->GetReverbListener(REVERB_MODEL_EAX2);
    ASSERT_NE(listener, nullptr);
    listener->StageEax2Changes();
    EXPECT_EQ(listener->Params().Reflections, -2602) << "the generic room";
    EXPECT_EQ(listener->Params().Reverb, 200);
    EXPECT_GT(RenderingPeriod(), 0u);

    ASSERT_EQ(filter->SelectEax1Reverb(), S_OK);
    EXPECT_EQ(filter->GetReverbModel(), ULONG(REVERB_MODEL_EAX1));
    EXPECT_EQ(filter->GetReverbListener(REVERB_MODEL_EAX2), nullptr);
    listener->CommitEax1();
    EXPECT_EQ(listener->Params().Room, -602) << "EAX 1.0 generic";
    EXPECT_GT(RenderingPeriod(), 0u) << "an existing listener switches without a rebuild";
    EXPECT_EQ(filter->EnvironmentListener(), listener);
}

TEST_F(EnvironmentReverb, FailedFirstSwitchLeavesTheGraphRendering) {
    // Every allocation the switch makes fails once in turn, on a fresh filter each time: a switch
    // that fails leaves no listener and a graph that renders; one that gets by without the
    // allocation (an output stage left out) has its listener and renders too.
    int failures = 0;
    bool clean = false;
    for (uint64_t n = 1; n < 600 && !clean; ++n) {
        Drop();
        Make();
        Build();
        const uint64_t injected = km::pool::InjectedFailures();
        km::pool::FailNthAllocation(n);
        const HRESULT hr = reverb->SetEnvironment(&kHall, 2);
        clean = km::pool::InjectedFailures() == injected;
        km::pool::FailNthAllocation(0);
        if (FAILED(hr)) {
            ++failures;
            EXPECT_EQ(filter->EnvironmentListener(), nullptr) << "allocation " << n;
            EXPECT_EQ(filter->ReverbSendMixer(), nullptr) << "allocation " << n;
        } else {
            EXPECT_EQ(filter->GetReverbModel(), ULONG(REVERB_MODEL_I3DL2)) << "allocation " << n;
        }
        ASSERT_TRUE(filter->IsGraphBuilt()) << "allocation " << n;
        ASSERT_GT(RenderingPeriod(), 0u) << "allocation " << n << ": never a silent output";
    }
    EXPECT_TRUE(clean) << "the sweep reached a switch without failures";
    EXPECT_GT(failures, 2);
}

TEST_F(EnvironmentReverb, ReverbSendsTapTheReverbSendMixer) {
    Build();
    CReverbSend *send = new CReverbSend();
    send->Reset();
    ASSERT_EQ(send->Init(22050, 64, 1), 1u);
    EXPECT_EQ(filter->AddReverbSendTap(send, 22050), E_FAIL) << "no reverb-send mixer without a listener";
    ASSERT_EQ(reverb->SetEnvironment(&kHall, 2), S_OK);
    EXPECT_EQ(filter->AddReverbSendTap(send, 22050), S_OK);
    EXPECT_EQ(filter->ReverbSendMixer()->HasSlot(22050), TRUE);
    EXPECT_EQ(send->Release(), 0u) << "the tap goes with the send";
}

}  // namespace
