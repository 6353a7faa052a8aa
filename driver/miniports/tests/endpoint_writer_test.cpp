// The endpoint names a device writes into the audio service's endpoint store: which endpoints,
// which values, and when the work counts as done. The store is filled here the way the service
// fills it; the driver's own settings key is the card's.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device_extension.h"
#include "endpoint_writer.h"
#include "machine/os_config.h"
#include "machine/wide_text.h"
#include "settings_machine.h"
#include "settings_store.h"

namespace miniportstest {
namespace {

const char16_t kStore[] = u"Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const char16_t kFilterPath[] = u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
const char16_t kPortName[] = u"{b3f8fa53-0004-438e-9003-51a46e139bfc},6";
const char16_t kJackName[] = u"{a45c254e-df1c-4efd-8020-67d146a850e0},2";
const char kAudioInterface[] = "{6994AD04-93EF-11D0-A3CC-00A0C9223196}";

// One endpoint of the store: its key, the filter it leads to, and what the service put there.
struct Endpoint {
    const char16_t *Key;
    std::string Filter;  // the whole filter path
};

class EndpointWriter : public SettingsMachine {
protected:
    ~EndpointWriter() override { ResetOsVersionLevel(); }

    void Os(machine::OsVersion version) {
        os_.emplace(version);
        ResetOsVersionLevel();
    }

    // The interface path the service stores for a filter of this card (or of another instance).
    std::string FilterOf(const std::string &subdevice, const std::string &instance = "") {
        std::string device = card_->HardwareIds().front();
        std::string path = card_->InstanceId();
        if (!instance.empty()) path = device + "\\" + instance;
        for (char &c : path)
            if (c == '\\') c = '#';
        return "\\\\?\\" + path + "#" + kAudioInterface + "\\" + subdevice;
    }

    void AddEndpoint(const Endpoint &e) {
        machine::RegistryHive &hive = root_->Registry();
        auto key = hive.CreateKey(hive.Root(), std::u16string(kStore) + u"\\" + e.Key);
        ULONG active = 1;
        hive.SetValue(key, u"DeviceState", machine::RegistryHive::kDword, &active, 4);
        auto properties = hive.CreateKey(key, u"Properties");
        SetText(properties, kFilterPath, machine::Utf8ToUtf16(e.Filter));
        SetText(properties, kJackName, u"Digital Audio (S/PDIF)");
    }

    void SetText(const machine::RegistryHive::KeyPtr &key, const char16_t *name, const std::u16string &text) {
        root_->Registry().SetValue(key, name, machine::RegistryHive::kString, text.c_str(), (text.size() + 1) * 2);
    }

