// The link to the kernel driver: the ASIO channel's device handle, its stream requests, the
// notification events and the hidden window that hears of the device's removal.
#include <dbt.h>
#include <ks.h>
#include <setupapi.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "../driver/include/klevra_ioctl.h"
#include "asio_drv.h"

namespace {

const char kWindowClass[] = "AsioWndClass";
const ULONG kCardIdentifyItem = 1;
const ULONG kEventRegistrationItem = 109;

// The n-th KSCATEGORY_TOPOLOGY interface of a device instance; false past the last one.
bool TopologyPath(const char *instance, DWORD n, char *path, DWORD size) {
    HDEVINFO interfaces = SetupDiGetClassDevsA(&KSCATEGORY_TOPOLOGY, instance, NULL, DIGCF_DEVICEINTERFACE);
    if (interfaces == INVALID_HANDLE_VALUE) return false;
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    bool found = false;
    if (SetupDiEnumDeviceInterfaces(interfaces, NULL, &KSCATEGORY_TOPOLOGY, n, &data)) {
        DWORD needed = 0;
        SetupDiGetDeviceInterfaceDetailA(interfaces, &data, NULL, 0, &needed, NULL);
        auto *detail = needed ? static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(std::malloc(needed)) : nullptr;
        if (detail) {
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (SetupDiGetDeviceInterfaceDetailA(interfaces, &data, detail, needed, NULL, NULL) &&
                std::strlen(detail->DevicePath) < size) {
                std::strcpy(path, detail->DevicePath);
                found = true;
            }
            std::free(detail);
        }
    }
    SetupDiDestroyDeviceInfoList(interfaces);
    return found;
}

// Whether the device behind the path answers item 1 of the property set.
bool AnswersIdentify(const char *path, const GUID *propertySet) {
    HANDLE device = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    if (device == INVALID_HANDLE_VALUE) return false;
    KSPROPERTY property = {};
    property.Set = *propertySet;
    property.Id = kCardIdentifyItem;
    property.Flags = KSPROPERTY_TYPE_GET;
    BYTE reply[12] = {};
    DWORD returned = 0;
    const BOOL answered =
        DeviceIoControl(device, IOCTL_KS_PROPERTY, &property, sizeof property, reply, sizeof reply, &returned, NULL);
    CloseHandle(device);
    return answered != FALSE;
}

}  // namespace

int CAsioDrv::InitWdmDrv(const char *type) {
    m_pPropertySet = m_pRow->propertySet;
    CloseKernelDevice();
    char path[MAX_PATH] = {};
    if (!FindKernelDevice(m_pPropertySet, path)) {
        SetErrorText("Could not find kernel driver for %s", type);
        return 0;
    }
    m_hDevice = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (m_hDevice == INVALID_HANDLE_VALUE) {
        SetErrorText("Create File Error! (%08X)", unsigned(GetLastError()));
        CloseKernelDevice();
        return 0;
    }
    m_pIoCtrlBuf = new (std::nothrow) BYTE[kIoCtrlBufSize]();
    if (!m_pIoCtrlBuf) {
        SetErrorText("Failed to allocate m_pIoCtrlBuf");
        CloseKernelDevice();
        return 0;
    }

    bool anyOpen = false;
    for (int i = 0; i < 2; ++i) {
        AsioStreamHeader header{-1, kAsioCmdQuery, kAsioOpGet, sizeof(AsioStreamCaps)};
        AsioStreamCaps caps{};
        caps.direction = i;
        caps.digital = 0;
        m_StreamHeader[i].streamId = -1;
        if (KernelIoCtrl(&header, &caps) == 0 && header.streamId != -1) {
            m_StreamHeader[i] = header;
            m_StreamCaps[i] = caps;
        }
        if (!StreamOpen(i)) {
            SetErrorText("unsupport %s %s device\n", caps.digital ? "digital" : "analog",
                         caps.direction == 1 ? "recording" : "playback");
            continue;
        }
        anyOpen = true;
        PCMWAVEFORMAT &format = m_StreamFormat[i];
        format.wf.wFormatTag = caps.digital ? 0x92 : WAVE_FORMAT_PCM;
        if (caps.lowestRate > 48000 || caps.highestRate < 48000) {
            format.wf.nSamplesPerSec = caps.highestRate;
            m_SampleRate = caps.highestRate;
        } else {
            format.wf.nSamplesPerSec = DWORD(m_SampleRate);
        }
        if (caps.highestBits >= 16) m_BitDepthSupport |= 1;
        if (caps.highestBits >= 24) m_BitDepthSupport |= 2;
        if (caps.highestBits >= 32) m_BitDepthSupport |= 4;
        WriteParamValue("BitDepthSupport", m_BitDepthSupport);
        if (g_BitDepth < caps.lowestBits || g_BitDepth > caps.highestBits) g_BitDepth = caps.highestBits;
        format.wBitsPerSample = WORD(g_BitDepth);
        format.wf.nChannels = caps.formatChannels;
        format.wf.nBlockAlign = WORD(format.wf.nChannels * format.wBitsPerSample / 8);
        format.wf.nAvgBytesPerSec = DWORD(format.wf.nBlockAlign) * format.wf.nSamplesPerSec;
    }
    m_AsioTime.timeInfo.sampleRate = m_SampleRate;
    CalcBufferSizes();
    if (!anyOpen) {
        SetErrorText("no available stream");
        CloseKernelDevice();
        return 0;
    }

    CreateAsioWindow();
    if (m_hWnd) {
        DEV_BROADCAST_HANDLE filter = {};
        filter.dbch_size = sizeof filter;
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = m_hDevice;
        m_hDevNotify = RegisterDeviceNotificationA(m_hWnd, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (!m_hDevNotify) {
            SetErrorText("Register Device Handler Notification Error! (%08X)\n", unsigned(GetLastError()));
            CloseKernelDevice();
            return 0;
        }
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, LONG_PTR(this));
    }
    CreateDriverEvents();
    return 1;
}

