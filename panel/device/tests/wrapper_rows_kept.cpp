// Rows of the wrappers that go through the interfaces the client keeps (audio, driver control,
// S/PDIF, server, device instance, master volume) and the device instance's power and jacks.
#include <ks.h>

#include <cstring>

#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"
#include "wrapper_table.h"

namespace wrappertest {
namespace {

using namespace ControlItem;

// The board with the most of the maker's features: HDMI, the board controller, every effect.
const char kBoard[] = "D";
// The board that reports jack changes as jack-state events.
const char kJackBoard[] = "J";

void SetOutputRate(Bench &b, ULONG rate) {
    ULONG format[2] = {rate, 0};
    EXPECT_TRUE(b.driver->Set(OutputFormatProperty, format, sizeof format));
}

SpdifOutputItem Spdif(Bench &b) { return b.driver->Get<SpdifOutputItem>(SpDigitalOutProperty); }

// winmm's volume controls span 0-65535 over -96 dB to 0 dB.
LONG MixerLevel(DWORD volume) { return LONG(-96 * 65536 + (96LL * 65536 * volume) / 0xFFFF); }

}  // namespace

std::vector<WrapperRow> KeptInterfaceRows() {
    return {
        // ---- Audio ----
        {.wrapper = "GetSampleRate", .board = kBoard, .iid = &IID_IVtAudio, .slot = 3,
         .arrange = [](Bench &b) { SetOutputRate(b, 96000); },
         .call = [](Bench &b) { return b.client->GetSampleRate(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, VT_RATE_96000); }},
        {.wrapper = "SetSampleRate", .board = kBoard, .iid = &IID_IVtAudio, .slot = 4,
         .call = [](Bench &b) { return b.client->SetSampleRate(VT_RATE_192000); },
         .verify =
             [](Bench &b) {
                 ULONG format[2] = {};
                 EXPECT_TRUE(b.driver->Get(OutputFormatProperty, format, sizeof format));
                 EXPECT_EQ(format[0], 192000u);
                 EXPECT_EQ(b.Word(u"OutputFormat"), 192000);
             }},
        {.wrapper = "GetSupportedSampleRates", .board = kBoard, .iid = &IID_IVtAudio, .slot = 5,
         .call = [](Bench &b) { return b.client->GetSupportedSampleRates(&b.a); },
         .verify =
             [](Bench &b) {
                 // The card's rate mask: 0x10 44.1 kHz up to 0x80 192 kHz, one bit per code.
                 ULONG caps[7] = {};
                 EXPECT_TRUE(b.driver->Get(CardCapsProperty, caps, sizeof caps));
                 int codes = 0;
                 for (int code = 0; code < 4; ++code)
                     if (caps[2] & (0x10u << code)) codes |= VT_RATE_44100 << code;
                 EXPECT_NE(codes, 0);
                 EXPECT_EQ(b.a, codes);
             }},

        // ---- Driver control ----
        {.wrapper = "GetDriverRegistryKey", .board = kBoard, .iid = &IID_IVtDriverControl, .slot = 3,
         .arrange = [](Bench &b) { SetOutputRate(b, 44100); },
         .call = [](Bench &b) { return b.client->GetDriverRegistryKey("OutputFormat", &b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, b.Word(u"OutputFormat")); },
         .log = "GetDriverRegistryKey, get (OutputFormat), value(ac44), return (1) ",
         .failedLog = "GetDriverRegistryKey, get (OutputFormat), value(5a5a5a5a), return (0) "},
        {.wrapper = "EnablePeakMeter", .board = kBoard, .iid = &IID_IVtDriverControl, .slot = 8,
         .arrange =
             [](Bench &b) {
                 LONG levels[10] = {0};
                 EXPECT_TRUE(b.driver->Set(LevelMeterProperty, levels, sizeof levels));
                 EXPECT_FALSE(b.driver->Get(LevelMeterProperty, levels, sizeof levels)) << "metering is off";
             },
         .call = [](Bench &b) { return b.client->EnablePeakMeter(1); },
         .verify =
             [](Bench &b) {
                 LONG levels[10] = {};
                 EXPECT_TRUE(b.driver->Get(LevelMeterProperty, levels, sizeof levels)) << "metering is on";
             }},
        {.wrapper = "GetPeakMeterLevels", .board = kBoard, .iid = &IID_IVtDriverControl, .slot = 9,
         .arrange =
             [](Bench &b) {
                 LONG levels[10] = {1};
                 EXPECT_TRUE(b.driver->Set(LevelMeterProperty, levels, sizeof levels));
             },
         .call = [](Bench &b) { return b.client->GetPeakMeterLevels(b.values); },
         .verify =
             [](Bench &b) {
                 LONG levels[10] = {};
                 EXPECT_TRUE(b.driver->Get(LevelMeterProperty, levels, sizeof levels));
                 for (int i = 0; i < 10; ++i) EXPECT_EQ(b.values[i], levels[i]) << "meter " << i;
                 EXPECT_EQ(b.values[0], -96 * 65536) << "nothing plays";
             }},
        {.wrapper = "VTSUP_W_GetDigitalLiveVersion", .board = kBoard, .iid = &IID_IVtDriverControl, .slot = 10,
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDigitalLiveVersion(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(2)); },
         .log = "VTSUP_W_GetDigitalLiveVersion, get:(1.1.3), return(1)",
         .failedLog = "VTSUP_W_GetDigitalLiveVersion, get:(), return(0)"},
        {.wrapper = "VTSUP_W_GetDTSInteractiveVersion", .board = kBoard, .iid = &IID_IVtDriverControl, .slot = 11,
         .call = [](Bench &b) { return b.client->VTSUP_W_GetDTSInteractiveVersion(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(3)); },
         .log = "VTSUP_W_GetDTSInteractiveVersion, get:(1.1.3), return(1)",
         .failedLog = "VTSUP_W_GetDTSInteractiveVersion, get:(), return(0)"},
        {.wrapper = "GetInfDriverVersion", .board = kBoard, .iid = &IID_IVtDriverControl, .slot = 12,
         .call = [](Bench &b) { return b.client->GetInfDriverVersion(&b.string); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(std::string(b.string), b.VersionText(1));
                 EXPECT_EQ(std::string(b.string), "7.12.8.1794");
             }},

        // ---- S/PDIF ----
        {.wrapper = "VTSUP_W_IsSpdifStatusSupported", .board = kBoard, .iid = &IID_IVtSpdif, .slot = 6,
         .call = [](Bench &b) { return b.client->VTSUP_W_IsSpdifStatusSupported(VT_SPDIF_DDL); },
         .verify = [](Bench &b) { EXPECT_EQ(Spdif(b).RestrictedModes & kSpdifAc3, 0) << "the driver offers AC-3"; }},
        {.wrapper = "VTSUP_W_GetSpdifStatus", .board = kBoard, .iid = &IID_IVtSpdif, .slot = 7,
         .arrange =
             [](Bench &b) {
                 SpdifOutputItem record = Spdif(b);
                 record.Mode = kSpdifDts;
                 b.driver->Set(SpDigitalOutProperty, record);
             },
         .call = [](Bench &b) { return b.client->VTSUP_W_GetSpdifStatus(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, VT_SPDIF_DTS); }},
        {.wrapper = "VTSUP_W_SetSpdifStatus", .board = kBoard, .iid = &IID_IVtSpdif, .slot = 8,
         .call = [](Bench &b) { return b.client->VTSUP_W_SetSpdifStatus(VT_SPDIF_DDL); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(Spdif(b).Mode, kSpdifAc3);
                 EXPECT_EQ(b.Word(u"SpDigitalOut"), 16);
             },
         .log = "VTSUP_W_SetSpdifStatus(0x  10), return(1)",
         .failedLog = "VTSUP_W_SetSpdifStatus(0x  10), return(0)"},

        // ---- Server and device instance ----
        {.wrapper = "GetDirectXVersion", .board = kBoard, .iid = &IID_IVtDeviceServer, .slot = 5,
         .call = [](Bench &b) { return b.client->GetDirectXVersion(b.text); },
         .verify = [](Bench &b) { EXPECT_STREQ(b.text, "DirectX 9.0c"); }},
        {.wrapper = "GetDriverVersion", .board = kBoard, .iid = &IID_IVtDeviceInstance, .slot = 3,
         .call = [](Bench &b) { return b.client->GetDriverVersion(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(1)); }},
        {.wrapper = "GetCodecName", .board = kBoard, .iid = &IID_IVtDeviceInstance, .slot = 5,
         .call = [](Bench &b) { return b.client->GetCodecName(b.text); },
         .verify = [](Bench &b) { EXPECT_STREQ(b.text, "Vantrel Talvine HD Codec"); }},
        {.wrapper = "GetControllerName", .board = kBoard, .iid = &IID_IVtDeviceInstance, .slot = 6,
         .call = [](Bench &b) { return b.client->GetControllerName(b.text); },
         .verify =
             [](Bench &b) {
                 // The identity the driver's item 1 reports, as the card's hardware id spells it.
                 EXPECT_NE(std::string(b.text).find(b.hardwareId.substr(4)), std::string::npos) << b.text;
             }},
        {.wrapper = "GetHardwareInstanceId", .board = kBoard, .iid = &IID_IVtDeviceInstance, .slot = 8,
         .call = [](Bench &b) { return b.client->GetHardwareInstanceId(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text).rfind(b.hardwareId, 0), 0u) << b.text; }},
        {.wrapper = "Get3DAudioEngineName", .board = kBoard, .iid = &IID_IVtDeviceInstance, .slot = 9,
         .call = [](Bench &b) { return b.client->Get3DAudioEngineName(b.text); },
         .verify = [](Bench &b) { EXPECT_STREQ(b.text, "Vantrel Wexal 3D"); }},
        {.wrapper = "GetDevicePathRecord", .board = kBoard, .iid = &IID_IVtDeviceInstance, .slot = 12,
         .call = [](Bench &b) { return b.client->GetDevicePathRecord(&b.path); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.path.size, 516u) << "the size the driver-client library takes";
                 EXPECT_STRCASEEQ(b.path.path, b.driver->Path().c_str());
                 HANDLE file = CreateFileA(b.path.path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
                 EXPECT_NE(file, INVALID_HANDLE_VALUE) << "the path opens the driver";
                 CloseHandle(file);
             }},
        {.wrapper = "GetDriverName", .board = kBoard, .iid = &IID_IVtDeviceInstance, .slot = 13,
         .call = [](Bench &b) { return b.client->GetDriverName(b.text); },
         .verify = [](Bench &b) { EXPECT_EQ(std::string(b.text), b.VersionText(9)); },
         .log = "GetDriverName (KLEVRA.SYS), return(1) ",
         .failedLog = "GetDriverName (), return(0) "},

