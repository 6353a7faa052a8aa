// The board's endpoint DLL "KessoVmix.dll": the audio endpoints of the endpoint store, filtered by
// the card's hardware id, with the names and states the driver wrote there. Handles are small
// numbers given once per endpoint, so an index keeps its handle between calls. An endpoint's
// volume and mute are the driver's own controls on its jack's line of the winmm mixer of the
// topology filter that holds the jack: the playback jack's destination line, the recording jack's
// line into the recording destination; an endpoint without such a control keeps a software value
// in its key of the store. A recording endpoint's monitoring switch (its first unit, "Monitoring")
// is the input's monitor switch on the driver where the board has one, else the input's line into
// the speakers, whose mute is the switch's inverse; the further units are the on/off switches of
// the recording line. Changes made through any handle of a registered endpoint reach the window
// given to VistaSetAudioCallbackMsg as message 0x3D39. Built as a DLL of the machine;
// InstallKessoVmix puts it in System32.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"

namespace {

const UINT kCallbackMessage = 0x3D39;
const WPARAM kCallbackDefaultDevice = 2;
const WPARAM kCallbackVolume = 0x1001;
const WPARAM kCallbackSwitches = 0x1002;

const int kInfoFormFactor = 1;
const int kInfoName = 18;
const int kInfoGuid = 32;

const DWORD kStateActive = 1;

struct Endpoint {
    DWORD handle;
    int kind;  // 1 render, 0 capture
    std::string id;  // the key name, "{guid}"
};

struct State {
    std::mutex lock;
    std::vector<Endpoint> endpoints;
    DWORD nextHandle = 0x100;
    DWORD defaults[2] = {0, 0};  // by kind
    HWND callbackWindow = nullptr;
    std::map<DWORD, bool> notified;  // handles registered with VistaAddAudioCallback
    void *callback = nullptr;
    std::map<DWORD, std::array<BYTE, 16>> guids;  // by handle; a posted lParam points here
};
State &TheState() {
    static State state;
    return state;
}

const char *Store(int kind) { return kind == 1 ? mmaudio::kRenderEndpoints : mmaudio::kCaptureEndpoints; }

std::string Lower(std::string s) {
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A text property of an endpoint ("" when absent).
std::string TextProperty(int kind, const std::string &id, const char *name) {
    std::string key = std::string(Store(kind)) + "\\" + id + "\\Properties";
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "";
    char text[520] = {};
    DWORD size = sizeof text - 1;
    LONG r = RegQueryValueExA(k, name, NULL, NULL, reinterpret_cast<LPBYTE>(text), &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS ? std::string(text) : std::string();
}

DWORD NumberValue(int kind, const std::string &id, const char *subKey, const char *name, DWORD fallback) {
    std::string key = std::string(Store(kind)) + "\\" + id + subKey;
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return fallback;
    DWORD value = fallback, size = sizeof value;
    if (RegQueryValueExA(k, name, NULL, NULL, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS)
        value = fallback;
    RegCloseKey(k);
    return value;
}

// The active endpoints of a kind whose filter belongs to the device (any device for no id), in
// the store's order, each with its handle.
std::vector<Endpoint> List(int kind, const char *hardwareId) {
    std::vector<std::string> ids;
    HKEY store;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, Store(kind), 0, KEY_READ, &store) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD size = sizeof name;
            if (RegEnumKeyExA(store, i, name, &size, NULL, NULL, NULL, NULL) != ERROR_SUCCESS) break;
            ids.push_back(name);
        }
        RegCloseKey(store);
    }
    std::string wanted = hardwareId ? Lower(hardwareId) : "";
    std::replace(wanted.begin(), wanted.end(), '\\', '#');
    std::vector<Endpoint> found;
    State &s = TheState();
    for (const std::string &id : ids) {
        std::string filter = Lower(TextProperty(kind, id, mmaudio::kFilterPathProperty));
        if (filter.empty() || (!wanted.empty() && filter.find(wanted) == std::string::npos)) continue;
        if (NumberValue(kind, id, "", "DeviceState", 0) != kStateActive) continue;
        std::lock_guard<std::mutex> guard(s.lock);
        auto at = std::find_if(s.endpoints.begin(), s.endpoints.end(),
                               [&](const Endpoint &e) { return e.kind == kind && e.id == id; });
        if (at == s.endpoints.end()) {
            s.endpoints.push_back({s.nextHandle++, kind, id});
            at = s.endpoints.end() - 1;
        }
        found.push_back(*at);
    }
    return found;
}

void SetNumberValue(const Endpoint &e, const char *name, DWORD value) {
    std::string key = std::string(Store(e.kind)) + "\\" + e.id;
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
    RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
    RegCloseKey(k);
}

bool Find(DWORD handle, Endpoint *endpoint) {
    State &s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const Endpoint &e : s.endpoints) {
        if (e.handle == handle) {
            *endpoint = e;
            return true;
        }
    }
    return false;
}

