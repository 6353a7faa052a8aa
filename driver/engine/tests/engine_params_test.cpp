#include <gtest/gtest.h>

#include <cstring>

#include "engine_params.h"

namespace {

constexpr ULONG kReaders[] = {kEngineReaderFilter, kEngineReaderStereoUpmix, kEngineReaderMultichannelUpmix,
                              kEngineReaderOutputStream};

class EngineParamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        params_ = new CEngineParams();
        ASSERT_NE(params_, nullptr);
    }
    void TearDown() override { delete params_; }
    CEngineParams *params_ = nullptr;
};

// One per-reader group: how a setter marks it, how a reader takes it and asks about it.
struct MaskedGroup {
    const char *name;
    void (*set)(CEngineParams &);
    void (*take)(CEngineParams &, ULONG reader);
    bool (*changed)(CEngineParams &, ULONG reader);
};

const MaskedGroup kGroups[] = {
    {"upmix",
     [](CEngineParams &p) {
         UpmixParam r = {0, 5, 2};
         p.SetUpmixParams(&r);
     },
     [](CEngineParams &p, ULONG id) {
         UpmixParam r;
         p.GetUpmixParams(&r, id);
     },
     [](CEngineParams &p, ULONG id) -> bool { return p.IsUpmixChanged(id); }},
    {"pl2x",
     [](CEngineParams &p) {
         Pl2xParam r = {1, 2, 7, 3, 0};
         p.SetPl2xParams(&r);
     },
     [](CEngineParams &p, ULONG id) {
         Pl2xParam r;
         p.GetPl2xParams(&r, id);
     },
     [](CEngineParams &p, ULONG id) -> bool { return p.IsPl2xChanged(id); }},
    {"neo",
     [](CEngineParams &p) {
         NeoParam r = {1, 2, 0.25f, 7};
         p.SetNeoParams(&r);
     },
     [](CEngineParams &p, ULONG id) {
         NeoParam r;
         p.GetNeoParams(&r, id);
     },
     [](CEngineParams &p, ULONG id) -> bool { return p.IsNeoChanged(id); }},
    {"shifter", [](CEngineParams &p) { p.SetShifterEnable(1); },
     [](CEngineParams &p, ULONG id) { p.GetShifterEnable(id); },
     [](CEngineParams &p, ULONG id) -> bool { return (ULONG(p.ShifterDirty) & id) != 0; }},
    {"channel volumes", [](CEngineParams &p) { p.MarkChannelVolumesChanged(); },
     [](CEngineParams &p, ULONG id) {
         LONG *volumes;
         p.GetChannelVolumes(&volumes, id);
     },
     [](CEngineParams &p, ULONG id) -> bool { return (ULONG(p.ChannelVolumeDirty) & id) != 0; }},
};

TEST_F(EngineParamsTest, EveryReaderSeesEveryGroupChangedAfterConstruction) {
    for (const MaskedGroup &g : kGroups)
        for (ULONG reader : kReaders) EXPECT_TRUE(g.changed(*params_, reader)) << g.name << " reader " << reader;
    // The bass manager sees modes, crossover, sizes, compensation and delays, not the unset pairs.
    EXPECT_EQ(ULONG(params_->BassChangeBits), 0x37u);
    EXPECT_EQ(ULONG(params_->KaraokeChangeBits), 0x1Fu);
}

TEST_F(EngineParamsTest, AReaderClearsOnlyItsOwnBitAndASetterMarksEveryReaderAgain) {
    for (const MaskedGroup &g : kGroups) {
        g.take(*params_, kEngineReaderStereoUpmix);
        EXPECT_FALSE(g.changed(*params_, kEngineReaderStereoUpmix)) << g.name;
        EXPECT_TRUE(g.changed(*params_, kEngineReaderFilter)) << g.name;
        EXPECT_TRUE(g.changed(*params_, kEngineReaderMultichannelUpmix)) << g.name;
        EXPECT_TRUE(g.changed(*params_, kEngineReaderOutputStream)) << g.name;
        for (ULONG reader : kReaders) g.take(*params_, reader);
        for (ULONG reader : kReaders) EXPECT_FALSE(g.changed(*params_, reader)) << g.name << " " << reader;
        g.set(*params_);
        for (ULONG reader : kReaders) EXPECT_TRUE(g.changed(*params_, reader)) << g.name << " " << reader;
    }
}

