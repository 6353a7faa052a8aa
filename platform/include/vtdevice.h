// The board maker's device COM server `VtDevice`, as its programs see it: its class, the device
// enumerator and instance, and the feature interfaces the control panel and the mixer monitor
// call. Methods keep their places in the method table (QueryInterface, AddRef and Release are 0
// to 2); places nobody calls are held by Reserved entries, which answer E_NOTIMPL. Texts are ANSI,
// written into buffers of at least 260 bytes.
#pragma once
#include <windows.h>
#include <objbase.h>

// {B67DDB4D-C08E-44DB-83F3-F199F7A9D495}
DEFINE_GUID(CLSID_VtDevice, 0xB67DDB4D, 0xC08E, 0x44DB, 0x83, 0xF3, 0xF1, 0x99, 0xF7, 0xA9, 0xD4, 0x95);
DEFINE_GUID(IID_IVtDeviceServer, 0x2237D33C, 0x9FF6, 0x4D97, 0x93, 0xF7, 0x55, 0x1B, 0xBE, 0x2A, 0x99, 0x49);
DEFINE_GUID(IID_IVtDeviceEnum, 0xF048A425, 0xD1F0, 0x4E1B, 0xAA, 0xDE, 0x22, 0xC4, 0x37, 0x49, 0x18, 0xF0);
// The instance has no published id; this one is the server's own, for QueryInterface back to it.
DEFINE_GUID(IID_IVtDeviceInstance, 0x4B530001, 0x7A11, 0x4C56, 0x9E, 0x31, 0x6B, 0x4C, 0x45, 0x56, 0x52, 0x41);
DEFINE_GUID(IID_IVtAudio, 0x0D0DE396, 0x0412, 0x42DD, 0xB5, 0xE0, 0x70, 0x3C, 0xF0, 0x8F, 0x85, 0x95);
DEFINE_GUID(IID_IVtDriverControl, 0xBFB61957, 0x238D, 0x4EB8, 0xA0, 0xA9, 0x68, 0xE9, 0x6C, 0x5C, 0x80, 0xD5);
DEFINE_GUID(IID_IVtSpdif, 0xDAA00047, 0xED6E, 0x4886, 0xB8, 0x1C, 0x57, 0xB1, 0x8D, 0xD2, 0x02, 0x64);
DEFINE_GUID(IID_IVtMixer, 0xE020B392, 0x8978, 0x4A6C, 0xB7, 0xE5, 0x8F, 0xCA, 0x86, 0x72, 0x00, 0x7C);
DEFINE_GUID(IID_IVtSpeaker, 0x6297A83A, 0xA511, 0x4673, 0x82, 0x8A, 0x93, 0x17, 0xF7, 0x19, 0x63, 0x37);
DEFINE_GUID(IID_IVtEnvironment, 0x0201ABC0, 0x53F7, 0x4FE2, 0xB1, 0x6D, 0xDB, 0xAF, 0x18, 0x25, 0x52, 0x18);
DEFINE_GUID(IID_IVtEqualizer, 0xC0E640C7, 0xDDDB, 0x4252, 0xA3, 0xB7, 0x6E, 0x81, 0xBB, 0x49, 0x55, 0xD5);
DEFINE_GUID(IID_IVtImpedance, 0x28E8FCAE, 0x7295, 0x447D, 0x87, 0x67, 0xA1, 0x1F, 0xBD, 0xCD, 0x24, 0x9C);
DEFINE_GUID(IID_IVtJack, 0x536956B3, 0x3482, 0x4779, 0x91, 0x78, 0x6B, 0x5C, 0x79, 0xD9, 0x3D, 0xAB);
DEFINE_GUID(IID_IVtMasterVolume, 0x70614273, 0xA411, 0x4EE4, 0xBA, 0x71, 0x43, 0x62, 0x19, 0xAD, 0x57, 0x21);
DEFINE_GUID(IID_IVtKaraoke, 0xC7FCF7E7, 0x21A2, 0x4D06, 0x8D, 0x8D, 0xF2, 0x1A, 0x3B, 0x30, 0xF4, 0x9C);
DEFINE_GUID(IID_IVtDolbyHeadphone, 0x8FB3E28B, 0x7DA9, 0x4CD1, 0x8D, 0xF8, 0xFA, 0x94, 0xA6, 0x9B, 0x24, 0x7F);
DEFINE_GUID(IID_IVtDolbyVirtualSpeaker, 0x51845890, 0x18F6, 0x44B6, 0x9F, 0x37, 0x04, 0x0B, 0xE9, 0xD9, 0x3A, 0xB1);
DEFINE_GUID(IID_IVtFrontPanel, 0xE9900F63, 0xBF36, 0x451A, 0x9E, 0xAD, 0x70, 0xA8, 0x5A, 0x5E, 0x52, 0x0B);
DEFINE_GUID(IID_IVtFrontPanelSelect, 0x0AEAC281, 0x3ED2, 0x4645, 0xAD, 0x1C, 0x64, 0xFA, 0x66, 0xF5, 0x4B, 0x03);
DEFINE_GUID(IID_IVtUart, 0x39762B07, 0x554A, 0x4AB6, 0xB8, 0xC2, 0xD8, 0xC2, 0x42, 0x9B, 0x80, 0x83);
DEFINE_GUID(IID_IVtShifter, 0x828F2DE8, 0x0E7E, 0x4ACF, 0xAE, 0x1F, 0x7E, 0x2D, 0x17, 0x08, 0xD7, 0x22);
DEFINE_GUID(IID_IVtEffectUnitA, 0x0ABEB082, 0x31C9, 0x4D8E, 0x97, 0x5E, 0xA4, 0x4B, 0xF5, 0xE9, 0x18, 0x05);
DEFINE_GUID(IID_IVtEffectUnitB, 0xC96D0CC0, 0x9FF0, 0x464C, 0x85, 0x9F, 0xDE, 0x74, 0xCC, 0x46, 0x64, 0x8B);
DEFINE_GUID(IID_IVtAec, 0x4390F027, 0xE0DD, 0x4113, 0x86, 0x1A, 0x60, 0x2B, 0xD9, 0x23, 0x8A, 0x3B);
DEFINE_GUID(IID_IVtMicArray, 0x2089A277, 0x5D1F, 0x415F, 0xBB, 0xC1, 0x25, 0xD2, 0xD4, 0xE9, 0x19, 0xFD);
DEFINE_GUID(IID_IVtHifiMode, 0x250D1FAA, 0x4ABF, 0x496D, 0x97, 0x3B, 0x7A, 0x03, 0x89, 0x81, 0xE4, 0xAA);
DEFINE_GUID(IID_IVtPower, 0x1627FC8A, 0x3302, 0x432C, 0xA5, 0x4E, 0xFA, 0x41, 0xF1, 0x51, 0x40, 0xB6);
DEFINE_GUID(IID_IVtProLogicIIx, 0xC7F3D15B, 0x24DC, 0x45D1, 0xA2, 0x05, 0x4F, 0x9A, 0x46, 0x17, 0x6A, 0x62);
DEFINE_GUID(IID_IVtDTSNeo, 0x038236F3, 0x175F, 0x44ED, 0xA4, 0xFC, 0xF5, 0x3E, 0x79, 0xEA, 0xC3, 0x07);
DEFINE_GUID(IID_IVtDurmond, 0xA6A7649B, 0xDA7B, 0x4362, 0xB0, 0xD7, 0x28, 0x0F, 0x9B, 0x04, 0x1D, 0xF0);
DEFINE_GUID(IID_IVtCalvira, 0x6BFBFCFA, 0x7DA4, 0x4D71, 0xAA, 0xC4, 0x64, 0x9D, 0xF0, 0xC1, 0xB9, 0xE8);
DEFINE_GUID(IID_IVtHdmi, 0x58C893E7, 0x140C, 0x4C63, 0x9E, 0x45, 0x02, 0xEE, 0xFB, 0x88, 0x07, 0x7C);
DEFINE_GUID(IID_IVtTarquel, 0x4329FB4A, 0xF72C, 0x4763, 0xBC, 0xD3, 0x0E, 0xFC, 0x27, 0xCB, 0x1C, 0x56);
DEFINE_GUID(IID_IVtLineVolume, 0x15AFEC92, 0x3626, 0x4ACF, 0x90, 0x64, 0xDA, 0x14, 0x59, 0x3C, 0xF9, 0x84);

