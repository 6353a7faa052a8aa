// The driver on the machine: load, add, start with its subdevices in the order the system wants,
// the MIDI UART under its settings, and removal leaving nothing behind.
#include "core_fixture.h"

#include <algorithm>

#include "km/control.h"
#include "km/io/pnp_loader.h"
#include "km/io/user_client.h"
#include "machine/card/boards.h"
#include "machine/wide_text.h"
#include "portcls/audio_stack.h"

namespace coretest {
namespace {

using Names = std::vector<std::string>;

// The audio subdevices without the UART.
Names AudioSubdevices(const Names &all) {
    Names audio;
    for (const std::string &n : all)
        if (n != "Uart") audio.push_back(n);
    return audio;
}

// The device's physical connections as "from:pin->to:pin", those from a subdevice whose name starts
// with the prefix.
Names Connections(PDEVICE_OBJECT fdo, const std::string &prefix = "") {
    Names seen;
    for (const pcsim::PhysicalConnection &c : pcsim::ListPhysicalConnections(fdo)) {
        const std::string from = machine::Utf16ToUtf8(c.fromSubdevice);
        if (from.rfind(prefix, 0) == 0)
            seen.push_back(from + ":" + std::to_string(c.fromPin) + "->" + machine::Utf16ToUtf8(c.toSubdevice) + ":" +
                           std::to_string(c.toPin));
    }
    return seen;
}

class DriverLifecycle : public CoreMachine {};

TEST_F(DriverLifecycle, OsLevelFollowsTheMachinesWindows) {
    struct Case {
        MachineOs os;
        LONG level;
    } cases[] = {
        {{6, 1, true}, 1}, {{1, 0x20, true}, 2}, {{1, 0x10, true}, 3}, {{1, 5, true}, 4},
        {{1, 0, true}, 5}, {{0, 9, true}, -1},   {{6, 1, false}, 6},
    };
    for (const Case &c : cases) {
        g_os = c.os;
        // Each load probes again; the level then stays for the driver's life.
        ASSERT_EQ(Load(), STATUS_SUCCESS);
        EXPECT_EQ(GetOsVersionLevel(), c.level) << "WDM " << int(c.os.wdmMajor) << "." << int(c.os.wdmMinor);
        // A known level stays for the driver's life; -1 means not known yet and probes again.
        if (c.level != -1) {
            g_os = MachineOs{1, 0, true};
            EXPECT_EQ(GetOsVersionLevel(), c.level) << "cached";
        }
        km::io::UnloadDriver(driver_);
        driver_ = nullptr;
    }
}

TEST_F(DriverLifecycle, StartParsesTheCardsHardwareId) {
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    const machine::card::BoardDescription &board = machine::card::DefaultBoard();
    EXPECT_EQ(g_fake.seenHardwareId.Vendor, machine::card::kControllerVendorId);
    EXPECT_EQ(g_fake.seenHardwareId.Device, machine::card::kControllerDeviceId);
    EXPECT_EQ(g_fake.seenHardwareId.SubsystemVendor, board.subsystem_vendor);
    EXPECT_EQ(g_fake.seenHardwareId.SubsystemDevice, board.subsystem_device);
    EXPECT_NE(km::debug::Output().find("OS level 1"), std::string::npos);
}

TEST(HardwareId, TokensFillTheirFieldsAndMissingOnesKeepDefaults) {
    struct Case {
        const wchar_t *text;
        HardwareIdRecord expected;
    } cases[] = {
        {L"PCI\\VEN_1A2B&DEV_3C4D&SUBSYS_DDDD7284&REV_02", {0x1A2B, 0x3C4D, 0x7284, 0xDDDD}},
        {L"PCI\\VEN_1a2b&DEV_3c4d&SUBSYS_12345678", {0x1A2B, 0x3C4D, 0x5678, 0x1234}},
        {L"PCI\\VEN_1A2B&DEV_3C4D", {0x1A2B, 0x3C4D, 0, 0}},
        {L"PCI\\VEN_1A2B&SUBSYS_12345678", {0x1A2B, KLEVRA_DEFAULT_DEVICE_ID, 0, 0}},
        {L"PCI\\DEV_3C4D&SUBSYS_12345678", {KLEVRA_DEFAULT_VENDOR_ID, KLEVRA_DEFAULT_DEVICE_ID, 0, 0}},
        {L"PCI\\VEN_1A", {0x001A, KLEVRA_DEFAULT_DEVICE_ID, 0, 0}},
    };
    for (const Case &c : cases) {
        HardwareIdRecord r;
        InitHardwareIdRecord(&r);
        ULONG length = 0;
        while (c.text[length] != 0) ++length;
        ParseHardwareId(c.text, length, &r);
        std::string text = machine::Utf16ToUtf8(reinterpret_cast<const char16_t *>(c.text));
        EXPECT_EQ(r.Vendor, c.expected.Vendor) << text;
        EXPECT_EQ(r.Device, c.expected.Device) << text;
        EXPECT_EQ(r.SubsystemVendor, c.expected.SubsystemVendor) << text;
        EXPECT_EQ(r.SubsystemDevice, c.expected.SubsystemDevice) << text;
    }
}

struct OrderCase {
    const char *name;
    MachineOs os;
    std::vector<std::pair<std::u16string, ULONG>> settings;
    LONG digitalMode;
    Names expected;
};

class SubdeviceOrder : public CoreMachine, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(SubdeviceOrder, FollowsTheOsLevelAndThePortFirstSwitches) {
    const OrderCase &c = GetParam();
    g_os = c.os;
    g_fake.digitalMode = c.digitalMode;
    PresetSetting(u"ConvMiniport", 1);
    PresetSetting(u"WaveInMiniport", 1);
    for (const auto &s : c.settings) PresetSetting(s.first, s.second);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(AudioSubdevices(Subdevices()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubdeviceOrder,
                         ::testing::Values(OrderCase{"Vista",
                                                     {6, 1, true},
                                                     {},
                                                     2,
                                                     {"CP_Topology", "CP_Wave", "WI_Topology", "WI_Wave", "AB_Topology",
                                                      "AB_Wave", "AA_Topology", "AA_Wave"}},
                                           OrderCase{"Xp",
                                                     {1, 0x20, true},
                                                     {},
                                                     2,
                                                     {"AA_Topology", "AA_Wave", "AB_Topology", "AB_Wave", "CP_Topology",
                                                      "CP_Wave", "WI_Topology", "WI_Wave"}},
                                           OrderCase{"VistaDigitalLast",
                                                     {6, 1, true},
                                                     {{u"DigitalPortFirst", 0}},
                                                     2,
                                                     {"CP_Topology", "CP_Wave", "WI_Topology", "WI_Wave", "AA_Topology",
                                                      "AA_Wave", "AB_Topology", "AB_Wave"}},
                                           OrderCase{"XpDigitalFirst",
                                                     {1, 0x20, true},
                                                     {{u"DigitalPortFirst", 1}},
                                                     2,
                                                     {"AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave", "CP_Topology",
                                                      "CP_Wave", "WI_Topology", "WI_Wave"}},
                                           OrderCase{"XpWaveInFirst",
                                                     {1, 0x20, true},
                                                     {{u"WaveInPortFirst", 1}},
                                                     2,
                                                     {"WI_Topology", "WI_Wave", "AA_Topology", "AA_Wave", "AB_Topology",
                                                      "AB_Wave", "CP_Topology", "CP_Wave"}},
                                           OrderCase{"NoDigitalDevice",
                                                     {6, 1, true},
                                                     {},
                                                     1,
                                                     {"CP_Topology", "CP_Wave", "WI_Topology", "WI_Wave", "AA_Topology",
                                                      "AA_Wave"}},
                                           OrderCase{"SwitchesOff",
                                                     {6, 1, true},
                                                     {{u"ConvMiniport", 0}, {u"WaveInMiniport", 0}},
                                                     2,
                                                     {"AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave"}}),
                         [](const ::testing::TestParamInfo<OrderCase> &info) { return std::string(info.param.name); });

TEST_F(DriverLifecycle, StartRunsItsStepsInOrder) {
    g_os = MachineOs{1, 0x20, true};
    PresetSetting(u"ConvMiniport", 1);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    // Level 2: analog, digital, then the converter and wave-in installers (wave-in switched off);
    // post-start in slot order: analog, digital, wave-in, converter.
    Names expected = {"timer",          "event list",
                      "create adapter", "adapter Init",
                      "create AA",      "ConnectNodeListeners 0",
                      "create AB",      "ConnectNodeListeners 1",
                      "install CP",     "create CP",
                      "install WI",     "PostStart AA",
                      "PostStart AB",   "PostStart CP"};
    EXPECT_EQ(g_calls, expected);
}

TEST_F(DriverLifecycle, PairsAreJoinedByPhysicalConnections) {
    g_fake.digitalCapturePin = false;  // the digital miniport reports no capture bridge
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    Names expected = {"AB_Wave:0->AB_Topology:0", "AA_Topology:1->AA_Wave:1", "AA_Wave:0->AA_Topology:0"};
    EXPECT_EQ(Connections(Fdo()), expected);
    // The extension keeps each device's wave port and private miniport interface by slot.
    EXPECT_NE(Record()->WavePort[kDeviceSlotAnalog], nullptr);
    EXPECT_NE(Record()->MiniportInternal[kDeviceSlotDigital], nullptr);
    EXPECT_EQ(Record()->WavePort[kDeviceSlotConverter], nullptr);
    EXPECT_NE(Record()->Adapter, nullptr);
}

TEST_F(DriverLifecycle, UartIsInstalledOnlyUnderItsSettings) {
    struct Case {
        std::optional<ULONG> mpu, uart;
        bool installed;
    } cases[] = {{std::nullopt, std::nullopt, true}, {1, 1, false}, {0, 0, false}, {0, 1, false}, {7, 0, true}};
    for (const Case &c : cases) {
        auto key = SettingsKey(u"", true);
        root_->Registry().DeleteValue(key, u"EnableMpuPort");
        root_->Registry().DeleteValue(key, u"EnableUartPort");
        if (c.mpu) PresetSetting(u"EnableMpuPort", *c.mpu);
        if (c.uart) PresetSetting(u"EnableUartPort", *c.uart);
        if (driver_ == nullptr) {
            ASSERT_EQ(Load(), STATUS_SUCCESS);
        }
        removed_ = false;
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        Names all = Subdevices();
        bool installed = std::find(all.begin(), all.end(), "Uart") != all.end();
        EXPECT_EQ(installed, c.installed)
            << "mpu " << (c.mpu ? int(*c.mpu) : -1) << " uart " << (c.uart ? int(*c.uart) : -1);
        if (installed) {
            pcsim::UartResources resources = {};
            ASSERT_TRUE(pcsim::GetUartResources(pcsim::MiniportOf(Fdo(), u"Uart"), &resources));
            EXPECT_EQ(resources.ioBase, card_->IoBase() + 0xA0);
            EXPECT_EQ(resources.ioLength, 2u);
            EXPECT_TRUE(resources.hasInterrupt);
        }
        ASSERT_EQ(Remove(), STATUS_SUCCESS);
        EXPECT_EQ(g_live, 0);
    }
}

TEST_F(DriverLifecycle, RemovalReleasesEverything) {
    PresetSetting(u"ConvMiniport", 1);
    PresetSetting(u"WaveInMiniport", 1);
    uint64_t mark = km::pool::Mark();
    long pdoReferences = km::io::ReferenceCountOf(pdo_);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_GT(g_live, 0);
    EXPECT_GT(km::io::ReferenceCountOf(pdo_), pdoReferences);  // the lower-device reference

    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(g_live, 0);
    EXPECT_EQ(pcsim::LiveObjects(), 0u);
    EXPECT_EQ(km::io::ReferenceCountOf(pdo_), pdoReferences);
    EXPECT_EQ(IoGetAttachedDevice(pdo_), pdo_);
    EXPECT_EQ(km::pool::LeakReport(mark), "");
    auto calls = g_calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "destroy event list"), calls.end());
}

TEST_F(DriverLifecycle, FailedAnalogInstallKeepsNothingButWhatRemovalReleases) {
    PresetSetting(u"ConvMiniport", 1);
    g_fake.analogCreate = STATUS_INSUFFICIENT_RESOURCES;
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    EXPECT_EQ(Start(), STATUS_INSUFFICIENT_RESOURCES);
    // Level 1: the converter and digital devices went in before the analog one failed.
    EXPECT_EQ(Subdevices(), (Names{"CP_Topology", "CP_Wave", "AB_Topology", "AB_Wave"}));
    EXPECT_EQ(Record()->Timer, nullptr);
    EXPECT_EQ(Record()->EventList, nullptr);
    EXPECT_EQ(Record()->Adapter, nullptr);
    EXPECT_NE(Record()->WavePort[kDeviceSlotConverter], nullptr);
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(g_live, 0);
}

struct PieceCase {
    const char *name;
    void (*arrange)(FakeBehaviour &);
    NTSTATUS start;
    bool adapterAsked;  // the start got as far as asking for the adapter
    bool eventList;
};

// A timer or adapter that cannot be made ends the start with its status before anything is
// installed; an event list that cannot be made leaves the device without one.
class DriverPieces : public CoreMachine, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(DriverPieces, FailTheStartOrAreLeftOut) {
    const PieceCase &c = GetParam();
    c.arrange(g_fake);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    EXPECT_EQ(Start(), c.start);
    EXPECT_EQ(std::find(g_calls.begin(), g_calls.end(), "create adapter") != g_calls.end(), c.adapterAsked);
    if (NT_SUCCESS(c.start)) {
        EXPECT_EQ(Record()->EventList != nullptr, c.eventList);
        EXPECT_NE(Record()->Adapter, nullptr);
        EXPECT_FALSE(Subdevices().empty());
    } else {
        EXPECT_TRUE(Subdevices().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverPieces,
    ::testing::Values(
        PieceCase{"TimerRefused", [](FakeBehaviour &f) { f.timerCreate = STATUS_INSUFFICIENT_RESOURCES; },
                  STATUS_INSUFFICIENT_RESOURCES, false, false},
        PieceCase{"TimerMissing", [](FakeBehaviour &f) { f.timerMade = false; }, STATUS_INSUFFICIENT_RESOURCES, false,
                  false},
        PieceCase{"AdapterRefused", [](FakeBehaviour &f) { f.adapterCreate = STATUS_DEVICE_CONFIGURATION_ERROR; },
                  STATUS_DEVICE_CONFIGURATION_ERROR, true, false},
        PieceCase{"NoEventList", [](FakeBehaviour &f) { f.eventListMade = false; }, STATUS_SUCCESS, true, false},
        PieceCase{"AllMade", [](FakeBehaviour &) {}, STATUS_SUCCESS, true, true}),
    [](const ::testing::TestParamInfo<PieceCase> &info) { return std::string(info.param.name); });

struct BuiltCase {
    const char *name;
    MachineOs os;
    std::optional<ULONG> digitalFirst;
    Names expected;
};

// The driver as built, on a real card: its own digital miniport goes in with the analog one, in the
// order the system and "DigitalPortFirst" choose.
class DriverAsBuilt : public CoreMachine, public ::testing::WithParamInterface<BuiltCase> {
protected:
    DriverAsBuilt() : CoreMachine("A") { g_standIns = false; }
};

TEST_P(DriverAsBuilt, InstallsItsDigitalDevice) {
    const BuiltCase &c = GetParam();
    g_os = c.os;
    if (c.digitalFirst) PresetSetting(u"DigitalPortFirst", *c.digitalFirst);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(AudioSubdevices(Subdevices()), c.expected);
    EXPECT_NE(Record()->MiniportInternal[kDeviceSlotDigital], nullptr);
    EXPECT_NE(Record()->WavePort[kDeviceSlotDigital], nullptr);
    // Its S/PDIF render bridge feeds its topology, its topology's capture bridge its wave filter.
    EXPECT_EQ(Connections(Fdo(), "AB_"), (Names{"AB_Topology:2->AB_Wave:1", "AB_Wave:3->AB_Topology:3"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriverAsBuilt,
    ::testing::Values(BuiltCase{"Vista", {6, 1, true}, std::nullopt,
                                {"AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave"}},
                      BuiltCase{"VistaDigitalLast", {6, 1, true}, 0,
                                {"AA_Topology", "AA_Wave", "AB_Topology", "AB_Wave"}},
                      BuiltCase{"Xp", {1, 0x20, true}, std::nullopt,
                                {"AA_Topology", "AA_Wave", "AB_Topology", "AB_Wave"}}),
    [](const ::testing::TestParamInfo<BuiltCase> &info) { return std::string(info.param.name); });

struct ConverterCase {
    const char *name;
    MachineOs os;
    std::optional<ULONG> convMiniport;
    std::optional<ULONG> convFirst;
    Names expected;
};

// The driver as built with its converter device: installed under "ConvMiniport", first or last as
// "ConvPortFirst" (default: first on Vista) says, its render bridge feeding its topology.
class ConverterAsBuilt : public CoreMachine, public ::testing::WithParamInterface<ConverterCase> {
protected:
    ConverterAsBuilt() : CoreMachine("A") { g_standIns = false; }
};

TEST_P(ConverterAsBuilt, InstallsWhereItsSettingsSay) {
    const ConverterCase &c = GetParam();
    g_os = c.os;
    if (c.convMiniport) PresetSetting(u"ConvMiniport", *c.convMiniport);
    if (c.convFirst) PresetSetting(u"ConvPortFirst", *c.convFirst);
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    EXPECT_EQ(AudioSubdevices(Subdevices()), c.expected);
    const bool installed = c.convMiniport.value_or(0) != 0;
    EXPECT_EQ(Record()->MiniportInternal[kDeviceSlotConverter] != nullptr, installed);
    EXPECT_EQ(Record()->WavePort[kDeviceSlotConverter] != nullptr, installed);
    EXPECT_EQ(Connections(Fdo(), "CP_"), installed ? Names{"CP_Wave:1->CP_Topology:0"} : Names{});
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterAsBuilt,
    ::testing::Values(
        ConverterCase{"VistaOff", {6, 1, true}, std::nullopt, std::nullopt,
                      {"AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave"}},
        ConverterCase{"VistaZero", {6, 1, true}, 0, 1, {"AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave"}},
        ConverterCase{"Vista", {6, 1, true}, 1, std::nullopt,
                      {"CP_Topology", "CP_Wave", "AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave"}},
        ConverterCase{"VistaConverterLast", {6, 1, true}, 1, 0,
                      {"AB_Topology", "AB_Wave", "AA_Topology", "AA_Wave", "CP_Topology", "CP_Wave"}},
        ConverterCase{"Xp", {1, 0x20, true}, 1, std::nullopt,
                      {"AA_Topology", "AA_Wave", "AB_Topology", "AB_Wave", "CP_Topology", "CP_Wave"}},
        ConverterCase{"XpConverterFirst", {1, 0x20, true}, 5, 1,
                      {"CP_Topology", "CP_Wave", "AA_Topology", "AA_Wave", "AB_Topology", "AB_Wave"}}),
    [](const ::testing::TestParamInfo<ConverterCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace coretest