BOOL CAsioDrv::FindKernelDevice(const GUID *propertySet, char *path) {
    if (!propertySet || !path) return FALSE;
    HDEVINFO devices = SetupDiGetClassDevsA(&KSCATEGORY_TOPOLOGY, NULL, NULL, DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE) return FALSE;
    BOOL found = FALSE;
    for (DWORD index = 0; !found; ++index) {
        SP_DEVINFO_DATA device = {};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(devices, index, &device)) break;
        char instance[MAX_PATH] = {};
        if (!SetupDiGetDeviceInstanceIdA(devices, &device, instance, sizeof instance, NULL)) break;
        // A card lists several topology filters and only one of them answers the set, not
        // necessarily the first.
        char interfacePath[MAX_PATH] = {};
        for (DWORD n = 0; !found && TopologyPath(instance, n, interfacePath, sizeof interfacePath - 5); ++n) {
            if (!AnswersIdentify(interfacePath, propertySet)) continue;
            std::strcpy(path, interfacePath);
            std::strcat(path, "\\ASIO");
            found = TRUE;
        }
    }
    SetupDiDestroyDeviceInfoList(devices);
    return found;
}

void CAsioDrv::CloseKernelDevice() {
    CloseDriverEvents();
    if (m_hDevNotify) {
        UnregisterDeviceNotification(m_hDevNotify);
        m_hDevNotify = NULL;
    }
    if (m_hWnd) SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    if (m_hDevice != INVALID_HANDLE_VALUE) {
        for (int i = 0; i < 2; ++i) {
            if (!StreamOpen(i)) continue;
            AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdClose, 0, 0};
            KernelIoCtrl(&header, nullptr);
        }
    }
    for (int i = 0; i < 2; ++i) {
        m_StreamHeader[i].streamId = -1;
        m_pRing[i] = nullptr;
        m_RingBytes[i] = 0;
    }
    delete[] m_pIoCtrlBuf;
    m_pIoCtrlBuf = nullptr;
    if (m_hDevice != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hDevice);
        m_hDevice = INVALID_HANDLE_VALUE;
    }
    if (m_hWnd) {
        DestroyWindow(m_hWnd);
        m_hWnd = NULL;
    }
}

int CAsioDrv::KernelIoCtrl(AsioStreamHeader *header, void *payload) {
    if (m_hDevice == INVALID_HANDLE_VALUE || !m_pIoCtrlBuf || !header) return 1;
    if (header->length > kAsioMaxPayload) return 1;
    std::memset(m_pIoCtrlBuf, 0, kIoCtrlBufSize);
    std::memcpy(m_pIoCtrlBuf, header, sizeof *header);
    if (payload && header->length) std::memcpy(m_pIoCtrlBuf + sizeof *header, payload, header->length);
    const DWORD size = DWORD(sizeof *header + header->length);
    DWORD returned = 0;
    if (!DeviceIoControl(m_hDevice, IOCTL_ASIO_STREAM, m_pIoCtrlBuf, size, m_pIoCtrlBuf, size, &returned, NULL))
        return 1;
    std::memcpy(header, m_pIoCtrlBuf, sizeof *header);
    if (header->length && payload && header->op == kAsioOpGet) {
        const DWORD length = header->length > kAsioMaxPayload ? kAsioMaxPayload : header->length;
        std::memcpy(payload, m_pIoCtrlBuf + sizeof *header, length);
    }
    return 0;
}

