// The control panel's one client of the device server `VtDevice`. It holds the server's core
// interfaces for the life of the process once connected; every wrapper goes through them, and a
// non-null audio interface is what "connected" means throughout the program.
#pragma once
#include <afx.h>
#include <windows.h>
#include <vtdevice.h>

class CDeviceParameters;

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

    // ---- Wrappers ----
    // Each calls one server method (a few call three) and answers TRUE when it returned 0 or
    // more. Without the interface it goes through (not connected, or the feature missing) it
    // calls nothing and answers FALSE. Values pass through unchecked: callers replace illegal
    // ones. Getters marked "keeps" write the caller's variable only when the call succeeded.
    // Texts go into buffers of at least 260 bytes.

    // The audio interface: the output sample rate as a rate code, and the set of codes offered.
    BOOL GetSampleRate(int *code);
    BOOL SetSampleRate(int code);
    BOOL GetSupportedSampleRates(int *codes);

    // The driver control interface.
    BOOL GetDriverRegistryKey(const char *name, int *value);  // a 32-bit value of the driver's settings
    BOOL EnablePeakMeter(int on);
    BOOL GetPeakMeterLevels(int levels[10]);  // 16.16 dB
    BOOL VTSUP_W_GetDigitalLiveVersion(char *text);
    BOOL VTSUP_W_GetDTSInteractiveVersion(char *text);
    BOOL GetInfDriverVersion(CString *version);  // unchanged on failure

    // The S/PDIF interface: 16 Dolby Digital Live, 32 DTS, other values PCM.
    BOOL VTSUP_W_IsSpdifStatusSupported(int status);
    BOOL VTSUP_W_GetSpdifStatus(int *status);
    BOOL VTSUP_W_SetSpdifStatus(int status);

    // The server and the device instance.
    BOOL GetDirectXVersion(char *text);
    BOOL GetDriverVersion(char *text);
    BOOL GetCodecName(char *text);
    BOOL GetControllerName(char *text);
    BOOL GetHardwareInstanceId(char *text);
    BOOL Get3DAudioEngineName(char *text);
    // The record the driver-client library opens the card with; its size word is 516 after it.
    BOOL GetDevicePathRecord(VT_DEVICE_PATH_RECORD *record);
    BOOL GetDriverName(char *text);

    // The winmm master volume (before NT 6 only).
    BOOL OpenMasterVolume(HWND window, const char *mixerName);
    BOOL CloseMasterVolume(HWND window, const char *mixerName);  // the arguments are not passed on
    BOOL GetMasterVolume(int *volume, int *balance);
    BOOL SetMasterVolume(int volume, int balance);
    BOOL GetMasterMute(int *mute);
    BOOL SetMasterMute(int mute);
    BOOL VTSUP_W_GetMixerDeviceName(char *name);

    // Speakers. Codes: 1 headphone; 4 or 0x140004 two speakers; 3 or 5 four; 6 six; 7 eight.
    BOOL VTSUP_W_GetSpkData(int *code);
    BOOL VTSUP_W_SetSpkData(int code);
    BOOL VTSUP_W_GetSpkLoudness(int speaker, int *level);  // whole dB; keeps
    BOOL VTSUP_W_SetSpkLoudness(int speaker, int level);
    BOOL VTSUP_W_IsSpkDataSupported(int code);
    BOOL GetSwapHeadphoneLeftRight(int *on);
    BOOL SetSwapHeadphoneLeftRight(int on);
    BOOL GetSwapCenterBass(int *on);
    BOOL SetSwapCenterBass(int on);
    BOOL GetSwapSideBack(int *on);
    BOOL SetSwapSideBack(int on);

    // The virtual speaker shifter.
    BOOL VTSUP_W_GetShifterEnable(int *on);
    BOOL VTSUP_W_SetShifterEnable(int on);
    BOOL VTSUP_W_GetVSpeakerPosition(int speaker, float *x, float *y, float *z);  // keeps
    BOOL VTSUP_W_SetVSpeakerPosition(int speaker, float x, float y, float z);     // the height is 0.05
    BOOL VTSUP_W_GetListenerPosition(float *x, float *y, float *z);              // keeps
    BOOL VTSUP_W_SetListenerPosition(float x, float y, float z);
    BOOL VTSUP_W_GetVSpeakerVolume(int speaker, int *level);  // 16.16 dB

    // The room environment and the equaliser.
    BOOL VTSUP_W_GetEnvironmentEnable(int *on);
    BOOL VTSUP_W_SetEnvironmentEnable(int on);
    BOOL VTSUP_W_GetEnvironmentMode(int *room);  // keeps
    BOOL VTSUP_W_SetEnvironmentMode(int room);
    BOOL VTSUP_W_GetEnvironmentSize(int *size);
    BOOL VTSUP_W_SetEnvironmentSize(int size);
    BOOL VTSUP_W_GetEqEnable(int *on);
    BOOL VTSUP_W_SetEqEnable(int on);
    BOOL VTSUP_W_GetEqMode(int *preset);  // keeps
    BOOL VTSUP_W_SetEqMode(int preset);
    BOOL VTSUP_W_GetEqBandData(int bands[10]);  // 16.16 dB
    BOOL VTSUP_W_SetEqBandData(const int bands[10]);

    // Karaoke and the microphone effect.
    BOOL VTSUP_W_GetKaraokeEnable(int *on);
    BOOL VTSUP_W_SetKaraokeEnable(int on);
    BOOL VTSUP_W_GetKaraokeKeyShiftEnable(int *on);
    BOOL VTSUP_W_SetKaraokeKeyShiftEnable(int on);
    BOOL VTSUP_W_GetKaraokeKeyShift(int *semitones);
    BOOL VTSUP_W_SetKaraokeKeyShift(int semitones);
    BOOL VTSUP_W_GetKaraokeVocalCancelEnable(int *on);
    BOOL VTSUP_W_SetKaraokeVocalCancelEnable(int on);
    BOOL VTSUP_W_GetKaraokeVocalCancelLevel(int *level);
    BOOL VTSUP_W_SetKaraokeVocalCancelLevel(int level);
    BOOL VTSUP_W_GetKaraokeMicEffectState(int *on);
    BOOL VTSUP_W_SetKaraokeMicEffectState(int on);
    BOOL VTSUP_W_GetKaraokeMicEffectType(int *type);  // 0 echo, 1 voice changer; keeps
    BOOL VTSUP_W_SetKaraokeMicEffectType(int type);
    BOOL VTSUP_W_GetKaraokeMicEchoLevel(int *level);
    BOOL VTSUP_W_SetKaraokeMicEchoLevel(int level);
    BOOL VTSUP_W_GetKaraokeZindelMode(int *voice);  // 0-4; keeps
    BOOL VTSUP_W_SetKaraokeZindelMode(int voice);

    // The virtualisers: headphone (its set is announced to every window) and speaker.
    BOOL VTSUP_W_GetDolbyHeadphoneEnable(int *on);
    BOOL VTSUP_W_SetDolbyHeadphoneEnable(int on);
    BOOL VTSUP_W_GetDolbyHeadphoneRoomType(int *room);  // 1-3; keeps
    BOOL VTSUP_W_SetDolbyHeadphoneRoomType(int room);
    BOOL GetDolbyHeadphoneVersion(char *text);
    BOOL VTSUP_W_GetDolbyVirtualSpeakerEnable(int *on);
    BOOL VTSUP_W_SetDolbyVirtualSpeakerEnable(int on);
    BOOL GetDolbyVirtualSpeakerMode(int *mode);  // 4-6
    BOOL VTSUP_W_SetDolbyVirtualSpeakerMode(int mode);
    BOOL VTSUP_W_GetDolbyVirtualSpeakerState(char *text);  // the version text

    // The upmixers.
    BOOL VTSUP_W_GetPrologic2XState(int *on);
    BOOL VTSUP_W_SetPrologic2XState(int on);
    BOOL VTSUP_W_GetPrologic2XMode(int *mode);  // 2 music, 3 movie
    BOOL VTSUP_W_SetPrologic2XMode(int mode);
    // Dimension, width and panorama in that order, up to the first that fails.
    BOOL VTSUP_W_GetPrologic2XData(int *width, int *dimension, int *panorama);
    BOOL VTSUP_W_SetPrologic2XData(int width, int dimension, int panorama);
    BOOL GetPrologicIIxVersion(char *text);
    BOOL VTSUP_W_GetDTSNeoEnable(int *on);
    BOOL VTSUP_W_SetDTSNeoEnable(int on);
    BOOL VTSUP_W_GetDTSNeoMode(int *mode);
    BOOL VTSUP_W_SetDTSNeoMode(int mode);
    // 0-1; the server's value is 1 - this one, both ways.
    BOOL VTSUP_W_GetDTSNeoMusicCenterGain(float *gain);
    BOOL VTSUP_W_SetDTSNeoMusicCenterGain(float gain);
    BOOL VTSUP_W_GetDTSNeoDimension(int *dimension);
    BOOL VTSUP_W_SetDTSNeoDimension(int dimension);
    BOOL GetNeoPCVersion(char *text);

    // Bass management, automatic volume and the two effect units.
    BOOL VTSUP_W_GetDurmondEnable(int *on);
    BOOL VTSUP_W_SetDurmondEnable(int on);
    BOOL VTSUP_W_GetDurmondCrossover(int *hz);
    BOOL VTSUP_W_SetDurmondCrossover(int hz);
    BOOL VTSUP_W_GetLargeSpeakers(int speaker, int *large);
    BOOL VTSUP_W_SetLargeSpeakers(int speaker, int large);
    BOOL VTSUP_W_GetCalviraEnable(int *on);
    BOOL VTSUP_W_SetCalviraEnable(int on);
    BOOL VTSUP_W_GetEffectUnitAEnable(int *on);
    BOOL VTSUP_W_SetEffectUnitAEnable(int on);
    BOOL VTSUP_W_GetEffectUnitAMode(int *mode);  // keeps
    BOOL VTSUP_W_SetEffectUnitAMode(int mode);
    BOOL VTSUP_W_GetEffectUnitBEnable(int *on);
    BOOL VTSUP_W_SetEffectUnitBEnable(int on);
    BOOL VTSUP_W_GetEffectUnitBMode(int *mode);  // keeps
    BOOL VTSUP_W_SetEffectUnitBMode(int mode);

    // Recording and the board's outputs.
    BOOL GetAECEnable(int *on);
    BOOL SetAECEnable(int on);
    BOOL GetMicrophoneArrayEnable(int *on);
    BOOL SetMicrophoneArrayEnable(int on);
    BOOL SetHifiModeEnable(int on);
    BOOL VTSUP_W_GetFrontPanelEnable(int *on);
    BOOL VTSUP_W_SetFrontPanelEnable(int on);
    BOOL VT_GetFrontPanelMode(VT_FRONT_PANEL_MODE *mode);
    BOOL VT_SetFrontPanelMode(VT_FRONT_PANEL_MODE mode);
    BOOL VT_GetImpedanceMode(int *mode);
    BOOL VT_SetImpedanceMode(int mode);
    BOOL VTSUP_W_GetHDMICtrlEnable(int *on);
    BOOL VTSUP_W_SetHDMICtrlEnable(int on);
    BOOL VTSUP_W_IsHDMIAttached(int *attached);
    BOOL VTSUP_W_IsHDMIStreaming(int *streaming);
    BOOL VTSUP_W_GetMaxAnalogChannels(int *count);

    // The microphone voice effects.
    BOOL VTSUP_W_GetTarquelEnable(int *on);
    BOOL VTSUP_W_SetTarquelEnable(int on);
    BOOL VTSUP_W_GetPoldaneEnable(int *on);
    BOOL VTSUP_W_SetPoldaneEnable(int on);
    BOOL VTSUP_W_GetPoldaneMode(int *mode);
    BOOL VTSUP_W_SetPoldaneMode(int mode);
    BOOL VTSUP_W_GetMicEchoEnable(int *on);
    BOOL VTSUP_W_SetMicEchoEnable(int on);
    BOOL VTSUP_W_GetMicEchoGain(int *gain);
    BOOL VTSUP_W_SetMicEchoGain(int gain);
    BOOL VTSUP_W_GetMicZindelEnable(int *on);
    BOOL VTSUP_W_SetZindelEnable(int on);
    BOOL VTSUP_W_GetMicZindelMode(int *voice);
    BOOL VTSUP_W_SetMicZindelMode(int voice);
    BOOL VTSUP_W_GetLocalTarquelEnable(int *on);
    BOOL VTSUP_W_SetLocalTarquelEnable(int on);

    // Through the device instance: the auxiliary power connector (1 when connected) and jacks.
    BOOL GetPCIePowerState(int *state);
    BOOL VT_JackCtrl_RegisterJackEvent(int enable);
    BOOL VT_JackCtrl_GetJackChange(void *record, int size);  // VT_JACK_CHANGE, 20 bytes

    // ---- Parameter transfer ----
    // The record from the driver and back, in a fixed order, every result ignored: a failed read
    // leaves the field as the wrapper left it; a refused write is skipped. Applying writes effect
    // settings only: never the speaker code, the S/PDIF status, bass management or the levels.
    void ReadParams(CDeviceParameters *pParams);
    void ApplyParams(CDeviceParameters *pParams);
    // Reads a record from the file and applies it. Silent (TRUE) when the file is absent or does
    // not open; FALSE, applying nothing, when it is short or damaged (the log says which file).
    BOOL LoadParamsFile(LPCSTR pszPath);
    // Reads the driver into a new record and stores it in the file. The record goes to a new file
    // beside it first, which then replaces the file: a failed write leaves the file as it was.
    // FALSE when the file was not written.
    BOOL SaveParamsFile(LPCSTR pszPath);
    // "vtui_dev_cur_params.dat" in the user data folder (the settings file's): written only when
    // it does not exist yet, and restored from. Nothing happens while not connected.
    void SaveCurrentParamsSnapshot();
    void RestoreCurrentParamsSnapshot();
    CString GetCurrentParamsSnapshotPath();
    // The board controller's firmware version text, asked through the UART. Blocks for 200 ms.
    // TRUE when asked and answered; an empty answer leaves *pVersion unchanged.
    BOOL GetUartVersion(CString *pVersion);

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
