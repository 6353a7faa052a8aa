// The audio endpoints of the machine: the enumerator, its collections and devices.
#pragma once
#include <windows.h>
#include <objbase.h>
#include <propidl.h>

typedef enum { eRender = 0, eCapture = 1, eAll = 2 } EDataFlow;
typedef enum { eConsole = 0, eMultimedia = 1, eCommunications = 2 } ERole;

#define DEVICE_STATE_ACTIVE 0x00000001
#define DEVICE_STATE_DISABLED 0x00000002
#define DEVICE_STATE_NOTPRESENT 0x00000004
#define DEVICE_STATE_UNPLUGGED 0x00000008
#define DEVICE_STATEMASK_ALL 0x0000000F

#define E_NOTFOUND HRESULT_FROM_WIN32(ERROR_NOT_FOUND)

// Endpoint form factors.
enum EndpointFormFactor {
    RemoteNetworkDevice = 0,
    Speakers = 1,
    LineLevel = 2,
    Headphones = 3,
    Microphone = 4,
    Headset = 5,
    Handset = 6,
    UnknownDigitalPassthrough = 7,
    SPDIF = 8,
    DigitalAudioDisplayDevice = 9,
    UnknownFormFactor = 10,
};

DEFINE_PROPERTYKEY(PKEY_AudioEndpoint_FormFactor, 0x1DA5D803, 0xD492, 0x4EDD, 0x8C, 0x23, 0xE0, 0xC0, 0xFF, 0xEE, 0x7F,
                   0x0E, 0);
DEFINE_PROPERTYKEY(PKEY_Device_DeviceDesc, 0xA45C254E, 0xDF1C, 0x4EFD, 0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0, 2);

DEFINE_GUID(CLSID_MMDeviceEnumerator, 0x4B532101, 0x7A11, 0x4C56, 0x9E, 0x31, 0x4D, 0x4D, 0x44, 0x45, 0x56, 0x53);
DEFINE_GUID(IID_IMMDeviceEnumerator, 0x4B532102, 0x7A11, 0x4C56, 0x9E, 0x31, 0x4D, 0x4D, 0x44, 0x45, 0x56, 0x53);
DEFINE_GUID(IID_IMMDeviceCollection, 0x4B532103, 0x7A11, 0x4C56, 0x9E, 0x31, 0x4D, 0x4D, 0x44, 0x45, 0x56, 0x53);
DEFINE_GUID(IID_IMMDevice, 0x4B532104, 0x7A11, 0x4C56, 0x9E, 0x31, 0x4D, 0x4D, 0x44, 0x45, 0x56, 0x53);
DEFINE_GUID(IID_IMMNotificationClient, 0x4B532105, 0x7A11, 0x4C56, 0x9E, 0x31, 0x4D, 0x4D, 0x44, 0x45, 0x56, 0x53);
// Declared for its identity only: no endpoint of the machine answers it.
DEFINE_GUID(IID_IMMEndpoint, 0x4B532106, 0x7A11, 0x4C56, 0x9E, 0x31, 0x4D, 0x4D, 0x44, 0x45, 0x56, 0x53);

DECLARE_INTERFACE_(IMMNotificationClient, IUnknown) {
    STDMETHOD(OnDeviceStateChanged)(LPCWSTR pwstrDeviceId, DWORD dwNewState) PURE;
    STDMETHOD(OnDeviceAdded)(LPCWSTR pwstrDeviceId) PURE;
    STDMETHOD(OnDeviceRemoved)(LPCWSTR pwstrDeviceId) PURE;
    STDMETHOD(OnDefaultDeviceChanged)(EDataFlow flow, ERole role, LPCWSTR pwstrDefaultDeviceId) PURE;
    STDMETHOD(OnPropertyValueChanged)(LPCWSTR pwstrDeviceId, const PROPERTYKEY key) PURE;
};

DECLARE_INTERFACE_(IMMDevice, IUnknown) {
    STDMETHOD(Activate)(REFIID iid, DWORD dwClsCtx, PROPVARIANT * pActivationParams, void **ppInterface) PURE;
    STDMETHOD(OpenPropertyStore)(DWORD stgmAccess, IPropertyStore * *ppProperties) PURE;
    STDMETHOD(GetId)(LPWSTR * ppstrId) PURE;
    STDMETHOD(GetState)(DWORD * pdwState) PURE;
};

DECLARE_INTERFACE_(IMMDeviceCollection, IUnknown) {
    STDMETHOD(GetCount)(UINT * pcDevices) PURE;
    STDMETHOD(Item)(UINT nDevice, IMMDevice * *ppDevice) PURE;
};

DECLARE_INTERFACE_(IMMDeviceEnumerator, IUnknown) {
    STDMETHOD(EnumAudioEndpoints)(EDataFlow dataFlow, DWORD dwStateMask, IMMDeviceCollection * *ppDevices) PURE;
    STDMETHOD(GetDefaultAudioEndpoint)(EDataFlow dataFlow, ERole role, IMMDevice * *ppEndpoint) PURE;
    STDMETHOD(GetDevice)(LPCWSTR pwstrId, IMMDevice * *ppDevice) PURE;
    STDMETHOD(RegisterEndpointNotificationCallback)(IMMNotificationClient * pClient) PURE;
    STDMETHOD(UnregisterEndpointNotificationCallback)(IMMNotificationClient * pClient) PURE;
};
