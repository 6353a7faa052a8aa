// The binding of the board's audio-endpoint DLL "KessoVmix.dll": loaded on first use, each used
// entry wrapped so that a missing DLL or entry answers 0.
#pragma once
#include <afx.h>
#include <windows.h>

// Posted by the DLL to the window given to s_VistaSetAudioCallbackMsg.
const UINT WM_CALLBACK_MSG = 0x3D39;

class CVMixFunc {
public:
    // The DLL's module, loading it when it was never loaded; NULL before NT 6 or after Release.
    static HMODULE GetLib();
    static HMODULE InitFuncs();
    // Closes the main handle and frees the DLL, once, at the application's exit.
    static void Release();

    static DWORD InitHandleDve5161Main();
    static DWORD GetMainDeviceHandle();
    static CString FormatGuid(const DWORD words[4]);

    static int s_VistaGetNumberAudioDevices(int kind, int *count, const char *hardwareId);
    static int s_VistaGetAudioDeviceHandleByIndex(DWORD *handle, int kind, int index, const char *hardwareId);
    static int s_VistaQueryAudioDeviceInfo(DWORD handle, int item, void *out);
    static int s_VistaGetDefaultAudioDeviceHandle(DWORD *handle, int playback);
    static int s_VistaCloseAudioDeviceHandle(DWORD *handle);
    static int s_VistaSetDefaultAudioDevice(DWORD handle);
    static int s_VistaIsConverterDevice(DWORD handle);
    static int s_VistaSetSpeakerChannel(DWORD handle, BOOL bSet, unsigned *channels);
    static int s_VistaSetMasterVolumeScalar(DWORD handle, BOOL bSet, float *level);
    static int s_VistaSetMasterVolumeMute(DWORD handle, BOOL bSet, int *mute);
    static int s_VistaSetAudioMonitor(DWORD handle, BOOL bSet, int *enable);
    static int s_VistaSetAudioCallback(void *callback);
    static int s_VistaAddAudioCallback(DWORD handle);
    static int s_VistaDeleteAudioCallback(DWORD handle);
    // Passed through unchanged, without logging.
    static int s_VistaGetUnitCount(DWORD handle, int one, int *count);
    static int s_VistaGetUnitName(DWORD handle, int one, int unit, char *name, int *word);
    static int s_VistaSetUnitEnable(DWORD handle, int one, BOOL bSet, int unit, int *enable);
    static int s_VistaSetAudioCallbackMsg(HWND window);

private:
    static HMODULE s_hModule;
};

// Frees the DLL and forgets that it was ever loaded, as a new process of the program starts.
void ResetVMixFuncForNewProcess();
