#include "mixer_api.h"

#include <string.h>

#include <vector>

#include "vt_log.h"

namespace {

HMIXEROBJ Object(HMIXER mixer) { return reinterpret_cast<HMIXEROBJ>(mixer); }
const DWORD kByHandle = MIXER_OBJECTF_HMIXER;
const char kMonitoringName[] = "Monitoring";

// The wanted name is longer than a device name can be: a device's (truncated) name matches when
// it is the wanted name's beginning, byte for byte.
const size_t kLongNameChars = 32;

BOOL NameMatches(const char *deviceName, const char *wanted) {
    if (strlen(wanted) > kLongNameChars) return strncmp(deviceName, wanted, strlen(deviceName)) == 0;
    return lstrcmpiA(deviceName, wanted) == 0;
}

// Whether `text` begins with `prefix`, ignoring case.
bool BeginsNoCase(const char *text, const char *prefix) {
    CString head = CString(text).Left(int(strlen(prefix)));
    return head.CompareNoCase(prefix) == 0;
}

bool ContainsLower(const char *text, const char *part) {
    CString a(text), b(part);
    a.MakeLower();
    b.MakeLower();
    return a.Find(b) >= 0;
}

MIXERCONTROLDETAILS Details(DWORD controlId, DWORD channels, DWORD items, DWORD size, void *data) {
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof details);
    details.cbStruct = sizeof details;
    details.dwControlID = controlId;
    details.cChannels = channels;
    details.cMultipleItems = items;
    details.cbDetails = size;
    details.paDetails = data;
    return details;
}

}  // namespace

// ---- Opening

