// The converter chain's virtualiser against the engine's: the same rooms of the generated data
// file give the same sound, and only a room change behaves differently.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "conv_virtualizer.h"
#include "dsp_memory.h"
#include "effects_data_files.h"
#include "engine_owner_stub.h"
#include "engine_params.h"
#include "filter_data.h"
#include "filter_file_virtualizer.h"
#include "km/control.h"
#include "stage_stand_in.h"

namespace {

constexpr ULONG kFrames = kConvVirtualizerFrames;
enum Plane { FL, FR, RL, RR, C, LFE, kPlanes };
using Planes = std::array<std::vector<float>, kPlanes>;

Planes Noise(size_t frames, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(-12000.0f, 12000.0f);
    Planes planes;
    for (std::vector<float> &p : planes) {
        p.resize(frames);
        for (float &v : p) v = level(random);
    }
    return planes;
}

Planes Silence(size_t frames) {
    Planes planes;
    for (std::vector<float> &p : planes) p.assign(frames, 0.0f);
    return planes;
}

double Energy(const std::vector<float> &x) {
    double sum = 0.0;
    for (float v : x) sum += double(v) * v;
    return sum;
}

class ConvVirtualizerTest : public ::testing::Test {
protected:
    ConvVirtualizerTest() { InstallDspMemoryCallbacks(); }
    ~ConvVirtualizerTest() override {
        if (conv_) conv_->Destroy();
        if (engine_) engine_->Destroy();
        set_.Free();
        EXPECT_EQ(km::pool::LeakReport(mark_), "");
    }

    void HoldGenerated() { fxdata::HoldGeneratedBlocks(&set_); }

    // The engine's virtualiser in the speaker mode of the form, switched on.
    void MakeEngine(bool headphones, ULONG boost) {
        owner_.params->SpeakerMode = headphones ? kSpeakerModeHeadphones : kSpeakerModeStereo;
        owner_.params->DHEnable = 1;
        owner_.params->DVSEnable = 1;
        owner_.params->DolbyBoost3dB = boost;
        engine_ = static_cast<CFilterFileVirtualizer *>(kDriverStageMakers.CreateVirtualizer(&set_, &owner_));
        ASSERT_NE(engine_, nullptr);
    }

    // Plays the planes in 128-frame calls; the front pair each leaves.
    template <typename Stage>
    static std::array<std::vector<float>, 2> Play(Stage &&process, Planes planes) {
        for (size_t at = 0; at + kFrames <= planes[0].size(); at += kFrames) {
            PFLOAT p[8];
            for (int i = 0; i < kPlanes; ++i) p[i] = &planes[i][at];
            p[6] = p[7] = nullptr;
            process(p);
        }
        return {planes[FL], planes[FR]};
    }
    std::array<std::vector<float>, 2> PlayConv(const Planes &planes, bool headphones) {
        return Play([&](PFLOAT *p) { conv_->Process(p, kFrames, headphones); }, planes);
    }
    std::array<std::vector<float>, 2> PlayEngine(const Planes &planes) {
        return Play([&](PFLOAT *p) { engine_->Process(p, kFrames); }, planes);
    }

    enginetest::OwnerStub owner_;
    uint64_t mark_ = km::pool::Mark();
    CFilterData set_ = {};
    CConvVirtualizer *conv_ = nullptr;
    CFilterFileVirtualizer *engine_ = nullptr;
};

struct RoomCase {
    const char *name;
    bool headphones;
    ULONG key;
    ULONG boost;
};

class ConvVirtualizerRoom : public ConvVirtualizerTest, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(ConvVirtualizerRoom, SoundsLikeTheEngineVirtualizerWithin80dB) {
    const RoomCase &c = GetParam();
    HoldGenerated();
    MakeEngine(c.headphones, c.boost);
    conv_ = CConvVirtualizer::Create(&set_, c.boost);
    ASSERT_NE(conv_, nullptr);
    conv_->SetRoomAndMode(c.key, 48000);
    engine_->SetRoomAndMode(c.key, 48000);