// Posted to the window given to IVtDeviceInstance::SetNotifyWindow; the event is in wParam.
#define WM_VTL_NOTIFY 0x2645
#define VTL_NOTIFY_RECORD_INPUT 0x100
#define VTL_NOTIFY_DSP_LOCK 0x101
#define VTL_NOTIFY_DSP_UNLOCK 0x102
#define VTL_NOTIFY_SPEAKER_CONFIG 0x119
#define VTL_NOTIFY_AUX_POWER 0x121
#define VTL_NOTIFY_HDMI 0x126
#define MSG_JACK_NOTIFICATION 0x127

// IVtDeviceInstance method 12.
typedef struct {
    DWORD size;
    char path[512];
} VT_DEVICE_PATH_RECORD;

// IVtJack method 4: the last jack change.
typedef struct {
    DWORD device;
    DWORD panel;
    DWORD jack;
    DWORD detected;
    DWORD plugged;
} VT_JACK_CHANGE;

// IVtFrontPanelSelect: the second word's low byte is the front-panel type (0 HDA, 1 AC'97).
typedef struct {
    DWORD operation;
    DWORD type;
} VT_FRONT_PANEL_MODE;

// IVtLineVolume method 3.
typedef struct {
    DWORD line;  // 0x1008, the Wave line
    DWORD left;
    DWORD right;
    DWORD mute;
} VT_LINE_LEVELS;