    std::optional<std::u16string> Text(const char16_t *endpoint, const char16_t *name) {
        machine::RegistryHive &hive = root_->Registry();
        auto key = hive.OpenKey(hive.Root(), std::u16string(kStore) + u"\\" + endpoint + u"\\Properties");
        auto value = key ? hive.QueryValue(key, name) : std::nullopt;
        if (!value || value->type != machine::RegistryHive::kString) return std::nullopt;
        std::u16string text(value->data.size() / 2, u'\0');
        std::memcpy(text.data(), value->data.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
    ULONG State(const char16_t *endpoint) {
        machine::RegistryHive &hive = root_->Registry();
        auto value =
            hive.QueryValue(hive.OpenKey(hive.Root(), std::u16string(kStore) + u"\\" + endpoint), u"DeviceState");
        ULONG state = 0;
        if (value) std::memcpy(&state, value->data.data(), 4);
        return state;
    }
    void SettingText(const wchar_t *name, const wchar_t *text) {
        ULONG bytes = 2;
        while (text[bytes / 2 - 1] != 0) bytes += 2;
        AccessSettingsValue(Fdo(), kSettingsWrite, NULL, name, REG_SZ, const_cast<wchar_t *>(text), bytes);
    }

    // The miniport's set-up and one trigger.
    NTSTATUS SetUpAndWrite(EndpointNames *names) {
        *names = {};
        names->UpdateMask = ReadEndpointUpdateMask(Fdo(), &kDigitalEndpointDevice);
        if (names->UpdateMask != 0) LoadEndpointNames(Fdo(), &kDigitalEndpointDevice, names);
        return WriteEndpointNames(Fdo(), &kDigitalEndpointDevice, names);
    }

    std::optional<machine::ScopedOs> os_;
};

TEST_F(EndpointWriter, AFreshVistaInstallNamesTheJackOfEveryEndpointOfItsWaveFilterOnly) {
    Os(machine::OsVersion::kVista);
    const Endpoint own1 = {u"{00000001-0000-0000-0000-000000000000}", FilterOf("AB_Wave")};
    const Endpoint own2 = {u"{00000002-0000-0000-0000-000000000000}", FilterOf("AB_Wave")};
    const Endpoint analog = {u"{00000003-0000-0000-0000-000000000000}", FilterOf("AA_Wave")};
    const Endpoint topology = {u"{00000004-0000-0000-0000-000000000000}", FilterOf("AB_Topology")};
    const Endpoint otherCard = {u"{00000005-0000-0000-0000-000000000000}", FilterOf("AB_Wave", "4&2E5A1B3C&0&00F8")};
    for (const Endpoint &e : {own1, own2, analog, topology, otherCard}) AddEndpoint(e);

    EndpointNames names;
    ASSERT_EQ(SetUpAndWrite(&names), STATUS_SUCCESS);
    EXPECT_EQ(names.UpdateMask, 0u);
    for (const Endpoint &e : {own1, own2}) {
        EXPECT_EQ(Text(e.Key, kJackName), u"S/PDIF Pass-through Device") << e.Filter;
        EXPECT_EQ(Text(e.Key, kPortName), std::nullopt) << "only the jack name by default";
    }
    for (const Endpoint &e : {analog, topology, otherCard}) {
        EXPECT_EQ(Text(e.Key, kJackName), u"Digital Audio (S/PDIF)") << e.Filter << " is left alone";
    }
    EXPECT_EQ(Settings()[u"DigitalChangeMMDevDone"], 1u);

    // Done: a later start reads no mask and writes nothing.
    SettingText(L"DigitalJackName", L"Optical Out");
    ASSERT_EQ(SetUpAndWrite(&names), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(Text(own1.Key, kJackName), u"S/PDIF Pass-through Device");
}

struct SettingsCase {
    const char *Name;
    machine::OsVersion Os;
    ULONG Mask;  // "DigitalChangeMMDev", ~0u: not set
    ULONG DeviceState;
    const wchar_t *PortName;  // "DigitalPortName", NULL: not set
    NTSTATUS Status;
    std::optional<std::u16string> WrittenPort, WrittenJack;
    ULONG WrittenState;
    ULONG Done;
};

class EndpointWriterSettings : public EndpointWriter, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(EndpointWriterSettings, WriteWhatTheMaskAsks) {
    const SettingsCase &c = GetParam();
    Os(c.Os);
    if (c.Mask != ~0u) Preset(u"DigitalChangeMMDev", c.Mask);
    ULONG state = c.DeviceState;
    AccessSettingsValue(Fdo(), kSettingsWrite, NULL, L"DigitalDeviceState", REG_DWORD, &state, sizeof(state));
    if (c.PortName != NULL) SettingText(L"DigitalPortName", c.PortName);
    const Endpoint own = {u"{0000000a-0000-0000-0000-000000000000}", FilterOf("AB_Wave")};
    AddEndpoint(own);

    EndpointNames names;
    EXPECT_EQ(SetUpAndWrite(&names), c.Status);
    EXPECT_EQ(Text(own.Key, kPortName), c.WrittenPort);
    EXPECT_EQ(Text(own.Key, kJackName), c.WrittenJack);
    EXPECT_EQ(State(own.Key), c.WrittenState);
    EXPECT_EQ(Settings()[u"DigitalChangeMMDevDone"], c.Done);
}

const std::u16string kServiceJack = u"Digital Audio (S/PDIF)";
const std::u16string kDefaultPort = u"Vantrel Talvine Digital Output";

INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointWriterSettings,
    ::testing::Values(SettingsCase{"XpWritesNothingWhateverTheSettings", machine::OsVersion::kXp, 0xB, 4, L"Mine",
                                   STATUS_UNSUCCESSFUL, std::nullopt, kServiceJack, 1, 0},
                      SettingsCase{"PortNameAndDeviceState", machine::OsVersion::kSeven, 3, 4, NULL, STATUS_SUCCESS,
                                   kDefaultPort, kServiceJack, 4, 1},
                      SettingsCase{"EmptyPortNameKeepsTheDefault", machine::OsVersion::kSeven, 1, 1, L"",
                                   STATUS_SUCCESS, kDefaultPort, kServiceJack, 1, 1},
                      SettingsCase{"OwnPortName", machine::OsVersion::kSeven, 1, 1, L"Optical", STATUS_SUCCESS,
                                   u"Optical", kServiceJack, 1, 1},
                      SettingsCase{"MaskZeroWritesNothing", machine::OsVersion::kSeven, 0, 4, NULL, STATUS_UNSUCCESSFUL,
                                   std::nullopt, kServiceJack, 1, 0}),
    [](const ::testing::TestParamInfo<SettingsCase> &info) { return std::string(info.param.Name); });

TEST_F(EndpointWriter, WithoutAnEndpointOfItsFilterTheMaskStaysForTheNextTrigger) {
    Os(machine::OsVersion::kSeven);
    AddEndpoint({u"{00000003-0000-0000-0000-000000000000}", FilterOf("AA_Wave")});
    EndpointNames names;
    ASSERT_EQ(SetUpAndWrite(&names), STATUS_SUCCESS);
    EXPECT_EQ(names.UpdateMask, kEndpointWriteJackName);
    EXPECT_EQ(Settings().count(u"DigitalChangeMMDevDone"), 0u);

    // The service makes the endpoint; the next trigger writes it.
    const Endpoint own = {u"{00000001-0000-0000-0000-000000000000}", FilterOf("AB_Wave")};
    AddEndpoint(own);
    ASSERT_EQ(WriteEndpointNames(Fdo(), &kDigitalEndpointDevice, &names), STATUS_SUCCESS);
    EXPECT_EQ(Text(own.Key, kJackName), u"S/PDIF Pass-through Device");
    EXPECT_EQ(names.UpdateMask, 0u);
}

TEST_F(EndpointWriter, AFilterPathLongerThanTheReadIsSkipped) {
    Os(machine::OsVersion::kSeven);
    // 600 characters: more than the 520 bytes the writer reads.
    AddEndpoint({u"{00000009-0000-0000-0000-000000000000}", FilterOf("AB_Wave") + std::string(600, 'x')});
    const Endpoint own = {u"{00000001-0000-0000-0000-000000000000}", FilterOf("AB_Wave")};
    AddEndpoint(own);
    EndpointNames names;
    ASSERT_EQ(SetUpAndWrite(&names), STATUS_SUCCESS);
    EXPECT_EQ(Text(own.Key, kJackName), u"S/PDIF Pass-through Device");
    EXPECT_EQ(Text(u"{00000009-0000-0000-0000-000000000000}", kJackName), u"Digital Audio (S/PDIF)");
}

}  // namespace
}  // namespace miniportstest