    const Planes in = Noise(16 * 512, 11);
    const auto conv = PlayConv(in, c.headphones);
    const auto engine = PlayEngine(in);
    EXPECT_EQ(conv_->CurrentKey(), LONG(c.key));
    for (int ear = 0; ear < 2; ++ear) {
        std::vector<float> error(conv[ear].size());
        for (size_t i = 0; i < error.size(); ++i) error[i] = conv[ear][i] - engine[ear][i];
        ASSERT_GT(Energy(engine[ear]), 0.0);
        EXPECT_LT(10 * std::log10(Energy(error) / Energy(engine[ear])), -80.0) << "ear " << ear;
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ConvVirtualizerRoom,
                         ::testing::Values(RoomCase{"StudioOnHeadphones", true, 1, 0},
                                           RoomCase{"ConcertHallBoosted", true, 3, 1},
                                           RoomCase{"SpeakersAt30Degrees", false, 6, 0},
                                           RoomCase{"MatrixOnly", true, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConvVirtualizerTest, OutputTrailsTheInputBy384Frames) {
    HoldGenerated();
    conv_ = CConvVirtualizer::Create(&set_, 0);
    ASSERT_NE(conv_, nullptr);
    conv_->SetRoomAndMode(0, 48000);  // the direct matrix: an impulse stays an impulse
    Planes in = Silence(2048);
    in[FL][100] = 10000.0f;
    const auto out = PlayConv(in, true);
    for (size_t i = 0; i < out[0].size(); ++i) {
        if (i == 100 + 384)
            EXPECT_GT(std::fabs(out[0][i]), 1000.0f);
        else
            EXPECT_LT(std::fabs(out[0][i]), 1e-3f) << i;
    }
}

TEST_F(ConvVirtualizerTest, ARoomChangeKeepsTheOldTailWhereTheEngineStartsAfresh) {
    HoldGenerated();
    MakeEngine(true, 0);
    conv_ = CConvVirtualizer::Create(&set_, 0);
    ASSERT_NE(conv_, nullptr);
    conv_->SetRoomAndMode(3, 48000);
    engine_->SetRoomAndMode(3, 48000);
    const Planes hall = Noise(8 * 512, 5);
    PlayConv(hall, true);
    PlayEngine(hall);

    // Silence in, the studio chosen: what follows is the hall's tail, or nothing.
    conv_->SetRoomAndMode(1, 48000);
    engine_->SetRoomAndMode(1, 48000);
    const auto conv = PlayConv(Silence(4 * 512), true);
    const auto engine = PlayEngine(Silence(4 * 512));
    EXPECT_EQ(conv_->CurrentKey(), 1);
    EXPECT_GT(Energy(conv[0]) + Energy(conv[1]), 1e6);
    EXPECT_EQ(Energy(engine[0]) + Energy(engine[1]), 0.0);
}

TEST_F(ConvVirtualizerTest, AKeyWithoutABlockKeepsTheRoomInUse) {
    HoldGenerated();
    conv_ = CConvVirtualizer::Create(&set_, 0);
    ASSERT_NE(conv_, nullptr);
    conv_->SetRoomAndMode(3, 48000);
    PlayConv(Silence(kFrames), true);
    ASSERT_EQ(conv_->CurrentKey(), 3);
    const struct { ULONG key, rate; } missing[] = {{9, 48000}, {2, 32000}};
    for (const auto &m : missing) {
        conv_->SetRoomAndMode(m.key, m.rate);
        PlayConv(Silence(kFrames), true);
        EXPECT_EQ(conv_->CurrentKey(), 3) << m.key << " at " << m.rate;
    }
}

TEST_F(ConvVirtualizerTest, NoVirtualizerWithoutAUsableDataSet) {
    EXPECT_EQ(CConvVirtualizer::Create(nullptr, 0), nullptr);
    EXPECT_EQ(CConvVirtualizer::Create(&set_, 0), nullptr);  // empty
    HoldGenerated();
    // A block of an unknown format spoils the set.
    static_cast<uint8_t *>(set_.Blocks[5])[0] = 3;
    EXPECT_EQ(CConvVirtualizer::Create(&set_, 0), nullptr);
}

}  // namespace