struct IVtDeviceInstance;

DECLARE_INTERFACE_(IVtDeviceServer, IUnknown) {
    STDMETHOD(Reserved3)() PURE;
    STDMETHOD(Reserved4)() PURE;
    STDMETHOD(GetDirectXVersion)(char *text) PURE;  // 5
};

DECLARE_INTERFACE_(IVtDeviceEnum, IUnknown) {
    STDMETHOD(GetDeviceCount)(int *count) PURE;                        // 3
    STDMETHOD(GetDevice)(int index, IVtDeviceInstance **device) PURE;  // 4
};

DECLARE_INTERFACE_(IVtDeviceInstance, IUnknown) {
    STDMETHOD(GetDriverVersion)(char *text) PURE;  // 3
    STDMETHOD(Reserved4)() PURE;
    STDMETHOD(GetCodecName)(char *text) PURE;          // 5
    STDMETHOD(GetControllerName)(char *text) PURE;     // 6
    STDMETHOD(SetNotifyWindow)(HWND window) PURE;      // 7
    STDMETHOD(GetHardwareInstanceId)(char *text) PURE; // 8
    STDMETHOD(Get3DAudioEngineName)(char *text) PURE;  // 9
    STDMETHOD(Reserved10)() PURE;
    STDMETHOD(Reserved11)() PURE;
    STDMETHOD(GetDevicePathRecord)(VT_DEVICE_PATH_RECORD *record) PURE;  // 12
    STDMETHOD(GetDriverName)(char *text) PURE;                           // 13
};

DECLARE_INTERFACE_(IVtAudio, IUnknown) {
    STDMETHOD(GetSampleRate)(int *code) PURE;            // 3
    STDMETHOD(SetSampleRate)(int code) PURE;             // 4
    STDMETHOD(GetSupportedSampleRates)(int *bits) PURE;  // 5
};

// Sample-rate codes of IVtAudio, one bit each, as the supported set has them.
enum {
    VT_RATE_8000 = 0x1,
    VT_RATE_22050 = 0x2,
    VT_RATE_44100 = 0x4,
    VT_RATE_48000 = 0x8,
    VT_RATE_96000 = 0x10,
    VT_RATE_192000 = 0x20,
};

DECLARE_INTERFACE_(IVtDriverControl, IUnknown) {
    STDMETHOD(GetDriverRegistryValue)(const char *name, int *value) PURE;  // 3
    STDMETHOD(Reserved4)() PURE;
    STDMETHOD(Reserved5)() PURE;
    STDMETHOD(Reserved6)() PURE;
    STDMETHOD(Reserved7)() PURE;
    STDMETHOD(EnablePeakMeter)(int on) PURE;               // 8
    STDMETHOD(GetPeakMeterLevels)(int levels[10]) PURE;    // 9, 16.16 dB
    STDMETHOD(GetDigitalLiveVersion)(char *text) PURE;     // 10
    STDMETHOD(GetDtsInteractiveVersion)(char *text) PURE;  // 11
    STDMETHOD(GetInfDriverVersion)(char *text) PURE;       // 12
};