TEST_F(EngineParamsTest, RecordsAreStoredAndReadBack) {
    UpmixParam upmix;
    ASSERT_EQ(params_->GetUpmixParams(&upmix, kEngineReaderFilter), 1u);
    EXPECT_EQ(upmix.Enable, 1u);
    EXPECT_EQ(upmix.Dimension, 7u);
    EXPECT_EQ(upmix.CentreWidth, 3u);
    UpmixParam newUpmix = {0, 4, 1};
    EXPECT_EQ(params_->SetUpmixParams(&newUpmix), 1u);
    ASSERT_EQ(params_->GetUpmixParams(&upmix, kEngineReaderOutputStream), 1u);
    EXPECT_EQ(0, std::memcmp(&upmix, &newUpmix, sizeof(upmix)));

    NeoParam neo;
    ASSERT_EQ(params_->GetNeoParams(&neo, kEngineReaderFilter), 1u);
    EXPECT_EQ(neo.Switch, 0u);
    EXPECT_EQ(neo.Mode, 1u);
    EXPECT_FLOAT_EQ(neo.CentreGain, 0.5f);
    NeoParam newNeo = {1, 3, 0.75f, 9};
    EXPECT_EQ(params_->SetNeoParams(&newNeo), 1u);
    ASSERT_EQ(params_->GetNeoParams(&neo, kEngineReaderFilter), 1u);
    EXPECT_EQ(0, std::memcmp(&neo, &newNeo, sizeof(neo)));

    Pl2xParam pl2x;
    ASSERT_EQ(params_->GetPl2xParams(&pl2x, kEngineReaderFilter), 1u);
    const Pl2xParam defaults = {0, 2, 7, 3, 0};
    EXPECT_EQ(0, std::memcmp(&pl2x, &defaults, sizeof(pl2x)));

    // Null records are refused and mark nothing.
    for (ULONG reader : kReaders) params_->GetUpmixParams(&upmix, reader);
    EXPECT_EQ(params_->SetUpmixParams(nullptr), 0u);
    EXPECT_EQ(params_->GetUpmixParams(nullptr, kEngineReaderFilter), 0u);
    EXPECT_EQ(params_->SetPl2xParams(nullptr), 0u);
    EXPECT_EQ(params_->GetPl2xParams(nullptr, kEngineReaderFilter), 0u);
    EXPECT_EQ(params_->SetNeoParams(nullptr), 0u);
    EXPECT_EQ(params_->GetNeoParams(nullptr, kEngineReaderFilter), 0u);
    EXPECT_FALSE(params_->IsUpmixChanged(kEngineReaderFilter));

    EXPECT_EQ(params_->SetShifterEnable(1), 1u);
    EXPECT_EQ(params_->GetShifterEnable(kEngineReaderOutputStream), 1u);
    EXPECT_EQ(params_->SetDHEnable(1), 1u);
    EXPECT_EQ(params_->SetDHRoom(3), 1u);
    EXPECT_EQ(params_->SetDVSEnable(1), 1u);
    EXPECT_EQ(params_->SetDVSMode(6), 1u);
    EXPECT_EQ(params_->DHEnable, 1u);
    EXPECT_EQ(params_->DHRoom, 3u);
    EXPECT_EQ(params_->DVSEnable, 1u);
    EXPECT_EQ(params_->DVSMode, 6u);

    const LONG levels[kEngineMeters] = {1, -2, 3, -4, 5, -6, 7, -8, 9, -10};
    EXPECT_EQ(params_->MeterLevels[0], -96 * 65536);
    params_->StoreMeterLevels(levels);
    EXPECT_EQ(0, std::memcmp(params_->MeterLevels, levels, sizeof(levels)));
}

TEST_F(EngineParamsTest, Pl2xSetterStoresWithoutTheMarkAndMarksTheCallersRecord) {
    Pl2xParam record = {1, 3, 7, 3, 0};
    ASSERT_EQ(params_->SetPl2xParams(&record), 1u);
    Pl2xParam stored;
    params_->GetPl2xParams(&stored, kEngineReaderFilter);
    const Pl2xParam expectedStored = {1, 3, 7, 3, 0};
    EXPECT_EQ(0, std::memcmp(&stored, &expectedStored, sizeof(stored)));
    const Pl2xParam expectedMarked = {1, 3, 0x80000007u, 0x80000003u, 0x80000000u};
    EXPECT_EQ(0, std::memcmp(&record, &expectedMarked, sizeof(record)));

    // The marked record sets the same values again.
    params_->SetPl2xParams(&record);
    params_->GetPl2xParams(&stored, kEngineReaderFilter);
    EXPECT_EQ(0, std::memcmp(&stored, &expectedStored, sizeof(stored)));

    // Mode 2 clears the marks of the caller's record; other modes leave it alone.
    Pl2xParam mode2 = {1, 2, 0x80000007u, 0x80000003u, 0x80000001u};
    params_->SetPl2xParams(&mode2);
    const Pl2xParam expectedMode2 = {1, 2, 7, 3, 1};
    EXPECT_EQ(0, std::memcmp(&mode2, &expectedMode2, sizeof(mode2)));
    Pl2xParam mode5 = {1, 5, 0x80000007u, 4, 1};
    params_->SetPl2xParams(&mode5);
    EXPECT_EQ(mode5.Dimension, 0x80000007u);
    params_->GetPl2xParams(&stored, kEngineReaderFilter);
    EXPECT_EQ(stored.Dimension, 7u);
}

