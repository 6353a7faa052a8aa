// Process attach: the classification by the executable's name and the per-user settings, and the
// tagged log file.
#include <audioclient.h>
#include <audiopolicy.h>
#include <devicetopology.h>
#include <dsound.h>
#include <eax.h>
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include <cstring>
#include <functional>

#include "engine_property_sets.h"
#include "hook_attach.h"
#include "hook_log.h"
#include "hook_machine.h"

namespace hooktest {
namespace {

// Attach runs in the test's own process: it is detached before the machine goes, so that the next
// attach starts from Windows' entry points again.
class ProcessPolicyTest : public HookMachineTest {
protected:
    void TearDown() override {
        HookProcessDetach();
        HookMachineTest::TearDown();
    }
};

TEST_F(ProcessPolicyTest, ClassifiesByExecutableNameAndSettings) {
    struct Setting {
        const char *name;
        DWORD value;
    };
    struct Case {
        const char *exe;
        std::vector<Setting> settings;
        const char *name;
        bool attached;
        std::function<void(const ProcessPolicy &)> check;
    };
    const Case cases[] = {
        {"C:\\Games\\Racer.exe", {}, "racer", true,
         [](const ProcessPolicy &p) {
             EXPECT_TRUE(p.enable);
             EXPECT_TRUE(p.useHookSwitch);
             EXPECT_FALSE(p.isMeasurementProgram || p.isRightMark3D || p.isVoipApp || p.overwritePolicy);
             EXPECT_FALSE(p.logToFile || p.dumpOscPcm);
             EXPECT_STREQ(p.logFilePrefix, "D:");
             EXPECT_STREQ(p.logApiTable, "");
         }},
        {"C:\\Games\\Racer.exe", {{"Enable", 0}, {"UseHookSwitch", 0}, {"DumpOSCPCM", 7}}, "racer", false,
         [](const ProcessPolicy &p) {
             EXPECT_FALSE(p.enable);
             EXPECT_FALSE(p.useHookSwitch);
             EXPECT_TRUE(p.dumpOscPcm);
         }},
        {"C:\\Bench\\RMAA.exe", {{"Enable", 0}}, "rmaa", true,
         [](const ProcessPolicy &p) {
             EXPECT_TRUE(p.isMeasurementProgram);
             EXPECT_FALSE(p.enable);
         }},
        {"C:\\Bench\\rmaa6.exe", {}, "rmaa6", true, [](const ProcessPolicy &p) { EXPECT_TRUE(p.isMeasurementProgram); }},
        {"C:\\Bench\\RightMark3DSoundBench.exe", {{"Enable", 0}}, "rightmark3dsoundbench", true,
         [](const ProcessPolicy &p) {
             EXPECT_TRUE(p.isRightMark3D);
             EXPECT_FALSE(p.isMeasurementProgram);
         }},
        {"C:\\Chat\\Skype.exe", {}, "skype", true, [](const ProcessPolicy &p) { EXPECT_TRUE(p.isVoipApp); }},
        {"C:\\Chat\\msmsgs.exe", {}, "msmsgs", true, [](const ProcessPolicy &p) { EXPECT_TRUE(p.isVoipApp); }},
        {"C:\\Windows\\explorer.exe", {}, "explorer", false, [](const ProcessPolicy &p) { EXPECT_FALSE(p.enable); }},
        {"C:\\Tools\\TESMIRA.exe", {}, "tesmira", false, [](const ProcessPolicy &p) { EXPECT_FALSE(p.enable); }},
        {"C:\\Games\\CoDWaWmp.exe", {}, "codwawmp", false, [](const ProcessPolicy &p) { EXPECT_FALSE(p.enable); }},
        // Only the last dot starts the extension.
        {"C:\\Games\\taskmgr.backup.exe", {}, "taskmgr.backup", true,
         [](const ProcessPolicy &p) { EXPECT_TRUE(p.enable); }},
        // The translate and fake switches are read only with OverwritePolicy.
        {"C:\\Games\\Racer.exe", {{"TranslateEAX40", 1}, {"FakeEAX50Support", 1}}, "racer", true,
         [](const ProcessPolicy &p) {
             EXPECT_FALSE(p.translateEax40 || p.fakeEax40 || p.fakeEax50);
         }},
        {"C:\\Games\\Racer.exe", {{"OverwritePolicy", 1}, {"TranslateEAX40", 1}, {"FakeEAX50Support", 1}}, "racer",
         true,
         [](const ProcessPolicy &p) {
             EXPECT_TRUE(p.overwritePolicy);
             EXPECT_TRUE(p.translateEax40);
             EXPECT_TRUE(p.fakeEax40);
             EXPECT_TRUE(p.fakeEax50);
             EXPECT_FALSE(p.translateEax50 || p.translateEax30 || p.fakeEax30);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.exe) + " with " + std::to_string(c.settings.size()) + " settings");
        RegDeleteKeyA(HKEY_CURRENT_USER, kHookSettingsKey);
        for (const Setting &s : c.settings) SetHookValue(s.name, s.value);
        RunAs(c.exe);
        HookProcessAttach(nullptr);
        EXPECT_STREQ(g_ProcessPolicy.processName, c.name);
        EXPECT_EQ(HookDetoursAttached(), c.attached);
        c.check(g_ProcessPolicy);
        HookProcessDetach();
        EXPECT_FALSE(HookDetoursAttached());
    }
}

TEST_F(ProcessPolicyTest, LogsOnlyTheListedTagsAndStartsAFreshFile) {
    LogTags("[OSC][DSB]");
    RunAs("C:\\Games\\Racer.exe");
    const std::string file = kLogFolder + "\\HookLog_racer.txt";
    std::ofstream(Host(file), std::ios::binary) << "a line of the last run\n";
    HookProcessAttach(nullptr);
    EXPECT_EQ(LogOf("racer"), "") << "the old file goes; attach logs only [HKD] and [FOC] lines";
    HookLogPrint("[OSC] started %d", 1);
    HookLogPrint("[HKD] not listed");
    HookLogPrint("[DSB] buffer %s", "made");
    HookLogPrint("[WAV] not listed");
    HookLogPrint("[OS");
    EXPECT_EQ(LogOf("racer"), "[OSC] started 1\n[DSB] buffer made\n");

    // A line is cut to 255 characters.
    HookLogPrint("[OSC] %s", std::string(400, 'x').c_str());
    const std::string log = LogOf("racer");
    EXPECT_EQ(log.substr(log.rfind("[OSC] x")), "[OSC] " + std::string(249, 'x') + "\n");

    // LogToFile off, or an empty table: nothing is written.
    g_ProcessPolicy.logToFile = false;
    HookLogPrint("[OSC] off");
    g_ProcessPolicy.logToFile = true;
    g_ProcessPolicy.logApiTable[0] = 0;
    HookLogPrint("[OSC] no table");
    EXPECT_EQ(LogOf("racer"), log);
}

// The machine has drive C only: the default prefix "D:" loses every line, and the program goes on.
TEST_F(ProcessPolicyTest, DefaultPrefixOnAMissingDriveDropsTheLines) {
    SetHookValue("LogToFile", 1);
    SetHookText("LogAPITable", "[HKD][FOC][OSC]");
    RunAs("C:\\Games\\Racer.exe");
    HookProcessAttach(nullptr);
    EXPECT_STREQ(g_ProcessPolicy.logFilePrefix, "D:");
    HookLogPrint("[OSC] lost");
    EXPECT_TRUE(HookDetoursAttached());
    std::vector<std::string> logs;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(Session().Root().HostPath(u"C:\\").value()))
        if (entry.path().filename().string().rfind("HookLog_", 0) == 0) logs.push_back(entry.path().string());
    EXPECT_EQ(logs, std::vector<std::string>{});
    HookProcessDetach();
}

// Installing the hook from code outside a DLL fails: the system's text of the error is shown.
TEST_F(ProcessPolicyTest, FailedInstallationShowsTheSystemsText) {
    RunAs("C:\\Tools\\Launcher.exe");
    HookProcessAttach(nullptr);
    EXPECT_EQ(InstallCbtHook(), 0);
    const std::vector<user::MessageBoxRecord> boxes = user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(boxes[0].owner, nullptr);
    char text[256] = {};
    ASSERT_NE(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, NULL, ERROR_HOOK_NEEDS_HMOD, 0, text, sizeof text, NULL), 0u);
    EXPECT_EQ(boxes[0].text, text);
    HookProcessDetach();
}

