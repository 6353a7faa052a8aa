#include "mixer_api.h"

#include <string.h>

namespace {

HMIXEROBJ Object(HMIXER mixer) { return reinterpret_cast<HMIXEROBJ>(mixer); }
const DWORD kByHandle = MIXER_OBJECTF_HMIXER;
// A device name holds at most this many characters with its terminator.
const size_t kDeviceNameChars = 32;

BOOL NameMatches(const char *deviceName, const char *wanted) {
    if (strlen(wanted) > kDeviceNameChars) return strncmp(deviceName, wanted, strlen(deviceName)) == 0;
    return lstrcmpiA(deviceName, wanted) == 0;
}

}  // namespace

BOOL CMixerApi::OpenMixerByName(HMIXER *mixer, HWND window, const char *name) {
    if (mixer == NULL) return FALSE;
    const UINT count = mixerGetNumDevs();
    if (count == 0) return FALSE;
    UINT chosen = 0;
    for (UINT id = 0; id < count && name != NULL; ++id) {
        MIXERCAPSA caps;
        memset(&caps, 0, sizeof caps);
        if (mixerGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        if (NameMatches(caps.szPname, name)) {
            chosen = id;
            break;
        }
    }
    HMIXER opened = NULL;
    const DWORD flags = window != NULL ? CALLBACK_WINDOW : CALLBACK_NULL;
    if (mixerOpen(&opened, chosen, reinterpret_cast<DWORD_PTR>(window), 0, flags) != MMSYSERR_NOERROR || opened == NULL)
        return FALSE;
    *mixer = opened;
    return TRUE;
}

BOOL CMixerApi::FindSource(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *source) {
    if (mixer == NULL) return FALSE;
    UINT id = 0;
    MIXERCAPSA caps;
    memset(&caps, 0, sizeof caps);
    if (mixerGetID(Object(mixer), &id, kByHandle) != MMSYSERR_NOERROR ||
        mixerGetDevCapsA(id, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return FALSE;
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
        MIXERLINEA destination;
        memset(&destination, 0, sizeof destination);
        destination.cbStruct = sizeof destination;
        destination.dwDestination = d;
        if (mixerGetLineInfoA(Object(mixer), &destination, kByHandle | MIXER_GETLINEINFOF_DESTINATION) !=
                MMSYSERR_NOERROR ||
            destination.dwComponentType != destinationType)
            continue;
        for (DWORD s = 0; s < destination.cConnections; ++s) {
            MIXERLINEA line;
            memset(&line, 0, sizeof line);
            line.cbStruct = sizeof line;
            line.dwDestination = d;
            line.dwSource = s;
            if (mixerGetLineInfoA(Object(mixer), &line, kByHandle | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR ||
                line.dwLineID != lineId)
                continue;
            *source = line;
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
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

BOOL CMixerApi::HasLineControl(HMIXER mixer, DWORD lineId, DWORD controlType) {
    MIXERCONTROLA control;
    return mixer != NULL && ControlByType(mixer, lineId, controlType, &control);
}

void CMixerApi::ChannelsToVolumeBalance(DWORD left, DWORD right, int *volume, int *balance) {
    const double l = double(left), r = double(right);
    if (left > right) {
        *volume = int(left);
        *balance = int(r / l * 50.0 + 0.5);
    } else if (right > 0) {
        *volume = int(right);
        *balance = int((2.0 - l / r) * 50.0);
    } else {
        *volume = 0;
        *balance = kBalanceCentre;
    }
}

void CMixerApi::VolumeBalanceToChannels(int volume, int balance, int *left, int *right) {
    if (balance == kBalanceMono) {
        *left = volume;
        *right = volume;
    } else if (balance >= kBalanceCentre) {
        *right = volume;
        *left = int((2.0 - double(balance) / 50.0) * double(volume));
    } else {
        *left = volume;
        // The product is a whole number before the division.
        const int product = volume * balance;
        *right = int(double(product) / 50.0);
    }
}

BOOL CMixerApi::GetLineVolumeBalance(HMIXER mixer, DWORD destinationType, DWORD lineId, int *volume, int *balance) {
    MIXERLINEA line;
    MIXERCONTROLA control;
    if (volume == NULL || balance == NULL || !FindSource(mixer, destinationType, lineId, &line) ||
        !ControlByType(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME, &control))
        return FALSE;
    const DWORD channels = line.cChannels >= 2 ? 2 : 1;
    MIXERCONTROLDETAILS_UNSIGNED values[2];
    memset(values, 0, sizeof values);
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof details);
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    details.cChannels = channels;
    details.cbDetails = sizeof values[0];
    details.paDetails = values;
    if (mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return FALSE;
    if (channels == 2) {
        ChannelsToVolumeBalance(values[0].dwValue, values[1].dwValue, volume, balance);
    } else {
        *volume = int(values[0].dwValue);
        *balance = kBalanceMono;
    }
    return TRUE;
}

BOOL CMixerApi::GetLineMute(HMIXER mixer, DWORD lineId, int *mute) {
    MIXERLINEA line;
    MIXERCONTROLA control;
    if (mute == NULL || !FindSource(mixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, lineId, &line) ||
        !ControlByType(mixer, line.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE, &control))
        return FALSE;
    MIXERCONTROLDETAILS_BOOLEAN state;
    memset(&state, 0, sizeof state);
    MIXERCONTROLDETAILS details;
    memset(&details, 0, sizeof details);
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cbDetails = sizeof state;
    details.paDetails = &state;
    if (mixerGetControlDetailsA(Object(mixer), &details, kByHandle | MIXER_GETCONTROLDETAILSF_VALUE) != MMSYSERR_NOERROR)
        return FALSE;
    *mute = int(state.fValue);
    return TRUE;
}
