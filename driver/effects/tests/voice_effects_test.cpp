// The two voice processors of the capture path, made by the effects filter as the parameter objects
// make them: the voice comes back exactly one 128-frame chunk late whatever the caller's block
// sizes, the voice-changer presets reach the key shifter and the voice reverb with their values,
// the modes decide what runs, and a tone comes back at the shifted pitch.
#include <cmath>
#include <string>
#include <vector>

#include "environment_listener.h"
#include "gain_conversions.h"
#include "km/control.h"
#include "key_shifter.h"
#include "mic_effect.h"
#include "output_graph_fixture.h"
#include "signal_measure.h"
#include "vocal_effect.h"
#include "voice_reverb.h"

namespace {

constexpr LONG kDb = 65536;

// The gain table's value at a whole decibel, as a send level (x 16): round(2^18 x 10^(d/20)) / 256.
ULONG SendAt(int decibels) {
    return ULONG(std::lround(262144.0 * std::pow(10.0, decibels / 20.0)) >> 8) * 16;
}

class VoiceEffects : public graphtest::FilterFixture {
protected:
    void TearDown() override {
        if (mic_ != nullptr) {
            EXPECT_EQ(static_cast<IMicEffect *>(mic_)->Release(), 0u);
        }
        // The filter keeps the vocal effect's EAX interface until it goes itself.
        if (vocal_ != nullptr) {
            EXPECT_EQ(static_cast<IVocalEffectControl *>(vocal_)->Release(), 1u);
        }
        FilterFixture::TearDown();
    }
    CMicEffect *Mic() {
        if (mic_ == nullptr) {
            PVOID out = nullptr;
            EXPECT_EQ(control->CreateMicEffect(&out), S_OK);
            mic_ = static_cast<CMicEffect *>(static_cast<IMicEffect *>(out));
        }
        return mic_;
    }
    CVocalEffect *Vocal() {
        if (vocal_ == nullptr) {
            PVOID out = nullptr;
            EXPECT_EQ(control->CreateVocalEffect(&out), S_OK);
            vocal_ = static_cast<CVocalEffect *>(static_cast<IVocalEffectControl *>(out));
            EXPECT_NE(filter->VocalEffect(), nullptr) << "the filter keeps the EAX interface";
        }
        return vocal_;
    }
    // Interleaved stereo through Process16 (or Process32, the samples in the upper 16 bits) in calls
    // of the given sizes, repeated until done.
    template <class Effect>
    static std::vector<SHORT> Run(Effect *effect, std::vector<SHORT> frames, const std::vector<LONG> &calls,
                                  bool wide = false) {
        const LONG total = LONG(frames.size() / 2);
        std::vector<LONG> wideFrames(frames.size());
        for (size_t i = 0; i < frames.size(); ++i) wideFrames[i] = LONG(frames[i]) * 65536 + 0x1234;
        size_t c = 0;
        for (LONG at = 0; at < total; ++c) {
            LONG n = calls[c % calls.size()];
            if (n > total - at) n = total - at;
            if (wide) {
                EXPECT_EQ(effect->Process32(wideFrames.data() + 2 * at, n, 1), S_OK);
            } else {
                EXPECT_EQ(effect->Process16(frames.data() + 2 * at, n, 1), S_OK);
            }
            at += n;
        }
        if (wide) {
            for (size_t i = 0; i < frames.size(); ++i) {
                EXPECT_EQ(wideFrames[i] & 0xFFFF, 0) << "sample " << i << ": the lower bits are not cleared";
                frames[i] = SHORT(wideFrames[i] >> 16);
            }
        }
        return frames;
    }
    static std::vector<SHORT> Tone(double hz, double amplitude, size_t frames) {
        std::vector<SHORT> out(2 * frames);
        for (size_t i = 0; i < frames; ++i)
            out[2 * i] = out[2 * i + 1] = SHORT(std::lround(amplitude * std::sin(2 * testnodes::kPi * hz * i / 48000.0)));
        return out;
    }

