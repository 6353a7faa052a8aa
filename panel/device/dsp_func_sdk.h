// The DSP-function facade: free functions over the device-server wrappers and the endpoint DLL.
#pragma once
#include <afx.h>
#include <windows.h>

// Posted to the main window when S/PDIF encoding turns on (wParam 1) or off (0).
const UINT WM_SPDIF_ENCODE_STATE = 0x1415;

class CDSPFuncSDK {
public:
    // (bSet, value) accessors: bSet 0 reads into *value, 1 writes it.
    static BOOL SetShifterState(BOOL bSet, int *value);
    static BOOL SetPrologicIIxState(BOOL bSet, int *value);
    static BOOL SetDTSNeoState(BOOL bSet, int *value);
    static BOOL SetDolbyHeadphoneState(BOOL bSet, int *value);
    static BOOL SetDolbyVirtualSpeakerState(BOOL bSet, int *value);
    static BOOL SetSampleRate(BOOL bSet, int *value);
    static BOOL SetSpdifStatus(BOOL bSet, int *value);
    static BOOL SetVistaMasterVolume(BOOL bSet, int *value);  // 0-100
    static BOOL SetVistaMasterMute(BOOL bSet, int *value);
    // (value, bSet) accessors.
    static BOOL SetPrologicIIxMode(int *value, BOOL bSet);
    static BOOL SetPrologicIIxPanorama(int *value, BOOL bSet);
    static BOOL SetDTSNeoMode(int *mode, BOOL bSet);

    static BOOL GetPrologicIIxState(int *out);
    static BOOL GetDTSNeoState(int *out);
    static BOOL GetReservedUpmixState(int *out);
    static BOOL IsMusicMode(int mode);
    static BOOL IsMovieMode(int mode);
    static int GetMusicModeValue();
    static int GetMovieModeValue();

    static BOOL SetXSpeakerPosition(BOOL bSet, int speaker, float *x, float *y, float *z);
    static BOOL SetXHeadPosition(BOOL bSet, float *x, float *y, float *z);
    static BOOL GetXSpeakerVolume(BOOL bSet, int speaker, int *level);

    static BOOL GetSupportedSampleRates(int *bits);
    static BOOL GetSpkData(int *code);
    static BOOL SetSpkData(int code);
    static BOOL IsSpkDataSupported(int code);
    static BOOL IsSpdifStatusSupported(int status);
    static int GetSpdifStatus();
    static BOOL IsSpdifEncodeOn();
    static BOOL SetSpdifStatusAndNotify(int status);
    static void NotifySpdifEncodeState(HWND window, const char *productTitle);

    static BOOL IsPCIePowerPlugged(int *out);
    static BOOL IsPCIePowerSupported();
    static BOOL IsTarquelSupported();
    static BOOL GetJackDetectHPPlugin(int *out);

    // The upmix pad.
    static int GetPLIIXDimMaxValue();
    static BOOL SetPrologicIIxPosition(float *dim, float *width, BOOL bSet);
    static BOOL SetDTSNeoPosition(float *dim, float *gain, BOOL bSet);
    static BOOL SetUpmixPosition(float *dim, float *width, BOOL bSet);

    // The main playback endpoint's speaker channels.
    static int GetSpeakerChannelTableSize();
    static int GetSpeakerChannels(int index);
    static BOOL s_VistaSetSpeakerChannel(BOOL bSet, int *channels);
    static int GetSpeakerChannelIndex();
    static BOOL SetSpeakerChannelIndex(int index);

    // Keys of the settings file's [CUSTOMER] section. VAL_SPDIF: the S/PDIF status shown when the
    // driver reports none; a read of an absent key answers FALSE and leaves *out.
    static BOOL ReadValSpdif(int *out);
    static BOOL WriteValSpdif(int value);
    // DDL_UPMIX_PROLIIx: Pro Logic IIx upmix before Dolby Digital Live encoding. A read of an
    // absent key gives 0 and answers FALSE; Set caches the value and writes it, Get answers the
    // cached value (1 until set).
    static BOOL ReadDdlUpmixProLogicIIx(int *out);
    static BOOL WriteDdlUpmixProLogicIIx(int value);
    static BOOL SetDdlUpmixProLogicIIx(int value);
    static BOOL GetDdlUpmixProLogicIIx(int *out);

    static BOOL ParseHardwareId(const CString &id, CString *vendor, CString *device, CString *subsystem);
    // "VEN_%s&DEV_%s&SUBSYS_%s" of the card, built once; whether it is non-empty.
    static BOOL GetHardwareId(CString *out);
};

class CDspFuncSupport {
public:
    // 0 headphone, 1 two, 2 four, 3 six, 4 eight speakers, -1 none of these.
    static int getAnalogOutputIndex();
    static BOOL setAnalogOutput(int index);
    // Which DSP functions fit the current output.
    static BOOL getAnalogOutput(int *shifter, int *pl2, int *neo, int *dh, int *dvs);
    // 1001-1005 shifter, Pro Logic IIx, DTS Neo, Dolby Headphone, Dolby Virtual Speaker.
    static BOOL CheckFunctionUsable(int id);
    static BOOL IsVirtualSurroundOn();
    static BOOL IsVirtualSurroundOrShifterOn();
    static void GetChannelTitle(CString *out, int type);
};

// The process-wide speaker code written for analog output index 0-4.
extern DWORD g_dwAnalogout[5];

// The facade's cached values as a new process of the program starts with them.
void ResetDspFuncSdkForNewProcess();
