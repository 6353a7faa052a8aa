// The monitor's client of the device server `VtDevice`: the connection, the card's mixer name and
// the Wave line's levels, nothing else of the control panel's client.
#pragma once
#include <afx.h>
#include <windows.h>
#include <vtdevice.h>

// What the device server takes for a mixer line: the line's component type (0x1008, the Wave
// line), its left and right volume in the mixer control's units, and its mute.
struct LineVolumeRecord {
    LONG lineType;
    LONG left;
    LONG right;
    LONG mute;
};

class CDriverInstance2 {
public:
    // The process-wide client, made unconnected on first use.
    static CDriverInstance2 *GetInstance();
    // Deletes the client (releasing every server interface) and clears the singleton.
    static void DeleteInstance();
    virtual ~CDriverInstance2();

    // The audio interface, connecting when not connected yet; null (holding nothing) when the
    // server, the card or the interface is missing.
    IVtAudio *CheckConnection();
    // The card's winmm mixer device name into a buffer of 260 characters.
    BOOL VTSUP_W_GetMixerDeviceName(char *name);
    // TRUE when the server accepted the record.
    BOOL SetMixerLineVolume(LineVolumeRecord record);

private:
    CDriverInstance2();
    void ReleaseInterfaces();

    BOOL m_bComInitialized;
    IVtDeviceServer *m_pIVtDeviceServer;
    IVtDeviceEnum *m_pIVtDeviceEnum;
    IVtDeviceInstance *m_pIVtDeviceInstance;
    IVtAudio *m_pIVtAudio;
    IVtMixer *m_pIVtMixer;
    IVtMasterVolume *m_pIVtMasterVolume;
};
