// The ASIO driver installed on a machine as its installer leaves it, the test thread running as a
// host program, further host programs in processes of their own, and registry helpers.
#pragma once
#include <gtest/gtest.h>

#include <combaseapi.h>
#include <iasiodrv.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "machine/process.h"
#include "sim_session.h"
#include "user/host.h"
#include "win32/user_mode.h"

namespace pelvoxtest {

inline const std::string kFolder = "C:\\Program Files\\Vantrel\\ASIO\\";
inline const std::string kDllPath = kFolder + "pelvox.dll";

// {0F04EF09-C96A-4B3C-9592-28BF68C4E125}: the variant of this card.
inline const CLSID kKessoClsid = {0x0F04EF09, 0xC96A, 0x4B3C, {0x95, 0x92, 0x28, 0xBF, 0x68, 0xC4, 0xE1, 0x25}};
inline const char kKessoParams[] = "SOFTWARE\\VANTREL\\{0F04EF09-C96A-4B3C-9592-28BF68C4E125}\\Params";

inline std::optional<DWORD> ReadDword(HKEY root, const std::string &path, const char *name) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    DWORD value = 0, size = sizeof value, type = 0;
    LONG status = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
    return value;
}
inline std::optional<std::string> ReadString(HKEY root, const std::string &path, const char *name) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char text[520] = {};
    DWORD size = sizeof text - 1, type = 0;
    LONG status = RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    return std::string(text);
}
inline bool KeyExists(HKEY root, const std::string &path) {
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}
inline void WriteDword(HKEY root, const std::string &path, const char *name, DWORD value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(key);
}
inline void WriteString(HKEY root, const std::string &path, const char *name, const std::string &text) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
}