// S/PDIF output states of IVtSpdif.
enum { VT_SPDIF_OFF = 0, VT_SPDIF_DIGITAL_IN = 4, VT_SPDIF_DDL = 16, VT_SPDIF_DTS = 32, VT_SPDIF_PCM = 256 };

DECLARE_INTERFACE_(IVtSpdif, IUnknown) {
    STDMETHOD(Reserved3)() PURE;
    STDMETHOD(Reserved4)() PURE;
    STDMETHOD(Reserved5)() PURE;
    STDMETHOD(IsSpdifStatusSupported)(int status) PURE;  // 6
    STDMETHOD(GetSpdifStatus)(int *status) PURE;         // 7
    STDMETHOD(SetSpdifStatus)(int status) PURE;          // 8
};

DECLARE_INTERFACE_(IVtMixer, IUnknown){};

DECLARE_INTERFACE_(IVtSpeaker, IUnknown) {
    STDMETHOD(GetSpeakerConfig)(int *code) PURE;                  // 3
    STDMETHOD(SetSpeakerConfig)(int code) PURE;                   // 4
    STDMETHOD(GetSpeakerLoudness)(int speaker, int *level) PURE;  // 5
    STDMETHOD(SetSpeakerLoudness)(int speaker, int level) PURE;   // 6
    STDMETHOD(IsSpeakerConfigSupported)(int code) PURE;           // 7
    STDMETHOD(Reserved8)() PURE;
    STDMETHOD(GetSwapHeadphoneLeftRight)(int *on) PURE;  // 9
    STDMETHOD(SetSwapHeadphoneLeftRight)(int on) PURE;   // 10
    STDMETHOD(GetSwapCenterBass)(int *on) PURE;          // 11
    STDMETHOD(SetSwapCenterBass)(int on) PURE;           // 12
    STDMETHOD(GetSwapSideBack)(int *on) PURE;            // 13
    STDMETHOD(SetSwapSideBack)(int on) PURE;             // 14
};

DECLARE_INTERFACE_(IVtEnvironment, IUnknown) {
    STDMETHOD(GetEnvironmentEnable)(int *on) PURE;  // 3
    STDMETHOD(SetEnvironmentEnable)(int on) PURE;   // 4
    STDMETHOD(GetEnvironmentMode)(int *room) PURE;  // 5, 1-27 (28 off)
    STDMETHOD(SetEnvironmentMode)(int room) PURE;   // 6
    STDMETHOD(GetEnvironmentSize)(int *size) PURE;  // 7, 0-2
    STDMETHOD(SetEnvironmentSize)(int size) PURE;   // 8
};

DECLARE_INTERFACE_(IVtEqualizer, IUnknown) {
    STDMETHOD(GetEqEnable)(int *on) PURE;              // 3
    STDMETHOD(SetEqEnable)(int on) PURE;               // 4
    STDMETHOD(GetEqMode)(int *preset) PURE;            // 5, 0-11
    STDMETHOD(SetEqMode)(int preset) PURE;             // 6
    STDMETHOD(GetEqBands)(int bands[10]) PURE;         // 7, 16.16 dB
    STDMETHOD(SetEqBands)(const int bands[10]) PURE;   // 8
};

DECLARE_INTERFACE_(IVtImpedance, IUnknown) {
    STDMETHOD(GetImpedanceMode)(int *mode) PURE;  // 3
    STDMETHOD(SetImpedanceMode)(int mode) PURE;   // 4
};

DECLARE_INTERFACE_(IVtJack, IUnknown) {
    STDMETHOD(RegisterJackEvent)(int enable) PURE;          // 3
    STDMETHOD(GetJackChange)(void *record, int size) PURE;  // 4, VT_JACK_CHANGE
};

DECLARE_INTERFACE_(IVtLineVolume, IUnknown) {
    STDMETHOD(SetWaveLineLevels)(VT_LINE_LEVELS levels) PURE;  // 3
};

