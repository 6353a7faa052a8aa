// The control panel's one client of the device server `VtDevice`. It holds the server's core
// interfaces for the life of the process once connected; every wrapper goes through them, and a
// non-null audio interface is what "connected" means throughout the program.
#pragma once
#include <windows.h>
#include <vtdevice.h>

class CDriverInstance2 {
public:
    // The process-wide client, made unconnected on first use; never null.
    static CDriverInstance2 *GetInstance();
    // Deletes the client; a later GetInstance makes a fresh, unconnected one.
    static void Release();
    virtual ~CDriverInstance2();

    // The audio interface, connecting once when not connected yet; null when the server or the
    // card is not there. A failure past the server's creation keeps what it obtained.
    IVtAudio *Connect();
    // Connect, holding nothing after a failed attempt.
    IVtAudio *CheckConnection();
    // Makes the window the receiver of WM_VTL_NOTIFY: 1 when it was handed to the server, 0 when
    // there is no server, no enumerator, no device or device 0 could not be obtained.
    int RegisterNotifyWindow(HWND window);
    // Releases every interface held, the feature interfaces before the ones they came from.
    void ReleaseInterfaces();

    // ---- Wrappers: one server method each; TRUE when it answered 0 or more ----
    // The card's device instance id, into a buffer of at least 260 bytes.
    BOOL GetHardwareInstanceId(char *text);
    // The name of the card's winmm mixer, into a buffer of at least 260 bytes (before NT 6 only).
    BOOL VTSUP_W_GetMixerDeviceName(char *name);
    // The auxiliary power connector: 1 when connected.
    BOOL GetPCIePowerState(int *state);

private:
    CDriverInstance2() {}

    IVtDeviceServer *m_pIVtDeviceServer = NULL;
    IVtDeviceEnum *m_pIVtDeviceEnum = NULL;
    IVtDeviceInstance *m_pIVtDeviceInstance = NULL;
    IVtAudio *m_pIVtAudio = NULL;
    IVtDriverControl *m_pIVtDriverControl = NULL;
    IVtMixer *m_pIVtMixer = NULL;
    IVtMasterVolume *m_pIVtMasterVolume = NULL;
    IVtSpdif *m_pIVtSpdif = NULL;
};
