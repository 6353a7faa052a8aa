// DirectSound: devices, the sound object, its buffers and their stop and position notices;
// capture and full duplex.
#pragma once
#include <windows.h>
#include <mmreg.h>
#include <unknwn.h>

#define DS_OK S_OK
#define DSERR_ALLOCATED ((HRESULT)0x8878000AL)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001EL)
#define DSERR_INVALIDPARAM E_INVALIDARG
#define DSERR_INVALIDCALL ((HRESULT)0x88780032L)
#define DSERR_GENERIC E_FAIL
#define DSERR_PRIOLEVELNEEDED ((HRESULT)0x88780046L)
#define DSERR_OUTOFMEMORY E_OUTOFMEMORY
#define DSERR_BADFORMAT ((HRESULT)0x88780064L)
#define DSERR_UNSUPPORTED E_NOTIMPL
#define DSERR_NODRIVER ((HRESULT)0x88780078L)
#define DSERR_ALREADYINITIALIZED ((HRESULT)0x88780082L)
#define DSERR_NOAGGREGATION CLASS_E_NOAGGREGATION
#define DSERR_BUFFERLOST ((HRESULT)0x88780096L)
#define DSERR_UNINITIALIZED ((HRESULT)0x887800AAL)
#define DSERR_NOINTERFACE E_NOINTERFACE

#define DSSCL_NORMAL 0x00000001
#define DSSCL_PRIORITY 0x00000002
#define DSSCL_EXCLUSIVE 0x00000003
#define DSSCL_WRITEPRIMARY 0x00000004

#define DSSPEAKER_HEADPHONE 0x00000001
#define DSSPEAKER_MONO 0x00000002
#define DSSPEAKER_QUAD 0x00000003
#define DSSPEAKER_STEREO 0x00000004
#define DSSPEAKER_SURROUND 0x00000005
#define DSSPEAKER_5POINT1 0x00000006
#define DSSPEAKER_7POINT1 0x00000007
#define DSSPEAKER_7POINT1_SURROUND 0x00000008
#define DSSPEAKER_5POINT1_SURROUND 0x00000009
#define DSSPEAKER_CONFIG(a) ((BYTE)(a))

#define DSBCAPS_PRIMARYBUFFER 0x00000001
#define DSBCAPS_STATIC 0x00000002
#define DSBCAPS_LOCHARDWARE 0x00000004
#define DSBCAPS_LOCSOFTWARE 0x00000008
#define DSBCAPS_CTRL3D 0x00000010
#define DSBCAPS_CTRLFREQUENCY 0x00000020
#define DSBCAPS_CTRLPAN 0x00000040
#define DSBCAPS_CTRLVOLUME 0x00000080
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x00000100
#define DSBCAPS_CTRLFX 0x00000200
#define DSBCAPS_STICKYFOCUS 0x00004000
#define DSBCAPS_GLOBALFOCUS 0x00008000
#define DSBCAPS_GETCURRENTPOSITION2 0x00010000
#define DSBCAPS_MUTE3DATMAXDISTANCE 0x00020000
#define DSBCAPS_LOCDEFER 0x00040000

#define DSBPLAY_LOOPING 0x00000001
#define DSBSTATUS_PLAYING 0x00000001
#define DSBSTATUS_BUFFERLOST 0x00000002
#define DSBSTATUS_LOOPING 0x00000004
#define DSBSTATUS_LOCHARDWARE 0x00000008
#define DSBSTATUS_LOCSOFTWARE 0x00000010
#define DSBSTATUS_TERMINATED 0x00000020

#define DSBLOCK_FROMWRITECURSOR 0x00000001
#define DSBLOCK_ENTIREBUFFER 0x00000002