bool ParseGuid(const std::string &text, BYTE out[16]) {
    unsigned a, b, c, d[8];
    if (std::sscanf(text.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &a, &b, &c, &d[0], &d[1], &d[2], &d[3],
                    &d[4], &d[5], &d[6], &d[7]) != 11)
        return false;
    GUID g;
    g.Data1 = a;
    g.Data2 = (unsigned short)b;
    g.Data3 = (unsigned short)c;
    for (int i = 0; i < 8; ++i) g.Data4[i] = (unsigned char)d[i];
    std::memcpy(out, &g, 16);
    return true;
}

// The name Windows shows: the jack name, and the port name in brackets.
std::string FriendlyName(const Endpoint &e) {
    std::string jack = TextProperty(e.kind, e.id, mmaudio::kJackNameProperty);
    std::string port = TextProperty(e.kind, e.id, mmaudio::kPortNameProperty);
    if (jack.empty()) return port;
    if (port.empty()) return jack;
    return jack + " (" + port + ")";
}

// ---- The driver's controls of an endpoint ----

const DWORD kVolumeMax = 0xFFFF;
const DWORD kMaxChannels = 8;

// The jack of an endpoint: its topology filter's interface path and pin, as the store keeps them.
bool JackOf(const Endpoint &e, std::string *topology, DWORD *pin) {
    std::string key = std::string(Store(e.kind)) + "\\" + e.id;
    HKEY k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    char path[520] = {};
    DWORD size = sizeof path - 1, pinSize = sizeof *pin;
    const bool known =
        RegQueryValueExA(k, mmaudio::kTopologyPathValue, NULL, NULL, reinterpret_cast<LPBYTE>(path), &size) ==
            ERROR_SUCCESS &&
        RegQueryValueExA(k, mmaudio::kTopologyPinValue, NULL, NULL, reinterpret_cast<LPBYTE>(pin), &pinSize) ==
            ERROR_SUCCESS;
    RegCloseKey(k);
    if (known) *topology = path;
    return known;
}