TEST_F(EngineParamsTest, ChannelVolumesStayChangedWhileAnyReaderHasNotTakenThem) {
    LONG *volumes = nullptr;
    // The output stream is the only reader: the other bits stay set, so it keeps seeing a change.
    EXPECT_EQ(params_->GetChannelVolumes(&volumes, kEngineReaderOutputStream), 1u);
    EXPECT_EQ(volumes, params_->ChannelVolume);
    EXPECT_EQ(params_->GetChannelVolumes(&volumes, kEngineReaderOutputStream), 1u);
    // A setter marks all 32 bits, so bits no reader owns keep the volumes marked after every
    // reader has taken them; the address comes out whatever the answer.
    for (ULONG reader : kReaders) params_->GetChannelVolumes(&volumes, reader);
    volumes = nullptr;
    EXPECT_EQ(params_->GetChannelVolumes(&volumes, kEngineReaderOutputStream), 1u);
    EXPECT_EQ(volumes, params_->ChannelVolume);
    for (ULONG reader : kReaders) EXPECT_FALSE(ULONG(params_->ChannelVolumeDirty) & reader) << reader;
}

TEST_F(EngineParamsTest, EachBassGetterClearsOnlyItsOwnBit) {
    params_->RaiseBassChange(0x3F);
    struct Getter {
        ULONG bit;
        void (*take)(CEngineParams &);
    };
    const Getter getters[] = {
        {kBassChangeModes,
         [](CEngineParams &p) {
             ULONG a, b;
             p.GetBassModes(&a, &b);
         }},
        {kBassChangeCrossover, [](CEngineParams &p) { EXPECT_EQ(p.GetCrossover(), 100u); }},
        {kBassChangeSpeakerSizes, [](CEngineParams &p) { EXPECT_EQ(p.GetSpeakerSizes()[0], 1u); }},
        {kBassChangeChannelPairs,
         [](CEngineParams &p) {
             float *a, *b;
             p.GetChannelPairs(&a, &b);
         }},
        {kBassChangeCompensation, [](CEngineParams &p) { p.GetSpeakerCompensation(); }},
        {kBassChangeDelays,
         [](CEngineParams &p) {
             ULONG a, b, c;
             p.GetDelays(&a, &b, &c);
         }},
    };
    ULONG expected = 0x3F;
    for (const Getter &g : getters) {
        g.take(*params_);
        expected &= ~g.bit;
        EXPECT_EQ(ULONG(params_->BassChangeBits), expected) << "bit " << g.bit;
    }
    params_->RaiseKaraokeChange(0);
    EXPECT_TRUE(params_->TakeKaraokeChange(kKaraokeChangeKeyShift));
    EXPECT_FALSE(params_->TakeKaraokeChange(kKaraokeChangeKeyShift));
    EXPECT_EQ(ULONG(params_->KaraokeChangeBits), 0x1Du);
    params_->RaiseEqChange(1u << 2);
    EXPECT_FALSE(params_->TakeEqChange(1u << 1));
    EXPECT_TRUE(params_->TakeEqChange(1u << 2));
}