#define DSBFREQUENCY_ORIGINAL 0
#define DSBFREQUENCY_MIN 100
#define DSBFREQUENCY_MAX 200000
#define DSBPAN_LEFT -10000
#define DSBPAN_CENTER 0
#define DSBPAN_RIGHT 10000
#define DSBVOLUME_MIN -10000
#define DSBVOLUME_MAX 0
#define DSBSIZE_MIN 4
#define DSBSIZE_MAX 0x0FFFFFFF

#define DSBPN_OFFSETSTOP 0xFFFFFFFF

#define DSCAPS_PRIMARYMONO 0x00000001
#define DSCAPS_PRIMARYSTEREO 0x00000002
#define DSCAPS_PRIMARY8BIT 0x00000004
#define DSCAPS_PRIMARY16BIT 0x00000008
#define DSCAPS_CONTINUOUSRATE 0x00000010
#define DSCAPS_SECONDARYMONO 0x00000100
#define DSCAPS_SECONDARYSTEREO 0x00000200
#define DSCAPS_SECONDARY8BIT 0x00000400
#define DSCAPS_SECONDARY16BIT 0x00000800

typedef struct _DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
} DSCAPS, *LPDSCAPS;
typedef const DSCAPS *LPCDSCAPS;
static_assert(sizeof(DSCAPS) == 96, "DSCAPS layout");

typedef struct _DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
} DSBCAPS, *LPDSBCAPS;
static_assert(sizeof(DSBCAPS) == 20, "DSBCAPS layout");

typedef struct _DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    GUID guid3DAlgorithm;
} DSBUFFERDESC, *LPDSBUFFERDESC;
typedef const DSBUFFERDESC *LPCDSBUFFERDESC;

// The description without the 3-D algorithm, as older programs pass it.
typedef struct _DSBUFFERDESC1 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
} DSBUFFERDESC1, *LPDSBUFFERDESC1;

typedef struct _DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
} DSBPOSITIONNOTIFY, *LPDSBPOSITIONNOTIFY;
typedef const DSBPOSITIONNOTIFY *LPCDSBPOSITIONNOTIFY;

typedef struct _DSEFFECTDESC DSEFFECTDESC, *LPDSEFFECTDESC;

