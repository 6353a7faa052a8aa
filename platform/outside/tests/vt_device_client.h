// The device server as the control panel reaches it: installed for one test, its first card's
// instance through the server's enumerator, and the feature interfaces of an instance.
#pragma once
#include <gtest/gtest.h>

#include "outside.h"
#include <vtdevice.h>

namespace cardtopology {

// The device server installed and COM up for the life of a fixture.
struct VtDeviceSession {
    VtDeviceSession() {
        outside::InstallVtDevice();
        CoInitialize(NULL);
    }
    ~VtDeviceSession() {
        outside::ResetVtDevice();
        CoUninitialize();
    }
};

// The first card's instance; *count receives the number of cards the server lists.
inline IVtDeviceInstance *OpenFirstVtDevice(int *count = nullptr) {
    IVtDeviceServer *server = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_VtDevice, NULL, CLSCTX_INPROC_SERVER, IID_IVtDeviceServer,
                               reinterpret_cast<void **>(&server)),
              S_OK);
    if (!server) return nullptr;
    IVtDeviceEnum *devices = nullptr;
    EXPECT_EQ(server->QueryInterface(IID_IVtDeviceEnum, reinterpret_cast<void **>(&devices)), S_OK);
    server->Release();
    if (!devices) return nullptr;
    if (count != nullptr) {
        EXPECT_EQ(devices->GetDeviceCount(count), S_OK);
    }
    IVtDeviceInstance *device = nullptr;
    EXPECT_EQ(devices->GetDevice(0, &device), S_OK);
    devices->Release();
    return device;
}

template <class I>
I *Feature(IUnknown *from, REFIID iid) {
    I *feature = nullptr;
    EXPECT_EQ(from->QueryInterface(iid, reinterpret_cast<void **>(&feature)), S_OK);
    return feature;
}

}  // namespace cardtopology
