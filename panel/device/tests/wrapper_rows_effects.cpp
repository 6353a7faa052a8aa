// Rows of the effect wrappers: environment, equaliser, karaoke and the microphone effect, the
// virtualisers, the upmixers, bass management, automatic volume and the effect units.
#include <cstdio>
#include <cstring>

#include "engine_records.h"
#include "vista_karaoake_func.h"
#include "wrapper_table.h"

namespace wrappertest {
namespace {

using namespace ControlItem;

const char kBoard[] = "D";

#define FULL_WIDTH_COMMA "\xA3\xAC"

void SetReverb(Bench &b, LONG environment, LONG size) {
    LONG reverb[2] = {environment, size};
    EXPECT_TRUE(b.driver->Set(ReverbProperty, reverb, sizeof reverb));
}

LONG Reverb(Bench &b, int word) {
    LONG reverb[2] = {};
    EXPECT_TRUE(b.driver->Get(ReverbProperty, reverb, sizeof reverb));
    return reverb[word];
}

// Items 9 and 16: {selector, value}.
void SetSelected(Bench &b, ULONG item, ULONG selector, ULONG value) {
    ULONG record[2] = {selector, value};
    EXPECT_TRUE(b.driver->Set(item, record, sizeof record));
}

ULONG Selected(Bench &b, ULONG item, ULONG selector) {
    ULONG record[2] = {selector, 0};
    EXPECT_TRUE(b.driver->Query(item, record, sizeof record));
    return record[1];
}

void SetMicEffect(Bench &b, LONG item, LONG value) {
    b.driver->Set(MicEffectProperty, MicEffectRecord{item, ULONG(value)});
}

void SetNamed(Bench &b, const char *name, LONG value) {
    NamedSettingRecord r = {};
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    r.Value = value;
    b.driver->Set(WideNamedSettingProperty, r);
}

// Items 30 and 31: {enable byte, 3 bytes, word}.
struct VirtualizerRecord {
    UCHAR Enable;
    UCHAR Reserved[3];
    ULONG Word;
};

void ChangeVirtualizer(Bench &b, ULONG item, int enable, int word) {
    VirtualizerRecord r = b.driver->Get<VirtualizerRecord>(item);
    if (enable >= 0) r.Enable = UCHAR(enable);
    if (word >= 0) r.Word = ULONG(word);
    b.driver->Set(item, r);
}

// Item 29: {enable, mode, dimension, centre width, panorama}.
void ChangePl2x(Bench &b, int field, ULONG value) {
    Pl2xParam r = b.driver->Get<Pl2xParam>(Pl2xProperty);
    reinterpret_cast<ULONG *>(&r)[field] = value;
    b.driver->Set(Pl2xProperty, r);
}

template <class Edit>
void ChangeNeo(Bench &b, Edit edit) {
    NeoRecord r = b.driver->Get<NeoRecord>(NeoProperty);
    edit(&r);
    b.driver->Set(NeoProperty, r);
}

BassRecord QueryBass(Bench &b, LONG item) { return b.driver->Query(BassParamsProperty, BassRecord{item, 0, 0, 0}); }

const int kBands[10] = {0x10000, -0x20000, 0x30000, 0, 0x18000, -0x8000, 0x60000, -0xC0000, 0xC0000, 0x4000};

}  // namespace

std::vector<WrapperRow> EffectRows() {
    return {
        // ---- Environment: item 5 {environment, room size}; 28 is off ----
        {.wrapper = "VTSUP_W_GetEnvironmentEnable", .board = kBoard, .iid = &IID_IVtEnvironment, .slot = 3,
         .feature = true,
         .arrange = [](Bench &b) { SetReverb(b, 5, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEnvironmentEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetEnvironmentEnable", .board = kBoard, .iid = &IID_IVtEnvironment, .slot = 4,
         .feature = true,
         .arrange = [](Bench &b) { SetReverb(b, 5, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEnvironmentEnable(0); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Reverb(b, 0), 28);
                 EXPECT_EQ(b.Word(u"GlobalReverb"), 28);
             }},
        {.wrapper = "VTSUP_W_GetEnvironmentMode", .board = kBoard, .iid = &IID_IVtEnvironment, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { SetReverb(b, 12, 2); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEnvironmentMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 12); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetEnvironmentMode", .board = kBoard, .iid = &IID_IVtEnvironment, .slot = 6,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEnvironmentMode(7); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Reverb(b, 0), 7);
                 EXPECT_EQ(b.Word(u"GlobalReverb"), 7);
             }},
        {.wrapper = "VTSUP_W_GetEnvironmentSize", .board = kBoard, .iid = &IID_IVtEnvironment, .slot = 7,
         .feature = true,
         .arrange = [](Bench &b) { SetReverb(b, 12, 2); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEnvironmentSize(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 2); }},
        {.wrapper = "VTSUP_W_SetEnvironmentSize", .board = kBoard, .iid = &IID_IVtEnvironment, .slot = 8,
         .feature = true,
         .arrange = [](Bench &b) { SetReverb(b, 12, 2); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEnvironmentSize(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Reverb(b, 1), 1);
                 EXPECT_EQ(b.Word(u"RoomSize"), 1);
             }},

        // ---- Equaliser: item 9, selectors 0-9 the bands, 10 the switch; the preset is a named value ----
        {.wrapper = "VTSUP_W_GetEqEnable", .board = kBoard, .iid = &IID_IVtEqualizer, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { SetSelected(b, EqualizerProperty, 10, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEqEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetEqEnable", .board = kBoard, .iid = &IID_IVtEqualizer, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEqEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Selected(b, EqualizerProperty, 10) & 0xFF, 1u);
                 EXPECT_EQ(b.Byte(u"EqEnable"), 1);
             }},
        {.wrapper = "VTSUP_W_GetEqMode", .board = kBoard, .iid = &IID_IVtEqualizer, .slot = 5, .feature = true,
         .arrange = [](Bench &b) { SetNamed(b, "EqMode", 7); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEqMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 7); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetEqMode", .board = kBoard, .iid = &IID_IVtEqualizer, .slot = 6, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEqMode(9); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"User_EqMode"), 9); }},
        {.wrapper = "VTSUP_W_GetEqBandData", .board = kBoard, .iid = &IID_IVtEqualizer, .slot = 7, .feature = true,
         .arrange = [](Bench &b) { SetSelected(b, EqualizerProperty, 3, 0x30000); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEqBandData(b.values); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.values[3], 0x30000);
                 for (ULONG band = 0; band < 10; ++band)
                     EXPECT_EQ(b.values[band], LONG(Selected(b, EqualizerProperty, band))) << "band " << band;
             }},
        {.wrapper = "VTSUP_W_SetEqBandData", .board = kBoard, .iid = &IID_IVtEqualizer, .slot = 8, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEqBandData(kBands); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Words(u"EqGain"), std::vector<int32_t>(kBands, kBands + 10)); }},

        // ---- Karaoke: item 16 {selector, value} ----
        {.wrapper = "VTSUP_W_GetKaraokeEnable", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { SetSelected(b, KaraokeProperty, 0, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetKaraokeEnable", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Selected(b, KaraokeProperty, 0) & 0xFF, 1u);
                 EXPECT_EQ(b.Byte(u"EnableKaraoke"), 1);
             }},
        {.wrapper = "VTSUP_W_GetKaraokeKeyShiftEnable", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { SetSelected(b, KaraokeProperty, 1, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeKeyShiftEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetKaraokeKeyShiftEnable", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 6,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeKeyShiftEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Byte(u"EnableKeyShift"), 1); }},
        {.wrapper = "VTSUP_W_GetKaraokeKeyShift", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 7, .feature = true,
         .arrange = [](Bench &b) { SetSelected(b, KaraokeProperty, 2, ULONG(-2)); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeKeyShift(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, -2); }},
        {.wrapper = "VTSUP_W_SetKaraokeKeyShift", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 8, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeKeyShift(-3); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(LONG(Selected(b, KaraokeProperty, 2)), -3);
                 EXPECT_EQ(b.Word(u"KeyShiftLevel"), -3);
             }},
        {.wrapper = "VTSUP_W_GetKaraokeVocalCancelEnable", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 9,
         .feature = true,
         .arrange = [](Bench &b) { SetSelected(b, KaraokeProperty, 3, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeVocalCancelEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetKaraokeVocalCancelEnable", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 10,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeVocalCancelEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Byte(u"EnableVocalCancel"), 1); }},
        {.wrapper = "VTSUP_W_GetKaraokeVocalCancelLevel", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 11,
         .feature = true,
         .arrange = [](Bench &b) { SetSelected(b, KaraokeProperty, 4, 40); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeVocalCancelLevel(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 40); }},
        {.wrapper = "VTSUP_W_SetKaraokeVocalCancelLevel", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 12,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeVocalCancelLevel(60); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"VocalCancelLevel"), 60); }},

        // ---- The microphone effect: item 24 {item, value} ----
        {.wrapper = "VTSUP_W_GetKaraokeMicEffectState", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 13,
         .feature = true,
         .arrange =
             [](Bench &b) {
                 // Built beforehand, so that the endpoint list's own log lines come before the call's.
                 CVistaKaraoakeFunc::GetInstance();
                 SetMicEffect(b, kMicEffectEnable, 1);
             },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeMicEffectState(&b.a); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.a, 1);
                 EXPECT_EQ(CVistaKaraoakeFunc::GetInstance()->IsMicEchoOn(), 1) << "handed over";
             },
         .log = "VTSUP_W_GetKaraokeMicEffectState" FULL_WIDTH_COMMA " bEnable(1), return (1) ",
         .failedLog = "VTSUP_W_GetKaraokeMicEffectState" FULL_WIDTH_COMMA " bEnable(1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetKaraokeMicEffectState", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 14,
         .feature = true,
         .arrange = [](Bench &) { CVistaKaraoakeFunc::GetInstance(); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeMicEffectState(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.Byte(u"EnableMicEffect"), 1);
                 EXPECT_EQ(CVistaKaraoakeFunc::GetInstance()->IsMicEchoOn(), 1) << "handed over";
             },
         .log = "VTSUP_W_SetKaraokeMicEffectState, bEnable(1), return (1) ",
         .failedLog = "VTSUP_W_SetKaraokeMicEffectState, bEnable(1), return (0) "},
        {.wrapper = "VTSUP_W_GetKaraokeMicEffectType", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 15,
         .feature = true,
         .arrange = [](Bench &b) { SetMicEffect(b, kMicEffectMode, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeMicEffectType(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetKaraokeMicEffectType", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 16,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeMicEffectType(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"MicEffectMode"), 1); }},
        {.wrapper = "VTSUP_W_GetKaraokeMicEchoLevel", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 17,
         .feature = true,
         .arrange = [](Bench &b) { SetMicEffect(b, kMicEffectEchoGain, -4 * 65536); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeMicEchoLevel(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, -4); }},
        {.wrapper = "VTSUP_W_SetKaraokeMicEchoLevel", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 18,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeMicEchoLevel(-6); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"MicEchoGain"), -6 * 65536) << "16.16 dB"; }},
        {.wrapper = "VTSUP_W_GetKaraokeZindelMode", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 19,
         .feature = true,
         .arrange = [](Bench &b) { SetMicEffect(b, kMicEffectVoice, 3); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetKaraokeZindelMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 3); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetKaraokeZindelMode", .board = kBoard, .iid = &IID_IVtKaraoke, .slot = 20,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetKaraokeZindelMode(2); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"ZindelMode"), 2); }},

        // ---- Virtualisers: items 30 and 31 ----
        {.wrapper = "VTSUP_W_GetDolbyHeadphoneEnable", .board = kBoard, .iid = &IID_IVtDolbyHeadphone, .slot = 3,
         .feature = true,
         .arrange = [](Bench &b) { ChangeVirtualizer(b, DolbyHeadphoneProperty, 1, -1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDolbyHeadphoneEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetDolbyHeadphoneEnable", .board = kBoard, .iid = &IID_IVtDolbyHeadphone, .slot = 4,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDolbyHeadphoneEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<VirtualizerRecord>(DolbyHeadphoneProperty).Enable, 1);
                 EXPECT_EQ(b.Byte(u"DHEnable"), 1);
             }},
        {.wrapper = "VTSUP_W_GetDolbyHeadphoneRoomType", .board = kBoard, .iid = &IID_IVtDolbyHeadphone, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { ChangeVirtualizer(b, DolbyHeadphoneProperty, -1, 3); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDolbyHeadphoneRoomType(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 3); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetDolbyHeadphoneRoomType", .board = kBoard, .iid = &IID_IVtDolbyHeadphone, .slot = 6,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDolbyHeadphoneRoomType(2); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"DHRoom"), 2); }},
        {.wrapper = "GetDolbyHeadphoneVersion", .board = kBoard, .iid = &IID_IVtDolbyHeadphone, .slot = 7,
         .feature = true,
         .call = [](Bench &b) { return b.client->GetDolbyHeadphoneVersion(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(5)); },
         .log = "GetDolbyHeadphoneVersion, get:(1.1.4), return(1)",
         .failedLog = "GetDolbyHeadphoneVersion, get:(), return(0)"},
        {.wrapper = "VTSUP_W_GetDolbyVirtualSpeakerEnable", .board = kBoard, .iid = &IID_IVtDolbyVirtualSpeaker,
         .slot = 3, .feature = true,
         .arrange = [](Bench &b) { ChangeVirtualizer(b, DolbyVirtualSpeakerProperty, 1, -1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDolbyVirtualSpeakerEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetDolbyVirtualSpeakerEnable", .board = kBoard, .iid = &IID_IVtDolbyVirtualSpeaker,
         .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDolbyVirtualSpeakerEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Byte(u"DVSEnable"), 1); }},
        {.wrapper = "GetDolbyVirtualSpeakerMode", .board = kBoard, .iid = &IID_IVtDolbyVirtualSpeaker, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { ChangeVirtualizer(b, DolbyVirtualSpeakerProperty, -1, 5); },
         .call = [](Bench &b) { return b.client->GetDolbyVirtualSpeakerMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 5); },
         .log = "GetDolbyVirtualSpeakerMode (5), return (1) ",
         .failedLog = "GetDolbyVirtualSpeakerMode (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetDolbyVirtualSpeakerMode", .board = kBoard, .iid = &IID_IVtDolbyVirtualSpeaker,
         .slot = 6, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDolbyVirtualSpeakerMode(6); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"DVSMode"), 6); }},
        {.wrapper = "VTSUP_W_GetDolbyVirtualSpeakerState", .board = kBoard, .iid = &IID_IVtDolbyVirtualSpeaker,
         .slot = 7, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDolbyVirtualSpeakerState(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(7)); },
         .log = "VTSUP_W_GetDolbyVirtualSpeakerState, get:(1.0.1), return(1)",
         .failedLog = "VTSUP_W_GetDolbyVirtualSpeakerState, get:(), return(0)"},

        // ---- Matrix upmix: item 29 {enable, mode, dimension, centre width, panorama} ----
        {.wrapper = "VTSUP_W_GetPrologic2XState", .board = kBoard, .iid = &IID_IVtProLogicIIx, .slot = 3,
         .feature = true,
         .arrange = [](Bench &b) { ChangePl2x(b, 0, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetPrologic2XState(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetPrologic2XState", .board = kBoard, .iid = &IID_IVtProLogicIIx, .slot = 4,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetPrologic2XState(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Words(u"Pl2xParam").at(0), 1); },
         .log = "VTSUP_W_SetPrologic2XState: 1, return (1)",
         .failedLog = "VTSUP_W_SetPrologic2XState: 1, return (0)"},
        {.wrapper = "VTSUP_W_GetPrologic2XMode", .board = kBoard, .iid = &IID_IVtProLogicIIx, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { ChangePl2x(b, 1, 3); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetPrologic2XMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 3); }},
        {.wrapper = "VTSUP_W_SetPrologic2XMode", .board = kBoard, .iid = &IID_IVtProLogicIIx, .slot = 6,
         .feature = true,
         .arrange = [](Bench &b) { ChangePl2x(b, 1, 3); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetPrologic2XMode(2); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Words(u"Pl2xParam").at(1), 2); }},
        {.wrapper = "VTSUP_W_GetPrologic2XData", .board = kBoard, .iid = &IID_IVtProLogicIIx, .slot = 7,
         .feature = true,
         .arrange =
             [](Bench &b) {
                 ChangePl2x(b, 2, 5);
                 ChangePl2x(b, 3, 3);
                 ChangePl2x(b, 4, 1);
             },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetPrologic2XData(&b.a, &b.b, &b.c); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.a, 3) << "width";
                 EXPECT_EQ(b.b, 5) << "dimension";
                 EXPECT_EQ(b.c, 1) << "panorama";
             },
         .log = "VTSUP_W_GetPrologic2XData, Dimention(5), Width(3), Panorama(1)",
         .failedLog = "VTSUP_W_GetPrologic2XData, Dimention(1515870810), Width(1515870810), Panorama(1515870810)"},
        {.wrapper = "VTSUP_W_SetPrologic2XData", .board = kBoard, .iid = &IID_IVtProLogicIIx, .slot = 8,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetPrologic2XData(4, 6, 1); },
         .verify =
             [](Bench &b) {
                 const std::vector<int32_t> p = b.Words(u"Pl2xParam");
                 ASSERT_EQ(p.size(), 5u);
                 EXPECT_EQ(p[2], 6) << "dimension";
                 EXPECT_EQ(p[3], 4) << "width";
                 EXPECT_EQ(p[4], 1) << "panorama";
             }},
        {.wrapper = "GetPrologicIIxVersion", .board = kBoard, .iid = &IID_IVtProLogicIIx, .slot = 13, .feature = true,
         .call = [](Bench &b) { return b.client->GetPrologicIIxVersion(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(4)); },
         .log = "GetPrologicIIxVersion, get:(1.0.2), return(1)",
         .failedLog = "GetPrologicIIxVersion, get:(), return(0)"},

        // ---- Neo upmix: item 38 {switch, mode, centre gain, dimension} ----
        {.wrapper = "VTSUP_W_GetDTSNeoEnable", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { ChangeNeo(b, [](NeoRecord *r) { r->Switch = 1; }); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDTSNeoEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetDTSNeoEnable", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDTSNeoEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Words(u"NeoParam").at(0), 1); }},
        {.wrapper = "VTSUP_W_GetDTSNeoMode", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 5, .feature = true,
         .arrange = [](Bench &b) { ChangeNeo(b, [](NeoRecord *r) { r->Mode = 2; }); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDTSNeoMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 2); }},
        {.wrapper = "VTSUP_W_SetDTSNeoMode", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 6, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDTSNeoMode(2); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Words(u"NeoParam").at(1), 2); }},
        {.wrapper = "VTSUP_W_GetDTSNeoMusicCenterGain", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 7,
         .feature = true,
         .arrange = [](Bench &b) { ChangeNeo(b, [](NeoRecord *r) { r->CentreGain = 0.75f; }); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDTSNeoMusicCenterGain(&b.x); },
         .verify = [](Bench &b) { EXPECT_FLOAT_EQ(b.x, 0.25f) << "1 - the driver's gain"; }},
        {.wrapper = "VTSUP_W_SetDTSNeoMusicCenterGain", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 8,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDTSNeoMusicCenterGain(0.25f); },
         .verify =
             [](Bench &b) {
                 EXPECT_FLOAT_EQ(b.driver->Get<NeoRecord>(NeoProperty).CentreGain, 0.75f) << "the server gets 1 - gain";
                 auto bytes = b.setting(u"NeoParam");
                 ASSERT_TRUE(bytes && bytes->size() == 16);
                 float stored;
                 std::memcpy(&stored, bytes->data() + 8, sizeof stored);
                 EXPECT_FLOAT_EQ(stored, 0.75f);
             }},
        {.wrapper = "VTSUP_W_GetDTSNeoDimension", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 9, .feature = true,
         .arrange = [](Bench &b) { ChangeNeo(b, [](NeoRecord *r) { r->Dimension = 4; }); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDTSNeoDimension(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 4); }},
        {.wrapper = "VTSUP_W_SetDTSNeoDimension", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 10, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDTSNeoDimension(9); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Words(u"NeoParam").at(3), 9); }},
        {.wrapper = "GetNeoPCVersion", .board = kBoard, .iid = &IID_IVtDTSNeo, .slot = 11, .feature = true,
         .call = [](Bench &b) { return b.client->GetNeoPCVersion(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(8)); },
         .log = "GetNeoPCVersion, get:(1.00.22), return(1)",
         .failedLog = "GetNeoPCVersion, get:(), return(0)"},

        // ---- Bass management: item 36, the whole group (item 8) and each speaker's size ----
        {.wrapper = "VTSUP_W_GetDurmondEnable", .board = kBoard, .iid = &IID_IVtDurmond, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { b.driver->Set(BassParamsProperty, BassRecord{8, 0, 1, 120}); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDurmondEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetDurmondEnable", .board = kBoard, .iid = &IID_IVtDurmond, .slot = 4, .feature = true,
         .arrange = [](Bench &b) { b.driver->Set(BassParamsProperty, BassRecord{8, 0, 0, 150}); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDurmondEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(QueryBass(b, 8).Value, 1u);
                 EXPECT_EQ(b.Word(u"BassManagement"), 1);
                 EXPECT_EQ(b.Word(u"BassCornerFrequency"), 150) << "the crossover stays";
             }},
        {.wrapper = "VTSUP_W_GetDurmondCrossover", .board = kBoard, .iid = &IID_IVtDurmond, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { b.driver->Set(BassParamsProperty, BassRecord{8, 0, 0, 150}); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDurmondCrossover(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 150); }},
        {.wrapper = "VTSUP_W_SetDurmondCrossover", .board = kBoard, .iid = &IID_IVtDurmond, .slot = 6,
         .feature = true,
         .arrange = [](Bench &b) { b.driver->Set(BassParamsProperty, BassRecord{8, 0, 1, 120}); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetDurmondCrossover(80); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(QueryBass(b, 8).SecondValue, 80u);
                 EXPECT_EQ(b.Word(u"BassCornerFrequency"), 80);
                 EXPECT_EQ(b.Word(u"BassManagement"), 1) << "the switch stays";
             }},
        {.wrapper = "VTSUP_W_GetLargeSpeakers", .board = kBoard, .iid = &IID_IVtDurmond, .slot = 7, .feature = true,
         .arrange = [](Bench &b) { b.driver->Set(BassParamsProperty, BassRecord{4, 0, 1, 0}); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetLargeSpeakers(4, &b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "VTSUP_W_GetLargeSpeakers" FULL_WIDTH_COMMA "get iSpeaker(4) bLarge(1), return (1)",
         .failedLog = "VTSUP_W_GetLargeSpeakers" FULL_WIDTH_COMMA "get iSpeaker(4) bLarge(1515870810), return (0)"},
        {.wrapper = "VTSUP_W_SetLargeSpeakers", .board = kBoard, .iid = &IID_IVtDurmond, .slot = 8, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetLargeSpeakers(5, 1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(QueryBass(b, 5).Value, 1u);
                 EXPECT_EQ(b.Word(u"SpeakerSize") & (1 << 5), 1 << 5);
             },
         .log = "VTSUP_W_SetLargeSpeakers" FULL_WIDTH_COMMA "set iSpeaker(5) bLarge(1), return (1)",
         .failedLog = "VTSUP_W_SetLargeSpeakers" FULL_WIDTH_COMMA "set iSpeaker(5) bLarge(1), return (0)"},

        // ---- Automatic volume: item 64 ----
        {.wrapper = "VTSUP_W_GetCalviraEnable", .board = kBoard, .iid = &IID_IVtCalvira, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { b.driver->Set<LONG>(CalviraProperty, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetCalviraEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetCalviraEnable", .board = kBoard, .iid = &IID_IVtCalvira, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetCalviraEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<LONG>(CalviraProperty), 1);
                 EXPECT_EQ(b.Word(u"CalviraParams"), 1);
             }},

        // ---- The effect units: the panel's own values, kept among the driver's named values ----
        {.wrapper = "VTSUP_W_GetEffectUnitAEnable", .board = kBoard, .iid = &IID_IVtEffectUnitA, .slot = 3,
         .feature = true,
         .arrange = [](Bench &b) { SetNamed(b, "EffectUnitAEnable", 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEffectUnitAEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetEffectUnitAEnable", .board = kBoard, .iid = &IID_IVtEffectUnitA, .slot = 4,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEffectUnitAEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"User_EffectUnitAEnable"), 1); }},
        {.wrapper = "VTSUP_W_GetEffectUnitAMode", .board = kBoard, .iid = &IID_IVtEffectUnitA, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { SetNamed(b, "EffectUnitAMode", 2); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEffectUnitAMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 2); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetEffectUnitAMode", .board = kBoard, .iid = &IID_IVtEffectUnitA, .slot = 6,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEffectUnitAMode(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"User_EffectUnitAMode"), 1); }},
        {.wrapper = "VTSUP_W_GetEffectUnitBEnable", .board = kBoard, .iid = &IID_IVtEffectUnitB, .slot = 3,
         .feature = true,
         .arrange = [](Bench &b) { SetNamed(b, "EffectUnitBEnable", 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEffectUnitBEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetEffectUnitBEnable", .board = kBoard, .iid = &IID_IVtEffectUnitB, .slot = 4,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEffectUnitBEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"User_EffectUnitBEnable"), 1); }},
        {.wrapper = "VTSUP_W_GetEffectUnitBMode", .board = kBoard, .iid = &IID_IVtEffectUnitB, .slot = 5,
         .feature = true,
         .arrange = [](Bench &b) { SetNamed(b, "EffectUnitBMode", 2); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetEffectUnitBMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 2); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetEffectUnitBMode", .board = kBoard, .iid = &IID_IVtEffectUnitB, .slot = 6,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetEffectUnitBMode(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"User_EffectUnitBMode"), 1); }},
    };
}

}  // namespace wrappertest