// Interface ids of this platform, one definition each.
DEFINE_GUID(IID_IDirectSound, 0x4B531001, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSound8, 0x4B531002, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSoundBuffer, 0x4B531003, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSoundBuffer8, 0x4B531004, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSoundNotify, 0x4B531005, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(CLSID_DirectSound, 0x4B531101, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(CLSID_DirectSound8, 0x4B531102, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
// The default devices' stand-in ids, as callers pass them in place of a device's own.
DEFINE_GUID(DSDEVID_DefaultPlayback, 0xDEF00000, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);
DEFINE_GUID(DSDEVID_DefaultVoicePlayback, 0xDEF00002, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);
DEFINE_GUID(DSDEVID_DefaultCapture, 0xDEF00001, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);
DEFINE_GUID(DSDEVID_DefaultVoiceCapture, 0xDEF00003, 0x9C6D, 0x47ED, 0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03);
DEFINE_GUID(IID_IDirectSoundCapture, 0x4B531006, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSoundCaptureBuffer, 0x4B531007, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSoundCaptureBuffer8, 0x4B531008, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSoundFullDuplex, 0x4B531009, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
#define IID_IDirectSoundCapture8 IID_IDirectSoundCapture
DEFINE_GUID(CLSID_DirectSoundCapture, 0x4B531103, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(CLSID_DirectSoundCapture8, 0x4B531104, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(CLSID_DirectSoundFullDuplex, 0x4B531105, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);

struct IDirectSoundBuffer;
typedef IDirectSoundBuffer *LPDIRECTSOUNDBUFFER;

DECLARE_INTERFACE_(IDirectSound, IUnknown) {
    STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC pcDSBufferDesc, LPDIRECTSOUNDBUFFER *ppDSBuffer,
                                 IUnknown *pUnkOuter) PURE;
    STDMETHOD(GetCaps)(LPDSCAPS pDSCaps) PURE;
    STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER pDSBufferOriginal, LPDIRECTSOUNDBUFFER *ppDSBufferDuplicate) PURE;
    STDMETHOD(SetCooperativeLevel)(HWND hwnd, DWORD dwLevel) PURE;
    STDMETHOD(Compact)(THIS) PURE;
    STDMETHOD(GetSpeakerConfig)(LPDWORD pdwSpeakerConfig) PURE;
    STDMETHOD(SetSpeakerConfig)(DWORD dwSpeakerConfig) PURE;
    STDMETHOD(Initialize)(LPCGUID pcGuidDevice) PURE;
};
typedef IDirectSound *LPDIRECTSOUND;

DECLARE_INTERFACE_(IDirectSound8, IDirectSound) {
    STDMETHOD(VerifyCertification)(LPDWORD pdwCertified) PURE;
};
typedef IDirectSound8 *LPDIRECTSOUND8;

DECLARE_INTERFACE_(IDirectSoundBuffer, IUnknown) {
    STDMETHOD(GetCaps)(LPDSBCAPS pDSBufferCaps) PURE;
    STDMETHOD(GetCurrentPosition)(LPDWORD pdwCurrentPlayCursor, LPDWORD pdwCurrentWriteCursor) PURE;
    STDMETHOD(GetFormat)(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) PURE;
    STDMETHOD(GetVolume)(LPLONG plVolume) PURE;
    STDMETHOD(GetPan)(LPLONG plPan) PURE;
    STDMETHOD(GetFrequency)(LPDWORD pdwFrequency) PURE;
    STDMETHOD(GetStatus)(LPDWORD pdwStatus) PURE;
    STDMETHOD(Initialize)(LPDIRECTSOUND pDirectSound, LPCDSBUFFERDESC pcDSBufferDesc) PURE;
    STDMETHOD(Lock)(DWORD dwOffset, DWORD dwBytes, LPVOID *ppvAudioPtr1, LPDWORD pdwAudioBytes1, LPVOID *ppvAudioPtr2,
                    LPDWORD pdwAudioBytes2, DWORD dwFlags) PURE;
    STDMETHOD(Play)(DWORD dwReserved1, DWORD dwPriority, DWORD dwFlags) PURE;
    STDMETHOD(SetCurrentPosition)(DWORD dwNewPosition) PURE;
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX pcfxFormat) PURE;
    STDMETHOD(SetVolume)(LONG lVolume) PURE;
    STDMETHOD(SetPan)(LONG lPan) PURE;
    STDMETHOD(SetFrequency)(DWORD dwFrequency) PURE;
    STDMETHOD(Stop)(THIS) PURE;
    STDMETHOD(Unlock)(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) PURE;
    STDMETHOD(Restore)(THIS) PURE;
};

DECLARE_INTERFACE_(IDirectSoundBuffer8, IDirectSoundBuffer) {
    STDMETHOD(SetFX)(DWORD dwEffectsCount, LPDSEFFECTDESC pDSFXDesc, LPDWORD pdwResultCodes) PURE;
    STDMETHOD(AcquireResources)(DWORD dwFlags, DWORD dwEffectsCount, LPDWORD pdwResultCodes) PURE;
    STDMETHOD(GetObjectInPath)(REFGUID rguidObject, DWORD dwIndex, REFGUID rguidInterface, LPVOID *ppObject) PURE;
};
typedef IDirectSoundBuffer8 *LPDIRECTSOUNDBUFFER8;

DECLARE_INTERFACE_(IDirectSoundNotify, IUnknown) {
    STDMETHOD(SetNotificationPositions)(DWORD dwPositionNotifies, LPCDSBPOSITIONNOTIFY pcPositionNotifies) PURE;
};
typedef IDirectSoundNotify *LPDIRECTSOUNDNOTIFY;

typedef BOOL(CALLBACK *LPDSENUMCALLBACKA)(LPGUID, LPCSTR, LPCSTR, LPVOID);

HRESULT WINAPI DirectSoundCreate(LPCGUID pcGuidDevice, LPDIRECTSOUND *ppDS, LPUNKNOWN pUnkOuter);
HRESULT WINAPI DirectSoundCreate8(LPCGUID pcGuidDevice, LPDIRECTSOUND8 *ppDS8, LPUNKNOWN pUnkOuter);
HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, LPVOID pContext);

// ---- Capture ----------------------------------------------------------------------------------
#define DSCBSTART_LOOPING 0x00000001
#define DSCBSTATUS_CAPTURING 0x00000001
#define DSCBSTATUS_LOOPING 0x00000002
#define DSCBLOCK_ENTIREBUFFER 0x00000001
#define DSCCAPS_EMULDRIVER 0x00000020

typedef struct _DSCEFFECTDESC DSCEFFECTDESC, *LPDSCEFFECTDESC;

typedef struct _DSCCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFormats;
    DWORD dwChannels;
} DSCCAPS, *LPDSCCAPS;
typedef const DSCCAPS *LPCDSCCAPS;

typedef struct _DSCBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
    DWORD dwFXCount;
    LPDSCEFFECTDESC lpDSCFXDesc;
} DSCBUFFERDESC, *LPDSCBUFFERDESC;
typedef const DSCBUFFERDESC *LPCDSCBUFFERDESC;

