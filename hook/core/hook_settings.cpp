// LoadHookSettings and CheckExtraVoIPList: the process's classification and per-user settings.
#include <string.h>

#include "hook_log.h"
#include "hook_text.h"
#include "process_policy.h"

ProcessPolicy g_ProcessPolicy;
QuorDevicePathRecord g_QuorDevicePath;

const char kHookSettingsKey[] = "Software\\Vantrel\\Hook";

namespace {

const char *const kVoipPrograms[] = {"skype", "msnmsgr", "msmsgs"};

const char *const kExcludedPrograms[] = {
    "taskmgr",  "Tesmira", "regedit",     "dbgview",  "rundll32",   "msoobe",   "wpabaln",   "dllhost", "dwm",
    "msascui",  "mobsync", "helppane",    "wercon",   "winhlp32",   "sndvol",   "tonvale",   "Morvanti", "Sedrilo",
    "BrentaKesso", "wmplayer", "foobar2000", "ttplayer", "explorer", "CoDWaW",   "CoDWaWmp"};
static_assert(sizeof(kExcludedPrograms) / sizeof(kExcludedPrograms[0]) == 25, "the exclusion table");

const char kVoipListKey[] = "Software\\Kelpra\\Tarquel\\";
const size_t kVendorIdChars = 33;  // VEN_xxxx&DEV_xxxx&SUBSYS_xxxxxxxx
const size_t kUsbIdChars = 17;     // VID_xxxx&PID_xxxx
const DWORD kVoipValueBytes = 256;

bool OnList(const char *name, const char *const *list, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (EqualNoCase(name, list[i])) return true;
    }
    return false;
}

// A 4-byte value; an absent one leaves the default.
void ReadNumber(HKEY key, const char *name, DWORD *value) {
    DWORD data = 0;
    DWORD size = sizeof(data);
    DWORD type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE *>(&data), &size) == ERROR_SUCCESS &&
        size == sizeof(data)) {
        *value = data;
    }
}

// A 4-byte value turns its switch on when non-zero.
void ReadSwitch(HKEY key, const char *name, bool *value) {
    DWORD data = *value ? 1 : 0;
    ReadNumber(key, name, &data);
    *value = data != 0;
}

void ReadText(HKEY key, const char *name, char *value, size_t capacity) {
    char data[256] = {};
    DWORD size = sizeof(data) - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, NULL, &type, reinterpret_cast<BYTE *>(data), &size) != ERROR_SUCCESS) return;
    data[size < sizeof(data) ? size : sizeof(data) - 1] = 0;
    CopyBounded(value, capacity, data);
}

void ProcessNameOfExecutable(char *name, size_t capacity) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(NULL, path, sizeof(path));
    const char *file = strrchr(path, '\\');
    file = file != NULL ? file + 1 : path;
    CopyBounded(name, capacity, file);
    if (char *dot = strrchr(name, '.')) *dot = 0;
    LowerCaseText(name);
}

void SetDefaults(ProcessPolicy &policy) {
    memset(&policy, 0, sizeof(policy));
    policy.useHookSwitch = true;
    policy.enable = true;
    CopyBounded(policy.logFilePrefix, sizeof(policy.logFilePrefix), "D:");
}

// Whether a VOIPList value's data names this process: the file part after the last backslash, up
// to its first dot.
bool NamesProcess(const char *data, const char *processName) {
    const char *slash = strrchr(data, '\\');
    if (slash == NULL) return false;
    char file[256];
    CopyBounded(file, sizeof(file), slash + 1);
    if (char *dot = strchr(file, '.')) *dot = 0;
    return EqualNoCase(file, processName);
}

}  // namespace

