// The effect interfaces of the effects filter: what each stores in the engine parameter block,
// the change marks it raises, what reaches a running output stream, and what is refused.
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "builtin_virtualizers.h"
#include "dsp_memory.h"
#include "effects_filter.h"
#include "km/control.h"
#include "output_graph_fixture.h"

namespace {

constexpr LONG dB(double value) {
    return LONG(value * 65536.0);
}
constexpr float kTiny = 1.1920929e-7f;  // 2^-23

class EffectInterfaces : public graphtest::FilterFixture {
protected:
    template <class Interface>
    Interface *Get(REFIID iid) {
        Interface *itf = nullptr;
        EXPECT_EQ(control->QueryInterface(iid, reinterpret_cast<void **>(&itf)), S_OK);
        if (itf != nullptr) itf->Release();  // lives as long as the filter
        return itf;
    }
    CEngineParams *Engine() { return filter->EngineParams(); }
    void Build(ULONG speakerConfig) {
        ConfigureAsMiniport();
        ASSERT_EQ(control->Initialize(48000, speakerConfig, 0), S_OK);
        ASSERT_NE(filter->OutputStream(), nullptr);
    }
    // Change marks cleared, so that a case sees only what it raised.
    void ClearMarks() {
        Engine()->KaraokeChangeBits = 0;
        Engine()->BassChangeBits = 0;
        Engine()->EqChangeBits = 0;
        Engine()->ShifterDirty = 0;
        Engine()->ChannelVolumeDirty = 0;
        Engine()->Pl2xDirty = 0;
        Engine()->NeoDirty = 0;
        Engine()->ReverbReturnChanged = 0;
    }
};

TEST_F(EffectInterfaces, EverySetterStoresItsValueAndRaisesItsMark) {
    auto *karaoke = Get<IKaraoke>(IID_IKaraoke);
    auto *bass = Get<IBassManagement>(IID_IBassManagement);
    auto *calvira = Get<ICalvira>(IID_ICalvira);
    auto *shifter = Get<IVirtualSpeakerPosition>(IID_IVirtualSpeakerPosition);
    auto *eq = Get<IEqualizer>(IID_IEqualizer);
    auto *neo = Get<INeoDecoder>(IID_INeoDecoder);
    auto *matrix = Get<IMatrixDecoder>(IID_IMatrixDecoder);
    auto *reverb = Get<IGlobalReverb>(IID_IGlobalReverb);
    auto *headphone = Get<IHeadphoneVirtualizer>(IID_IHeadphoneVirtualizer);
    auto *speaker = Get<ISpeakerVirtualizer>(IID_ISpeakerVirtualizer);
    auto *auxA = Get<IAuxProcessorA>(IID_IAuxProcessorA);
    auto *auxB = Get<IAuxProcessorB>(IID_IAuxProcessorB);
    auto *auxC = Get<IAuxProcessorC>(IID_IAuxProcessorC);
    auto *settings = Get<IEffectsFilterSettings>(IID_IEffectsFilterSettings);
    auto *option = Get<IFilterOption>(IID_IFilterOption);
    CEngineParams *e = Engine();

    struct Case {
        const char *name;
        std::function<HRESULT()> call;
        std::function<bool()> stored;
        LONG volatile *mark;  // null: no mark
        LONG expected;
    };
    Pl2xParam pl2x = {1, 3, 5, 4, 2};
    const NeoParam neoRecord = {1, 2, 0.75f, 6};
    const std::vector<Case> cases = {
        {"karaoke on", [&] { return karaoke->EnableKaraoke(0); }, [&] { return e->EnableKaraoke == 0; },
         &e->KaraokeChangeBits, 0x1},
        {"key shift on", [&] { return karaoke->EnableKeyShift(1); }, [&] { return e->EnableKeyShift == 1; },
         &e->KaraokeChangeBits, 0x2},
        {"key shift level", [&] { return karaoke->SetKeyShiftLevel(5); }, [&] { return e->KeyShiftLevel == 5; },
         &e->KaraokeChangeBits, 0x4},
        {"vocal cancel on", [&] { return karaoke->EnableVocalCancel(1); }, [&] { return e->EnableVocalCancel == 1; },
         &e->KaraokeChangeBits, 0x8},
        {"vocal cancel level", [&] { return karaoke->SetVocalCancelLevel(70); },
         [&] { return e->VocalCancelLevel == 70; }, &e->KaraokeChangeBits, 0x10},
        {"bass modes", [&] { return bass->SetBassManagement(3, 9); },
         [&] { return e->BassMode == 3 && e->BassSecond == 9; }, &e->BassChangeBits, 0x1},
        {"crossover", [&] { return bass->SetCrossoverFrequency(80); }, [&] { return e->CrossoverFrequency == 80; },
         &e->BassChangeBits, 0x2},
        {"speaker size", [&] { return bass->SetSpeakerSize(6, 1); }, [&] { return e->SpeakerSize[6] == 1; },
         &e->BassChangeBits, 0x4},
        {"channel pair of index 3 lands in slot 7", [&] { return bass->SetChannelPair(3, 0.25f, 0.5f); },
         [&] { return e->ChannelPairFirst[7] == 0.25f && e->ChannelPairSecond[7] == 0.5f; }, &e->BassChangeBits, 0x8},
        {"compensation", [&] { return bass->SetSpeakerCompensation(1); }, [&] { return e->SpeakerCompensation == 1; },
         &e->BassChangeBits, 0x10},
        {"delays", [&] { return bass->SetDelays(5, 10, 15); },
         [&] { return e->DelayCentre == 5 && e->DelaySide == 10 && e->DelayBack == 15; }, &e->BassChangeBits, 0x20},
        {"crossover through the control interface", [&] { return control->SetBassManagement(2, 1); },
         [&] { return e->BassMode == 2 && e->BassSecond == 1; }, &e->BassChangeBits, 0x1},
        {"automatic volume", [&] { return calvira->SetCalvira(1); }, [&] { return e->CalviraParams == 1; }, nullptr, 0},
        {"master level", [&] { return calvira->SetMasterLevel(dB(-7)); }, [&] { return e->MasterLevel == dB(-7); },
         &e->ChannelVolumeDirty, -1},
        {"shifter on", [&] { return shifter->Enable(1); }, [&] { return e->EnableWexal3D == 1; }, &e->ShifterDirty, -1},
        {"equaliser on", [&] { return eq->Enable(1); }, [&] { return e->EqEnable == 1; }, nullptr, 0},
        {"neo record", [&] { return neo->SetParams(&neoRecord); },
         [&] { return std::memcmp(&e->Neo, &neoRecord, sizeof(neoRecord)) == 0; }, &e->NeoDirty, -1},
        {"neo mode", [&] { return neo->SetMode(3); }, [&] { return e->NeoModeValue == 3; }, nullptr, 0},
        {"matrix record", [&] { return matrix->SetParams(&pl2x); },
         [&] {
             Pl2xParam back = {};
             return matrix->GetParams(&back) == S_OK && back.Mode == 3 && back.Dimension == 5 &&
                    back.CentreWidth == 4 && back.Panorama == 2 && (pl2x.Panorama & 0x80000000u) != 0;
         },
         &e->Pl2xDirty, -1},
        {"reverb return", [&] { return reverb->SetReturnLevels(dB(-3), dB(-6)); },
         [&] { return e->ReverbReturnFront == dB(-3) && e->ReverbReturnRear == dB(-6) && e->ReverbReturnChanged == 1; },
         nullptr, 0},
        {"headphone virtualiser without a stream", [&] { return headphone->Enable(1); },
         [&] { return e->DHEnable == 1; }, nullptr, 0},
        {"headphone room", [&] { return headphone->SetRoom(3); }, [&] { return e->DHRoom == 3; }, nullptr, 0},
        {"speaker virtualiser without a stream", [&] { return speaker->Enable(1); }, [&] { return e->DVSEnable == 1; },
         nullptr, 0},
        {"speaker mode", [&] { return speaker->SetMode(2); }, [&] { return e->DVSMode == 2; }, nullptr, 0},
        {"headphone centre", [&] { return auxA->SetCentreEnable(1) | auxA->SetCentreAmount(0.3f); },
         [&] { return e->HeadphoneCentreOn == 1 && e->HeadphoneCentreAmount == 0.3f; }, nullptr, 0},
        {"headphone bass", [&] { return auxA->SetBassEnable(1) | auxA->SetBassLevel(0.6f); },
         [&] { return e->HeadphoneBassOn == 1 && e->HeadphoneBassLevel == 0.6f; }, nullptr, 0},
        {"speaker spread, centre and bass",
         [&] {
             return auxB->SetSpread(10.0f) | auxB->SetCentreEnable(1) | auxB->SetCentreAmount(0.2f) |
                    auxB->SetBassEnable(1) | auxB->SetBassLevel(0.9f);
         },
         [&] {
             return e->SpeakerSpread == 10.0f && e->SpeakerCentreOn == 1 && e->SpeakerCentreAmount == 0.2f &&
                    e->SpeakerBassOn == 1 && e->SpeakerBassLevel == 0.9f;
         },
         nullptr, 0},
        {"post filter set", [&] { return auxC->SetPostFilterSet(2) | auxC->SetValue(-4); },
         [&] { return e->PostFilterSet == 2 && e->AuxValue == -4; }, nullptr, 0},
        {"settings values", [&] { return settings->SetValue0(7) | settings->SetValue1(8) | settings->SetValue2(9); },
         [&] {
             return filter->SettingsValue(0) == 7 && filter->SettingsValue(1) == 8 && filter->SettingsValue(2) == 9;
         },
         nullptr, 0},
        {"filter option", [&] { return option->SetOption(1); }, [&] { return filter->FilterOption() == 1; }, nullptr,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ClearMarks();
        EXPECT_EQ(c.call(), S_OK);
        EXPECT_TRUE(c.stored());
        if (c.mark != nullptr) {
            EXPECT_EQ(*c.mark, c.expected);
        }
    }
}

TEST_F(EffectInterfaces, RefusedValuesLeaveTheEngineAsItWas) {
    auto *shifter = Get<IVirtualSpeakerPosition>(IID_IVirtualSpeakerPosition);
    auto *eq = Get<IEqualizer>(IID_IEqualizer);
    auto *bass = Get<IBassManagement>(IID_IBassManagement);
    auto *auxB = Get<IAuxProcessorB>(IID_IAuxProcessorB);
    auto *matrix = Get<IMatrixDecoder>(IID_IMatrixDecoder);
    auto *neo = Get<INeoDecoder>(IID_INeoDecoder);
    auto *reverb = Get<IGlobalReverb>(IID_IGlobalReverb);
    LONG gain = 0;
    const std::vector<std::pair<const char *, std::function<HRESULT()>>> refused = {
        {"speaker index 8", [&] { return shifter->SetSpeakerPosition(8, 1, 0, 0); }},
        {"reference distance 0", [&] { return shifter->SetReferenceDistance(0.0f); }},
        {"reference distance 2^-23", [&] { return shifter->SetReferenceDistance(kTiny); }},
        {"negative reference distance", [&] { return shifter->SetReferenceDistance(-1.0f); }},
        {"reference distance NaN", [&] { return shifter->SetReferenceDistance(std::nanf("")); }},
        {"gain of index 8", [&] { return shifter->GetSpeakerGain(8, &gain); }},
        {"gain without a place to put it", [&] { return shifter->GetSpeakerGain(0, nullptr); }},
        {"band 10 on every channel", [&] { return eq->SetAllChannels(10, dB(3)); }},
        {"band 10", [&] { return eq->SetBand(0, 10, dB(3)); }},
        {"channel 8", [&] { return eq->SetBand(8, 0, dB(3)); }},
        {"speaker size of channel 8", [&] { return bass->SetSpeakerSize(8, 1); }},
        {"channel pair 8", [&] { return bass->SetChannelPair(8, 1.0f, 1.0f); }},
        {"spread 10.5", [&] { return auxB->SetSpread(10.5f); }},
        {"spread below 0", [&] { return auxB->SetSpread(-0.1f); }},
        {"spread NaN", [&] { return auxB->SetSpread(std::nanf("")); }},
        {"null matrix record", [&] { return matrix->SetParams(nullptr); }},
        {"null neo record", [&] { return neo->SetParams(nullptr); }},
        {"stored environment without a block", [&] { return reverb->SetEnvironment(nullptr, 2); }},
    };
    std::vector<UCHAR> before(sizeof(CEngineParams));
    std::memcpy(before.data(), Engine(), before.size());
    for (const auto &[name, call] : refused) {
        EXPECT_EQ(call(), E_INVALIDARG) << name;
        EXPECT_EQ(std::memcmp(before.data(), Engine(), before.size()), 0) << name;
    }
    EXPECT_EQ(gain, 0);
}

TEST_F(EffectInterfaces, SpeakerPositionsGiveDirectionDistanceAndGain) {
    auto *shifter = Get<IVirtualSpeakerPosition>(IID_IVirtualSpeakerPosition);
    CEngineParams *e = Engine();
    const LONG maxGain = LONG(20.0 * std::log10(2.37) * 65536.0);
    struct Case {
        ULONG index, slot;
        float x, y, z;
        float azimuth, elevation, distance;
        LONG gain;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, kTiny, maxGain},  // at the listener: straight ahead, loudest
        {3, 7, 1, 0, 0, 90, 0, 1, 0},           // to the right, at the reference distance
        {4, 2, -1, 0, -1, -135, 0, std::sqrt(2.0f), LONG(20.0 * std::log10(0.5) * 65536.0)},  // rear left
        {2, 4, 0, 2, 0, 0, 90, 2, LONG(20.0 * std::log10(0.25) * 65536.0)},                   // overhead
        {7, 6, 0, 0, 0.5f, 0, 0, 0.5f, maxGain},  // nearer than the reference: capped
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_EQ(shifter->SetSpeakerPosition(c.index, c.x, c.y, c.z), S_OK);
        EXPECT_NEAR(e->Azimuth[c.slot], c.azimuth, 1e-4);
        EXPECT_NEAR(e->Elevation[c.slot], c.elevation, 1e-4);
        EXPECT_FLOAT_EQ(e->Distance[c.slot], c.distance);
        EXPECT_NEAR(e->DistanceGain[c.slot], c.gain, 1);
        LONG gain = 1;
        ASSERT_EQ(shifter->GetSpeakerGain(c.index, &gain), S_OK);
        EXPECT_EQ(gain, e->DistanceGain[c.slot]);
    }
    EXPECT_FLOAT_EQ(e->DistanceFactor[0], 2.37f);

    // Twice the reference distance: the speaker at 1 is capped, the one at 2 comes to 0 dB.
    ASSERT_EQ(shifter->SetReferenceDistance(2.0f), S_OK);
    EXPECT_EQ(e->DistanceGain[7], maxGain);
    EXPECT_NEAR(e->DistanceGain[4], 0, 1);
    EXPECT_EQ(e->DistanceGain[0], maxGain) << "a speaker at the listener stays at the cap";
}

TEST_F(EffectInterfaces, SpeakerPositionsReachTheRunningShifter) {
    Build(kSpeakerMode51);
    auto *shifter = Get<IVirtualSpeakerPosition>(IID_IVirtualSpeakerPosition);
    outtest::Log().positions.clear();
    ASSERT_EQ(shifter->SetSpeakerPosition(3, 1, 0, 0), S_OK);
    EXPECT_EQ(outtest::Log().positions, std::vector<ULONG>{7});
    outtest::Log().positions.clear();
    ASSERT_EQ(shifter->SetReferenceDistance(1.5f), S_OK);
    EXPECT_EQ(outtest::Log().positions, (std::vector<ULONG>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(EffectInterfaces, EqualizerTakesThePositiveMeanOffAndMarksTheLayoutsChannels) {
    Build(kSpeakerMode51);
    auto *eq = Get<IEqualizer>(IID_IEqualizer);
    CEngineParams *e = Engine();
    e->EqChangeBits = 0;
    ASSERT_EQ(eq->SetAllChannels(3, dB(6)), S_OK);
    const LONG mean = dB(6) / 10;  // 0.6 dB, integer division
    for (ULONG ch = 0; ch < 8; ++ch) {
        for (ULONG band = 0; band < 10; ++band) {
            EXPECT_EQ(e->EqApplied[ch][band], band == 3 ? dB(6) - mean : -mean) << ch << "/" << band;
        }
    }
    EXPECT_EQ(e->EqChangeBits, 0x3F) << "six channels in 5.1";

    // A change of one channel adds its bit: the others' new gains must still reach the stage.
    ASSERT_EQ(eq->SetBand(2, 5, dB(-8)), S_OK);
    EXPECT_EQ(e->EqChangeBits, 0x3F);
    e->EqChangeBits = 0;
    ASSERT_EQ(eq->SetBand(7, 5, dB(-8)), S_OK);
    EXPECT_EQ(e->EqChangeBits, 0x80);
    // Channel 2 now has a negative mean (6 - 8 = -2 dB over ten bands): nothing is taken off.
    EXPECT_EQ(e->EqApplied[2][3], dB(6));
    EXPECT_EQ(e->EqApplied[2][5], dB(-8));
    EXPECT_EQ(e->EqApplied[2][0], 0);
}

TEST_F(EffectInterfaces, EqualizerMarksFollowTheSpeakerConfiguration) {
    const std::pair<ULONG, LONG> configs[] = {{1, 0x3}, {3, 0xF}, {4, 0x3}, {5, 0xF}, {7, 0xFF}, {19, 0xF}, {20, 0x3}};
    for (const auto &[config, bits] : configs) {
        SCOPED_TRACE(config);
        Drop();
        host.Reset();
        Make();
        Build(config);
        Engine()->EqChangeBits = 0;
        ASSERT_EQ(Get<IEqualizer>(IID_IEqualizer)->SetAllChannels(0, dB(1)), S_OK);
        EXPECT_EQ(Engine()->EqChangeBits, bits);
    }
}

TEST_F(EffectInterfaces, VirtualizersActOnTheStreamOnlyInTheirOwnLayout) {
    struct Case {
        ULONG config;
        bool headphone;
        HRESULT result;
    };
    // No virtualiser can be made here (no data file): in its own layout the switch is refused.
    const Case cases[] = {
        {kSpeakerModeHeadphones, true, E_OUTOFMEMORY}, {kSpeakerMode51, true, S_OK},
        {kSpeakerModeStereo, false, E_OUTOFMEMORY},    {kSpeakerModeStereoAlt, false, S_OK},
        {kSpeakerModeHeadphones, false, S_OK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.config << (c.headphone ? " headphone" : " speaker"));
        Drop();
        host.Reset();
        Make();
        Build(c.config);
        CEngineParams *e = Engine();
        ULONG *value = c.headphone ? &e->DHEnable : &e->DVSEnable;
        HRESULT hr = c.headphone ? Get<IHeadphoneVirtualizer>(IID_IHeadphoneVirtualizer)->Enable(1)
                                 : Get<ISpeakerVirtualizer>(IID_ISpeakerVirtualizer)->Enable(1);
        EXPECT_EQ(hr, c.result);
        EXPECT_EQ(*value, c.result == S_OK ? 1u : 0u);
        // Off always succeeds.
        hr = c.headphone ? Get<IHeadphoneVirtualizer>(IID_IHeadphoneVirtualizer)->Enable(0)
                         : Get<ISpeakerVirtualizer>(IID_ISpeakerVirtualizer)->Enable(0);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(*value, 0u);
    }
}

TEST_F(EffectInterfaces, AutomaticVolumeSwitchReachesTheRunningStream) {
    Build(kSpeakerModeStereo);
    auto *calvira = Get<ICalvira>(IID_ICalvira);
    ASSERT_EQ(calvira->SetCalvira(1), S_OK);
    EXPECT_EQ(outtest::Log().autoEnable, 1u);
    ASSERT_EQ(calvira->SetCalvira(0), S_OK);
    EXPECT_EQ(outtest::Log().autoEnable, 0u);
    EXPECT_EQ(Engine()->CalviraParams, 0u);
}

// The first switch-on makes the object; without memory the switch stays off and says so, and a
// later switch-on tries again. Off keeps the object.
TEST_F(EffectInterfaces, BuiltInVirtualizersAreMadeOnTheirFirstSwitchOn) {
    InstallDspMemoryCallbacks();
    auto *auxA = Get<IAuxProcessorA>(IID_IAuxProcessorA);
    auto *auxB = Get<IAuxProcessorB>(IID_IAuxProcessorB);
    constexpr uint32_t kTag = 0x4B6C4276;
    km::pool::FailTag(kTag);
    EXPECT_EQ(auxA->Enable(1), E_OUTOFMEMORY);
    EXPECT_EQ(auxB->Enable(1), E_OUTOFMEMORY);
    km::pool::ClearFaults();
    EXPECT_EQ(Engine()->BuiltinHeadphoneEnable, 0u);
    EXPECT_EQ(Engine()->BuiltinSpeakerEnable, 0u);
    EXPECT_EQ(Engine()->BuiltinHeadphone, nullptr);
    EXPECT_EQ(Engine()->BuiltinSpeaker, nullptr);

    EXPECT_EQ(auxA->Enable(1), S_OK);
    EXPECT_EQ(auxB->Enable(1), S_OK);
    EXPECT_EQ(Engine()->BuiltinHeadphoneEnable, 1u);
    EXPECT_EQ(Engine()->BuiltinSpeakerEnable, 1u);
    CBuiltinHeadphoneVirtualizer *headphone = Engine()->BuiltinHeadphone;
    CBuiltinSpeakerVirtualizer *speaker = Engine()->BuiltinSpeaker;
    ASSERT_NE(headphone, nullptr);
    ASSERT_NE(speaker, nullptr);
    EXPECT_EQ(km::pool::LiveBlocks(kTag), 2u);

    EXPECT_EQ(auxA->Enable(0), S_OK);
    EXPECT_EQ(auxB->Enable(0), S_OK);
    EXPECT_EQ(Engine()->BuiltinHeadphoneEnable, 0u);
    EXPECT_EQ(Engine()->BuiltinSpeakerEnable, 0u);
    EXPECT_EQ(Engine()->BuiltinHeadphone, headphone);
    EXPECT_EQ(Engine()->BuiltinSpeaker, speaker);
    EXPECT_EQ(auxA->Enable(1), S_OK);
    EXPECT_EQ(Engine()->BuiltinHeadphone, headphone);
    EXPECT_EQ(km::pool::LiveBlocks(kTag), 2u);
}

TEST_F(EffectInterfaces, GlobalReverbKeepsTheEnvironmentForTheReverb) {
    auto *reverb = Get<IGlobalReverb>(IID_IGlobalReverb);
    I3dl2ListenerBlock block = I3dl2ListenerDefaults;
    block.Room = -1000;
    block.DecayTime = 2.5f;
    // Without an output graph there is no reverb to apply it to: the block is kept.
    EXPECT_EQ(reverb->SetEnvironment(&block, 3), E_NOTIMPL);
    EXPECT_TRUE(filter->IsEnvironmentDeferred());
    EXPECT_TRUE(filter->UsesStoredI3dl2());
    EXPECT_EQ(std::memcmp(&filter->StoredI3dl2(), &block, sizeof(block)), 0);
    EXPECT_EQ(filter->EnvironmentListener(), nullptr);

    // The build takes the kept block into the environment listener.
    Build(kSpeakerMode51);
    Period();  // commits the environment
    ASSERT_NE(filter->EnvironmentListener(), nullptr);
    EXPECT_EQ(filter->GetReverbModel(), ULONG(REVERB_MODEL_I3DL2));
    EXPECT_FALSE(filter->EnvironmentListener()->IsDeferred()) << "initialisation starts undeferred";
    EXPECT_EQ(filter->EnvironmentListener()->Params().Room, -1000);
    EXPECT_EQ(filter->EnvironmentListener()->Params().DecayTime, 2.5f);

    EXPECT_EQ(reverb->SetEnvironment(&block, 0), S_OK);
    EXPECT_FALSE(filter->IsEnvironmentDeferred());
    EXPECT_FALSE(filter->UsesStoredI3dl2());
    EXPECT_EQ(std::memcmp(&filter->StoredI3dl2(), &I3dl2ListenerDefaults, sizeof(block)), 0);
    EXPECT_FALSE(filter->EnvironmentListener()->IsDeferred());
}

}  // namespace