typedef struct _DSCBUFFERDESC1 {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    LPWAVEFORMATEX lpwfxFormat;
} DSCBUFFERDESC1, *LPDSCBUFFERDESC1;

typedef struct _DSCBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
} DSCBCAPS, *LPDSCBCAPS;

struct IDirectSoundCaptureBuffer;
typedef IDirectSoundCaptureBuffer *LPDIRECTSOUNDCAPTUREBUFFER;

DECLARE_INTERFACE_(IDirectSoundCapture, IUnknown) {
    STDMETHOD(CreateCaptureBuffer)(LPCDSCBUFFERDESC pcDSCBufferDesc, LPDIRECTSOUNDCAPTUREBUFFER *ppDSCBuffer,
                                   IUnknown *pUnkOuter) PURE;
    STDMETHOD(GetCaps)(LPDSCCAPS pDSCCaps) PURE;
    STDMETHOD(Initialize)(LPCGUID pcGuidDevice) PURE;
};
typedef IDirectSoundCapture *LPDIRECTSOUNDCAPTURE;
typedef IDirectSoundCapture IDirectSoundCapture8;
typedef IDirectSoundCapture *LPDIRECTSOUNDCAPTURE8;

DECLARE_INTERFACE_(IDirectSoundCaptureBuffer, IUnknown) {
    STDMETHOD(GetCaps)(LPDSCBCAPS pDSCBCaps) PURE;
    STDMETHOD(GetCurrentPosition)(LPDWORD pdwCapturePosition, LPDWORD pdwReadPosition) PURE;
    STDMETHOD(GetFormat)(LPWAVEFORMATEX pwfxFormat, DWORD dwSizeAllocated, LPDWORD pdwSizeWritten) PURE;
    STDMETHOD(GetStatus)(LPDWORD pdwStatus) PURE;
    STDMETHOD(Initialize)(LPDIRECTSOUNDCAPTURE pDirectSoundCapture, LPCDSCBUFFERDESC pcDSCBufferDesc) PURE;
    STDMETHOD(Lock)(DWORD dwOffset, DWORD dwBytes, LPVOID *ppvAudioPtr1, LPDWORD pdwAudioBytes1, LPVOID *ppvAudioPtr2,
                    LPDWORD pdwAudioBytes2, DWORD dwFlags) PURE;
    STDMETHOD(Start)(DWORD dwFlags) PURE;
    STDMETHOD(Stop)(THIS) PURE;
    STDMETHOD(Unlock)(LPVOID pvAudioPtr1, DWORD dwAudioBytes1, LPVOID pvAudioPtr2, DWORD dwAudioBytes2) PURE;
};