TEST_F(EngineParamsTest, PredicatesFollowSpeakerModeAndSwitches) {
    struct Case {
        ULONG mode, dh, dvs, builtinHp, builtinSp, pl2x, neo, option;
        bool dhActive, dvsActive, virt, pl2xActive, neoActive, optionPath, optionNoVirt;
    };
    const Case cases[] = {
        // mode dh dvs bHp bSp pl2x neo opt | DH DVS virt pl2x neo opt optNoVirt
        {20, 0, 0, 0, 0, 1, 0, 0, false, false, false, false, false, false, false},
        {6, 0, 0, 0, 0, 1, 1, 1, false, false, false, true, true, true, false},
        {1, 1, 0, 0, 0, 1, 0, 1, true, false, true, true, false, true, false},
        {1, 0, 0, 1, 0, 1, 1, 1, false, false, true, true, true, false, true},
        {1, 0, 0, 0, 0, 1, 1, 0, false, false, false, false, false, false, false},
        {4, 0, 1, 0, 0, 1, 0, 1, false, true, true, true, false, true, false},
        {20, 0, 1, 0, 0, 0, 1, 1, false, true, true, false, true, false, false},
        {4, 0, 0, 0, 1, 1, 0, 1, false, false, true, true, false, false, true},
        {4, 1, 0, 1, 0, 1, 0, 0, false, false, false, false, false, false, false},
        {3, 1, 1, 0, 0, 0, 1, 1, false, false, false, false, true, true, false},
        {5, 0, 0, 0, 0, 1, 0, 2, false, false, false, true, false, false, false},
        {7, 0, 0, 0, 0, 1, 0, 1, false, false, false, true, false, false, false},
    };
    for (const Case &c : cases) {
        params_->SpeakerMode = c.mode;
        params_->SetDHEnable(c.dh);
        params_->SetDVSEnable(c.dvs);
        params_->BuiltinHeadphoneEnable = c.builtinHp;
        params_->BuiltinSpeakerEnable = c.builtinSp;
        Pl2xParam pl2x = {c.pl2x, 2, 7, 3, 0};
        params_->SetPl2xParams(&pl2x);
        NeoParam neo = {c.neo, 1, 0.5f, 7};
        params_->SetNeoParams(&neo);
        params_->OptionWord = c.option;
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " dh " << c.dh << " dvs " << c.dvs << " builtin "
                                          << c.builtinHp << c.builtinSp << " option " << c.option);
        EXPECT_EQ(bool(params_->IsDHActive()), c.dhActive);
        EXPECT_EQ(bool(params_->IsDVSActive()), c.dvsActive);
        EXPECT_EQ(bool(params_->IsVirtualizerActive()), c.virt);
        EXPECT_EQ(bool(params_->IsPl2xActive()), c.pl2xActive);
        EXPECT_EQ(bool(params_->IsNeoActive()), c.neoActive);
        EXPECT_EQ(bool(params_->IsOptionPathActive()), c.optionPath);
        EXPECT_EQ(bool(params_->IsOptionPathWithoutVirtualizer()), c.optionNoVirt);
    }
}

TEST_F(EngineParamsTest, DefaultsOfTheReadAsTheyStandValuesAndTheVersionRecord) {
    EXPECT_EQ(params_->SpeakerMode, 4u);
    EXPECT_EQ(params_->MasterGain, 32768u);
    EXPECT_EQ(params_->DHRoom, 1u);
    EXPECT_EQ(params_->DVSMode, 4u);
    EXPECT_EQ(params_->EnableKaraoke, 1u);
    EXPECT_EQ(params_->KeyShiftLevel, 2u);
    EXPECT_EQ(params_->VoiceLevel, 32767u);
    EXPECT_EQ(params_->SubMixerPostDisable, 1u);
    EXPECT_EQ(params_->NeoModeValue, 1u);
    EXPECT_FLOAT_EQ(params_->RolloffScale, 1.0f);
    EXPECT_FLOAT_EQ(params_->ReferenceDistance, 1.0f);
    const float azimuth[kEngineChannels] = {-45, 45, -135, 135, 0, -165, 165, 90};
    for (ULONG i = 0; i < kEngineChannels; ++i) {
        EXPECT_FLOAT_EQ(params_->Azimuth[i], azimuth[i]) << i;
        EXPECT_FLOAT_EQ(params_->Distance[i], 1.0f) << i;
        EXPECT_FLOAT_EQ(params_->AutoVolumeGain[i], 1.0f) << i;
    }
    const ULONG sizes[3] = {1, 1, 0};
    EXPECT_EQ(0, std::memcmp(params_->SpeakerSize, sizes, sizeof(sizes)));
    EXPECT_STREQ(params_->Version.EngineVersion, "1080.5.0.0");
    EXPECT_STREQ(params_->Version.Platform, "x86 32-bit");
    EXPECT_STREQ(params_->Version.ComponentVersion[0], "1.1.3");
    EXPECT_STREQ(params_->Version.ComponentVersion[1], "1.1.3");
    EXPECT_STREQ(params_->Version.ComponentVersion[2], "1.1.4");
    EXPECT_STREQ(params_->Version.ComponentVersion[3], "1.0.1");
    EXPECT_LT(std::strlen(params_->Version.Notice), 40u);
}

}  // namespace
