// Stage objects of the output stream that log their calls, and the table that hands them out.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage_stand_in.h"

namespace outtest {

struct StageLog {
    std::vector<std::string> calls;
    // Creation arguments.
    ULONG shifterInputs = 0, shifterConfig = 0;
    ULONG eqChannels = 0;
    PFLOAT *eqPlanes = nullptr;
    ULONG keyChannels = 0, keyFrames = 0, keyQuality = 0;
    ULONG bassMain = 0, bassLfe = 0, bassRate = 0;
    float bassCrossover = 0.0f;
    ULONG autoChannels = 0, autoFramesPerCall = 0, autoPrepareRate = 0, autoEnable = 0;
    float autoGains[8] = {};
    LONG keyLevel = 0;
    std::vector<ULONG> positions;  // shifter channel positions set: index
    int live = 0;                  // stage objects not yet destroyed
    int fail = 0;                  // creations to refuse, counted down from the next one
    // Decimator output frame counts, cycled.
    std::vector<ULONG> decimated{21, 22};
    size_t decimatorCall = 0;
    size_t decimatorChannels = 2;  // calls per block
    float upsampleValue = 0.0f;
};

// The log the fakes write to; the fixture resets it.
inline StageLog &Log() {
    static StageLog log;
    return log;
}

inline bool Refuse() {
    if (Log().fail > 0) {
        --Log().fail;
        return true;
    }
    return false;
}

template <class Base>
class Logged : public Base {
public:
    explicit Logged(const char *name) : name_(name) { ++Log().live; }
    virtual ~Logged() = default;
    void Destroy() override {
        --Log().live;
        delete this;
    }

protected:
    void Note() const {
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL) << name_;
        Log().calls.push_back(name_);
    }
    std::string name_;
};

struct FakeShifter : Logged<ISpeakerShifterStage> {
    FakeShifter() : Logged("shifter") {}
    void Process(PFLOAT *, ULONG) override { Note(); }
    void SetChannelPosition(ULONG index, float, LONG) override { Log().positions.push_back(index); }
};
struct FakeKeyShifter : Logged<IKeyShifterStage> {
    FakeKeyShifter() : Logged("keyshift") {}
    void Process(PFLOAT *, ULONG) override { Note(); }
    void SetLevel(LONG level) override { Log().keyLevel = level; }
    void Reset() override { Log().calls.push_back("keyshift-reset"); }
};
struct FakeEqualizer : Logged<IEqualizerStage> {
    FakeEqualizer() : Logged("eq") {}
    void Process(ULONG) override { Note(); }
    void ResetLevels() override { Log().calls.push_back("eq-reset"); }
};
struct FakeBass : Logged<IPlaneStage> {
    FakeBass() : Logged("bass") {}
    void Process(PFLOAT *, ULONG) override { Note(); }
};
struct FakeAutoVolume : Logged<IAutoVolumeStage> {
    FakeAutoVolume() : Logged("autovolume") {}
    void Process(PFLOAT *, ULONG) override { Note(); }
    void Prepare(ULONG rate) override { Log().autoPrepareRate = rate; }
    void SetEnable(ULONG value) override { Log().autoEnable = value; }
    void SetChannelGains(const float *gains) override {
        for (int i = 0; i < 8; ++i) Log().autoGains[i] = gains[i];
    }
};
struct FakeUpsampler : Logged<IChannelRateStage> {
    FakeUpsampler() : Logged("up4x") {}
    ULONG Process(const float *, PFLOAT out, ULONG frames) override {
        Note();
        for (ULONG i = 0; i < 4 * frames; ++i) out[i] = Log().upsampleValue;
        return 4 * frames;
    }
};
struct FakeDecimator : Logged<IChannelRateStage> {
    FakeDecimator() : Logged("dec6x") {}
    ULONG Process(const float *in, PFLOAT out, ULONG) override {
        Note();
        StageLog &log = Log();
        const ULONG n = log.decimated[(log.decimatorCall++ / log.decimatorChannels) % log.decimated.size()];
        for (ULONG i = 0; i < n; ++i) out[i] = in[6 * i];
        return n;
    }
};
struct FakeDither : Logged<IDitherStage> {
    FakeDither() : Logged("dither") {}
    void Process(PFLOAT, ULONG) override { Note(); }
};

// Every stage built in.
inline StageMakers AllFakeStages() {
    StageMakers c = {};
    c.CreateSpeakerShifter = [](ULONG inputs, ULONG config) -> ISpeakerShifterStage * {
        Log().shifterInputs = inputs;
        Log().shifterConfig = config;
        return Refuse() ? nullptr : new FakeShifter();
    };
    c.CreateEqualizer = [](PFLOAT *planes, ULONG channels, IEngineOwner *) -> IEqualizerStage * {
        Log().eqPlanes = planes;
        Log().eqChannels = channels;
        return Refuse() ? nullptr : new FakeEqualizer();
    };
    c.CreateKeyShifter = [](IEngineOwner *, ULONG channels, ULONG frames, ULONG quality) -> IKeyShifterStage * {
        Log().keyChannels = channels;
        Log().keyFrames = frames;
        Log().keyQuality = quality;
        return Refuse() ? nullptr : new FakeKeyShifter();
    };
    c.CreateBassManager = [](CEngineParams *, ULONG main, ULONG lfe, float crossover, ULONG rate,
                             ULONG) -> IPlaneStage * {
        Log().bassMain = main;
        Log().bassLfe = lfe;
        Log().bassCrossover = crossover;
        Log().bassRate = rate;
        return Refuse() ? nullptr : new FakeBass();
    };
    c.CreateAutoVolume = [](ULONG channels, ULONG framesPerCall, CEngineParams *, ULONG) -> IAutoVolumeStage * {
        Log().autoChannels = channels;
        Log().autoFramesPerCall = framesPerCall;
        return Refuse() ? nullptr : new FakeAutoVolume();
    };
    c.CreateUpsampler4x = []() -> IChannelRateStage * { return Refuse() ? nullptr : new FakeUpsampler(); };
    c.CreateDecimator6x = []() -> IChannelRateStage * { return Refuse() ? nullptr : new FakeDecimator(); };
    c.CreateDither16 = []() -> IDitherStage * { return Refuse() ? nullptr : new FakeDither(); };
    return c;
}

}  // namespace outtest
