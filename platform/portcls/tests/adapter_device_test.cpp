// The adapter device as Plug and Play, the driver and a user-mode client see it: start with the
// card's resources, device properties, the driver's registry key, device interfaces of the
// subdevices, KS property requests through a filter handle, and removal.
#include "toy_adapter.h"

#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using AdapterDevice = toy::AdapterTest;

machine::GuidBytes Bytes(const GUID &g) {
    machine::GuidBytes b;
    std::memcpy(b.data(), &g, sizeof g);
    return b;
}

bool EndsWith(const std::u16string &s, const std::u16string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(AdapterDevice, StartDeviceGetsTheCardsPortRangeAndInterrupt) {
    EXPECT_EQ(toy::g_start.calls, 1);
    EXPECT_EQ(toy::g_start.entries, 2u);
    EXPECT_EQ(toy::g_start.ioBase, 0xE000u);
    EXPECT_EQ(toy::g_start.ioLength, 0x100u);
    EXPECT_EQ(toy::g_start.vector, 17u);
    // The driver's record follows PortCls's reserved area, zero-filled.
    const BYTE *record = static_cast<const BYTE *>(Device()->DeviceExtension) + PORT_CLASS_DEVICE_EXTENSION_SIZE;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(record[i], 0) << "byte " << i;

    WCHAR ids[256] = {};
    ULONG length = 0;
    ASSERT_EQ(PcGetDeviceProperty(Device(), DevicePropertyHardwareID, sizeof ids, ids, &length), STATUS_SUCCESS);
    std::u16string first(reinterpret_cast<const char16_t *>(ids));
    EXPECT_EQ(first, u"PCI\\VEN_1412&DEV_1724&SUBSYS_36771412&REV_01");
}

TEST_F(AdapterDevice, DriverKeyHoldsSubKeysAndValues) {
    PREGISTRYKEY driverKey = nullptr;
    ASSERT_EQ(PcNewRegistryKey(&driverKey, nullptr, DriverRegistryKey, KEY_ALL_ACCESS, Device(), nullptr, nullptr, 0,
                               nullptr),
              STATUS_SUCCESS);
    UNICODE_STRING settings;
    RtlInitUnicodeString(&settings, L"Settings");
    PREGISTRYKEY sub = nullptr;
    ULONG disposition = 0;
    ASSERT_EQ(driverKey->NewSubKey(&sub, nullptr, KEY_ALL_ACCESS, &settings, REG_OPTION_NON_VOLATILE, &disposition),
              STATUS_SUCCESS);
    EXPECT_EQ(disposition, ULONG(REG_CREATED_NEW_KEY));
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, L"EnableMpuPort");
    ULONG one = 1;
    ASSERT_EQ(sub->SetValueKey(&name, REG_BINARY, &one, sizeof one), STATUS_SUCCESS);
    sub->Release();

    // A second key object sees the same values; the sub key enumerates under the driver key.
    ASSERT_EQ(driverKey->NewSubKey(&sub, nullptr, KEY_ALL_ACCESS, &settings, REG_OPTION_NON_VOLATILE, &disposition),
              STATUS_SUCCESS);
    EXPECT_EQ(disposition, ULONG(REG_OPENED_EXISTING_KEY));
    alignas(8) BYTE buffer[64] = {};
    ULONG result = 0;
    ASSERT_EQ(sub->QueryValueKey(&name, KeyValuePartialInformation, buffer, sizeof buffer, &result), STATUS_SUCCESS);
    auto *info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(buffer);
    EXPECT_EQ(info->Type, ULONG(REG_BINARY));
    ASSERT_EQ(info->DataLength, 4u);
    EXPECT_EQ(info->Data[0], 1);
    ASSERT_EQ(driverKey->EnumerateKey(0, KeyBasicInformation, buffer, sizeof buffer, &result), STATUS_SUCCESS);
    auto *basic = reinterpret_cast<PKEY_BASIC_INFORMATION>(buffer);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(basic->Name), basic->NameLength / 2), u"Settings");
    EXPECT_EQ(driverKey->EnumerateKey(1, KeyBasicInformation, buffer, sizeof buffer, &result), STATUS_NO_MORE_ENTRIES);
    sub->Release();
    driverKey->Release();
}

