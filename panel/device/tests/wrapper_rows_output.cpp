// Rows of the output wrappers: speakers, the virtual speaker shifter, Hi-Fi, the front panel, the
// headphone impedance and HDMI.
#include <cstring>

#include "wrapper_table.h"

namespace wrappertest {
namespace {

using namespace ControlItem;

const char kBoard[] = "D";
const char kFrontPanelTypeBoard[] = "L";  // the board whose front panel is HD audio or AC'97
const char kImpedanceBoard[] = "G";       // a board with a headphone amplifier

void SetSpeakers(Bench &b, LONG listenerMode, LONG config) {
    SpeakerSettingsItem s = b.driver->Get<SpeakerSettingsItem>(SpeakerSettingsProperty);
    s.ListenerMode = listenerMode;
    s.SpeakerConfig = config;
    if (s.CenterBassXchg == 0xFF) s.CenterBassXchg = 0;
    b.driver->Set(SpeakerSettingsProperty, s);
}

// Item 10's record: {index, field, data}; index 0-7 a speaker, 9 the listener; field 0 the
// position, 2 the level.
struct WexalRecord {
    LONG Index;
    ULONG Field;
    float X, Y, Z;
};

void SetWexalPosition(Bench &b, LONG index, float x, float y, float z) {
    b.driver->Set(Wexal3DProperty, WexalRecord{index, 0, x, y, z});
}

WexalRecord QueryWexal(Bench &b, LONG index, ULONG field) {
    return b.driver->Query(Wexal3DProperty, WexalRecord{index, field, 0, 0, 0});
}

// Three floats of a value of "Settings" from a byte offset.
void ExpectFloats(const Bench &b, const std::u16string &name, size_t offset, float x, float y, float z) {
    auto bytes = b.setting(name);
    ASSERT_TRUE(bytes.has_value()) << "no " << std::string(name.begin(), name.end());
    ASSERT_GE(bytes->size(), offset + 12);
    float read[3];
    std::memcpy(read, bytes->data() + offset, sizeof read);
    EXPECT_FLOAT_EQ(read[0], x);
    EXPECT_FLOAT_EQ(read[1], y);
    EXPECT_FLOAT_EQ(read[2], z);
}

void SetSwaps(Bench &b, size_t index, UCHAR on) {
    UCHAR swaps[6] = {};
    EXPECT_TRUE(b.driver->Get(ChannelSwapProperty, swaps, sizeof swaps));
    swaps[index] = on;
    EXPECT_TRUE(b.driver->Set(ChannelSwapProperty, swaps, sizeof swaps));
}

UCHAR Swap(Bench &b, size_t index) {
    UCHAR swaps[6] = {};
    EXPECT_TRUE(b.driver->Get(ChannelSwapProperty, swaps, sizeof swaps));
    return swaps[index];
}

void SetLevel(Bench &b, int speaker, LONG level) {
    LONG levels[10] = {};
    EXPECT_TRUE(b.driver->Get(ChannelVolumeProperty, levels, sizeof levels));
    levels[speaker] = level;
    EXPECT_TRUE(b.driver->Set(ChannelVolumeProperty, levels, sizeof levels));
}

HdmiRecord Hdmi(Bench &b) { return b.driver->Get<HdmiRecord>(HdmiModeProperty); }

}  // namespace

std::vector<WrapperRow> OutputRows() {
    return {
        // ---- Speakers ----
        {.wrapper = "VTSUP_W_GetSpkData", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 0, 6); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetSpkData(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 6); },
         .log = "VTSUP_W_GetSpkData,  get (6), return (1)",
         .failedLog = "VTSUP_W_GetSpkData,  get (1515870810), return (0)"},
        {.wrapper = "VTSUP_W_SetSpkData", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 4, .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 0, 6); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetSpkData(0x140004); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<SpeakerSettingsItem>(SpeakerSettingsProperty).SpeakerConfig, 4)
                     << "two speakers, as the driver names them";
                 EXPECT_EQ(b.Word(u"SpeakerConfig"), 4);
             },
         .log = "VTSUP_W_SetSpkData,  set (1310724), return (1)",
         .failedLog = "VTSUP_W_SetSpkData,  set (1310724), return (0)"},
        {.wrapper = "VTSUP_W_GetSpkLoudness", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 5, .feature = true,
         .arrange = [](Bench &b) { SetLevel(b, 2, -12 * 65536); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetSpkLoudness(2, &b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, -12); },
         .kept = [](Bench &b) { return &b.a; }},
        {.wrapper = "VTSUP_W_SetSpkLoudness", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 6, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetSpkLoudness(1, -6); },
         .verify =
             [](Bench &b) {
                 LONG levels[10] = {};
                 EXPECT_TRUE(b.driver->Get(ChannelVolumeProperty, levels, sizeof levels));
                 EXPECT_EQ(levels[1], -6 * 65536);
                 EXPECT_EQ(b.Word(u"WaveOutVolR"), -6 * 65536);
                 EXPECT_EQ(levels[0], 0) << "the other speakers keep theirs";
             },
         .log = "VTSUP_W_SetSpkLoudness iSpeaker=1, nLoudness=-6",
         .failedLog = "VTSUP_W_SetSpkLoudness iSpeaker=1, nLoudness=-6"},
        {.wrapper = "VTSUP_W_IsSpkDataSupported", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 7,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_IsSpkDataSupported(0x140004); },
         .verify =
             [](Bench &b) {
                 SpeakerSettingsItem s = b.driver->Get<SpeakerSettingsItem>(SpeakerSettingsProperty);
                 s.SpeakerConfig = 4;
                 EXPECT_TRUE(b.driver->Set(SpeakerSettingsCheckProperty, &s, sizeof s)) << "the driver's own check";
             }},
        {.wrapper = "GetSwapHeadphoneLeftRight", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 9, .feature = true,
         .arrange = [](Bench &b) { SetSwaps(b, 0, 1); },
         .call = [](Bench &b) { return b.client->GetSwapHeadphoneLeftRight(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "GetSwapHeadphoneLeftRight, get(1), return(1)",
         .failedLog = "GetSwapHeadphoneLeftRight, get(1515870810), return(0)"},
        {.wrapper = "SetSwapHeadphoneLeftRight", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 10,
         .feature = true,
         .call = [](Bench &b) { return b.client->SetSwapHeadphoneLeftRight(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Swap(b, 0), 1);
                 EXPECT_EQ(b.Word(u"HeadphoneLRXchg"), 1);
             },
         .log = "SetSwapHeadphoneLeftRight, set(1), return(1)",
         .failedLog = "SetSwapHeadphoneLeftRight, set(1), return(0)"},
        {.wrapper = "GetSwapCenterBass", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 11, .feature = true,
         .arrange =
             [](Bench &b) {
                 SpeakerSettingsItem s = b.driver->Get<SpeakerSettingsItem>(SpeakerSettingsProperty);
                 s.CenterBassXchg = 1;
                 b.driver->Set(SpeakerSettingsProperty, s);
             },
         .call = [](Bench &b) { return b.client->GetSwapCenterBass(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "GetSwapCenterBass, get(1), return(1)",
         .failedLog = "GetSwapCenterBass, get(1515870810), return(0)"},
        {.wrapper = "SetSwapCenterBass", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 12, .feature = true,
         .call = [](Bench &b) { return b.client->SetSwapCenterBass(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<SpeakerSettingsItem>(SpeakerSettingsProperty).CenterBassXchg, 1);
                 EXPECT_EQ(b.Byte(u"CenterBassXchg"), 1);
             },
         .log = "SetSwapCenterBass, set(1), return(1)",
         .failedLog = "SetSwapCenterBass, set(1), return(0)"},
        {.wrapper = "GetSwapSideBack", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 13, .feature = true,
         .arrange = [](Bench &b) { SetSwaps(b, 4, 1); },
         .call = [](Bench &b) { return b.client->GetSwapSideBack(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "GetSwapSideBack, get(1), return(1)",
         .failedLog = "GetSwapSideBack, get(1515870810), return(0)"},
        {.wrapper = "SetSwapSideBack", .board = kBoard, .iid = &IID_IVtSpeaker, .slot = 14, .feature = true,
         .call = [](Bench &b) { return b.client->SetSwapSideBack(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Swap(b, 4), 1);
                 EXPECT_EQ(b.Word(u"SideRearXchg"), 1);
             },
         .log = "SetSwapSideBack, set(1), return(1)",
         .failedLog = "SetSwapSideBack, set(1), return(0)"},

        // ---- Virtual speaker shifter: speaker positions are taken only in listening mode 1 ----
        {.wrapper = "VTSUP_W_GetShifterEnable", .board = kBoard, .iid = &IID_IVtShifter, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 1, 4); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetShifterEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetShifterEnable", .board = kBoard, .iid = &IID_IVtShifter, .slot = 4, .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 0, 4); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetShifterEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<SpeakerSettingsItem>(SpeakerSettingsProperty).ListenerMode, 1);
                 EXPECT_EQ(b.Word(u"ListenerMode"), 1);
             }},
        {.wrapper = "VTSUP_W_GetVSpeakerPosition", .board = kBoard, .iid = &IID_IVtShifter, .slot = 5,
         .feature = true,
         .arrange =
             [](Bench &b) {
                 SetSpeakers(b, 1, 4);
                 SetWexalPosition(b, 3, 1.25f, 0.05f, -0.5f);
             },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetVSpeakerPosition(3, &b.x, &b.y, &b.z); },
         .verify =
             [](Bench &b) {
                 EXPECT_FLOAT_EQ(b.x, 1.25f);
                 EXPECT_FLOAT_EQ(b.y, 0.05f);
                 EXPECT_FLOAT_EQ(b.z, -0.5f);
             },
         .keptFloats = true},
        {.wrapper = "VTSUP_W_SetVSpeakerPosition", .board = kBoard, .iid = &IID_IVtShifter, .slot = 6,
         .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 1, 4); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetVSpeakerPosition(2, 1.5f, 9.0f, -2.0f); },
         .verify =
             [](Bench &b) {
                 // The height is 0.05 whatever the caller gave.
                 ExpectFloats(b, u"VSpeakerPos", 2 * 16, 1.5f, 0.05f, -2.0f);
                 const WexalRecord r = QueryWexal(b, 2, 0);
                 EXPECT_FLOAT_EQ(r.Y, 0.05f);
             },
         .log = "VTSUP_W_SetVSpeakerPosition --i:2,x:1.500000,z:-2.000000.",
         .unconnectedLog = ""},
        {.wrapper = "VTSUP_W_GetListenerPosition", .board = kBoard, .iid = &IID_IVtShifter, .slot = 7,
         .feature = true,
         .arrange =
             [](Bench &b) {
                 SetSpeakers(b, 1, 4);
                 SetWexalPosition(b, 9, 0.25f, 0.0f, 0.75f);
             },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetListenerPosition(&b.x, &b.y, &b.z); },
         .verify =
             [](Bench &b) {
                 EXPECT_FLOAT_EQ(b.x, 0.25f);
                 EXPECT_FLOAT_EQ(b.y, 0.0f);
                 EXPECT_FLOAT_EQ(b.z, 0.75f);
             },
         .keptFloats = true},
        {.wrapper = "VTSUP_W_SetListenerPosition", .board = kBoard, .iid = &IID_IVtShifter, .slot = 8,
         .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 1, 4); },
         .call = [](Bench &b) { return b.client->VTSUP_W_SetListenerPosition(0.5f, 0.0f, 1.0f); },
         .verify = [](Bench &b) { ExpectFloats(b, u"HeadPos", 0, 0.5f, 0.0f, 1.0f); }},
        {.wrapper = "VTSUP_W_GetVSpeakerVolume", .board = kBoard, .iid = &IID_IVtShifter, .slot = 9, .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 1, 4); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetVSpeakerVolume(0, &b.a); },
         .verify =
             [](Bench &b) {
                 const WexalRecord r = QueryWexal(b, 0, 2);
                 LONG level;
                 std::memcpy(&level, &r.X, sizeof level);
                 EXPECT_EQ(b.a, level);
             }},

        // ---- Hi-Fi, front panel, headphone impedance ----
        {.wrapper = "SetHifiModeEnable", .board = kBoard, .iid = &IID_IVtHifiMode, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->SetHifiModeEnable(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"User_HifiModeEnable"), 1) << "a named user value"; },
         .log = "SetHifiModeEnable, set(1), return(1)",
         .failedLog = "SetHifiModeEnable, set(1), return(0)"},
        {.wrapper = "VTSUP_W_GetFrontPanelEnable", .board = kBoard, .iid = &IID_IVtFrontPanel, .slot = 3,
         .feature = true,
         .arrange = [](Bench &b) { b.driver->Set<UCHAR>(PanelConfigProperty, 1); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetFrontPanelEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VTSUP_W_SetFrontPanelEnable", .board = kBoard, .iid = &IID_IVtFrontPanel, .slot = 4,
         .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetFrontPanelEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<UCHAR>(PanelConfigProperty), 1);
                 EXPECT_EQ(b.Word(u"PanelConfig"), 1);
             },
         .log = "VTSUP_W_SetFrontPanelEnable, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetFrontPanelEnable, set (1), return (0) "},
        {.wrapper = "VT_GetFrontPanelMode", .board = kFrontPanelTypeBoard, .iid = &IID_IVtFrontPanelSelect,
         .slot = 3, .feature = true,
         .arrange = [](Bench &b) { b.driver->Set(FrontPanelTypeProperty, VT_FRONT_PANEL_MODE{0, 1}); },
         .call = [](Bench &b) { return b.client->VT_GetFrontPanelMode(&b.panel); },
         .verify = [](Bench &b) { EXPECT_EQ(b.panel.type & 0xFF, 1u) << "AC'97"; },
         .log = "### CDriverInstance2::VT_GetFrontPanelMode() ENTER\n \n"
                "### CDriverInstance2::VT_GetFrontPanelMode() QueryInterface pIVtFrontPanelSelect SUCCESS!\n \n"
                "VT_GetFrontPanelMode,  get (1), return (1)",
         .failedLog = "### CDriverInstance2::VT_GetFrontPanelMode() ENTER\n \n"
                      "### CDriverInstance2::VT_GetFrontPanelMode() QueryInterface pIVtFrontPanelSelect SUCCESS!\n \n"
                      "VT_GetFrontPanelMode,  get (0), return (0)",
         .unconnectedLog = "### CDriverInstance2::VT_GetFrontPanelMode() ENTER\n \n"
                           "VT_GetFrontPanelMode,  get (0), return (0)"},
        {.wrapper = "VT_SetFrontPanelMode", .board = kFrontPanelTypeBoard, .iid = &IID_IVtFrontPanelSelect,
         .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VT_SetFrontPanelMode(VT_FRONT_PANEL_MODE{2, 1}); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<VT_FRONT_PANEL_MODE>(FrontPanelTypeProperty).type & 0xFF, 1u);
                 EXPECT_EQ(b.Byte(u"FrontPanelType"), 1);
             },
         .log = "### CDriverInstance2::VT_SetFrontPanelMode() QueryInterface pIVtFrontPanelSelect SUCCESS!\n \n"
                "VT_SetFrontPanelMode,  set (1), return (1)",
         .failedLog = "### CDriverInstance2::VT_SetFrontPanelMode() QueryInterface pIVtFrontPanelSelect SUCCESS!\n \n"
                      "VT_SetFrontPanelMode,  set (1), return (0)",
         .unconnectedLog = "VT_SetFrontPanelMode,  set (1), return (0)"},
        {.wrapper = "VT_GetImpedanceMode", .board = kImpedanceBoard, .iid = &IID_IVtImpedance, .slot = 3,
         .feature = true,
         .arrange =
             [](Bench &b) {
                 SetSpeakers(b, 0, 1);  // the amplifier serves headphones
                 b.driver->Set<LONG>(HeadphoneImpedanceProperty, 2);
             },
         .call = [](Bench &b) { return b.client->VT_GetImpedanceMode(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 2); },
         .log = "VT_GetImpedanceMode,  get (2), return (1)",
         .failedLog = "VT_GetImpedanceMode,  get (1515870810), return (0)"},
        {.wrapper = "VT_SetImpedanceMode", .board = kImpedanceBoard, .iid = &IID_IVtImpedance, .slot = 4,
         .feature = true,
         .arrange = [](Bench &b) { SetSpeakers(b, 0, 1); },
         .call = [](Bench &b) { return b.client->VT_SetImpedanceMode(3); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.driver->Get<LONG>(HeadphoneImpedanceProperty), 3);
                 EXPECT_TRUE(b.Word(u"HpImpedanceModeRear") == 3 || b.Word(u"HpImpedanceModeFront") == 3);
             },
         .log = "VT_SetImpedanceMode,  set (3), return (1)",
         .failedLog = "VT_SetImpedanceMode,  set (3), return (0)"},

        // ---- HDMI ----
        {.wrapper = "VTSUP_W_GetHDMICtrlEnable", .board = kBoard, .iid = &IID_IVtHdmi, .slot = 3, .feature = true,
         .arrange = [](Bench &b) { b.driver->Set(HdmiModeProperty, HdmiRecord{1, 0, 0, 0}); },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetHDMICtrlEnable(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); },
         .log = "VTSUP_W_GetHDMICtrlEnable, get (1), return (1) ",
         .failedLog = "VTSUP_W_GetHDMICtrlEnable, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_SetHDMICtrlEnable", .board = kBoard, .iid = &IID_IVtHdmi, .slot = 4, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetHDMICtrlEnable(1); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Hdmi(b).Mode, 1u);
                 EXPECT_EQ(b.Word(u"HDMIMode"), 1);
             },
         .log = "VTSUP_W_SetHDMICtrlEnable, set (1), return (1) ",
         .failedLog = "VTSUP_W_SetHDMICtrlEnable, set (1), return (0) "},
        {.wrapper = "VTSUP_W_IsHDMIAttached", .board = kBoard, .iid = &IID_IVtHdmi, .slot = 5, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_IsHDMIAttached(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, Hdmi(b).Attached); },
         .log = "VTSUP_W_IsHDMIAttached, get (1), return (1) ",
         .failedLog = "VTSUP_W_IsHDMIAttached, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_IsHDMIStreaming", .board = kBoard, .iid = &IID_IVtHdmi, .slot = 6, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_IsHDMIStreaming(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, Hdmi(b).Busy); },
         .log = "VTSUP_W_IsHDMIStreaming, get (0), return (1) ",
         .failedLog = "VTSUP_W_IsHDMIStreaming, get (1515870810), return (0) "},
        {.wrapper = "VTSUP_W_GetMaxAnalogChannels", .board = kBoard, .iid = &IID_IVtHdmi, .slot = 7, .feature = true,
         .call = [](Bench &b) { return b.client->VTSUP_W_GetMaxAnalogChannels(&b.a); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.a, int(Hdmi(b).MaxAnalogChannels));
                 EXPECT_GE(b.a, 2);
             },
         .log = "VTSUP_W_GetMaxAnalogChannels, get (*), return (1) ",
         .failedLog = "VTSUP_W_GetMaxAnalogChannels, get (1515870810), return (0) "},
    };
}

}  // namespace wrappertest
