#include "driver_control.h"

#include <ks.h>
#include <setupapi.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "klevra_control.h"
#include "mmaudio/audio_service.h"
#include "mmaudio/mmsystem.h"

namespace paneltest {

namespace {

DEFINE_GUID(kTopologyCategory, 0xDDA54A40, 0x1E4C, 0x11D1, 0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00);

std::string AnalogTopologyPath() {
    HDEVINFO set = SetupDiGetClassDevsA(&kTopologyCategory, NULL, NULL, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return "";
    std::string found;
    for (DWORD i = 0; found.empty(); ++i) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, NULL, &kTopologyCategory, i, &data)) break;
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, NULL, 0, &size, NULL);
        std::vector<char> memory(size + 1);
        auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, NULL)) continue;
        std::string path = detail->DevicePath;
        const std::string tail = "\\AA_Topology";
        if (path.size() >= tail.size() && strcasecmp(path.c_str() + path.size() - tail.size(), tail.c_str()) == 0)
            found = path;
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

}  // namespace

DriverControl::DriverControl() {
    path_ = AnalogTopologyPath();
    EXPECT_FALSE(path_.empty()) << "the card's analog topology filter";
    if (!path_.empty())
        file_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << path_;
}

DriverControl::~DriverControl() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool DriverControl::Get(ULONG item, void *value, ULONG size) {
    KSPROPERTY request = {};
    request.Set = DriverControlPropertySet;
    request.Id = item;
    request.Flags = KSPROPERTY_TYPE_GET;
    DWORD returned = 0;
    return DeviceIoControl(file_, IOCTL_KS_PROPERTY, &request, sizeof request, value, size, &returned, NULL) != 0;
}

bool DriverControl::Set(ULONG item, const void *value, ULONG size) {
    KSPROPERTY request = {};
    request.Set = DriverControlPropertySet;
    request.Id = item;
    request.Flags = KSPROPERTY_TYPE_SET;
    std::vector<BYTE> copy(static_cast<const BYTE *>(value), static_cast<const BYTE *>(value) + size);
    DWORD returned = 0;
    return DeviceIoControl(file_, IOCTL_KS_PROPERTY, &request, sizeof request, copy.data(), size, &returned, NULL) !=
           0;
}

bool DriverControl::Query(ULONG item, void *record, ULONG size) {
    ULONG first;
    std::memcpy(&first, record, sizeof first);
    first |= 0x80000000u;
    std::vector<BYTE> select(static_cast<BYTE *>(record), static_cast<BYTE *>(record) + size);
    std::memcpy(select.data(), &first, sizeof first);
    return Set(item, select.data(), size) && Get(item, record, size);
}

void DriverControl::SetSpeakersMixerControl(DWORD type, DWORD left, DWORD right) {
    const int id = mmaudio::MixerIdOfInterface(path_);
    ASSERT_GE(id, 0);
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, UINT(id), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE),
              MMSYSERR_NOERROR);
    MIXERCONTROLA control{};
    MIXERLINECONTROLSA controls{};
    controls.cbStruct = sizeof controls;
    controls.dwLineID = line.dwLineID;
    controls.dwControlType = type;
    controls.cControls = 1;
    controls.cbmxctrl = sizeof control;
    controls.pamxctrl = &control;
    ASSERT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer), &controls,
                                    MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE),
              MMSYSERR_NOERROR);
    DWORD values[2] = {left, right};
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwControlID = control.dwControlID;
    details.cChannels = type == MIXERCONTROL_CONTROLTYPE_VOLUME ? 2 : 1;
    details.cbDetails = sizeof(DWORD);
    details.paDetails = values;
    EXPECT_EQ(mixerSetControlDetails(HMIXEROBJ(mixer), &details, MIXER_OBJECTF_HMIXER), MMSYSERR_NOERROR);
    mixerClose(mixer);
}

}  // namespace paneltest