void LoadHookSettings() {
    ProcessPolicy &policy = g_ProcessPolicy;
    SetDefaults(policy);
    ProcessNameOfExecutable(policy.processName, sizeof(policy.processName));
    policy.isMeasurementProgram = EqualNoCase(policy.processName, "rmaa6") || EqualNoCase(policy.processName, "rmaa");
    policy.isRightMark3D = EqualNoCase(policy.processName, "rightmark3dsoundbench");
    policy.isVoipApp = OnList(policy.processName, kVoipPrograms, sizeof(kVoipPrograms) / sizeof(kVoipPrograms[0]));

    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kHookSettingsKey, 0, NULL, 0, KEY_READ | KEY_WOW64_64KEY, NULL, &key,
                        NULL) == ERROR_SUCCESS) {
        ReadSwitch(key, "UseHookSwitch", &policy.useHookSwitch);
        ReadNumber(key, "DigitalOutEncoder", &policy.digitalOutEncoder);
        ReadSwitch(key, "Enable", &policy.enable);
        ReadSwitch(key, "OverwritePolicy", &policy.overwritePolicy);
        if (policy.overwritePolicy) {
            ReadSwitch(key, "FakeEAX50Support", &policy.fakeEax50);
            ReadSwitch(key, "FakeEAX40Support", &policy.fakeEax40);
            ReadSwitch(key, "FakeEAX30Support", &policy.fakeEax30);
            ReadSwitch(key, "TranslateEAX30", &policy.translateEax30);
            policy.fakeEax30 |= policy.translateEax30;
            ReadSwitch(key, "TranslateEAX40", &policy.translateEax40);
            policy.fakeEax40 |= policy.translateEax40;
            ReadSwitch(key, "TranslateEAX50", &policy.translateEax50);
            policy.fakeEax50 |= policy.translateEax50;
        }
        ReadSwitch(key, "LogToFile", &policy.logToFile);
        ReadSwitch(key, "DumpOSCPCM", &policy.dumpOscPcm);
        ReadText(key, "LogFilePrefix", policy.logFilePrefix, sizeof(policy.logFilePrefix));
        ReadText(key, "LogAPITable", policy.logApiTable, sizeof(policy.logApiTable));
        RegCloseKey(key);
    }

    if (OnList(policy.processName, kExcludedPrograms, sizeof(kExcludedPrograms) / sizeof(kExcludedPrograms[0])))
        policy.enable = false;
}

bool CheckExtraVoIPList() {
    char path[kQuorDevicePathChars];
    CopyBounded(path, sizeof(path), g_QuorDevicePath.path);
    char keyName[sizeof(kVoipListKey) + kVendorIdChars] = {};
    const char *id = strstr(path, "VEN_");
    size_t idChars = kVendorIdChars;
    if (id == NULL) {
        id = strstr(path, "VID_");
        idChars = kUsbIdChars;
    }
    if (id == NULL) {
        HookLogPrint("[HKD] CheckExtraVoIPList() [%s]", keyName);
        return false;
    }
    strcpy(keyName, kVoipListKey);
    strncat(keyName, id, idChars);
    HookLogPrint("[HKD] CheckExtraVoIPList() [%s]", keyName);

    HKEY key = NULL;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, keyName, 0, NULL, 0, KEY_READ | KEY_WOW64_64KEY, NULL, &key, NULL) !=
        ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD index = 0; !found; ++index) {
        char name[256] = {};
        char data[kVoipValueBytes + 1] = {};
        DWORD nameChars = sizeof(name);
        DWORD dataBytes = kVoipValueBytes;
        DWORD type = 0;
        const LSTATUS status =
            RegEnumValueA(key, index, name, &nameChars, NULL, &type, reinterpret_cast<BYTE *>(data), &dataBytes);
        if (status == ERROR_MORE_DATA) continue;  // longer than any path the list holds
        if (status != ERROR_SUCCESS) break;
        // Stored without its terminator, a string fills the buffer to its end.
        data[dataBytes < kVoipValueBytes ? dataBytes : kVoipValueBytes] = 0;
        if (type == REG_SZ && strstr(name, "VOIPList") != NULL) found = NamesProcess(data, g_ProcessPolicy.processName);
    }
    RegCloseKey(key);
    return found;
}