TEST_F(AdapterDevice, ClientOpensAFilterByItsInterfaceAndSendsAProperty) {
    auto topology = machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_TOPOLOGY));
    auto audio = machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_AUDIO));
    ASSERT_EQ(topology.size(), 1u);
    EXPECT_TRUE(EndsWith(topology[0], u"\\Topology"));
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_TRUE(EndsWith(audio[1], u"\\Wave"));

    machine::Process &process = machine::ProcessTable::Current().Create("client.exe");
    HANDLE filter = nullptr;
    ASSERT_EQ(km::io::UserOpen(process, topology[0], GENERIC_READ | GENERIC_WRITE, &filter), STATUS_SUCCESS);
    struct {
        KSNODEPROPERTY node;
        LONG channel;
        ULONG reserved;
    } request = {{{{{KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY}}},
                  0, 0},
                 0, 0};
    LONG level = 0;
    ULONG_PTR returned = 0;
    ASSERT_EQ(km::io::UserDeviceIoControl(process, filter, IOCTL_KS_PROPERTY, &request, sizeof request, &level,
                                          sizeof level, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(level, 0x1234);
    EXPECT_EQ(returned, sizeof level);
    EXPECT_NE(toy::g_seen.irp, nullptr) << "a request through the I/O manager carries its IRP";
    EXPECT_EQ(toy::g_seen.majorTarget, toy::g_topologyMiniport);
    // An unknown name on the device finds no filter.
    HANDLE none = nullptr;
    std::u16string bogus = topology[0].substr(0, topology[0].rfind(u'\\')) + u"\\Nothing";
    EXPECT_NE(km::io::UserOpen(process, bogus, GENERIC_READ, &none), STATUS_SUCCESS);
    // A name appended to the interface path (as the ASIO driver opens it) still opens the filter.
    HANDLE asio = nullptr;
    ASSERT_EQ(km::io::UserOpen(process, topology[0] + u"\\ASIO", GENERIC_READ | GENERIC_WRITE, &asio), STATUS_SUCCESS);
    returned = 0;
    EXPECT_EQ(km::io::UserDeviceIoControl(process, asio, IOCTL_KS_PROPERTY, &request, sizeof request, &level,
                                          sizeof level, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(km::io::UserClose(process, asio), STATUS_SUCCESS);
    EXPECT_EQ(km::io::UserClose(process, filter), STATUS_SUCCESS);
    machine::ProcessTable::Current().End(process);

    // Removal switches the interfaces off.
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_TRUE(machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_AUDIO)).empty());
}

}  // namespace

namespace {

TEST_F(AdapterDevice, ClientCreatesAPinOnAFilterHandleAndRunsItByProperty) {
    auto audio = machine::DeviceInterfaceList::Current().Enumerate(Bytes(KSCATEGORY_AUDIO));
    ASSERT_EQ(audio.size(), 2u);
    machine::Process &process = machine::ProcessTable::Current().Create("player.exe");
    HANDLE filter = nullptr, pin = nullptr;
    ASSERT_EQ(km::io::UserOpen(process, audio[1], GENERIC_READ | GENERIC_WRITE, &filter), STATUS_SUCCESS);

    // The pin-create name: KSSTRING_Pin, a backslash, the connection and the format.
    struct {
        KSPIN_CONNECT connect;
        KSDATAFORMAT_WAVEFORMATEX format;
    } create{};
    create.connect.PinId = toy::kWavePinRender;
    create.format.DataFormat = {sizeof(KSDATAFORMAT_WAVEFORMATEX), 0, 4, 0, KSDATAFORMAT_TYPE_AUDIO,
                                KSDATAFORMAT_SUBTYPE_PCM, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
    create.format.WaveFormatEx = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    static const WCHAR kPinName[] = KSSTRING_Pin;
    std::u16string name = reinterpret_cast<const char16_t *>(kPinName);
    name += u'\\';
    size_t at = name.size();
    name.resize(at + (sizeof create + 1) / 2);
    std::memcpy(&name[at], &create, sizeof create);
    ASSERT_EQ(km::io::UserOpenRelative(process, filter, name, GENERIC_READ | GENERIC_WRITE, &pin), STATUS_SUCCESS);
    toy::StreamRecord *record = toy::RecordOf(toy::g_lastStream);
    ASSERT_NE(record, nullptr);

    KSPROPERTY state = {{{KSPROPSETID_Connection, KSPROPERTY_CONNECTION_STATE, KSPROPERTY_TYPE_SET}}};
    ULONG run = KSSTATE_RUN;
    ULONG_PTR returned = 0;
    ASSERT_EQ(km::io::UserDeviceIoControl(process, pin, IOCTL_KS_PROPERTY, &state, sizeof state, &run, sizeof run,
                                          &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(record->states, (std::vector<KSSTATE>{KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_RUN}));
    // Closing the handle stops the stream on the way out.
    EXPECT_EQ(km::io::UserClose(process, pin), STATUS_SUCCESS);
    EXPECT_EQ(toy::g_live, 2) << "the stream went with its pin; the two miniports stay";
    // A malformed create (no format behind the connection) is refused.
    name.resize(at + sizeof(KSPIN_CONNECT) / 2);
    EXPECT_EQ(km::io::UserOpenRelative(process, filter, name, GENERIC_READ, &pin), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(km::io::UserClose(process, filter), STATUS_SUCCESS);
    machine::ProcessTable::Current().End(process);
}

class PowerRecorder : public IAdapterPowerManagement {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IUnknown || iid == IID_IAdapterPowerManagement) {
            AddRef();
            *out = static_cast<IAdapterPowerManagement *>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    void PowerChangeState(POWER_STATE s) override { states.push_back(s.DeviceState); }
    NTSTATUS QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
    NTSTATUS QueryDeviceCapabilities(PDEVICE_CAPABILITIES) override { return STATUS_SUCCESS; }
    ULONG refs = 1;
    std::vector<DEVICE_POWER_STATE> states;
};

TEST_F(AdapterDevice, PowerChangesReachTheRegisteredAdapterUntilRemoval) {
    PowerRecorder power;
    EXPECT_EQ(PcRegisterAdapterPowerManagement(toy::g_topologyMiniport, Device()), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(PcRegisterAdapterPowerManagement(&power, Device()), STATUS_SUCCESS);
    EXPECT_EQ(power.refs, 2u);
    pcsim::SetDevicePowerState(Device(), PowerDeviceD3);
    pcsim::SetDevicePowerState(Device(), PowerDeviceD0);
    EXPECT_EQ(power.states, (std::vector<DEVICE_POWER_STATE>{PowerDeviceD3, PowerDeviceD0}));
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(power.refs, 1u);
}

}  // namespace