BOOL CMixerApi::OpenMixerByName(HMIXER *mixer, HWND window, const char *name) {
    if (mixer == NULL) return 0;
    const UINT count = mixerGetNumDevs();
    if (count == 0) return 0;
    UINT chosen = 0;
    BOOL found = FALSE;
    for (UINT id = 0; id < count && !found; ++id) {
        MIXERCAPSA caps;
        memset(&caps, 0, sizeof caps);
        if (mixerGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        VtLogPrintf("mixerGetDevCaps(%d), name(%s)\n", int(id), caps.szPname);
        if (name == NULL || NameMatches(caps.szPname, name)) {
            chosen = id;
            found = TRUE;
        }
    }
    HMIXER opened = NULL;
    const DWORD flags = window != NULL ? CALLBACK_WINDOW : CALLBACK_NULL;
    if (mixerOpen(&opened, chosen, reinterpret_cast<DWORD_PTR>(window), 0, flags) != MMSYSERR_NOERROR ||
        opened == NULL)
        return 0;
    *mixer = opened;
    return 1;
}

BOOL CMixerApi::CloseMixer(HMIXER *mixer) {
    if (mixer == NULL) return 0;
    if (*mixer != NULL) mixerClose(*mixer);
    *mixer = NULL;
    return 1;
}

// ---- Finding lines

BOOL CMixerApi::FindDestination(HMIXER mixer, DWORD destinationType, MIXERLINEA *destination) {
    if (mixer == NULL) return FALSE;
    UINT id = 0;
    MIXERCAPSA caps;
    memset(&caps, 0, sizeof caps);
    if (mixerGetID(Object(mixer), &id, kByHandle) != MMSYSERR_NOERROR ||
        mixerGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return FALSE;
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEA line;
        memset(&line, 0, sizeof line);
        line.cbStruct = sizeof line;
        line.dwDestination = d;
        if (mixerGetLineInfoA(Object(mixer), &line, kByHandle | MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR)
            continue;
        if (line.dwComponentType != destinationType) continue;
        *destination = line;
        return TRUE;
    }
    return FALSE;
}

BOOL CMixerApi::FindSource(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *source) {
    MIXERLINEA destination;
    if (!FindDestination(mixer, destinationType, &destination)) return FALSE;
    for (DWORD s = 0; s < destination.cConnections; ++s) {
        MIXERLINEA line;
        memset(&line, 0, sizeof line);
        line.cbStruct = sizeof line;
        line.dwDestination = destination.dwDestination;
        line.dwSource = s;
        if (mixerGetLineInfoA(Object(mixer), &line, kByHandle | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) continue;
        if (line.dwLineID != lineId) continue;
        *source = line;
        return TRUE;
    }
    return FALSE;
}

BOOL CMixerApi::GetLineControlCount(HMIXER mixer, DWORD destinationType, int *count) {
    MIXERLINEA destination;
    if (count == NULL || !FindDestination(mixer, destinationType, &destination)) return 0;
    *count = int(destination.cConnections);
    return 1;
}

BOOL CMixerApi::GetLineControlInfo(HMIXER mixer, DWORD destinationType, int count, CString *names, DWORD *lineIds,
                                   DWORD *componentTypes) {
    MIXERLINEA destination;
    if (names == NULL || lineIds == NULL || componentTypes == NULL ||
        !FindDestination(mixer, destinationType, &destination))
        return 0;
    const DWORD last = count < 0 ? 0 : DWORD(count) < destination.cConnections ? DWORD(count) : destination.cConnections;
    for (DWORD s = 0; s < last; ++s) {
        MIXERLINEA line;
        memset(&line, 0, sizeof line);
        line.cbStruct = sizeof line;
        line.dwDestination = destination.dwDestination;
        line.dwSource = s;
        if (mixerGetLineInfoA(Object(mixer), &line, kByHandle | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR) continue;
        names[s] = line.szShortName;
        lineIds[s] = line.dwLineID;
        componentTypes[s] = line.dwComponentType;
    }
    return 1;
}

BOOL CMixerApi::GetSourceLineInfo(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *line) {
    MIXERLINEA found;
    if (line == NULL || !FindSource(mixer, destinationType, lineId, &found)) return 0;
    *line = found;
    return 1;
}

BOOL CMixerApi::ControlByType(HMIXER mixer, DWORD lineId, DWORD controlType, MIXERCONTROLA *control) {
    MIXERLINECONTROLSA controls;
    memset(&controls, 0, sizeof controls);
    memset(control, 0, sizeof *control);
    controls.cbStruct = sizeof controls;
    controls.dwLineID = lineId;
    controls.dwControlType = controlType;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof *control;
    controls.pamxctrl = control;
    return mixerGetLineControlsA(Object(mixer), &controls, kByHandle | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
           MMSYSERR_NOERROR;
}

// ---- Volume with balance

void CMixerApi::VolumeToChannels(DWORD volume, int balance, DWORD *left, DWORD *right) {
    const double v = double(volume), b = double(balance);
    if (balance < kBalanceCentre) {
        *left = volume;
        *right = DWORD(v * b / 50.0);
    } else {
        *left = DWORD((2.0 - b / 50.0) * v);
        *right = volume;
    }
}

void CMixerApi::ChannelsToVolume(DWORD left, DWORD right, DWORD *volume, int *balance) {
    const double l = double(left), r = double(right);
    if (left > right) {
        *volume = left;
        *balance = int(r / l * 50.0 + 0.5);
    } else if (right > 0) {
        *volume = right;
        *balance = int((2.0 - l / r) * 50.0);
    } else {
        *volume = left;
        *balance = kBalanceCentre;
    }
}

BOOL CMixerApi::SetLineVolume(HMIXER mixer, MIXERLINEA line, BOOL set, DWORD *volume, int *balance) {
    if (mixer == NULL || volume == NULL || balance == NULL) return 0;
    MIXERCONTROLA control;
    if (!ControlByType(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &control)) return 0;
    const DWORD channels = line.cChannels >= 2 ? 2 : 1;
    MIXERCONTROLDETAILS_UNSIGNED values[2] = {{0}, {0}};
    MIXERCONTROLDETAILS details = Details(control.dwControlID, channels, 0, sizeof values[0], values);
    if (set) {
        if (channels == 2) {
            VolumeToChannels(*volume, *balance, &values[0].dwValue, &values[1].dwValue);
            VtLogPrintf(*balance < kBalanceCentre ? "Set nVolume :%d Bal:%d %d %d\n" : "Set Mixer nVolume :%d Bal:%d %d %d\n",
                        int(*volume), *balance, int(values[0].dwValue), int(values[1].dwValue));
        } else {
            values[0].dwValue = *volume;
        }
        return mixerSetControlDetails(Object(mixer), &details, kByHandle | MIXER_SETCONTROLDETAILSF_VALUE) ==
               MMSYSERR_NOERROR;
    }
    if (mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return 0;
    if (channels == 2) {
        ChannelsToVolume(values[0].dwValue, values[1].dwValue, volume, balance);
    } else {
        *volume = values[0].dwValue;
        *balance = kBalanceMono;
    }
    return 1;
}

// ---- Switches

BOOL CMixerApi::SetLineMute(HMIXER mixer, MIXERLINEA line, BOOL set, DWORD *value) {
    if (mixer == NULL || value == NULL) return 0;
    MIXERCONTROLA control;
    if (!ControlByType(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &control)) return 0;
    MIXERCONTROLDETAILS_BOOLEAN state = {LONG(set ? *value : 0)};
    MIXERCONTROLDETAILS details = Details(control.dwControlID, 1, 0, sizeof state, &state);
    if (set)
        return mixerSetControlDetails(Object(mixer), &details, kByHandle | MIXER_SETCONTROLDETAILSF_VALUE) ==
               MMSYSERR_NOERROR;
    if (mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return 0;
    *value = DWORD(state.fValue);
    return 1;
}

// Every control of a line, in the mixer's order.
static bool AllControls(HMIXER mixer, const MIXERLINEA &line, std::vector<MIXERCONTROLA> *all) {
    all->assign(line.cControls, MIXERCONTROLA{});
    MIXERLINECONTROLSA controls;
    memset(&controls, 0, sizeof controls);
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.cControls = line.cControls;
    controls.cbmxctrl = sizeof (*all)[0];
    controls.pamxctrl = all->data();
    return mixerGetLineControlsA(Object(mixer), &controls, kByHandle | MIXER_GETLINECONTROLSF_ALL) == MMSYSERR_NOERROR;
}

BOOL CMixerApi::SetMonitoring(HMIXER mixer, MIXERLINEA line, BOOL set, int *value) {
    if (mixer == NULL || value == NULL || line.cControls == 0) return 0;
    std::vector<MIXERCONTROLA> all;
    if (!AllControls(mixer, line, &all)) return 0;
    for (DWORD i = 0; i < line.cControls; ++i) {
        VtLogPrintf("MIXERCONTROL  %d 's name: %s\n", int(i), all[i].szName);
        if (lstrcmpiA(all[i].szName, kMonitoringName) != 0) continue;
        LONG state = set ? LONG(*value) : 0;
        MIXERCONTROLDETAILS details = Details(all[i].dwControlID, 1, 0, sizeof state, &state);
        if (set)
            return mixerSetControlDetails(Object(mixer), &details, kByHandle | MIXER_SETCONTROLDETAILSF_VALUE) ==
                   MMSYSERR_NOERROR;
        if (mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE) !=
            MMSYSERR_NOERROR)
            return 0;
        *value = int(state);
        return 1;
    }
    return 0;
}

BOOL CMixerApi::HasAdvancedControl(HMIXER mixer, MIXERLINEA line) {
    if (mixer == NULL || line.cControls == 0) return 0;
    std::vector<MIXERCONTROLA> all;
    if (!AllControls(mixer, line, &all)) return 0;
    for (const MIXERCONTROLA &c : all) {
        if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME || c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE ||
            c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX || lstrcmpiA(c.szName, kMonitoringName) == 0)
            continue;
        return 1;
    }
    return 0;
}

// ---- By destination and line id

BOOL CMixerApi::SetMasterVolume(HMIXER mixer, BOOL set, DWORD *volume, int *balance) {
    MIXERLINEA speakers;
    if (!FindDestination(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &speakers)) return 0;
    return SetLineVolume(mixer, speakers, set, volume, balance);
}

BOOL CMixerApi::SetMasterMute(HMIXER mixer, BOOL set, DWORD *value) {
    MIXERLINEA speakers;
    if (!FindDestination(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &speakers)) return 0;
    return SetLineMute(mixer, speakers, set, value);
}

BOOL CMixerApi::SetLineControlVolume(HMIXER mixer, DWORD destinationType, BOOL set, DWORD lineId, DWORD *volume,
                                     int *balance) {
    MIXERLINEA source;
    if (!FindSource(mixer, destinationType, lineId, &source)) return 0;
    return SetLineVolume(mixer, source, set, volume, balance);
}

BOOL CMixerApi::SetLineControlMute(HMIXER mixer, BOOL set, DWORD lineId, DWORD *value) {
    MIXERLINEA source;
    if (!FindSource(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, lineId, &source)) return 0;
    return SetLineMute(mixer, source, set, value);
}

// ---- Recording source

// The selection's details are sized by the control's own item count: a list of any length is read
// whole, and a failed read or write is the caller's answer.
BOOL CMixerApi::SelectOn(HMIXER mixer, const MIXERLINEA &destination, BOOL set, DWORD *lineId) {
    MIXERCONTROLA control;
    if (!ControlByType(mixer, destination.dwLineID, MIXERCONTROL_CONTROLTYPE_MUX, &control)) return FALSE;
    const DWORD channels = destination.cChannels ? destination.cChannels : 1;
    const DWORD items = control.cMultipleItems;
    if (destination.cConnections == 1) {
        std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(channels * (items ? items : 1));
        values[0].fValue = 1;
        MIXERCONTROLDETAILS details = Details(control.dwControlID, channels, items, sizeof values[0], values.data());
        if (set)
            return mixerSetControlDetails(Object(mixer), &details, kByHandle | MIXER_SETCONTROLDETAILSF_VALUE) ==
                   MMSYSERR_NOERROR;
        return mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE) ==
               MMSYSERR_NOERROR;
    }
    if (items == 0) return FALSE;
    std::vector<MIXERCONTROLDETAILS_LISTTEXTA> texts(channels * items);
    MIXERCONTROLDETAILS details = Details(control.dwControlID, channels, items, sizeof texts[0], texts.data());
    if (mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_LISTTEXT) !=
        MMSYSERR_NOERROR)
        return FALSE;
    std::vector<MIXERCONTROLDETAILS_BOOLEAN> values(channels * items);
    details = Details(control.dwControlID, channels, items, sizeof values[0], values.data());
    if (set) {
        for (DWORD c = 0; c < channels; ++c)
            for (DWORD i = 0; i < items; ++i) values[c * items + i].fValue = texts[i].dwParam1 == *lineId ? 1 : 0;
        return mixerSetControlDetails(Object(mixer), &details, kByHandle | MIXER_SETCONTROLDETAILSF_VALUE) ==
               MMSYSERR_NOERROR;
    }
    if (mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return FALSE;
    for (DWORD i = 0; i < items; ++i) {
        if (values[i].fValue) {
            *lineId = texts[i].dwParam1;
            break;
        }
    }
    return TRUE;
}

BOOL CMixerApi::SetRecordSource(HMIXER mixer, BOOL set, DWORD *lineId) {
    if (mixer == NULL || lineId == NULL) return 0;
    UINT id = 0;
    MIXERCAPSA caps;
    memset(&caps, 0, sizeof caps);
    if (mixerGetID(Object(mixer), &id, kByHandle) != MMSYSERR_NOERROR ||
        mixerGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return 0;
    BOOL done = FALSE;
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEA line;
        memset(&line, 0, sizeof line);
        line.cbStruct = sizeof line;
        line.dwDestination = d;
        if (mixerGetLineInfoA(Object(mixer), &line, kByHandle | MIXER_GETLINEINFOF_DESTINATION) != MMSYSERR_NOERROR ||
            line.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            continue;
        if (SelectOn(mixer, line, set, lineId)) done = TRUE;
    }
    return done ? 1 : 0;
}

// ---- Names

void CMixerFunc::getLineNameByType(CString *name, DWORD lineId, DWORD componentType, const char *systemName,
                                   BOOL playback) {
    if (name == NULL) return;
    const char *sys = systemName != NULL ? systemName : "";
    CString result;
    VtLogPrintf("CMixerFunc::getLineNameByType(...) %s -- line id:%d, type:%d, name:%s\n",
                playback ? "Playback" : "Record", int(lineId), int(componentType), sys);
    switch (componentType) {
    case 0x1000:
        if (playback) {
            result = sys;
            break;
        }
        VtLogPrintf("CMixerFunc::getLineNameByType(...)\t-- type is MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED, sys name is %s\n",
                    sys);
        if (lstrcmpiA(sys, "Spdif in") == 0) {
            result = "SPDIF In";
            VtLogPrintf("CMixerFunc::getLineNameByType(...)\t-- recognized by name , change name to %s\n",
                        static_cast<LPCSTR>(result));
        } else {
            result = CString(sys).Left(5);
        }
        break;
    case MIXERLINE_COMPONENTTYPE_SRC_DIGITAL: result = playback ? "-" : "SPDIF In"; break;
    case MIXERLINE_COMPONENTTYPE_SRC_LINE: result = "Line In"; break;
    case MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE:
        result = !playback && strstr(sys, "Front Mic") != NULL ? "Front Mic" : "MIC";
        break;
    case MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER: result = playback ? "SW" : "SW in"; break;
    case MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC: result = playback ? "CD" : "CD In"; break;
    case MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT: result = "Wave"; break;
    case MIXERLINE_COMPONENTTYPE_SRC_ANALOG:
        if (playback)
            result = "-";
        else
            result = strstr(sys, "Stereo") != NULL ? CString("Mix") : CString(sys).Left(12);
        break;
    default: break;
    }
    *name = result;
    VtLogPrintf("CMixerFunc::getLineNameByType(...)\t-- recognized by type, change name to %s\n",
                static_cast<LPCSTR>(result));
}

BOOL CMixerFunc::IsAnalogLineWanted(DWORD componentType, const char *systemName) {
    if (componentType != MIXERLINE_COMPONENTTYPE_SRC_ANALOG) return 1;
    const char *sys = systemName != NULL ? systemName : "";
    static const char *const kWanted[] = {"Aux", "Stereo", "ALT", "Front Mic"};
    for (const char *candidate : kWanted)
        if (BeginsNoCase(sys, candidate)) return 1;
    VtLogPrintf("MIXERLINE_COMPONENTTYPE_SRC_ANALOG  line %s ignored, because is not \"Aux\" or \"Stereo Mix\". \n", sys);
    return 0;
}

BOOL CMixerFunc::GetLineNameByFormFactor(int formFactor, const char *systemName, CString *name) {
    if (name == NULL) return 0;
    const char *sys = systemName != NULL ? systemName : "";
    CString result;
    switch (formFactor) {
    case kSpeakers: result = "Speakers"; break;
    case kLineLevel:
        if (ContainsLower(sys, "CD")) {
            result = "CD In";
            VtLogPrintf("ATAPI device, read from sys(%s), convert to (%s) \n", sys, static_cast<LPCSTR>(result));
        } else {
            result = "Line In";
        }
        break;
    case kHeadphones: result = "HP"; break;
    case kMicrophone: result = strstr(sys, "Front Mic") != NULL ? "Front Mic" : "MIC"; break;
    case kHeadset: result = "Headset"; break;
    case kHandset: result = "Handset"; break;
    case kDigitalPassthrough: result = "Digital"; break;
    case kSpdif: result = "SPDIF In"; break;
    case kHdmi: result = "HDMI"; break;
    case kUnknownFormFactor: {
        static const struct {
            const char *part;
            const char *name;
        } kKnown[] = {{"ALT", "ALT"}, {"Stereo", "Mix"}, {"Aux", "Aux"}, {"CD", "CD In"}};
        for (const auto &k : kKnown) {
            if (ContainsLower(sys, k.part)) {
                result = k.name;
                break;
            }
        }
        if (result.IsEmpty()) return 0;
        VtLogPrintf("ATAPI device, read from sys(%s), convert to (%s) \n", sys, static_cast<LPCSTR>(result));
        break;
    }
    default: return 0;
    }
    *name = result;
    return 1;
}

BOOL CMixerFunc::IsSameTextNoCase(const char *a, const char *b) {
    if (a == NULL || b == NULL) return a == b;
    CString x(a), y(b);
    x.MakeLower();
    y.MakeLower();
    return x == y;
}