        // ---- Master volume: the speakers line of the card's winmm mixer, kept by the driver ----
        {.wrapper = "OpenMasterVolume", .board = kBoard, .iid = &IID_IVtMasterVolume, .slot = 3,
         .call = [](Bench &b) { return b.client->OpenMasterVolume(b.window, NULL); },
         .verify = [](Bench &b) { EXPECT_TRUE(b.client->GetMasterVolume(&b.a, &b.b)) << "the mixer is open"; }},
        {.wrapper = "CloseMasterVolume", .board = kBoard, .iid = &IID_IVtMasterVolume, .slot = 4,
         .arrange = [](Bench &b) { EXPECT_TRUE(b.client->OpenMasterVolume(b.window, NULL)); },
         .call = [](Bench &b) { return b.client->CloseMasterVolume(b.window, NULL); },
         .verify = [](Bench &b) { EXPECT_FALSE(b.client->GetMasterVolume(&b.a, &b.b)) << "the mixer is closed"; }},
        {.wrapper = "GetMasterVolume", .board = kBoard, .iid = &IID_IVtMasterVolume, .slot = 5,
         .arrange =
             [](Bench &b) {
                 EXPECT_TRUE(b.client->OpenMasterVolume(b.window, NULL));
                 b.setMixerControl(MIXERCONTROL_CONTROLTYPE_VOLUME, 0x8000, 0x4000);
             },
         .call = [](Bench &b) { return b.client->GetMasterVolume(&b.a, &b.b); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.a, 0x8000);
                 EXPECT_EQ(b.b, -50) << "the right side at half the left";
             }},
        {.wrapper = "SetMasterVolume", .board = kBoard, .iid = &IID_IVtMasterVolume, .slot = 6,
         .arrange = [](Bench &b) { EXPECT_TRUE(b.client->OpenMasterVolume(b.window, NULL)); },
         .call = [](Bench &b) { return b.client->SetMasterVolume(0xC000, 50); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.Word(u"MasterVolL"), MixerLevel(0xC000 / 2));
                 EXPECT_EQ(b.Word(u"MasterVolR"), MixerLevel(0xC000));
             }},
        {.wrapper = "GetMasterMute", .board = kBoard, .iid = &IID_IVtMasterVolume, .slot = 7,
         .arrange =
             [](Bench &b) {
                 EXPECT_TRUE(b.client->OpenMasterVolume(b.window, NULL));
                 b.setMixerControl(MIXERCONTROL_CONTROLTYPE_MUTE, 1, 1);
             },
         .call = [](Bench &b) { return b.client->GetMasterMute(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "SetMasterMute", .board = kBoard, .iid = &IID_IVtMasterVolume, .slot = 8,
         .arrange = [](Bench &b) { EXPECT_TRUE(b.client->OpenMasterVolume(b.window, NULL)); },
         .call = [](Bench &b) { return b.client->SetMasterMute(1); },
         .verify = [](Bench &b) { EXPECT_EQ(b.Word(u"MasterMuteL"), 1); }},
        {.wrapper = "VTSUP_W_GetMixerDeviceName", .board = kBoard, .iid = &IID_IVtMasterVolume, .slot = 32,
         .call = [](Bench &b) { return b.client->VTSUP_W_GetMixerDeviceName(b.text); },
         .verify =
             [](Bench &b) {
                 MIXERCAPSA caps{};
                 const int id = mmaudio::MixerIdOfInterface(b.driver->Path());
                 ASSERT_GE(id, 0);
                 ASSERT_EQ(mixerGetDevCapsA(UINT(id), &caps, sizeof caps), MMSYSERR_NOERROR);
                 EXPECT_STREQ(b.text, caps.szPname) << "the mixer of the card's analog topology";
             },
         .log = "VTSUP_W_GetMixerDeviceName ---- bRet(1), get(AA_Topology)",
         .failedLog = "VTSUP_W_GetMixerDeviceName ---- bRet(0), get()",
         .unconnectedLog = ""},

        // ---- The device instance's features ----
        {.wrapper = "GetPCIePowerState", .board = kBoard, .iid = &IID_IVtPower, .slot = 3, .feature = true,
         .arrange = [](Bench &) { outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kPlugged); },
         .call = [](Bench &b) { return b.client->GetPCIePowerState(&b.a); },
         .verify = [](Bench &b) { EXPECT_EQ(b.a, 1); }},
        {.wrapper = "VT_JackCtrl_RegisterJackEvent", .board = kJackBoard, .iid = &IID_IVtJack, .slot = 3,
         .feature = true,
         .arrange = [](Bench &b) { EXPECT_EQ(b.client->RegisterNotifyWindow(b.window), 1); },
         .call = [](Bench &b) { return b.client->VT_JackCtrl_RegisterJackEvent(1); },
         .verify =
             [](Bench &b) {
                 // The driver's jack events now reach the window as the jack message.
                 b.take(WM_VTL_NOTIFY);
                 b.setJack(true);
                 EXPECT_EQ(b.take(WM_VTL_NOTIFY), std::vector<WPARAM>{MSG_JACK_NOTIFICATION});
             },
         .log = "[Jack] m_pIVtDeviceInstance(*) \n[Jack] pIVtJack(*) \nVT_JackCtrl_RegisterJackEvent, bEnable(1), "
                "return (1) ",
         .failedLog = "[Jack] m_pIVtDeviceInstance(*) \n[Jack] pIVtJack(*) \nVT_JackCtrl_RegisterJackEvent, "
                      "bEnable(1), return (0) ",
         .unconnectedLog = "[Jack] m_pIVtDeviceInstance(0) \nVT_JackCtrl_RegisterJackEvent, bEnable(1), return (0) "},
        {.wrapper = "VT_JackCtrl_GetJackChange", .board = kJackBoard, .iid = &IID_IVtJack, .slot = 4, .feature = true,
         .arrange =
             [](Bench &b) {
                 EXPECT_EQ(b.client->RegisterNotifyWindow(b.window), 1);
                 EXPECT_TRUE(b.client->VT_JackCtrl_RegisterJackEvent(1));
                 b.setJack(true);
             },
         .call = [](Bench &b) { return b.client->VT_JackCtrl_GetJackChange(&b.jack, sizeof b.jack); },
         .verify =
             [](Bench &b) {
                 EXPECT_EQ(b.jack.detected, 1u << kEventKindJackState) << "the driver's jack-state event";
                 EXPECT_GE(b.jack.device, 1u);
             },
         .log = "VT_JackCtrl_GetJackChange(*), dwSize(20), return (1) ",
         .failedLog = "VT_JackCtrl_GetJackChange(*), dwSize(20), return (0) "},
    };
}

}  // namespace wrappertest