DECLARE_INTERFACE_(IDirectSoundCaptureBuffer8, IDirectSoundCaptureBuffer) {
    STDMETHOD(GetObjectInPath)(REFGUID rguidObject, DWORD dwIndex, REFGUID rguidInterface, LPVOID *ppObject) PURE;
    STDMETHOD(GetFXStatus)(DWORD dwEffectsCount, LPDWORD pdwFXStatus) PURE;
};
typedef IDirectSoundCaptureBuffer8 *LPDIRECTSOUNDCAPTUREBUFFER8;

DECLARE_INTERFACE_(IDirectSoundFullDuplex, IUnknown) {
    STDMETHOD(Initialize)(LPCGUID pCaptureGuid, LPCGUID pRenderGuid, LPCDSCBUFFERDESC lpDscBufferDesc,
                          LPCDSBUFFERDESC lpDsBufferDesc, HWND hWnd, DWORD dwLevel,
                          LPDIRECTSOUNDCAPTUREBUFFER8 *lplpDirectSoundCaptureBuffer8,
                          LPDIRECTSOUNDBUFFER8 *lplpDirectSoundBuffer8) PURE;
};
typedef IDirectSoundFullDuplex *LPDIRECTSOUNDFULLDUPLEX;

HRESULT WINAPI DirectSoundCaptureCreate(LPCGUID pcGuidDevice, LPDIRECTSOUNDCAPTURE *ppDSC, LPUNKNOWN pUnkOuter);
HRESULT WINAPI DirectSoundCaptureCreate8(LPCGUID pcGuidDevice, LPDIRECTSOUNDCAPTURE8 *ppDSC8, LPUNKNOWN pUnkOuter);
HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, LPVOID pContext);
HRESULT WINAPI DirectSoundFullDuplexCreate(LPCGUID pcGuidCaptureDevice, LPCGUID pcGuidRenderDevice,
                                           LPCDSCBUFFERDESC pcDSCBufferDesc, LPCDSBUFFERDESC pcDSBufferDesc, HWND hWnd,
                                           DWORD dwLevel, LPDIRECTSOUNDFULLDUPLEX *ppDSFD,
                                           LPDIRECTSOUNDCAPTUREBUFFER8 *ppDSCBuffer8,
                                           LPDIRECTSOUNDBUFFER8 *ppDSBuffer8, LPUNKNOWN pUnkOuter);

// ---- 3-D sound and property sets --------------------------------------------------------------
typedef float D3DVALUE;
typedef struct _D3DVECTOR {
    float x;
    float y;
    float z;
} D3DVECTOR, *LPD3DVECTOR;
typedef const D3DVECTOR *LPCD3DVECTOR;

#define DS3D_IMMEDIATE 0x00000000
#define DS3D_DEFERRED 0x00000001
#define DS3DMODE_NORMAL 0x00000000
#define DS3DMODE_HEADRELATIVE 0x00000001
#define DS3DMODE_DISABLE 0x00000002
#define DS3D_MINCONEANGLE 0
#define DS3D_MAXCONEANGLE 360
#define DS3D_DEFAULTCONEANGLE 360
#define DS3D_DEFAULTMINDISTANCE 1.0f
#define DS3D_DEFAULTMAXDISTANCE 1000000000.0f
#define DS3D_DEFAULTDISTANCEFACTOR 1.0f
#define DS3D_DEFAULTROLLOFFFACTOR 1.0f
#define DS3D_DEFAULTDOPPLERFACTOR 1.0f
#define DS3D_MAXROLLOFFFACTOR 10.0f
#define DS3D_MAXDOPPLERFACTOR 10.0f