DECLARE_INTERFACE_(IVtMasterVolume, IUnknown) {
    STDMETHOD(Open)(HWND window, const char *mixerName) PURE;  // 3
    STDMETHOD(Close)() PURE;                                   // 4
    STDMETHOD(GetVolume)(int *volume, int *balance) PURE;      // 5, 0-65535; balance -100 (left) .. 100
    STDMETHOD(SetVolume)(int volume, int balance) PURE;        // 6
    STDMETHOD(GetMute)(int *mute) PURE;                        // 7
    STDMETHOD(SetMute)(int mute) PURE;                         // 8
    STDMETHOD(Reserved9)() PURE;
    STDMETHOD(Reserved10)() PURE;
    STDMETHOD(Reserved11)() PURE;
    STDMETHOD(Reserved12)() PURE;
    STDMETHOD(Reserved13)() PURE;
    STDMETHOD(Reserved14)() PURE;
    STDMETHOD(Reserved15)() PURE;
    STDMETHOD(Reserved16)() PURE;
    STDMETHOD(Reserved17)() PURE;
    STDMETHOD(Reserved18)() PURE;
    STDMETHOD(Reserved19)() PURE;
    STDMETHOD(Reserved20)() PURE;
    STDMETHOD(Reserved21)() PURE;
    STDMETHOD(Reserved22)() PURE;
    STDMETHOD(Reserved23)() PURE;
    STDMETHOD(Reserved24)() PURE;
    STDMETHOD(Reserved25)() PURE;
    STDMETHOD(Reserved26)() PURE;
    STDMETHOD(Reserved27)() PURE;
    STDMETHOD(Reserved28)() PURE;
    STDMETHOD(Reserved29)() PURE;
    STDMETHOD(Reserved30)() PURE;
    STDMETHOD(Reserved31)() PURE;
    STDMETHOD(GetMixerDeviceName)(char *name) PURE;  // 32
};

DECLARE_INTERFACE_(IVtKaraoke, IUnknown) {
    STDMETHOD(GetKaraokeEnable)(int *on) PURE;             // 3
    STDMETHOD(SetKaraokeEnable)(int on) PURE;              // 4
    STDMETHOD(GetKeyShiftEnable)(int *on) PURE;            // 5
    STDMETHOD(SetKeyShiftEnable)(int on) PURE;             // 6
    STDMETHOD(GetKeyShift)(int *semitones) PURE;           // 7
    STDMETHOD(SetKeyShift)(int semitones) PURE;            // 8
    STDMETHOD(GetVocalCancelEnable)(int *on) PURE;         // 9
    STDMETHOD(SetVocalCancelEnable)(int on) PURE;          // 10
    STDMETHOD(GetVocalCancelLevel)(int *level) PURE;       // 11
    STDMETHOD(SetVocalCancelLevel)(int level) PURE;        // 12
    STDMETHOD(GetMicEffectState)(int *on) PURE;            // 13
    STDMETHOD(SetMicEffectState)(int on) PURE;             // 14
    STDMETHOD(GetMicEffectType)(int *type) PURE;           // 15
    STDMETHOD(SetMicEffectType)(int type) PURE;            // 16
    STDMETHOD(GetMicEchoLevel)(int *level) PURE;           // 17, whole decibels
    STDMETHOD(SetMicEchoLevel)(int level) PURE;            // 18
    STDMETHOD(GetZindelMode)(int *voice) PURE;             // 19
    STDMETHOD(SetZindelMode)(int voice) PURE;              // 20
};

DECLARE_INTERFACE_(IVtDolbyHeadphone, IUnknown) {
    STDMETHOD(GetHeadphoneEnable)(int *on) PURE;     // 3
    STDMETHOD(SetHeadphoneEnable)(int on) PURE;      // 4
    STDMETHOD(GetHeadphoneRoom)(int *room) PURE;     // 5, 1-3
    STDMETHOD(SetHeadphoneRoom)(int room) PURE;      // 6
    STDMETHOD(GetHeadphoneVersion)(char *text) PURE;  // 7
};

DECLARE_INTERFACE_(IVtDolbyVirtualSpeaker, IUnknown) {
    STDMETHOD(GetVirtualSpeakerEnable)(int *on) PURE;     // 3
    STDMETHOD(SetVirtualSpeakerEnable)(int on) PURE;      // 4
    STDMETHOD(GetVirtualSpeakerMode)(int *mode) PURE;     // 5, 4-6
    STDMETHOD(SetVirtualSpeakerMode)(int mode) PURE;      // 6
    STDMETHOD(GetVirtualSpeakerVersion)(char *text) PURE;  // 7
};

