// The system's own DLLs as modules: LoadLibrary("setupapi.dll") and GetProcAddress answer with the
// platform's functions, for programs that bind them at run time. Layers above this one (the
// multimedia and DirectSound stand-ins) add the exports of their DLLs.
#include <objbase.h>
#include <setupapi.h>
#include <tlhelp32.h>
#include <windows.h>
#include <winternl.h>

#include <cctype>
#include <mutex>

#include "win32/internal.h"

namespace win32 {
namespace {

#define EXPORT(name) {#name, reinterpret_cast<void *>(&name)}

std::map<std::string, void *> BuiltIn(const std::string &dll) {
    if (dll == "kernel32.dll")
        return {EXPORT(IsWow64Process), EXPORT(GetProcessHeap), EXPORT(HeapAlloc), EXPORT(HeapFree),
                EXPORT(CreateToolhelp32Snapshot), EXPORT(Process32First), EXPORT(Process32Next),
                EXPORT(GetVersionExA), EXPORT(GetModuleHandleA), EXPORT(GetModuleFileNameA), EXPORT(LoadLibraryA),
                EXPORT(GetProcAddress), EXPORT(FreeLibrary), EXPORT(GetTickCount), EXPORT(Sleep),
                EXPORT(CreateFileA), EXPORT(CloseHandle), EXPORT(DeviceIoControl), EXPORT(GetLastError),
                EXPORT(SetLastError), EXPORT(OpenProcess), EXPORT(TerminateProcess),
                EXPORT(ProcessIdToSessionId)};
    if (dll == "ntdll.dll") return {EXPORT(ZwQuerySystemInformation), EXPORT(NtQuerySystemInformation)};
    if (dll == "user32.dll")
        return {EXPORT(FindWindowA), EXPORT(FindWindowExA), EXPORT(RegisterWindowMessageA), EXPORT(SendMessageA),
                EXPORT(PostMessageA), EXPORT(MessageBoxA), EXPORT(GetForegroundWindow),
                EXPORT(GetWindowThreadProcessId), EXPORT(IsWow64Message)};
    if (dll == "setupapi.dll")
        return {EXPORT(SetupDiGetClassDevsA), EXPORT(SetupDiEnumDeviceInfo), EXPORT(SetupDiGetDeviceInstanceIdA),
                EXPORT(SetupDiEnumDeviceInterfaces), EXPORT(SetupDiGetDeviceInterfaceDetailA),
                EXPORT(SetupDiDestroyDeviceInfoList)};
    if (dll == "ole32.dll")
        return {EXPORT(CoInitialize), EXPORT(CoInitializeEx), EXPORT(CoUninitialize), EXPORT(CoCreateInstance),
                EXPORT(CoCreateInstanceEx), EXPORT(CoGetClassObject), EXPORT(CoTaskMemAlloc), EXPORT(CoTaskMemFree),
                EXPORT(CLSIDFromString), EXPORT(StringFromCLSID)};
    if (dll == "winmm.dll" || dll == "dsound.dll") return {};
    return {{"", nullptr}};  // not a system DLL
}

#undef EXPORT

std::string AsciiLower(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::mutex g_lock;
std::map<std::string, std::map<std::string, void *>> &Added() {
    static std::map<std::string, std::map<std::string, void *>> added;
    return added;
}

}  // namespace

void RegisterSystemExports(const std::string &dll, std::map<std::string, void *> exports) {
    std::lock_guard<std::mutex> g(g_lock);
    for (auto &[name, address] : exports) Added()[AsciiLower(dll)][name] = address;
}

bool SystemModuleExports(const std::string &file_name, std::map<std::string, void *> *exports) {
    std::string dll = AsciiLower(file_name);
    auto built_in = BuiltIn(dll);
    if (built_in.size() == 1 && built_in.begin()->second == nullptr) return false;
    std::lock_guard<std::mutex> g(g_lock);
    auto added = Added().find(dll);
    if (added != Added().end()) built_in.insert(added->second.begin(), added->second.end());
    *exports = std::move(built_in);
    return true;
}

}  // namespace win32