    CMicEffect *mic_ = nullptr;
    CVocalEffect *vocal_ = nullptr;
};

// ---- Latency

struct LatencyCase {
    const char *name;
    bool vocal;
    std::vector<LONG> calls;
    bool wide = false;  // through Process32
};

class VoiceLatency : public VoiceEffects, public ::testing::WithParamInterface<LatencyCase> {};

// With a silent echo (send level 0) the output is the dry voice, scaled by 7/8, exactly 128 frames
// late; before that, silence.
TEST_P(VoiceLatency, TheVoiceComesBackOneChunkLate) {
    const LatencyCase &c = GetParam();
    std::vector<SHORT> in(2 * 700);
    for (size_t i = 0; i < 700; ++i) {
        in[2 * i] = SHORT(int(i * 37 % 2001) - 1000);
        in[2 * i + 1] = SHORT(-in[2 * i] / 2);
    }
    std::vector<SHORT> out;
    if (c.vocal) {
        ASSERT_EQ(Vocal()->SetEchoGain(-96 * kDb), S_OK);
        ASSERT_EQ(Vocal()->EnableEcho(1), S_OK);
        out = Run(Vocal(), in, c.calls, c.wide);
    } else {
        ASSERT_EQ(Mic()->SetEchoGain(-96 * kDb), S_OK);
        ASSERT_EQ(Mic()->SetMode(kMicEffectModeEcho), S_OK);
        ASSERT_EQ(Mic()->Enable(1), S_OK);
        out = Run(Mic(), in, c.calls, c.wide);
    }
    for (size_t i = 0; i < 2 * 128; ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
    for (size_t i = 2 * 128; i < out.size(); ++i) ASSERT_EQ(out[i], (in[i - 2 * 128] * 7) >> 3) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Splits, VoiceLatency,
                         ::testing::Values(LatencyCase{"MicWholeChunks", false, {128}},
                                           LatencyCase{"Mic100Then28", false, {100, 28}},
                                           LatencyCase{"MicOddSizes", false, {1, 127, 300, 5}},
                                           LatencyCase{"MicOneCall", false, {700}},
                                           LatencyCase{"Vocal100Then28", true, {100, 28}},
                                           LatencyCase{"VocalOddSizes", true, {3, 250, 77}},
                                           LatencyCase{"MicWide", false, {1, 127, 300, 5}, true},
                                           LatencyCase{"VocalWide", true, {3, 250, 77}, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Microphone effect

// Each voice-changer preset sets the voice reverb's send from its level and the key shifter from
// its shift, whether chosen before or after the effect starts.
struct PresetCase {
    ULONG preset;
    int levelDb;
    LONG shift;
};

class MicPresets : public VoiceEffects, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(MicPresets, ReachTheKeyShifterAndTheVoiceReverb) {
    const PresetCase &c = GetParam();
    ASSERT_EQ(Mic()->SetMode(kMicEffectModeVoiceChanger), S_OK);
    ASSERT_EQ(Mic()->SetPreset(c.preset), S_OK);
    ASSERT_EQ(Mic()->Enable(1), S_OK);
    ASSERT_NE(Mic()->KeyShifter(), nullptr);
    ASSERT_NE(Mic()->VoiceReverb(), nullptr);
    EXPECT_EQ(Mic()->VoiceReverb()->SendLevel(), SendAt(c.levelDb));
    EXPECT_EQ(Mic()->KeyShifter()->Level(), c.shift);
    EXPECT_TRUE(Mic()->IsKeyShiftOn());
    EXPECT_TRUE(Mic()->IsEchoOn());

    const ULONG other = (c.preset + 1) % kMicEffectPresetCount;
    ASSERT_EQ(Mic()->SetPreset(other), S_OK);
    ASSERT_EQ(Mic()->SetPreset(c.preset), S_OK);
    EXPECT_EQ(Mic()->VoiceReverb()->SendLevel(), SendAt(c.levelDb));
    EXPECT_EQ(Mic()->KeyShifter()->Level(), c.shift);
}

INSTANTIATE_TEST_SUITE_P(Table, MicPresets,
                         ::testing::Values(PresetCase{0, -96, 0}, PresetCase{1, 0, -6}, PresetCase{2, 5, 10},
                                           PresetCase{3, 0, -3}, PresetCase{4, 0, 5}),
                         [](const auto &info) { return "Preset" + std::to_string(info.param.preset); });

TEST_F(VoiceEffects, MicSettersClampAndRefuse) {
    const struct {
        int db;
        ULONG send;
    } gains[] = {{20, 0xFFFF}, {0, 0x4000}, {-6, SendAt(-6)}, {12, SendAt(12)}};
    for (const auto &g : gains) {
        ASSERT_EQ(Mic()->SetEchoGain(g.db * kDb), S_OK);
        EXPECT_EQ(Mic()->EchoSendLevel(), g.send) << g.db << " dB";
    }
    const struct {
        LONG asked, kept;
    } shifts[] = {{20, 12}, {-20, -12}, {7, 7}};
    for (const auto &s : shifts) {
        ASSERT_EQ(Mic()->SetKeyShift(s.asked), S_OK);
        EXPECT_EQ(Mic()->KeyShift(), s.kept);
    }
    ASSERT_EQ(Mic()->SetMode(kMicEffectModeVoiceChanger), S_OK);
    EXPECT_EQ(Mic()->SetMode(2), E_INVALIDARG);
    EXPECT_EQ(Mic()->Mode(), LONG(kMicEffectModeVoiceChanger));
    ASSERT_EQ(Mic()->SetPreset(3), S_OK);
    EXPECT_EQ(Mic()->SetPreset(5), E_INVALIDARG);
    EXPECT_EQ(Mic()->Preset(), 3);
}

// Enable builds the processors once and frees them when switched off; a preset chosen in the echo
// mode sets the send until the next echo level.
TEST_F(VoiceEffects, MicEnableBuildsOnceAndPresetsOverrideTheEchoLevel) {
    ASSERT_EQ(Mic()->SetMode(kMicEffectModeEcho), S_OK);
    ASSERT_EQ(Mic()->SetEchoGain(-6 * kDb), S_OK);
    ASSERT_EQ(Mic()->Enable(1), S_OK);
    const CKeyShifter *shifter = Mic()->KeyShifter();
    ASSERT_NE(shifter, nullptr);
    ASSERT_EQ(Mic()->Enable(1), S_OK);
    EXPECT_EQ(Mic()->KeyShifter(), shifter);
    EXPECT_EQ(Mic()->VoiceReverb()->SendLevel(), SendAt(-6));
    EXPECT_FALSE(Mic()->IsKeyShiftOn());
    ASSERT_EQ(Mic()->SetPreset(2), S_OK);
    EXPECT_EQ(Mic()->VoiceReverb()->SendLevel(), SendAt(5));
    ASSERT_EQ(Mic()->SetEchoGain(-6 * kDb), S_OK);
    EXPECT_EQ(Mic()->VoiceReverb()->SendLevel(), SendAt(-6));

    ASSERT_EQ(Mic()->Enable(0), S_OK);
    EXPECT_FALSE(Mic()->IsEnabled());
    EXPECT_EQ(Mic()->KeyShifter(), nullptr);
    EXPECT_EQ(Mic()->VoiceReverb(), nullptr);
    std::vector<SHORT> block(256, 1234);
    ASSERT_EQ(Mic()->Process16(block.data(), 128, 1), S_OK);
    EXPECT_EQ(block[0], 1234) << "switched off: untouched";
}

// ---- Vocal effect

TEST_F(VoiceEffects, VocalFreshObjectLeavesTheVoiceAlone) {
    std::vector<SHORT> block(2 * 300);
    for (size_t i = 0; i < block.size(); ++i) block[i] = SHORT(i);
    const std::vector<SHORT> out = Run(Vocal(), block, {300});
    EXPECT_EQ(out, block);
    EXPECT_EQ(Vocal()->Mode(), ULONG(kVocalModeEcho));
}

// Whichever of its allocations fails, making the vocal effect either fails with nothing of it left
// and the filter keeps the effect it had, or gets by without that piece.
TEST_F(VoiceEffects, VocalCreationFailureLeavesNothingBehind) {
    int failures = 0;
    for (uint64_t n = 1;; ++n) {
        ASSERT_LT(n, 400u) << "the vocal effect's allocations never ended";
        const uint64_t injected = km::pool::InjectedFailures();
        const uint64_t engineBlocks = km::pool::LiveBlocks(ENGINE_POOL_TAG);
        const PUNKNOWN kept = filter->VocalEffect();
        km::pool::FailNthAllocation(n);
        PVOID out = nullptr;
        const HRESULT hr = control->CreateVocalEffect(&out);
        km::pool::ClearFaults();
        const bool met = km::pool::InjectedFailures() != injected;
        if (hr == S_OK) {
            ASSERT_NE(out, nullptr);
            static_cast<IVocalEffectControl *>(out)->Release();
            if (!met) break;  // past its last allocation
            continue;
        }
        ++failures;
        EXPECT_TRUE(met) << n;
        EXPECT_EQ(out, nullptr) << n;
        EXPECT_EQ(filter->VocalEffect(), kept) << n;
        EXPECT_EQ(km::pool::LiveBlocks(ENGINE_POOL_TAG), engineBlocks) << "allocation " << n << " failing";
    }
    EXPECT_GE(failures, 8);
}

// The voice-changer mode with filter and key shift: the preset's room reaches the voice reverb's
// listener at the next chunk, at unity send, and the key shifter takes the preset's shift.
TEST_F(VoiceEffects, VocalVoiceChangerPresetsReachTheReverbAndTheKeyShifter) {
    ASSERT_EQ(Vocal()->EnableFilter(1), S_OK);
    ASSERT_EQ(Vocal()->EnableKeyShift(1), S_OK);
    ASSERT_EQ(Vocal()->SetFilterPreset(2), S_OK);
    ASSERT_EQ(Vocal()->SetKeyShiftPreset(2), S_OK);
    EXPECT_FALSE(Vocal()->IsKeyShiftActive()) << "mode 3 has no key shift";
    ASSERT_EQ(Vocal()->SetMode(kVocalModeVoiceChanger, 0x1234), S_OK);
    EXPECT_TRUE(Vocal()->IsKeyShiftActive());
    EXPECT_TRUE(Vocal()->IsReverbActive());
    EXPECT_EQ(Vocal()->KeyShifter()->Level(), 10);
    EXPECT_EQ(Vocal()->VoiceReverb()->SendLevel(), 0x4000u);
    Run(Vocal(), std::vector<SHORT>(2 * 128, 100), {128});
    const ReverbParamBlock &room = Vocal()->VoiceReverb()->Listener()->Params();
    EXPECT_EQ(room.Room, -1000);
    EXPECT_EQ(room.RoomHF, -4000);
    EXPECT_FLOAT_EQ(room.DecayTime, 1.49f);
    EXPECT_EQ(room.Reflections, -449);
    EXPECT_EQ(room.Reverb, 1700);
    EXPECT_FLOAT_EQ(room.ReverbDelay, 0.03f);

    const LONG shifts[] = {0, -6, 10, -3, 5, 0, 0, 0};
    for (LONG p = 0; p < 8; ++p) {
        ASSERT_EQ(Vocal()->SetKeyShiftPreset(p), S_OK);
        EXPECT_EQ(Vocal()->KeyShifter()->Level(), shifts[p]) << "key-shift preset " << p;
    }
    ASSERT_EQ(Vocal()->SetKeyShiftPreset(2), S_OK);
    ASSERT_EQ(Vocal()->SetKeyShiftPreset(99), S_OK);
    EXPECT_EQ(Vocal()->KeyShifter()->Level(), 0) << "an index past the table shifts by nothing";
}

// Echo mode: the echo level's send; an EAX change is kept but not heard until the environment mode,
// which applies only the environment; mode 2 changes nothing and the echo switch works as in 3.
TEST_F(VoiceEffects, VocalModesDecideWhatReachesTheReverb) {
    ASSERT_EQ(Vocal()->SetEchoGain(-6 * kDb), S_OK);
    ASSERT_EQ(Vocal()->EnableEcho(1), S_OK);
    EXPECT_EQ(Vocal()->VoiceReverb()->SendLevel(), SendAt(-6));
    EXPECT_TRUE(Vocal()->IsReverbActive());

    CEnvironmentListener *listener = Vocal()->VoiceReverb()->Listener();
    const LONG roomBefore = listener->Eax2().Room;
    ASSERT_EQ(Vocal()->SetRoom(-2345), S_OK);
    ASSERT_EQ(Vocal()->SetEnvironment(12), S_OK);
    EXPECT_EQ(Vocal()->OwnEaxBlock().Room, -2345);
    EXPECT_EQ(listener->Eax2().Room, roomBefore) << "not in mode 0";
    ASSERT_EQ(Vocal()->EnableEnvironment(1), S_OK);
    ASSERT_EQ(Vocal()->SetMode(kVocalModeEnvironment, 0), S_OK);
    EXPECT_EQ(listener->Eax2().Environment, 12u);
    EXPECT_EQ(listener->Eax2().Room, roomBefore) << "only the environment is applied";
    EXPECT_EQ(Vocal()->VoiceReverb()->SendLevel(), 0x4000u);
    ASSERT_EQ(Vocal()->SetRoom(-2000), S_OK);
    EXPECT_EQ(listener->Eax2().Room, -2000) << "in mode 0 it reaches the listener";

    ASSERT_EQ(Vocal()->SetMode(kVocalModeIdle, 0), S_OK);
    EXPECT_EQ(Vocal()->Mode(), ULONG(kVocalModeIdle));
    EXPECT_TRUE(Vocal()->IsReverbActive()) << "mode 2 keeps what mode 0 left";
    ASSERT_EQ(Vocal()->EnableEcho(0), S_OK);
    EXPECT_FALSE(Vocal()->IsReverbActive()) << "the echo switch acts as in mode 3";
    ASSERT_EQ(Vocal()->EnableEcho(1), S_OK);
    EXPECT_EQ(Vocal()->VoiceReverb()->SendLevel(), SendAt(-6));
}

// ---- Pitch

// A 1 kHz voice through the voice changer comes back at the preset's pitch.
struct PitchCase {
    const char *name;
    bool vocal;
    LONG semitones;
};

class VoicePitch : public VoiceEffects, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(VoicePitch, AToneComesBackShifted) {
    const PitchCase &c = GetParam();
    const size_t frames = 48000;
    std::vector<SHORT> out;
    if (c.vocal) {
        ASSERT_EQ(Vocal()->EnableKeyShift(1), S_OK);
        ASSERT_EQ(Vocal()->SetKeyShiftPreset(1), S_OK);
        ASSERT_EQ(Vocal()->SetMode(kVocalModeVoiceChanger, 1), S_OK);
        out = Run(Vocal(), Tone(1000, 8000, frames), {480});
    } else {
        ASSERT_EQ(Mic()->SetMode(kMicEffectModeVoiceChanger), S_OK);
        ASSERT_EQ(Mic()->SetPreset(4), S_OK);
        ASSERT_EQ(Mic()->Enable(1), S_OK);
        out = Run(Mic(), Tone(1000, 8000, frames), {480});
    }
    std::vector<int> left;
    for (size_t i = 0; i < frames; ++i) left.push_back(out[2 * i]);
    const double expected = 1000.0 * std::pow(2.0, c.semitones / 12.0);
    EXPECT_NEAR(testnodes::ToneFrequency(left, 48000, frames / 2, frames), expected, expected * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Processors, VoicePitch,
                         ::testing::Values(PitchCase{"MicPreset4", false, 5}, PitchCase{"VocalPreset1", true, -6}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