DECLARE_INTERFACE_(IVtFrontPanel, IUnknown) {
    STDMETHOD(GetFrontPanelEnable)(int *on) PURE;  // 3
    STDMETHOD(SetFrontPanelEnable)(int on) PURE;   // 4
};

DECLARE_INTERFACE_(IVtFrontPanelSelect, IUnknown) {
    STDMETHOD(GetFrontPanelMode)(VT_FRONT_PANEL_MODE *mode) PURE;  // 3
    STDMETHOD(SetFrontPanelMode)(VT_FRONT_PANEL_MODE mode) PURE;   // 4
};

// The board controller's message channel (31-byte messages).
DECLARE_INTERFACE_(IVtUart, IUnknown) {
    STDMETHOD(Read)(BYTE *data, int *length) PURE;         // 3, length in and out
    STDMETHOD(Write)(const BYTE *data, int length) PURE;   // 4
};

// Virtual speakers: speaker 0-7 positions in metres, levels 16.16 dB.
DECLARE_INTERFACE_(IVtShifter, IUnknown) {
    STDMETHOD(GetShifterEnable)(int *on) PURE;                                    // 3
    STDMETHOD(SetShifterEnable)(int on) PURE;                                     // 4
    STDMETHOD(GetSpeakerPosition)(int speaker, float *x, float *y, float *z) PURE;  // 5
    STDMETHOD(SetSpeakerPosition)(int speaker, float x, float y, float z) PURE;     // 6
    STDMETHOD(GetListenerPosition)(float *x, float *y, float *z) PURE;              // 7
    STDMETHOD(SetListenerPosition)(float x, float y, float z) PURE;                 // 8
    STDMETHOD(GetSpeakerVolume)(int speaker, int *level) PURE;                      // 9
};

// The effect units and the microphone array are the panel's own switches, which the server keeps
// among the driver's named user values.
DECLARE_INTERFACE_(IVtEffectUnitA, IUnknown) {
    STDMETHOD(GetUnitAEnable)(int *on) PURE;  // 3
    STDMETHOD(SetUnitAEnable)(int on) PURE;   // 4
    STDMETHOD(GetUnitAMode)(int *mode) PURE;  // 5, 0-2
    STDMETHOD(SetUnitAMode)(int mode) PURE;   // 6
};

DECLARE_INTERFACE_(IVtEffectUnitB, IUnknown) {
    STDMETHOD(GetUnitBEnable)(int *on) PURE;  // 3
    STDMETHOD(SetUnitBEnable)(int on) PURE;   // 4
    STDMETHOD(GetUnitBMode)(int *mode) PURE;  // 5, 0-2
    STDMETHOD(SetUnitBMode)(int mode) PURE;   // 6
};

DECLARE_INTERFACE_(IVtAec, IUnknown) {
    STDMETHOD(GetAECEnable)(int *on) PURE;  // 3
    STDMETHOD(SetAECEnable)(int on) PURE;   // 4
};

DECLARE_INTERFACE_(IVtMicArray, IUnknown) {
    STDMETHOD(GetMicArrayEnable)(int *on) PURE;  // 3
    STDMETHOD(SetMicArrayEnable)(int on) PURE;   // 4
};

DECLARE_INTERFACE_(IVtHifiMode, IUnknown) {
    STDMETHOD(GetHifiModeEnable)(int *on) PURE;  // 3
    STDMETHOD(SetHifiModeEnable)(int on) PURE;   // 4
};

// Reached from the device instance: the card's auxiliary power connector.
DECLARE_INTERFACE_(IVtPower, IUnknown) {
    STDMETHOD(GetPCIePowerState)(int *state) PURE;  // 3, 1 = auxiliary power connected
};

// Matrix upmix of stereo to surround: switch, mode (2 music, 3 movie) and the music mode's three
// shaping values.
DECLARE_INTERFACE_(IVtProLogicIIx, IUnknown) {
    STDMETHOD(GetEnable)(int *on) PURE;            // 3
    STDMETHOD(SetEnable)(int on) PURE;             // 4
    STDMETHOD(GetMode)(int *mode) PURE;            // 5
    STDMETHOD(SetMode)(int mode) PURE;             // 6
    STDMETHOD(GetDimension)(int *dimension) PURE;  // 7
    STDMETHOD(SetDimension)(int dimension) PURE;   // 8
    STDMETHOD(GetWidth)(int *width) PURE;          // 9, centre width 0-7
    STDMETHOD(SetWidth)(int width) PURE;           // 10
    STDMETHOD(GetPanorama)(int *on) PURE;          // 11
    STDMETHOD(SetPanorama)(int on) PURE;           // 12
    STDMETHOD(GetVersion)(char *text) PURE;        // 13
};