// One line of the mixer of the topology filter that holds the endpoint's jack, open while the
// object lives.
class JackLine {
public:
    // The line of the jack's pin: a playback jack's own destination line; a recording jack's line
    // into the destination of component type `destination`.
    JackLine(const Endpoint &e, DWORD destination) {
        std::string path;
        DWORD pin = 0;
        if (!JackOf(e, &path, &pin)) return;
        const int id = mmaudio::MixerIdOfInterface(path);
        DWORD line = 0;
        if (id < 0 || !mmaudio::MixerLineOfPin(UINT(id), pin, destination, &line)) return;
        if (mixerOpen(&mixer_, UINT(id), 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            mixer_ = nullptr;
            return;
        }
        MIXERLINEA info{};
        info.cbStruct = sizeof info;
        info.dwLineID = line;
        if (mixerGetLineInfoA(HMIXEROBJ(mixer_), &info, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID) !=
            MMSYSERR_NOERROR) {
            mixerClose(mixer_);
            mixer_ = nullptr;
            return;
        }
        line_ = line;
        channels_ = std::min<DWORD>(std::max<DWORD>(info.cChannels, 1), kMaxChannels);
    }
    ~JackLine() {
        if (mixer_) mixerClose(mixer_);
    }
    JackLine(const JackLine &) = delete;
    JackLine &operator=(const JackLine &) = delete;

    // The line's control of that type; false when the line or the control is missing.
    bool Has(DWORD type, DWORD *control) const {
        if (!mixer_) return false;
        MIXERCONTROLA c{};
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line_;
        controls.dwControlType = type;
        controls.cControls = 1;
        controls.cbmxctrl = sizeof c;
        controls.pamxctrl = &c;
        if (mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
            MMSYSERR_NOERROR)
            return false;
        *control = c.dwControlID;
        return true;
    }
    // The line's on/off controls.
    void Switches(std::vector<MIXERCONTROLA> *out) const {
        if (!mixer_) return;
        MIXERLINEA info{};
        info.cbStruct = sizeof info;
        info.dwLineID = line_;
        if (mixerGetLineInfoA(HMIXEROBJ(mixer_), &info, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_LINEID) !=
                MMSYSERR_NOERROR ||
            info.cControls == 0)
            return;
        std::vector<MIXERCONTROLA> all(info.cControls);
        MIXERLINECONTROLSA controls{};
        controls.cbStruct = sizeof controls;
        controls.dwLineID = line_;
        controls.cControls = info.cControls;
        controls.cbmxctrl = sizeof(MIXERCONTROLA);
        controls.pamxctrl = all.data();
        if (mixerGetLineControlsA(HMIXEROBJ(mixer_), &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL) !=
            MMSYSERR_NOERROR)
            return;
        for (const MIXERCONTROLA &c : all)
            if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_ONOFF) out->push_back(c);
    }
    // One on/off control of the line by its id.
    bool Switch(DWORD control, bool set, DWORD *value) const {
        if (!mixer_) return false;
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control;
        details.cChannels = 1;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = value;
        if (set) return mixerSetControlDetails(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR;
        return mixerGetControlDetailsA(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR;
    }
    // Volume: the loudest channel read, every channel written. Mute: one value.
    bool Volume(bool set, DWORD *value) const { return Level(MIXERCONTROL_CONTROLTYPE_VOLUME, channels_, set, value); }
    bool Mute(bool set, DWORD *value) const { return Level(MIXERCONTROL_CONTROLTYPE_MUTE, 1, set, value); }

private:
    bool Level(DWORD type, DWORD channels, bool set, DWORD *value) const {
        DWORD control;
        if (!Has(type, &control)) return false;
        DWORD values[kMaxChannels];
        for (DWORD &v : values) v = *value;
        MIXERCONTROLDETAILS details{};
        details.cbStruct = sizeof details;
        details.dwControlID = control;
        details.cChannels = channels;
        details.cbDetails = sizeof(DWORD);
        details.paDetails = values;
        if (set) return mixerSetControlDetails(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER) == MMSYSERR_NOERROR;
        if (mixerGetControlDetailsA(HMIXEROBJ(mixer_), &details, MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR)
            return false;
        *value = *std::max_element(values, values + channels);
        return true;
    }

    HMIXER mixer_ = nullptr;
    DWORD line_ = 0;
    DWORD channels_ = 1;
};

// The line that carries the endpoint's volume and mute.
DWORD LevelDestination(const Endpoint &e) { return e.kind == 1 ? 0 : MIXERLINE_COMPONENTTYPE_DST_WAVEIN; }

// The board's name of the switch that monitors an input (hardware or the driver's monitor stream).
const GUID kInputMonitorName = {0xE23E291E, 0x1B5B, 0x4657, {0xB0, 0x46, 0x01, 0x90, 0x38, 0x3A, 0xBC, 0xA1}};

// A recording endpoint's monitoring: the input's monitor switch where the board has one, else
// its line into the speakers, monitored while that line is not muted.
bool Monitor(const Endpoint &e, bool set, int *enable) {
    if (e.kind != 0) return false;
    std::string topology;
    DWORD pin = 0;
    if (!JackOf(e, &topology, &pin)) return false;
    BOOL on = *enable ? TRUE : FALSE;
    if (mmaudio::PinSwitch(topology, pin, kInputMonitorName, set, &on)) {
        *enable = on ? 1 : 0;
        return true;
    }
    JackLine listen(e, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS);
    DWORD control;
    if (!listen.Has(MIXERCONTROL_CONTROLTYPE_MUTE, &control)) return false;
    DWORD mute = *enable ? 0 : 1;
    if (set) return listen.Mute(true, &mute);
    if (!listen.Mute(false, &mute)) return false;
    *enable = mute ? 0 : 1;
    return true;
}

// lParam points at the endpoint's GUID, which stays in place while the DLL is loaded.
void PostCallback(WPARAM code, const Endpoint &e) {
    BYTE guid[16];
    if (!ParseGuid(e.id, guid)) return;
    HWND window;
    const BYTE *kept;
    {
        State &s = TheState();
        std::lock_guard<std::mutex> guard(s.lock);
        window = s.callbackWindow;
        auto &slot = s.guids[e.handle];
        std::memcpy(slot.data(), guid, sizeof guid);
        kept = slot.data();
    }
    if (window) PostMessageA(window, kCallbackMessage, code, LPARAM(kept));
}

// ---- Exports ----

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int VistaGetNumberAudioDevices(int kind, int *count, const char *hardwareId) {
    if (!count || (kind != 0 && kind != 1)) return 0;
    *count = int(List(kind, hardwareId).size());
    return 1;
}

EXPORT int VistaGetAudioDeviceHandleByIndex(DWORD *handle, int kind, int index, const char *hardwareId) {
    if (!handle || (kind != 0 && kind != 1)) return 0;
    *handle = 0;
    auto list = List(kind, hardwareId);
    if (index < 0 || size_t(index) >= list.size()) return 0;
    *handle = list[size_t(index)].handle;
    return 1;
}

EXPORT int VistaQueryAudioDeviceInfo(DWORD handle, int item, void *out) {
    Endpoint e;
    if (!out || !Find(handle, &e)) return 0;
    switch (item) {
    case kInfoFormFactor: {
        DWORD form = NumberValue(e.kind, e.id, "\\Properties", mmaudio::kFormFactorProperty, 10);
        std::memcpy(out, &form, sizeof form);
        return 1;
    }
    case kInfoGuid: return ParseGuid(e.id, static_cast<BYTE *>(out)) ? 1 : 0;
    case kInfoName: {
        std::string name = FriendlyName(e);
        std::snprintf(static_cast<char *>(out), 260, "%s", name.c_str());
        return 1;
    }
    default: return 0;
    }
}

EXPORT int VistaGetDefaultAudioDeviceHandle(DWORD *handle, int playback) {
    if (!handle) return 0;
    int kind = playback ? 1 : 0;
    auto list = List(kind, nullptr);
    State &s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    *handle = 0;
    for (const Endpoint &e : list)
        if (e.handle == s.defaults[kind]) *handle = e.handle;
    if (*handle == 0 && !list.empty()) *handle = list.front().handle;
    return *handle != 0;
}

EXPORT int VistaCloseAudioDeviceHandle(DWORD *handle) {
    if (!handle) return 0;
    *handle = 0;
    return 1;
}

EXPORT int VistaSetDefaultAudioDevice(DWORD handle) {
    Endpoint e;
    if (!Find(handle, &e)) return 0;
    {
        State &s = TheState();
        std::lock_guard<std::mutex> guard(s.lock);
        s.defaults[e.kind] = handle;
    }
    PostCallback(kCallbackDefaultDevice, e);
    return 1;
}

EXPORT int VistaIsConverterDevice(DWORD handle) {
    Endpoint e;
    if (!Find(handle, &e)) return 0;
    return Lower(TextProperty(e.kind, e.id, mmaudio::kFilterPathProperty)).find("\\cp_wave") != std::string::npos;
}

EXPORT int VistaSetAudioCallbackMsg(HWND window) {
    State &s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.callbackWindow = window;
    return 1;
}

// The endpoint's own settings, kept in its key of the store: "SpeakerChannels" (2 until set),
// "MasterVolume" (the scalar's bits, 1.0 until set) and "MasterMute".
const char kChannelsValue[] = "SpeakerChannels";
const char kVolumeValue[] = "MasterVolume";
const char kMuteValue[] = "MasterMute";

// Whether a registered handle names the same endpoint: a change made through any handle reaches
// every program that asked for the endpoint's notifications.
bool Notified(DWORD handle) {
    State &s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string id;
    for (const Endpoint &e : s.endpoints)
        if (e.handle == handle) id = e.id;
    for (const auto &[registered, on] : s.notified) {
        if (!on) continue;
        for (const Endpoint &e : s.endpoints)
            if (e.handle == registered && e.id == id) return true;
    }
    return false;
}

EXPORT int VistaSetSpeakerChannel(DWORD handle, int set, unsigned *channels) {
    Endpoint e;
    if (!channels || !Find(handle, &e) || e.kind != 1) return 0;
    if (!set) {
        *channels = NumberValue(e.kind, e.id, "", kChannelsValue, 2);
        return 1;
    }
    if (*channels != 2 && *channels != 4 && *channels != 6 && *channels != 8) return 0;
    SetNumberValue(e, kChannelsValue, *channels);
    return 1;
}

EXPORT int VistaSetMasterVolumeScalar(DWORD handle, int set, float *level) {
    Endpoint e;
    if (!level || !Find(handle, &e)) return 0;
    if (set && !(*level >= 0.0f && *level <= 1.0f)) return 0;
    JackLine line(e, LevelDestination(e));
    DWORD control;
    if (line.Has(MIXERCONTROL_CONTROLTYPE_VOLUME, &control)) {
        DWORD value = DWORD(std::lround(double(*level) * kVolumeMax));
        if (!set) {
            if (!line.Volume(false, &value)) return 0;
            *level = float(double(value) / kVolumeMax);
            return 1;
        }
        if (!line.Volume(true, &value)) return 0;
        if (Notified(handle)) PostCallback(kCallbackVolume, e);
        return 1;
    }
    if (!set) {
        float one = 1.0f;
        DWORD bits;
        std::memcpy(&bits, &one, sizeof bits);
        bits = NumberValue(e.kind, e.id, "", kVolumeValue, bits);
        std::memcpy(level, &bits, sizeof bits);
        return 1;
    }
    DWORD bits;
    std::memcpy(&bits, level, sizeof bits);
    SetNumberValue(e, kVolumeValue, bits);
    if (Notified(handle)) PostCallback(kCallbackVolume, e);
    return 1;
}

EXPORT int VistaSetMasterVolumeMute(DWORD handle, int set, int *mute) {
    Endpoint e;
    if (!mute || !Find(handle, &e)) return 0;
    JackLine line(e, LevelDestination(e));
    DWORD control;
    if (line.Has(MIXERCONTROL_CONTROLTYPE_MUTE, &control)) {
        DWORD value = *mute ? 1 : 0;
        if (!set) {
            if (!line.Mute(false, &value)) return 0;
            *mute = value ? 1 : 0;
            return 1;
        }
        if (!line.Mute(true, &value)) return 0;
        if (Notified(handle)) PostCallback(kCallbackVolume, e);
        return 1;
    }
    if (!set) {
        *mute = int(NumberValue(e.kind, e.id, "", kMuteValue, 0));
        return 1;
    }
    SetNumberValue(e, kMuteValue, *mute ? 1 : 0);
    if (Notified(handle)) PostCallback(kCallbackVolume, e);
    return 1;
}

EXPORT int VistaSetAudioCallback(void *callback) {
    State &s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.callback = callback;
    return 1;
}

EXPORT int VistaAddAudioCallback(DWORD handle) {
    Endpoint e;
    if (!Find(handle, &e)) return 0;
    State &s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.notified[handle] = true;
    return 1;
}

EXPORT int VistaDeleteAudioCallback(DWORD handle) {
    State &s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.notified.erase(handle) ? 1 : 0;
}

EXPORT int VistaSetAudioMonitor(DWORD handle, int set, int *enable) {
    Endpoint e;
    if (!enable || !Find(handle, &e)) return 0;
    if (!Monitor(e, set != 0, enable)) return 0;
    if (set && Notified(handle)) PostCallback(kCallbackSwitches, e);
    return 1;
}

// The endpoint's processing units (group 1, the only group): its monitoring switch, named
// "Monitoring", when it has one, then the on/off switches of its recording line (automatic gain
// control and the like) by their mixer names. A name fills at most kUnitNameSize bytes; the word
// written beside it is the unit's kind, 0 for an on/off switch.
const int kUnitGroup = 1;
const size_t kUnitNameSize = 64;
const char kMonitoringUnit[] = "Monitoring";

struct Unit {
    bool monitoring;
    DWORD control;  // the line's on/off control otherwise
    std::string name;
};

std::vector<Unit> UnitsOf(const Endpoint &e) {
    std::vector<Unit> units;
    int on = 0;
    if (Monitor(e, false, &on)) units.push_back({true, 0, kMonitoringUnit});
    if (e.kind != 0) return units;
    JackLine line(e, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    std::vector<MIXERCONTROLA> switches;
    line.Switches(&switches);
    for (const MIXERCONTROLA &c : switches)
        if (std::strcmp(c.szName, kMonitoringUnit) != 0) units.push_back({false, c.dwControlID, c.szName});
    return units;
}

bool UnitSwitch(const Endpoint &e, const Unit &u, bool set, int *enable) {
    if (u.monitoring) return Monitor(e, set, enable);
    JackLine line(e, MIXERLINE_COMPONENTTYPE_DST_WAVEIN);
    DWORD value = *enable ? 1 : 0;
    if (!line.Switch(u.control, set, &value)) return false;
    *enable = value ? 1 : 0;
    return true;
}

EXPORT int VistaGetUnitCount(DWORD handle, int group, int *count) {
    Endpoint e;
    if (!count || group != kUnitGroup || !Find(handle, &e)) return 0;
    *count = int(UnitsOf(e).size());
    return 1;
}

EXPORT int VistaGetUnitName(DWORD handle, int group, int unit, char *name, int *word) {
    Endpoint e;
    if (!name || group != kUnitGroup || !Find(handle, &e)) return 0;
    const std::vector<Unit> units = UnitsOf(e);
    if (unit < 0 || unit >= int(units.size())) return 0;
    std::snprintf(name, kUnitNameSize, "%s", units[size_t(unit)].name.c_str());
    if (word) *word = 0;
    return 1;
}

EXPORT int VistaSetUnitEnable(DWORD handle, int group, int set, int unit, int *enable) {
    Endpoint e;
    if (!enable || group != kUnitGroup || !Find(handle, &e)) return 0;
    const std::vector<Unit> units = UnitsOf(e);
    if (unit < 0 || unit >= int(units.size())) return 0;
    if (!UnitSwitch(e, units[size_t(unit)], set != 0, enable)) return 0;
    if (set && Notified(handle)) PostCallback(kCallbackSwitches, e);
    return 1;
}

// Entries the programs bind but this stand-in does not serve: they report failure.
#define UNSUPPORTED(name) \
    EXPORT int name() { return 0; }
UNSUPPORTED(VistaSetAudioDeviceName)
UNSUPPORTED(VistaSetChannelVolumeScalar)
UNSUPPORTED(VistaSetSpeakerVolumeLevelDB)
UNSUPPORTED(VistaSetMicAGC)
UNSUPPORTED(VistaSetValidityCheck)
UNSUPPORTED(VistaSetMicLoudness)
UNSUPPORTED(VistaSetAudioSampleRate)
UNSUPPORTED(VistaEnableDevices)
UNSUPPORTED(VistaGetAAPathCount)
UNSUPPORTED(VistaGetAAPathName)
UNSUPPORTED(VistaSetAAPathVolumeScalar)
UNSUPPORTED(VistaSetAAPathVolumeMute)
UNSUPPORTED(VistaSetUnitVolumeScalar)
UNSUPPORTED(VistaSetUnitVolumeMute)