namespace {

void Recompute(PCMWAVEFORMAT &format) {
    format.wf.nBlockAlign = WORD(format.wf.nChannels * format.wBitsPerSample / 8);
    format.wf.nAvgBytesPerSec = DWORD(format.wf.nBlockAlign) * format.wf.nSamplesPerSec;
}

}  // namespace

int CAsioDrv::TestStreamRate(int i, ASIOSampleRate rate, bool fallback) {
    PCMWAVEFORMAT trial = m_StreamFormat[i];
    trial.wf.nSamplesPerSec = DWORD(rate);
    Recompute(trial);
    if (!trial.wf.nSamplesPerSec || !trial.wf.nChannels || !trial.wBitsPerSample) return -1;
    const WORD widths[] = {trial.wBitsPerSample, 32, 16};
    const int tries = fallback && trial.wBitsPerSample != 16 ? 3 : 1;
    for (int t = 0; t < tries; ++t) {
        trial.wBitsPerSample = widths[t];
        Recompute(trial);
        AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpTest, sizeof trial};
        if (KernelIoCtrl(&header, &trial) == 0) {
            m_StreamFormat[i] = trial;
            return 1;
        }
    }
    return 0;
}

void CAsioDrv::PrepareStreams() {
    for (int i = 0; i < 2; ++i) {
        if (!StreamOpen(i)) continue;
        const bool recording = m_StreamCaps[i].direction == 1;
        const bool used = recording ? m_NumInBufs > 0 : m_NumOutBufs > 0;
        PCMWAVEFORMAT &format = m_StreamFormat[i];
        format.wf.nChannels = used ? m_StreamCaps[i].channels : 0;
        format.wBitsPerSample = WORD(g_BitDepth);
        Recompute(format);
        if (g_BitDepth == 24 || g_BitDepth == 32) {
            AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpTest, sizeof format};
            if (KernelIoCtrl(&header, &format) != 0) {
                format.wBitsPerSample = 32;
                Recompute(format);
                header = AsioStreamHeader{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpTest, sizeof format};
                if (KernelIoCtrl(&header, &format) != 0) {
                    format.wBitsPerSample = 16;
                    Recompute(format);
                }
            }
        }
    }
    StreamPrepare(0);
    StreamPrepare(1);
}

int CAsioDrv::StreamPrepare(int i) {
    if (i < 0 || i > 1) {
        SetErrorText("[CAsioDrv::StreamPrepare] invalid index!\n");
        return 1;
    }
    PCMWAVEFORMAT &format = m_StreamFormat[i];
    if (!StreamOpen(i) || !format.wf.nSamplesPerSec || !format.wf.nChannels || !format.wBitsPerSample) return 0;
    Recompute(format);
    AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdFormat, kAsioOpSet, sizeof format};
    if (KernelIoCtrl(&header, &format) != 0) {
        SetErrorText("StreamPrepare (set format) failed!\n");
        return 1;
    }
    header = AsioStreamHeader{m_StreamHeader[i].streamId, kAsioCmdRing, kAsioOpGet, sizeof m_RingInfo[i]};
    if (KernelIoCtrl(&header, &m_RingInfo[i]) != 0) {
        SetErrorText("[CAsioDrv::StreamPrepare] failed to get share buffer[%ld]!\n", long(i));
        return 1;
    }
    m_pRing[i] = reinterpret_cast<AsioRing *>(uintptr_t(m_RingInfo[i].address));
    m_RingPos[i] = 0;
    m_RingBytes[i] = 0;
    if (m_pRing[i]) {
        // The worker walks the ring frame by frame up to its data size: a size that is empty, not
        // whole frames or beyond what was mapped would take it outside the ring.
        const DWORD size = m_pRing[i]->dataSize;
        const DWORD mapped = m_RingInfo[i].mappedLength;
        if (size == 0 || size % format.wf.nBlockAlign != 0 || mapped < 8 || size > mapped - 8) {
            m_pRing[i] = nullptr;
            return 0;
        }
        m_RingBytes[i] = size;
        if (m_StreamCaps[i].direction == 0) {
            std::memset(m_pRing[i]->data, 0, size);
            if (format.wf.nAvgBytesPerSec) {
                const LONG ringMs = LONG(ULONGLONG(size) * 1000 / format.wf.nAvgBytesPerSec);
                if (ringMs < g_PlayWriteAheadMs) g_PlayWriteAheadMs = ringMs;
            }
        }
        const DWORD position = m_pRing[i]->hwPosition;
        m_RingPos[i] = position < size ? position - position % format.wf.nBlockAlign : 0;
    }
    return 0;
}