// The other upmix: switch, mode (1 cinema, 2 music), the music mode's centre gain 0-1 and its
// dimension.
DECLARE_INTERFACE_(IVtDTSNeo, IUnknown) {
    STDMETHOD(GetEnable)(int *on) PURE;                // 3
    STDMETHOD(SetEnable)(int on) PURE;                 // 4
    STDMETHOD(GetMode)(int *mode) PURE;                // 5
    STDMETHOD(SetMode)(int mode) PURE;                 // 6
    STDMETHOD(GetCenterGain)(float *gain) PURE;        // 7
    STDMETHOD(SetCenterGain)(float gain) PURE;         // 8
    STDMETHOD(GetDimension)(int *dimension) PURE;      // 9
    STDMETHOD(SetDimension)(int dimension) PURE;       // 10
    STDMETHOD(GetVersion)(char *text) PURE;            // 11
};

// Bass management: switch, crossover in Hz, and the size of each speaker (0 front left, 1 front
// right, 2 centre, 4 and 5 surround, 6 and 7 back; 1 large).
DECLARE_INTERFACE_(IVtDurmond, IUnknown) {
    STDMETHOD(GetEnable)(int *on) PURE;                        // 3
    STDMETHOD(SetEnable)(int on) PURE;                         // 4
    STDMETHOD(GetCrossover)(int *hz) PURE;                     // 5
    STDMETHOD(SetCrossover)(int hz) PURE;                      // 6
    STDMETHOD(GetLargeSpeaker)(int speaker, int *large) PURE;  // 7
    STDMETHOD(SetLargeSpeaker)(int speaker, int large) PURE;   // 8
};

// Automatic volume levelling.
DECLARE_INTERFACE_(IVtCalvira, IUnknown) {
    STDMETHOD(GetEnable)(int *on) PURE;  // 3
    STDMETHOD(SetEnable)(int on) PURE;   // 4
};

// The HDMI audio output of the boards that have one.
DECLARE_INTERFACE_(IVtHdmi, IUnknown) {
    STDMETHOD(GetHdmiEnable)(int *on) PURE;              // 3, 1 HDMI, 0 analog
    STDMETHOD(SetHdmiEnable)(int on) PURE;               // 4
    STDMETHOD(IsAttached)(int *attached) PURE;           // 5
    STDMETHOD(IsStreaming)(int *streaming) PURE;         // 6
    STDMETHOD(GetMaxAnalogChannels)(int *count) PURE;    // 7
};

// The microphone voice effects: the games' voice effect (and its local monitor), the chat voice
// with its four modes, the microphone echo and the voice changer. Gains are whole decibels.
DECLARE_INTERFACE_(IVtTarquel, IUnknown) {
    STDMETHOD(GetTarquelEnable)(int *on) PURE;       // 3
    STDMETHOD(SetTarquelEnable)(int on) PURE;        // 4
    STDMETHOD(GetPoldaneEnable)(int *on) PURE;       // 5
    STDMETHOD(SetPoldaneEnable)(int on) PURE;        // 6
    STDMETHOD(GetPoldaneMode)(int *mode) PURE;       // 7, 0-3
    STDMETHOD(SetPoldaneMode)(int mode) PURE;        // 8
    STDMETHOD(GetMicEchoEnable)(int *on) PURE;       // 9
    STDMETHOD(SetMicEchoEnable)(int on) PURE;        // 10
    STDMETHOD(GetMicEchoGain)(int *gain) PURE;       // 11
    STDMETHOD(SetMicEchoGain)(int gain) PURE;        // 12
    STDMETHOD(GetZindelEnable)(int *on) PURE;        // 13
    STDMETHOD(SetZindelEnable)(int on) PURE;         // 14
    STDMETHOD(GetZindelMode)(int *voice) PURE;       // 15, 0-4
    STDMETHOD(SetZindelMode)(int voice) PURE;        // 16
    STDMETHOD(GetLocalTarquelEnable)(int *on) PURE;  // 17
    STDMETHOD(SetLocalTarquelEnable)(int on) PURE;   // 18
};
