// The 3-D listener and calculation: direction, distance law, cone, Doppler and front/rear split of
// a source against its listener, recomputed only as far as a change reaches.
#include "calculator_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_params.h"

namespace {

class Owner : public IListenerOwner {
public:
    void UpdateBuffersForListener(LONG Key) override { keys.push_back(Key); }
    std::vector<LONG> keys;
};

class Calculator3D : public ::testing::Test {
protected:
    void SetUp() override {
        params = new CEngineParams();
        listener = new C3DListener(&owner, 7);
        listener->Commit(TRUE);
        headRelative = new C3DListener(nullptr, 0);
        calc = new C3DCalculator(params, headRelative);
    }
    void TearDown() override {
        delete calc;
        delete headRelative;
        delete listener;
        delete params;
    }
    BOOLEAN Place(float x, float y, float z) {
        calc->Requested().Position = {x, y, z};
        return calc->Calculate(listener);
    }

    Owner owner;
    CEngineParams *params = nullptr;
    C3DListener *listener = nullptr;
    C3DListener *headRelative = nullptr;
    C3DCalculator *calc = nullptr;
};

TEST_F(Calculator3D, NewBufferAtTheListenerIsCentredAndUnattenuated) {
    EXPECT_TRUE(calc->Calculate(listener));
    EXPECT_EQ(calc->Distance(), 0.0);
    EXPECT_EQ(calc->Azimuth(), 0.0f);
    EXPECT_EQ(calc->Elevation(), 0.0f);
    EXPECT_EQ(calc->Gain(), 0xFFFFu);
    EXPECT_EQ(calc->DopplerFactor(), 0x10000);
    EXPECT_EQ(calc->FrontWeight(), 0x8000u);
    EXPECT_EQ(calc->RearWeight(), 0x8000u);
}

TEST_F(Calculator3D, DirectionsFromRatiosWithoutTrigonometry) {
    struct Case {
        const char *name;
        Ds3dVector position;
        float azimuth, elevation;
        LONG quantizedAzimuth, quantizedElevation;
        ULONG front;
    };
    const Case cases[] = {
        {"right", {1, 0, 0}, 90.0f, 0.0f, 90, 0, 0x8000},
        {"behind", {0, 0, -1}, 180.0f, 0.0f, 180, 0, 0},
        {"behind left", {-1, 0, -1}, -135.0f, 0.0f, -135, 0, 0},
        {"above", {0, 1, 0}, 0.0f, 90.0f, 0, 90, 0x8000},
        {"ahead", {0, 0, 5}, 0.0f, 0.0f, 0, 0, 0x10000},
        {"ahead, a little up", {0, 1, 2}, 0.0f, 22.5f, 0, 24, 0x10000},
    };
    for (const Case &c : cases) {
        calc->Requested().Position = c.position;
        ASSERT_TRUE(calc->Calculate(listener)) << c.name;
        EXPECT_FLOAT_EQ(calc->Azimuth(), c.azimuth) << c.name;
        EXPECT_FLOAT_EQ(calc->Elevation(), c.elevation) << c.name;
        EXPECT_EQ(calc->QuantizedAzimuth(), c.quantizedAzimuth) << c.name;
        EXPECT_EQ(calc->QuantizedElevation(), c.quantizedElevation) << c.name;
        EXPECT_EQ(calc->FrontWeight(), c.front) << c.name;
        EXPECT_EQ(calc->FrontWeight() + calc->RearWeight(), 0x10000u) << c.name;
    }
}

TEST_F(Calculator3D, QuantisationStepsGrowWithElevation) {
    struct Case {
        float azimuth, elevation;
        LONG a, e;
    };
    const Case cases[] = {
        {0, 2.4f, 0, 0},          {0, 2.5f, 0, 6},        {0, -2.5f, 0, -6},      {-179.0f, 0, 180, 0},
        {-177.4f, 0, -177, 0},    {10.0f, 45.0f, 12, 48}, {10.0f, 70.0f, 12, 72}, {18.0f, 70.0f, 24, 72},
        {100.0f, -88.0f, 0, -90}, {0.9f, 0, 0, 0},        {1.0f, 0, 3, 0},
    };
    for (const Case &c : cases) {
        LONG a = 99, e = 99;
        C3DCalculator::QuantizeDirection(c.azimuth, c.elevation, &a, &e);
        EXPECT_EQ(a, c.a) << c.azimuth << ", " << c.elevation;
        EXPECT_EQ(e, c.e) << c.azimuth << ", " << c.elevation;
    }
}

TEST_F(Calculator3D, DistanceLawAndGain) {
    struct Case {
        const char *name;
        float minimum, maximum, rolloff, scale, distance;
        double attenuation;
    };
    const double log2x = -2000.0 * std::log10(2.0);
    const Case cases[] = {
        {"twice the minimum", 1.0f, 100.0f, 1.0f, 1.0f, 2.0f, log2x},
        {"inside the minimum", 1.0f, 100.0f, 1.0f, 1.0f, 0.5f, 0.0},
        {"beyond the maximum attenuates as at it", 1.0f, 4.0f, 1.0f, 1.0f, 40.0f, -2000.0 * std::log10(4.0)},
        {"maximum not above minimum", 5.0f, 5.0f, 1.0f, 1.0f, 40.0f, 0.0},
        {"minimum 0 acts as 0.01", 0.0f, 100.0f, 1.0f, 1.0f, 0.02f, log2x},
        {"listener rolloff 0", 1.0f, 100.0f, 0.0f, 1.0f, 50.0f, 0.0},
        {"engine rolloff scale 2", 1.0f, 100.0f, 1.0f, 2.0f, 2.0f, -2000.0 * std::log10(3.0)},
        {"negative rolloff is none", 1.0f, 100.0f, -3.0f, 1.0f, 50.0f, 0.0},
    };
    for (const Case &c : cases) {
        params->RolloffScale = c.scale;
        listener->Current().RolloffFactor = c.rolloff;
        listener->Commit(FALSE);
        calc->Requested().MinDistance = c.minimum;
        calc->Requested().MaxDistance = c.maximum;
        calc->Requested().Position = {0, 0, c.distance};
        ASSERT_TRUE(calc->Calculate(listener)) << c.name;
        EXPECT_NEAR(calc->DistanceAttenuation(), c.attenuation, 1e-3) << c.name;
        const double linear = std::pow(10.0, c.attenuation / 2000.0);
        EXPECT_NEAR(calc->Gain(), std::floor(linear * 65535.0 + 0.5), 1.0) << c.name;
    }
    EXPECT_FLOAT_EQ(calc->Applied().MinDistance, 1.0f);
    calc->Requested().MinDistance = 0.0f;
    calc->Calculate(listener);
    EXPECT_FLOAT_EQ(calc->Applied().MinDistance, 0.01f) << "stored as 0.01";
}

TEST_F(Calculator3D, ConeAttenuationByMeasure) {
    struct Case {
        const char *name;
        Ds3dVector orientation;
        ULONG inside, outside;
        LONG volume;
        float measure, attenuation;
    };
    // The source sits ahead at (0, 0, 1): pointing back at the listener is (0, 0, -1).
    const Case cases[] = {
        {"facing the listener", {0, 0, -1}, 90, 180, -1000, 0.0f, 0.0f},
        {"facing away", {0, 0, 1}, 90, 180, -1000, 360.0f, -1000.0f},
        {"sideways: half-way", {1, 0, 0}, 90, 270, -1000, 180.0f, -500.0f},
        {"unnormalised axis behaves as its unit vector", {0, 0, -5}, 90, 180, -1000, 0.0f, 0.0f},
        {"equal angles: outside at once", {1, 0, 0}, 90, 90, -600, 180.0f, -600.0f},
        {"zero axis faces forward", {0, 0, 0}, 90, 180, -1000, 360.0f, -1000.0f},
    };
    for (const Case &c : cases) {
        calc->Requested().Position = {0, 0, 1};
        calc->Requested().ConeOrientation = c.orientation;
        calc->Requested().InsideConeAngle = c.inside;
        calc->Requested().OutsideConeAngle = c.outside;
        calc->Requested().ConeOutsideVolume = c.volume;
        calc->Calculate(listener);
        EXPECT_NEAR(calc->ConeMeasure(), c.measure, 1e-3) << c.name;
        EXPECT_NEAR(calc->ConeAttenuation(), c.attenuation, 1e-2) << c.name;
    }
}

TEST_F(Calculator3D, DopplerFromTheApproachSpeed) {
    struct Case {
        const char *name;
        float velocity, dopplerFactor;
        LONG factor;
    };
    const Case cases[] = {
        {"receding at 34.2 m/s", 34.2f, 1.0f, 0xE666},
        {"approaching at 34.2 m/s", -34.2f, 1.0f, 0x1199A},
        {"still", 0.0f, 1.0f, 0x10000},
        {"approaching fast: capped at 10", -4000.0f, 1.0f, 0xA0000},
        {"receding at the speed of sound: bounded below", 342.0f, 1.0f, DOPPLER_FACTOR_MIN},
        {"receding faster: bounded below", 800.0f, 1.0f, DOPPLER_FACTOR_MIN},
        {"Doppler factor 0", 300.0f, 0.0f, 0x10000},
    };
    calc->Requested().Position = {0, 0, 10};
    calc->Calculate(listener);
    for (const Case &c : cases) {
        listener->Current().DopplerFactor = c.dopplerFactor;
        listener->Commit(FALSE);
        calc->Requested().Velocity = {0, 0, c.velocity};
        ASSERT_TRUE(calc->Calculate(listener)) << c.name;
        EXPECT_EQ(calc->DopplerFactor(), c.factor) << c.name;
    }
}

TEST_F(Calculator3D, OnlyChangesAreRecomputed) {
    Place(1, 0, 0);
    listener->Flush();  // clears the forced bits of its creation
    EXPECT_FALSE(calc->Calculate(listener)) << "nothing changed";
    EXPECT_EQ(calc->ChangeBits(), 0u);

    calc->Requested().Mode = 3;
    EXPECT_FALSE(calc->Calculate(listener)) << "mode 3 is stored without a recalculation";
    EXPECT_EQ(calc->Applied().Mode, 3u);

    // Disabled: one calculation at the listener's place, then no change reported.
    calc->Requested().Mode = DS3D_MODE_DISABLED;
    EXPECT_TRUE(calc->Calculate(listener));
    EXPECT_EQ(calc->Distance(), 0.0);
    EXPECT_EQ(calc->Gain(), 0xFFFFu);
    EXPECT_EQ(calc->FrontWeight(), 0x8000u);
    calc->Requested().Position = {5, 0, 0};
    EXPECT_FALSE(calc->Calculate(listener));
    EXPECT_FLOAT_EQ(calc->Applied().Position.X, 5.0f) << "the position is still taken over";

    // Head-relative: calculated against the default listener, whatever the bound one does.
    listener->Current().Position = {100, 0, 0};
    listener->Commit(FALSE);
    calc->Requested().Mode = DS3D_MODE_HEAD_RELATIVE;
    calc->Requested().Position = {0, 0, -1};
    EXPECT_TRUE(calc->Calculate(listener));
    EXPECT_FLOAT_EQ(calc->Azimuth(), 180.0f);
    EXPECT_EQ(calc->Distance(), 1.0);
}

TEST_F(Calculator3D, ListenerTurnsAndBatches) {
    listener->Flush();
    ASSERT_EQ(owner.keys, std::vector<LONG>{7});
    Place(0, 0, 1);

    // The listener faces right: a source ahead of the old front is now to its left.
    listener->Current().Front = {1, 0, 0};
    listener->SetBatch(1);
    listener->Flush();
    EXPECT_EQ(owner.keys.size(), 1u) << "batching holds the flush back";
    listener->SetBatch(0);
    EXPECT_EQ(owner.keys.size(), 2u) << "leaving batch mode recalculates";
    EXPECT_FLOAT_EQ(listener->Right().X, 0.0f);
    EXPECT_FLOAT_EQ(listener->Right().Z, -1.0f);

    listener->Current().Front = {0, 0, 1};
    listener->Commit(FALSE);
    EXPECT_EQ(listener->ChangeBits(), ULONG(CHANGES_ORIENTATION));
    listener->Current().Front = {1, 0, 0};
    listener->Commit(FALSE);
    EXPECT_TRUE(calc->Calculate(listener));
    EXPECT_FLOAT_EQ(calc->Azimuth(), -90.0f);
    listener->Current().Velocity.X = NAN;
    listener->Commit(FALSE);
    EXPECT_EQ(listener->ChangeBits(), ULONG(CHANGES_MOTION)) << "a NaN counts as a change";
}

}  // namespace
