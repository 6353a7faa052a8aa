// The control panel's layer over the waveform-audio mixer: the card's mixer opened by its name,
// lines found by component type and line id, and their volume with balance, mute, "Monitoring"
// switch and the recording source. Stateless: every call takes the open handle and answers 1 for
// success, 0 for failure, leaving its outputs alone on failure. CMixerFunc gives lines and
// endpoints the short names the mixer page shows.
#pragma once
#include <afx.h>
#include <windows.h>

#include <mmsystem.h>

class CMixerApi {
public:
    // Balance 0 is left only, 100 right only, 50 centred; a mono line reads -1.
    static const int kBalanceCentre = 50;
    static const int kBalanceMono = -1;

    // The mixer whose device name matches `name` (any mixer when null, mixer 0 when none
    // matches); with a window, the mixer's change messages go there.
    static BOOL OpenMixerByName(HMIXER *mixer, HWND window, const char *name);
    // Closes a set handle and clears it; 0 only for a null pointer.
    static BOOL CloseMixer(HMIXER *mixer);

    // Source lines of the first destination of that component type.
    static BOOL GetLineControlCount(HMIXER mixer, DWORD destinationType, int *count);
    // Names (short), line ids and component types of the first `count` sources of that destination;
    // an entry whose line cannot be read keeps what it held.
    static BOOL GetLineControlInfo(HMIXER mixer, DWORD destinationType, int count, CString *names, DWORD *lineIds,
                                   DWORD *componentTypes);
    static BOOL GetSourceLineInfo(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *line);

    static BOOL SetLineVolume(HMIXER mixer, MIXERLINEA line, BOOL set, DWORD *volume, int *balance);
    static BOOL SetLineMute(HMIXER mixer, MIXERLINEA line, BOOL set, DWORD *value);
    static BOOL SetMonitoring(HMIXER mixer, MIXERLINEA line, BOOL set, int *value);
    // Whether the line has a control beyond volume, mute, selection and "Monitoring".
    static BOOL HasAdvancedControl(HMIXER mixer, MIXERLINEA line);

    static BOOL SetMasterVolume(HMIXER mixer, BOOL set, DWORD *volume, int *balance);
    static BOOL SetMasterMute(HMIXER mixer, BOOL set, DWORD *value);
    static BOOL SetLineControlVolume(HMIXER mixer, DWORD destinationType, BOOL set, DWORD lineId, DWORD *volume,
                                     int *balance);
    static BOOL SetLineControlMute(HMIXER mixer, BOOL set, DWORD lineId, DWORD *value);
    // The recording destination's selection, by source line id. Get leaves the id alone when no
    // item (or a single-source destination) gives one.
    static BOOL SetRecordSource(HMIXER mixer, BOOL set, DWORD *lineId);

    // The balance arithmetic on its own: left and right of a volume at a balance, and back.
    static void VolumeToChannels(DWORD volume, int balance, DWORD *left, DWORD *right);
    static void ChannelsToVolume(DWORD left, DWORD right, DWORD *volume, int *balance);

private:
    static BOOL FindDestination(HMIXER mixer, DWORD destinationType, MIXERLINEA *destination);
    static BOOL FindSource(HMIXER mixer, DWORD destinationType, DWORD lineId, MIXERLINEA *source);
    static BOOL ControlByType(HMIXER mixer, DWORD lineId, DWORD controlType, MIXERCONTROLA *control);
    static BOOL SelectOn(HMIXER mixer, const MIXERLINEA &destination, BOOL set, DWORD *lineId);
};

class CMixerFunc {
public:
    // Form factors of the audio endpoint API.
    enum FormFactor {
        kSpeakers = 1,
        kLineLevel = 2,
        kHeadphones = 3,
        kMicrophone = 4,
        kHeadset = 5,
        kHandset = 6,
        kDigitalPassthrough = 7,
        kSpdif = 8,
        kHdmi = 9,
        kUnknownFormFactor = 10,
    };

    static void getLineNameByType(CString *name, DWORD lineId, DWORD componentType, const char *systemName,
                                  BOOL playback);
    static BOOL IsAnalogLineWanted(DWORD componentType, const char *systemName);
    static BOOL GetLineNameByFormFactor(int formFactor, const char *systemName, CString *name);
    static BOOL IsSameTextNoCase(const char *a, const char *b);
};
