// The machine the hook meets: the card of a chosen board with its driver started (optionally after
// another maker's onboard audio device, which every audio interface then lists first), the hook
// DLL installed on the machine, and the test thread acting as the program the hook is loaded in.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <dsound.h>
#include <mmsystem.h>

#include <detours.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "machine/process.h"
#include "onboard/onboard_audio.h"
#include "process_policy.h"
#include "sim_session.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace hooktest {

template <class F>
PVOID CodeAddress(F function) {
    PVOID address;
    static_assert(sizeof address == sizeof function, "a plain function pointer");
    std::memcpy(&address, &function, sizeof address);
    return address;
}

// Puts a test's stand-in in front of the function *real points to (or takes it away again), in
// one transaction; *real is then the way to the original.
template <class F>
LONG ChangeDetour(F *real, F standIn, bool detach) {
    DetourTransactionBegin();
    DetourUpdateThread(GetCurrentThread());
    PVOID *slot = reinterpret_cast<PVOID *>(real);
    if (detach) {
        DetourDetach(slot, CodeAddress(standIn));
    } else {
        DetourAttach(slot, CodeAddress(standIn));
    }
    return DetourTransactionCommit();
}

inline const std::string kBriskoPath = "C:\\Program Files\\Vantrel\\Hook\\Brisko.dll";
inline const std::string kLogFolder = "C:\\HookLogs";

struct HookMachine {
    std::string board = "A";
    bool onboard = false;  // another maker's device, started before the card
    std::vector<std::pair<std::u16string, uint32_t>> settings;  // the driver's, before it starts
};

class HookMachineTest : public ::testing::Test {
protected:
    void SetUp() override { Boot(HookMachine()); }
    void TearDown() override { Shutdown(); }

    void Boot(const HookMachine &machine) {
        Shutdown();
        session_ = std::make_unique<klevra::sim::SimSession>();
        std::string error;
        ASSERT_TRUE(session_->Ready(&error)) << error;
        if (machine.onboard) {
            onboard_ = std::make_unique<outside::OnboardAudio>();
            ASSERT_EQ(onboard_->StartStatus(), STATUS_SUCCESS);
        }
        ASSERT_TRUE(session_->Plug(machine.board, &error)) << error;
        for (const auto &[name, value] : machine.settings) ASSERT_TRUE(session_->Preset(name, value));
        ASSERT_EQ(session_->LoadAndStart(), STATUS_SUCCESS);
        auto dll = Host(kBriskoPath);
        std::filesystem::create_directories(dll.parent_path());
        std::filesystem::copy_file(BRISKO_DLL, dll, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::create_directories(Host(kLogFolder));
    }
    void Shutdown() {
        program_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        machine::ProcessTable::Current().Reset();
        onboard_.reset();
        session_.reset();
    }

    // Runs the test thread as the program at that path, with the hook's attach done in it.
    void RunAs(const std::string &exe) {
        program_.reset();
        program_ = std::make_unique<win32::ProcessContext>(exe);
    }

    std::filesystem::path Host(const std::string &windows_name) const {
        std::u16string name(windows_name.begin(), windows_name.end());
        return *session_->Root().HostPath(name);
    }
    std::optional<std::string> ReadFile(const std::string &windows_name) const {
        std::ifstream in(Host(windows_name), std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string LogOf(const std::string &process) const {
        return ReadFile(kLogFolder + "\\HookLog_" + process + ".txt").value_or("");
    }

    // The per-user settings of the hook, as its installer or a user leaves them.
    static void SetHookValue(const char *name, DWORD value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kHookSettingsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
        RegCloseKey(key);
    }
    static void SetHookText(const char *name, const std::string &text) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kHookSettingsKey, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
        RegCloseKey(key);
    }
    // The log on for the tags, into the tests' log folder.
    static void LogTags(const std::string &tags) {
        SetHookValue("LogToFile", 1);
        SetHookText("LogFilePrefix", kLogFolder);
        SetHookText("LogAPITable", tags);
    }

    // "PCI\VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx".
    std::string HardwareId() const { return session_->HardwareId(); }
    klevra::sim::SimSession &Session() { return *session_; }

    std::unique_ptr<klevra::sim::SimSession> session_;
    std::unique_ptr<outside::OnboardAudio> onboard_;
    std::unique_ptr<win32::ProcessContext> program_;
};

// The DirectSound devices as DirectSoundEnumerate lists them (the default device's entry left out).
struct ListedDevice {
    GUID guid;
    std::string name;
    std::string module;
};
inline std::vector<ListedDevice> DirectSoundDevices(bool render) {
    std::vector<ListedDevice> listed;
    auto collect = [](LPGUID guid, LPCSTR name, LPCSTR module, LPVOID context) -> BOOL {
        if (guid) static_cast<std::vector<ListedDevice> *>(context)->push_back({*guid, name, module});
        return TRUE;
    };
    if (render) {
        DirectSoundEnumerateA(collect, &listed);
    } else {
        DirectSoundCaptureEnumerateA(collect, &listed);
    }
    return listed;
}

// The card's DirectSound device of a direction on the wave filter of that name (the analog one,
// "AA_Wave", unless said otherwise; "AB_Wave" is the digital one).
inline GUID CardGuid(bool render, const std::string &name = "AA_Wave") {
    for (const ListedDevice &d : DirectSoundDevices(render))
        if (d.module == "klevra.sys" && d.name == name) return d.guid;
    ADD_FAILURE() << "the card has no DirectSound device " << name;
    return GUID{};
}

// The wave-out device number of the card's wave filter of that name.
inline UINT WaveId(const std::string &name = "AA_Wave") {
    for (UINT id = 0; id < waveOutGetNumDevs(); ++id) {
        WAVEOUTCAPSA caps{};
        if (waveOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname) return id;
    }
    ADD_FAILURE() << "no wave device " << name;
    return 99;
}

}  // namespace hooktest