typedef struct _DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    D3DVALUE flMinDistance;
    D3DVALUE flMaxDistance;
    DWORD dwMode;
} DS3DBUFFER, *LPDS3DBUFFER;
typedef const DS3DBUFFER *LPCDS3DBUFFER;
static_assert(sizeof(DS3DBUFFER) == 64, "DS3DBUFFER layout");

typedef struct _DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    D3DVALUE flDistanceFactor;
    D3DVALUE flRolloffFactor;
    D3DVALUE flDopplerFactor;
} DS3DLISTENER, *LPDS3DLISTENER;
typedef const DS3DLISTENER *LPCDS3DLISTENER;
static_assert(sizeof(DS3DLISTENER) == 64, "DS3DLISTENER layout");

DEFINE_GUID(IID_IDirectSound3DBuffer, 0x4B53100A, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IDirectSound3DListener, 0x4B53100B, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);
DEFINE_GUID(IID_IKsPropertySet, 0x4B53100C, 0x7A11, 0x4C56, 0x9E, 0x31, 0x44, 0x53, 0x4F, 0x55, 0x4E, 0x44);

DECLARE_INTERFACE_(IDirectSound3DBuffer, IUnknown) {
    STDMETHOD(GetAllParameters)(LPDS3DBUFFER pDs3dBuffer) PURE;
    STDMETHOD(GetConeAngles)(LPDWORD pdwInsideConeAngle, LPDWORD pdwOutsideConeAngle) PURE;
    STDMETHOD(GetConeOrientation)(LPD3DVECTOR pvOrientation) PURE;
    STDMETHOD(GetConeOutsideVolume)(LPLONG plConeOutsideVolume) PURE;
    STDMETHOD(GetMaxDistance)(D3DVALUE * pflMaxDistance) PURE;
    STDMETHOD(GetMinDistance)(D3DVALUE * pflMinDistance) PURE;
    STDMETHOD(GetMode)(LPDWORD pdwMode) PURE;
    STDMETHOD(GetPosition)(LPD3DVECTOR pvPosition) PURE;
    STDMETHOD(GetVelocity)(LPD3DVECTOR pvVelocity) PURE;
    STDMETHOD(SetAllParameters)(LPCDS3DBUFFER pcDs3dBuffer, DWORD dwApply) PURE;
    STDMETHOD(SetConeAngles)(DWORD dwInsideConeAngle, DWORD dwOutsideConeAngle, DWORD dwApply) PURE;
    STDMETHOD(SetConeOrientation)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) PURE;
    STDMETHOD(SetConeOutsideVolume)(LONG lConeOutsideVolume, DWORD dwApply) PURE;
    STDMETHOD(SetMaxDistance)(D3DVALUE flMaxDistance, DWORD dwApply) PURE;
    STDMETHOD(SetMinDistance)(D3DVALUE flMinDistance, DWORD dwApply) PURE;
    STDMETHOD(SetMode)(DWORD dwMode, DWORD dwApply) PURE;
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) PURE;
    STDMETHOD(SetVelocity)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) PURE;
};
typedef IDirectSound3DBuffer *LPDIRECTSOUND3DBUFFER;

