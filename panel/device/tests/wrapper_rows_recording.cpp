// Rows of the recording wrappers: echo cancellation, the microphone array and the voice effects
// (the vocal-effect object's item 112 and the microphone-effect object's item 24).
#include <cstdio>

#include "wrapper_table.h"

namespace wrappertest {
namespace {

using namespace ControlItem;

const char kBoard[] = "D";

void SetAec(Bench &b, ULONG enabled) {
    ULONG record[10] = {};
    EXPECT_TRUE(b.driver->Get(EchoCancelProperty, record, sizeof record));
    record[2] = enabled;
    EXPECT_TRUE(b.driver->Set(EchoCancelProperty, record, sizeof record));
}

void SetNamed(Bench &b, const char *name, LONG value) {
    NamedSettingRecord r = {};
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    r.Value = value;
    b.driver->Set(WideNamedSettingProperty, r);
}

void SetVocal(Bench &b, LONG item, ULONG first, ULONG second = 0) {
    b.driver->Set(MelbrinProperty, MelbrinItemRecord{item, {first, second, 0}});
}

void SetMicEffect(Bench &b, LONG item, LONG value) {
    b.driver->Set(MicEffectProperty, MicEffectRecord{item, ULONG(value)});
}

// "MelbrinParam": environment on, monitoring mode, filter on and preset, key shift on and preset,
// echo on and level.
int32_t VocalWord(const Bench &b, size_t word) {
    const std::vector<int32_t> words = b.Words(u"MelbrinParam");
    return word < words.size() ? words[word] : INT32_MIN;
}

}  // namespace

std::vector<WrapperRow> RecordingRows() {
    return {
        {.wrapper = "GetAECEnable", .board = kBoard, .iid = &IID_IVtAec, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { SetAec(b, 1); },
         .call = [](Bench &b) { return b.client->GetAECEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "GetAECEnable, get(1), return(1)",
         .failedLog = "GetAECEnable, get(1515870810), return(0)"},
        {.wrapper = "SetAECEnable", .board = kBoard, .iid = &IID_IVtAec, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->SetAECEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Words(u"AEC").at(2), 1) << "the enable word of the driver's record"; },
         .log = "SetAECEnable, set(1), return(1)",
         .failedLog = "SetAECEnable, set(1), return(0)"},
        {.wrapper = "GetMicrophoneArrayEnable", .board = kBoard, .iid = &IID_IVtMicArray, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { SetNamed(b, "MicArrayEnable", 1); },
         .call = [](Bench &b) { return b.client->GetMicrophoneArrayEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "GetMicrophoneArrayEnable, get(1), return(1)",
         .failedLog = "GetMicrophoneArrayEnable, get(1515870810), return(0)"},
        {.wrapper = "SetMicrophoneArrayEnable", .board = kBoard, .iid = &IID_IVtMicArray, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->SetMicrophoneArrayEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"User_MicArrayEnable"), 1); },
         .log = "SetMicrophoneArrayEnable, set(1), return(1)",
         .failedLog = "SetMicrophoneArrayEnable, set(1), return(0)"},

        // ---- The games' voice effect and its local monitor: item 112, items 1 and 2 ----
        {.wrapper = "VTSUP_W_GetTarquelEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { SetVocal(b, kMelbrinEnvironment, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetTarquelEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "VTSUP_W_GetTarquelEnable, get (1), return (1) ",
         .failedLog = "VTSUP_W_GetTarquelEnable, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetTarquelEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetTarquelEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(VocalWord(b, 0), 1); },
         .log = "VTSUP_W_SetTarquelEnable, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetTarquelEnable, set (1), return (0) "},
        {.wrapper = "VTSUP_W_GetLocalTarquelEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 17,
         .feature = true,
         .arrange = [](Bench &b) { SetVocal(b, kMelbrinMonitorMode, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetLocalTarquelEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "VTSUP_W_GetLocalTarquelEnable, get (1), return (1) ",
         .failedLog = "VTSUP_W_GetLocalTarquelEnable, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetLocalTarquelEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 18,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetLocalTarquelEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(VocalWord(b, 1), 1); },
         .log = "VTSUP_W_SetLocalTarquelEnable, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetLocalTarquelEnable, set (1), return (0) "},

        // ---- The chat voice: item 112, item 3 {on, mode} ----
        {.wrapper = "VTSUP_W_GetPoldaneEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 5, .feature = true,
         .arrange = [](Bench &b) { SetVocal(b, kMelbrinFilter, 1, 2); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetPoldaneEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "VTSUP_W_GetPoldaneEnable, get (1), return (1) ",
         .failedLog = "VTSUP_W_GetPoldaneEnable, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetPoldaneEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 6, .feature = true,
         .arrange = [](Bench &b) { SetVocal(b, kMelbrinFilter, 0, 2); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetPoldaneEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(VocalWord(b, 2), 1);
                 EXPECT_EQ(VocalWord(b, 3), 2) << "the mode stays";
             },
         .log = "VTSUP_W_SetPoldaneEnable, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetPoldaneEnable, set (1), return (0) "},
        {.wrapper = "VTSUP_W_GetPoldaneMode", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 7, .feature = true,
         .arrange = [](Bench &b) { SetVocal(b, kMelbrinFilter, 1, 3); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetPoldaneMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 3); },
         .log = "VTSUP_W_GetPoldaneMode, get (3), return (1) ",
         .failedLog = "VTSUP_W_GetPoldaneMode, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetPoldaneMode", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 8, .feature = true,
         .arrange = [](Bench &b) { SetVocal(b, kMelbrinFilter, 1, 0); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetPoldaneMode(2); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(VocalWord(b, 3), 2);
                 EXPECT_EQ(VocalWord(b, 2), 1) << "the switch stays";
             },
         .log = "VTSUP_W_SetPoldaneMode, set (2), return (1) ",
         .failedLog = "VTSUP_W_SetPoldaneMode, set (2), return (0) "},

        // ---- The microphone echo and the voice changer: item 24 ----
        {.wrapper = "VTSUP_W_GetMicEchoEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 9, .feature = true,
         .arrange = [](Bench &b) { SetMicEffect(b, kMicEffectEchoEnable, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetMicEchoEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "VTSUP_W_GetMicEchoEnable, get (1), return (1) ",
         .failedLog = "VTSUP_W_GetMicEchoEnable, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetMicEchoEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 10, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetMicEchoEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Byte(u"EnableMicEcho"), 1); },
         .log = "VTSUP_W_SetMicEchoEnable, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetMicEchoEnable, set (1), return (0) "},
        {.wrapper = "VTSUP_W_GetMicEchoGain", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 11, .feature = true,
         .arrange = [](Bench &b) { SetMicEffect(b, kMicEffectEchoGain, -5 * 65536); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetMicEchoGain(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, -5); },
         .log = "VTSUP_W_GetMicEchoGain, set (-5), return (1) ",
         .failedLog = "VTSUP_W_GetMicEchoGain, set (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetMicEchoGain", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 12, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetMicEchoGain(7); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"MicEchoGain"), 7 * 65536); },
         .log = "VTSUP_W_SetMicEchoGain, set (7), return (1) ",
         .failedLog = "VTSUP_W_SetMicEchoGain, set (7), return (0) "},
        {.wrapper = "VTSUP_W_GetMicZindelEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 13,
         .feature = true,
         .arrange = [](Bench &b) { SetMicEffect(b, kMicEffectVoiceEnable, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetMicZindelEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "VTSUP_W_GetMicZindelEnable, get (1), return (1) ",
         .failedLog = "VTSUP_W_GetMicZindelEnable, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetZindelEnable", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 14, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetZindelEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Byte(u"EnableZindel"), 1); },
         .log = "VTSUP_W_SetZindelEnable, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetZindelEnable, set (1), return (0) "},
        {.wrapper = "VTSUP_W_GetMicZindelMode", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 15, .feature = true,
         .arrange = [](Bench &b) { SetMicEffect(b, kMicEffectVoice, 4); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetMicZindelMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 4); },
         .log = "VTSUP_W_GetMicZindelMode, get (4), return (1) ",
         .failedLog = "VTSUP_W_GetMicZindelMode, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetMicZindelMode", .board = kBoard, .iid = &IID_IVtTarquel, .slot = 16, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetMicZindelMode(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"ZindelMode"), 1); },
         .log = "VTSUP_W_SetMicZindelMode, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetMicZindelMode, set (1), return (0) "},
    };
}

}  // namespace wrappertest
