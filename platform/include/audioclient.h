// Audio clients: a stream on an audio endpoint, with its render or capture buffer.
#pragma once
#include <windows.h>
#include <mmreg.h>
#include <objbase.h>

typedef LONGLONG REFERENCE_TIME;  // 100-nanosecond units

typedef enum { AUDCLNT_SHAREMODE_SHARED = 0, AUDCLNT_SHAREMODE_EXCLUSIVE = 1 } AUDCLNT_SHAREMODE;

#define AUDCLNT_STREAMFLAGS_LOOPBACK 0x00020000
#define AUDCLNT_STREAMFLAGS_EVENTCALLBACK 0x00040000
#define AUDCLNT_STREAMFLAGS_NOPERSIST 0x00080000

#define AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY 0x1
#define AUDCLNT_BUFFERFLAGS_SILENT 0x2
#define AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR 0x4

#define AUDCLNT_ERR(n) ((HRESULT)(0x88890000L | (n)))
#define AUDCLNT_SUCCESS(n) ((HRESULT)(0x08890000L | (n)))
#define AUDCLNT_E_NOT_INITIALIZED AUDCLNT_ERR(0x001)
#define AUDCLNT_E_ALREADY_INITIALIZED AUDCLNT_ERR(0x002)
#define AUDCLNT_E_WRONG_ENDPOINT_TYPE AUDCLNT_ERR(0x003)
#define AUDCLNT_E_DEVICE_INVALIDATED AUDCLNT_ERR(0x004)
#define AUDCLNT_E_NOT_STOPPED AUDCLNT_ERR(0x005)
#define AUDCLNT_E_BUFFER_TOO_LARGE AUDCLNT_ERR(0x006)
#define AUDCLNT_E_OUT_OF_ORDER AUDCLNT_ERR(0x007)
#define AUDCLNT_E_UNSUPPORTED_FORMAT AUDCLNT_ERR(0x008)
#define AUDCLNT_E_INVALID_SIZE AUDCLNT_ERR(0x009)
#define AUDCLNT_E_DEVICE_IN_USE AUDCLNT_ERR(0x00A)
#define AUDCLNT_E_BUFFER_OPERATION_PENDING AUDCLNT_ERR(0x00B)
#define AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED AUDCLNT_ERR(0x011)
#define AUDCLNT_E_EVENTHANDLE_NOT_SET AUDCLNT_ERR(0x014)
#define AUDCLNT_E_BUFFER_SIZE_ERROR AUDCLNT_ERR(0x016)
#define AUDCLNT_S_BUFFER_EMPTY AUDCLNT_SUCCESS(0x001)

DEFINE_GUID(IID_IAudioClient, 0x4B532201, 0x7A11, 0x4C56, 0x9E, 0x31, 0x41, 0x55, 0x44, 0x43, 0x4C, 0x54);
DEFINE_GUID(IID_IAudioRenderClient, 0x4B532202, 0x7A11, 0x4C56, 0x9E, 0x31, 0x41, 0x55, 0x44, 0x43, 0x4C, 0x54);
DEFINE_GUID(IID_IAudioCaptureClient, 0x4B532203, 0x7A11, 0x4C56, 0x9E, 0x31, 0x41, 0x55, 0x44, 0x43, 0x4C, 0x54);
DEFINE_GUID(IID_ISimpleAudioVolume, 0x4B532204, 0x7A11, 0x4C56, 0x9E, 0x31, 0x41, 0x55, 0x44, 0x43, 0x4C, 0x54);

DECLARE_INTERFACE_(IAudioClient, IUnknown) {
    STDMETHOD(Initialize)(AUDCLNT_SHAREMODE ShareMode, DWORD StreamFlags, REFERENCE_TIME hnsBufferDuration,
                          REFERENCE_TIME hnsPeriodicity, const WAVEFORMATEX *pFormat, LPCGUID AudioSessionGuid) PURE;
    STDMETHOD(GetBufferSize)(UINT32 * pNumBufferFrames) PURE;
    STDMETHOD(GetStreamLatency)(REFERENCE_TIME * phnsLatency) PURE;
    STDMETHOD(GetCurrentPadding)(UINT32 * pNumPaddingFrames) PURE;
    STDMETHOD(IsFormatSupported)(AUDCLNT_SHAREMODE ShareMode, const WAVEFORMATEX *pFormat,
                                 WAVEFORMATEX **ppClosestMatch) PURE;
    STDMETHOD(GetMixFormat)(WAVEFORMATEX * *ppDeviceFormat) PURE;
    STDMETHOD(GetDevicePeriod)(REFERENCE_TIME * phnsDefaultDevicePeriod, REFERENCE_TIME * phnsMinimumDevicePeriod) PURE;
    STDMETHOD(Start)(THIS) PURE;
    STDMETHOD(Stop)(THIS) PURE;
    STDMETHOD(Reset)(THIS) PURE;
    STDMETHOD(SetEventHandle)(HANDLE eventHandle) PURE;
    STDMETHOD(GetService)(REFIID riid, void **ppv) PURE;
};

DECLARE_INTERFACE_(IAudioRenderClient, IUnknown) {
    STDMETHOD(GetBuffer)(UINT32 NumFramesRequested, BYTE * *ppData) PURE;
    STDMETHOD(ReleaseBuffer)(UINT32 NumFramesWritten, DWORD dwFlags) PURE;
};

DECLARE_INTERFACE_(IAudioCaptureClient, IUnknown) {
    STDMETHOD(GetBuffer)(BYTE * *ppData, UINT32 * pNumFramesToRead, DWORD * pdwFlags, UINT64 * pu64DevicePosition,
                         UINT64 * pu64QPCPosition) PURE;
    STDMETHOD(ReleaseBuffer)(UINT32 NumFramesRead) PURE;
    STDMETHOD(GetNextPacketSize)(UINT32 * pNumFramesInNextPacket) PURE;
};

DECLARE_INTERFACE_(ISimpleAudioVolume, IUnknown) {
    STDMETHOD(SetMasterVolume)(float fLevel, LPCGUID EventContext) PURE;
    STDMETHOD(GetMasterVolume)(float *pfLevel) PURE;
    STDMETHOD(SetMute)(const BOOL bMute, LPCGUID EventContext) PURE;
    STDMETHOD(GetMute)(BOOL * pbMute) PURE;
};