DECLARE_INTERFACE_(IDirectSound3DListener, IUnknown) {
    STDMETHOD(GetAllParameters)(LPDS3DLISTENER pListener) PURE;
    STDMETHOD(GetDistanceFactor)(D3DVALUE * pflDistanceFactor) PURE;
    STDMETHOD(GetDopplerFactor)(D3DVALUE * pflDopplerFactor) PURE;
    STDMETHOD(GetOrientation)(LPD3DVECTOR pvOrientFront, LPD3DVECTOR pvOrientTop) PURE;
    STDMETHOD(GetPosition)(LPD3DVECTOR pvPosition) PURE;
    STDMETHOD(GetRolloffFactor)(D3DVALUE * pflRolloffFactor) PURE;
    STDMETHOD(GetVelocity)(LPD3DVECTOR pvVelocity) PURE;
    STDMETHOD(SetAllParameters)(LPCDS3DLISTENER pcListener, DWORD dwApply) PURE;
    STDMETHOD(SetDistanceFactor)(D3DVALUE flDistanceFactor, DWORD dwApply) PURE;
    STDMETHOD(SetDopplerFactor)(D3DVALUE flDopplerFactor, DWORD dwApply) PURE;
    STDMETHOD(SetOrientation)(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop, D3DVALUE yTop,
                              D3DVALUE zTop, DWORD dwApply) PURE;
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) PURE;
    STDMETHOD(SetRolloffFactor)(D3DVALUE flRolloffFactor, DWORD dwApply) PURE;
    STDMETHOD(SetVelocity)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) PURE;
    STDMETHOD(CommitDeferredSettings)(THIS) PURE;
};
typedef IDirectSound3DListener *LPDIRECTSOUND3DLISTENER;

// Property sets of a buffer's driver: requests reach the 3-D node of the buffer's pin.
DECLARE_INTERFACE_(IKsPropertySet, IUnknown) {
    STDMETHOD(Get)(REFGUID rguidPropSet, ULONG ulId, LPVOID pInstanceData, ULONG ulInstanceLength,
                   LPVOID pPropertyData, ULONG ulDataLength, PULONG pulBytesReturned) PURE;
    STDMETHOD(Set)(REFGUID rguidPropSet, ULONG ulId, LPVOID pInstanceData, ULONG ulInstanceLength,
                   LPVOID pPropertyData, ULONG ulDataLength) PURE;
    STDMETHOD(QuerySupport)(REFGUID rguidPropSet, ULONG ulId, PULONG pulTypeSupport) PURE;
};
typedef IKsPropertySet *LPKSPROPERTYSET;
#ifndef KSPROPERTY_SUPPORT_GET
#define KSPROPERTY_SUPPORT_GET 0x00000001
#define KSPROPERTY_SUPPORT_SET 0x00000002
#endif

// ---- The private device property set of dsound.dll's class object ---------------------------
DEFINE_GUID(CLSID_DirectSoundPrivate, 0x11AB3EC0, 0x25EC, 0x11D1, 0xA4, 0xD8, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA);
DEFINE_GUID(DSPROPSETID_DirectSoundDevice, 0x84624F82, 0x25EC, 0x11D1, 0xA4, 0xD8, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA);

typedef enum {
    DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A = 5,
    DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A = 7,
} DSPROPERTY_DIRECTSOUNDDEVICE;

typedef enum {
    DIRECTSOUNDDEVICE_TYPE_EMULATED = 0,
    DIRECTSOUNDDEVICE_TYPE_VXD = 1,
    DIRECTSOUNDDEVICE_TYPE_WDM = 2,
} DIRECTSOUNDDEVICE_TYPE;

typedef enum {
    DIRECTSOUNDDEVICE_DATAFLOW_RENDER = 0,
    DIRECTSOUNDDEVICE_DATAFLOW_CAPTURE = 1,
} DIRECTSOUNDDEVICE_DATAFLOW;

typedef struct _DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA {
    DIRECTSOUNDDEVICE_TYPE Type;
    DIRECTSOUNDDEVICE_DATAFLOW DataFlow;
    GUID DeviceId;
    LPSTR Description;
    LPSTR Module;
    LPSTR Interface;
    ULONG WaveDeviceId;
} DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA, *PDSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA;

typedef BOOL(CALLBACK *LPFNDIRECTSOUNDDEVICEENUMERATECALLBACKA)(PDSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA,
                                                                LPVOID);
typedef struct _DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA {
    LPFNDIRECTSOUNDDEVICEENUMERATECALLBACKA Callback;
    LPVOID Context;
} DSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA, *PDSPROPERTY_DIRECTSOUNDDEVICE_ENUMERATE_A_DATA;