TEST_F(ProcessPolicyTest, GuidNames) {
    EXPECT_STREQ(AudioGuidNameTable(nullptr), "NULL");
    const GUID null = {};
    EXPECT_STREQ(AudioGuidNameTable(&null), "GUID_NULL");
    EXPECT_STREQ(AudioGuidNameTable(&IID_IDirectSound8), "IID_IDirectSound8");
    EXPECT_STREQ(AudioGuidNameTable(&CLSID_DirectSound), "CLSID_DirectSound");
    const GUID other = {0x0A0B0C0D, 0x1E2F, 0x0304, {0xA0, 0x0B, 0x01, 0x02, 0x03, 0x04, 0x05, 0x6F}};
    EXPECT_STREQ(AudioGuidNameTable(&other), "{0A0B0C0D-1E2F-0304-A00B-01020304056F}");
}

// Every GUID the log names, by the name its constant has; the EAX 1.0 and 2.0 and voice-manager
// sets as the driver's engine knows them.
TEST_F(ProcessPolicyTest, EveryKnownGuidIsNamed) {
    const GUID i3dl2Listener = {0xDA0F0520, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
    const GUID i3dl2Buffer = {0xDA0F0521, 0x300A, 0x11D3, {0x8A, 0x2B, 0x00, 0x60, 0x97, 0x0D, 0xB0, 0x11}};
    const GUID null = {};
    struct Named {
        const GUID *id;
        const char *name;
    };
    const Named known[] = {
        {&null, "GUID_NULL"},
        {&IID_IDirectSound3DBuffer, "IID_IDirectSound3DBuffer"},
        {&IID_IDirectSound, "IID_IDirectSound"},
        {&IID_IDirectSound8, "IID_IDirectSound8"},
        {&IID_IDirectSoundCapture, "IID_IDirectSoundCapture"},
        {&IID_IDirectSoundFullDuplex, "IID_IDirectSoundFullDuplex"},
        {&IID_IDirectSound3DListener, "IID_IDirectSound3DListener"},
        {&IID_IKsPropertySet, "IID_IKsPropertySet"},
        {&IID_IDirectSoundBuffer, "IID_IDirectSoundBuffer"},
        {&IID_IDirectSoundBuffer8, "IID_IDirectSoundBuffer8"},
        {&IID_IDirectSoundNotify, "IID_IDirectSoundNotify"},
        {&DSPROPSETID_EAX20_ListenerProperties, "DSPROPSETID_EAX20_ListenerProperties"},
        {&DSPROPSETID_EAX20_BufferProperties, "DSPROPSETID_EAX20_BufferProperties"},
        {&DSPROPSETID_EAX_ReverbProperties, "DSPROPSETID_EAX_ReverbProperties"},
        {&DSPROPSETID_EAXBUFFER_ReverbProperties, "DSPROPSETID_EAXBUFFER_ReverbProperties"},
        {&EAXPROPERTYID_EAX40_Context, "EAXPROPERTYID_EAX40_Context"},
        {&EAXPROPERTYID_EAX50_Context, "EAXPROPERTYID_EAX50_Context"},
        {&EAXPROPERTYID_EAX50_FXSlot0, "EAXPROPERTYID_EAX50_FXSlot0"},
        {&EAXPROPERTYID_EAX50_FXSlot1, "EAXPROPERTYID_EAX50_FXSlot1"},
        {&EAXPROPERTYID_EAX50_FXSlot2, "EAXPROPERTYID_EAX50_FXSlot2"},
        {&EAXPROPERTYID_EAX50_FXSlot3, "EAXPROPERTYID_EAX50_FXSlot3"},
        {&EAXPROPERTYID_EAX40_FXSlot0, "EAXPROPERTYID_EAX40_FXSlot0"},
        {&EAXPROPERTYID_EAX40_FXSlot1, "EAXPROPERTYID_EAX40_FXSlot1"},
        {&EAXPROPERTYID_EAX40_FXSlot2, "EAXPROPERTYID_EAX40_FXSlot2"},
        {&EAXPROPERTYID_EAX40_FXSlot3, "EAXPROPERTYID_EAX40_FXSlot3"},
        {&EAXPROPERTYID_EAX50_Source, "EAXPROPERTYID_EAX50_Source"},
        {&EAXPROPERTYID_EAX40_Source, "EAXPROPERTYID_EAX40_Source"},
        {&DSPROPSETID_EAX3_ListenerProperties, "DSPROPSETID_EAX3_ListenerProperties"},
        {&DSPROPSETID_EAX3_BufferProperties, "DSPROPSETID_EAX3_BufferProperties"},
        {&i3dl2Listener, "I3DL2_ListenerProperties"},
        {&i3dl2Buffer, "I3DL2_BufferProperties"},
        {&PROPSETID_VoiceManager, "PROPSETID_VoiceManager"},
        {&CLSID_EAXDirectSound, "CLSID_EAXDirectSound"},
        {&CLSID_EAXDirectSound8, "CLSID_EAXDirectSound8"},
        {&CLSID_DirectSound, "CLSID_DirectSound"},
        {&CLSID_DirectSound8, "CLSID_DirectSound8"},
        {&IID_IAudioClient, "IID_IAudioClient"},
        {&IID_IAudioCaptureClient, "IID_IAudioCaptureClient"},
        {&IID_IAudioSessionManager, "IID_IAudioSessionManager"},
        {&IID_IAudioEndpointVolume, "IID_IAudioEndpointVolume"},
        {&IID_IDeviceTopology, "IID_IDeviceTopology"},
        {&IID_IMMEndpoint, "IID_IMMEndpoint"},
    };
    for (const Named &n : known) EXPECT_STREQ(AudioGuidNameTable(n.id), n.name);
}

}  // namespace
}  // namespace hooktest
