// The main window's watch on the system's audio devices: registration for the device-interface
// notifications of KSCATEGORY_AUDIO, and the reading of a WM_DEVICECHANGE that brings one.
#pragma once
#include <windows.h>

class CVtlDriverFunc {
public:
    virtual ~CVtlDriverFunc() {}

    // Registers the window for arrivals and removals of audio device interfaces: 1 with the
    // notification handle, 0 (logged with the system error) when the system refused.
    int DoRegisterDeviceInterface(HWND hWnd, HDEVNOTIFY *phDevNotify);
    // For the arrival (*pArrived = 1) or removal (0) of an audio device interface: 1; every other
    // event, header kind or interface class: 0, *pArrived untouched.
    int CheckAudioDeviceChange(UINT nEventType, DWORD_PTR dwData, int *pArrived);
};
