// The monitor's calls on the waveform-audio mixer: opening the card's mixer by its name, and
// reading a source line's volume with balance and its mute. Each answers TRUE on success and
// leaves its outputs alone on failure.
#pragma once
#include <windows.h>

#include <mmsystem.h>

class CMixerApi {
public:
    // Balance 0 is left only, 100 right only, 50 centred; a one-channel line reads -1.
    static const int kBalanceCentre = 50;
    static const int kBalanceMono = -1;

    // The first mixer whose device name matches `name` (ignoring case; a name longer than a
    // device name can be matches the device name that begins it, case and all), mixer 0 when
    // none does. With a window, the mixer's change messages go there.
    static BOOL OpenMixerByName(HMIXER *mixer, HWND window, const char *name);
    // The volume (the larger channel) and balance of the source line with that id under the
    // first destination of that component type.
    static BOOL GetLineVolumeBalance(HMIXER mixer, DWORD destinationType, DWORD lineId, int *volume, int *balance);
    // The mute of the source line with that id under the speakers.
    static BOOL GetLineMute(HMIXER mixer, DWORD lineId, int *mute);

    // Whether the line has a control of that type.
    static BOOL HasLineControl(HMIXER mixer, DWORD lineId, DWORD controlType);

    // Two channel values as volume and balance.
    static void ChannelsToVolumeBalance(DWORD left, DWORD right, int *volume, int *balance);
    // Volume and balance back into channel values, truncating. A one-channel line (balance -1)
    // gives its volume on both sides.
    static void VolumeBalanceToChannels(int volume, int balance, int *left, int *right);

private:
    static BOOL FindSource(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *source);
    static BOOL ControlByType(HMIXER mixer, DWORD lineId, DWORD controlType, MIXERCONTROLA *control);
};