void CAsioDrv::SetRunState(int i, DWORD value, bool *ok) {
    m_RunValue[i] = value;
    AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdRunState, kAsioOpSet, sizeof value};
    if (KernelIoCtrl(&header, &value) != 0 && ok) *ok = false;
}

void CAsioDrv::ReleaseStreamRings() {
    for (int i = 0; i < 2; ++i) {
        if (StreamOpen(i)) {
            AsioRingInfo release{};
            AsioStreamHeader header{m_StreamHeader[i].streamId, kAsioCmdRing, kAsioOpSet, sizeof release};
            KernelIoCtrl(&header, &release);
        }
        m_pRing[i] = nullptr;
        m_RingPos[i] = 0;
        m_RingBytes[i] = 0;
    }
}

BOOL CAsioDrv::KsPropertySet(HANDLE handle, ULONG id, void *value, ULONG size) {
    if (!value || !size || handle == INVALID_HANDLE_VALUE || !handle || !m_pPropertySet) return FALSE;
    KSPROPERTY property = {};
    property.Set = *m_pPropertySet;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_SET;
    DWORD returned = 0;
    return DeviceIoControl(handle, IOCTL_KS_PROPERTY, &property, sizeof property, value, size, &returned, NULL);
}

HRESULT CAsioDrv::CreateDriverEvents() {
    const uint32_t kinds[3] = {8, 9, 10};
    for (int k = 0; k < 3; ++k) {
        m_EventSlot[k] = DriverEventSlot{0, 0, 0, kinds[k], 1};
        m_hEvent[k] = CreateEventA(NULL, FALSE, FALSE, NULL);
        if (!m_hEvent[k]) {
            CloseDriverEvents();
            return E_FAIL;
        }
        m_EventSlot[k].event = uint64_t(uintptr_t(m_hEvent[k]));
    }
    for (DriverEventSlot &slot : m_EventSlot) RegisterDriverEvent(&slot);
    return S_OK;
}

HRESULT CAsioDrv::RegisterDriverEvent(DriverEventSlot *slot) {
    if (!slot || !slot->event) return E_FAIL;
    if (slot->registered || (slot->kind == 0 && slot->group == 0)) return S_OK;
    slot->registered = 1;
    KsPropertySet(m_hDevice, kEventRegistrationItem, slot, 24);
    return S_OK;
}

HRESULT CAsioDrv::UnregisterDriverEvent(DriverEventSlot *slot) {
    if (!slot || !slot->event) return E_FAIL;
    if (!slot->registered) return S_OK;
    slot->registered = 0;
    KsPropertySet(m_hDevice, kEventRegistrationItem, slot, 24);
    return S_OK;
}

void CAsioDrv::CloseDriverEvents() {
    for (int k = 0; k < 3; ++k) {
        UnregisterDriverEvent(&m_EventSlot[k]);
        if (m_hEvent[k]) CloseHandle(m_hEvent[k]);
        m_hEvent[k] = NULL;
        m_EventSlot[k].event = 0;
    }
}

bool CAsioDrv::DriverEventsExist() const { return m_hEvent[0] && m_hEvent[1] && m_hEvent[2]; }

void CAsioDrv::CreateAsioWindow() {
    WNDCLASSA wc = {};
    if (!GetClassInfoA(g_hInstance, kWindowClass, &wc)) {
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = AsioWndProc;
        wc.hInstance = g_hInstance;
        wc.hIcon = LoadIconA(NULL, IDI_APPLICATION);
        wc.hCursor = LoadCursorA(NULL, IDC_ARROW);
        wc.hbrBackground = HBRUSH(GetStockObject(WHITE_BRUSH));
        wc.lpszMenuName = "MainMenu";
        wc.lpszClassName = kWindowClass;
        RegisterClassA(&wc);
    }
    m_hWnd = CreateWindowExA(0, kWindowClass, "Asio Base Window", WS_OVERLAPPED, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, g_hInstance, NULL);
}

LRESULT CALLBACK CAsioDrv::AsioWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DEVICECHANGE && (wParam == DBT_DEVICEQUERYREMOVE || wParam == DBT_DEVICEREMOVECOMPLETE) &&
        lParam) {
        const auto *header = reinterpret_cast<const DEV_BROADCAST_HANDLE *>(lParam);
        auto *driver = reinterpret_cast<CAsioDrv *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (driver && header->dbch_devicetype == DBT_DEVTYP_HANDLE && header->dbch_handle == driver->m_hDevice)
            driver->OnDeviceChange(wParam, lParam);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