// A driver object made through the module's class factory, as COM makes it for a host.
inline IASIO *CreateDriver(HMODULE module, const CLSID &clsid) {
    auto get = reinterpret_cast<LPFNGETCLASSOBJECT>(reinterpret_cast<void *>(GetProcAddress(module, "DllGetClassObject")));
    if (!get) return nullptr;
    IClassFactory *factory = nullptr;
    if (get(clsid, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
    IASIO *driver = nullptr;
    factory->CreateInstance(nullptr, clsid, reinterpret_cast<void **>(&driver));
    factory->Release();
    return driver;
}

// What the hosts' callbacks saw.
struct CallbackLog {
    std::atomic<int> resetRequests{0};
    std::atomic<int> switches{0};
};
inline CallbackLog &Callbacks() {
    static CallbackLog log;
    return log;
}
inline ASIOCallbacks *HostCallbacks() {
    static ASIOCallbacks callbacks = {
        [](LONG, ASIOBool) { ++Callbacks().switches; },
        [](ASIOSampleRate) {},
        [](LONG selector, LONG, void *, double *) -> LONG {
            if (selector == kAsioResetRequest) ++Callbacks().resetRequests;
            return 1;
        },
        nullptr,
    };
    return &callbacks;
}

// Buffers for the first `inputs` inputs and `outputs` outputs.
struct BufferSet {
    ASIOBufferInfo infos[14]{};
    LONG count = 0;
    BufferSet(int inputs, int outputs) {
        for (int i = 0; i < inputs; ++i) infos[count++] = ASIOBufferInfo{ASIOTrue, i, {nullptr, nullptr}};
        for (int i = 0; i < outputs; ++i) infos[count++] = ASIOBufferInfo{ASIOFalse, i, {nullptr, nullptr}};
    }
};

// A host program of the machine in a process of its own: it loads the driver, makes one object of
// a variant and runs the calls it is handed, one at a time, on its thread.
class HostProgram {
public:
    HostProgram(const std::string &name, const CLSID &clsid) : state_(std::make_shared<State>()) {
        state_->step = CreateEventA(NULL, FALSE, FALSE, (name + ".step").c_str());
        state_->done = CreateEventA(NULL, FALSE, FALSE, (name + ".done").c_str());
        const std::string path = "C:\\Program Files\\" + name + "\\" + name + ".exe";
        std::shared_ptr<State> state = state_;
        win32::RegisterProgram(path, [state, name, clsid](HINSTANCE, LPSTR, int) -> int {
            HANDLE step = OpenEventA(EVENT_ALL_ACCESS, FALSE, (name + ".step").c_str());
            HANDLE done = OpenEventA(EVENT_ALL_ACCESS, FALSE, (name + ".done").c_str());
            HMODULE module = LoadLibraryA(kDllPath.c_str());
            IASIO *driver = module ? CreateDriver(module, clsid) : nullptr;
            state->loaded = driver != nullptr;
            SetEvent(done);
            while (driver) {
                WaitForSingleObject(step, INFINITE);
                std::function<void(IASIO *)> call;
                {
                    std::lock_guard<std::mutex> g(state->lock);
                    call.swap(state->call);
                }
                if (!call) break;
                call(driver);
                SetEvent(done);
            }
            if (driver) driver->Release();
            if (module) FreeLibrary(module);
            CloseHandle(step);
            CloseHandle(done);
            return 0;
        });
        STARTUPINFOA si{};
        si.cb = sizeof si;
        std::string line = name + ".exe";
        EXPECT_TRUE(CreateProcessA(path.c_str(), line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &process_));
        EXPECT_TRUE(Wait());
        EXPECT_TRUE(state_->loaded);
    }
    ~HostProgram() {
        Post(nullptr);
        EXPECT_EQ(WaitForSingleObject(process_.hProcess, 5000), WAIT_OBJECT_0);
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        CloseHandle(state_->step);
        CloseHandle(state_->done);
    }
    // Hands the program a call and returns at once (a call may show a modal dialog).
    void Post(std::function<void(IASIO *)> call) {
        {
            std::lock_guard<std::mutex> g(state_->lock);
            state_->call = std::move(call);
        }
        SetEvent(state_->step);
    }
    // The posted call has returned.
    bool Wait(DWORD ms = 5000) { return WaitForSingleObject(state_->done, ms) == WAIT_OBJECT_0; }
    void Run(std::function<void(IASIO *)> call) {
        Post(std::move(call));
        EXPECT_TRUE(Wait());
    }

private:
    struct State {
        std::mutex lock;
        std::function<void(IASIO *)> call;
        HANDLE step = NULL, done = NULL;
        std::atomic<bool> loaded{false};
    };
    std::shared_ptr<State> state_;
    PROCESS_INFORMATION process_{};
};

class PelvoxTest : public ::testing::Test {
protected:
    PelvoxTest() {
        std::string error;
        EXPECT_TRUE(session_.Ready(&error)) << error;
        Callbacks().resetRequests = 0;
        Callbacks().switches = 0;
    }
    ~PelvoxTest() override {
        if (module_) FreeLibrary(module_);
        program_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        machine::ProcessTable::Current().Reset();
    }

    // The card with its driver started; call before Start.
    void PlugCard() {
        std::string error;
        ASSERT_TRUE(session_.Plug("", &error)) << error;
        ASSERT_EQ(session_.LoadAndStart(), STATUS_SUCCESS);
    }
    // The DLL installed under `file` in the driver's folder (with `ini` beside it when given) and
    // the test thread running as a host program.
    void Start(const std::string &file = "pelvox.dll") {
        Install(file);
        program_ = std::make_unique<win32::ProcessContext>("C:\\Program Files\\Host\\host.exe");
    }
    void Install(const std::string &file) {
        auto target = HostPath(kFolder + file);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(PELVOX_DLL, target, std::filesystem::copy_options::overwrite_existing);
    }
    void WriteFile(const std::string &windows_path, const std::string &text) {
        auto target = HostPath(windows_path);
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << text;
    }
    std::filesystem::path HostPath(const std::string &windows_path) {
        return *session_.Root().HostPath(std::u16string(windows_path.begin(), windows_path.end()));
    }
    // The DLL loaded into the test's own host program.
    HMODULE Module(const std::string &file = "pelvox.dll") {
        if (!module_) module_ = LoadLibraryA((kFolder + file).c_str());
        return module_;
    }

    klevra::sim::SimSession session_;  // the machine: made first, gone last
    std::unique_ptr<win32::ProcessContext> program_;
    HMODULE module_ = NULL;
};

}  // namespace pelvoxtest
