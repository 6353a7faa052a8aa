// The private control property set on the simulated card: requests go through the set's table to
// an analog miniport whose adapter is the card's and whose effects filter records what reaches it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analog_miniport.h"
#include "chip_fixture.h"
#include "control_property.h"
#include "device_extension.h"
#include "fake_effects_filter.h"
#include "km/io/user_client.h"
#include "machine/process.h"
#include "notify_event_list.h"
#include "settings_store.h"

namespace {

using controltest::FakeEffectsFilter;
using namespace ControlItem;

const NTSTATUS OK = STATUS_SUCCESS;
const NTSTATUS INVALID = STATUS_INVALID_PARAMETER;

class ControlProperty : public adaptertest::ChipMachine {
protected:
    void SetUp() override { Boot("A"); }
    void TearDown() override { DropMiniport(); }

    // A miniport on the card's adapter with the recording filter; Load runs the settings load.
    void MakeMiniport(bool load = true) {
        PUNKNOWN unknown = nullptr;
        ASSERT_EQ(CreateAnalogMiniport(&unknown, IID_IUnknown, nullptr, NonPagedPool), OK);
        PVOID hook = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IID_IMiniportHookControl, &hook), OK);
        unknown->Release();
        m_ = static_cast<CAnalogMiniport *>(static_cast<IMiniportHookControl *>(hook));
        m_->ConnectForControlItems(Adapter(), Adapter(), &filter_);
        if (load) m_->LoadEffectSettings();
    }
    void DropMiniport() {
        if (m_ != nullptr) static_cast<IMiniportHookControl *>(m_)->Release();
        m_ = nullptr;
    }
    // A request through the set's table, as PortCls makes it for the analog topology filter.
    NTSTATUS Send(ULONG id, ULONG verb, void *value, ULONG size, ULONG *outSize = nullptr) {
        const PCPROPERTY_ITEM *item = nullptr;
        for (ULONG i = 0; i < kControlPropertyItemCount; ++i)
            if (kControlPropertyItems[i].Id == id) item = &kControlPropertyItems[i];
        EXPECT_NE(item, nullptr) << id;
        if (item == nullptr) return STATUS_NOT_FOUND;
        EXPECT_TRUE(IsEqualGUID(*item->Set, DriverControlPropertySet));
        PCPROPERTY_REQUEST r = {};
        r.MajorTarget = m_ != nullptr ? static_cast<IMiniportTopology *>(m_) : nullptr;
        r.Node = ULONG(-1);
        r.PropertyItem = item;
        r.Verb = verb;
        r.ValueSize = size;
        r.Value = value;
        const NTSTATUS status = item->Handler(&r);
        if (outSize != nullptr) *outSize = r.ValueSize;
        return status;
    }
    template <typename T>
    NTSTATUS Get(ULONG id, T *value, ULONG *outSize = nullptr) {
        return Send(id, KSPROPERTY_TYPE_GET, value, sizeof(T), outSize);
    }
    template <typename T>
    NTSTATUS Set(ULONG id, T *value) {
        return Send(id, KSPROPERTY_TYPE_SET, value, sizeof(T));
    }
    std::vector<UCHAR> Setting(PCWSTR name, ULONG size) {
        std::vector<UCHAR> out(size, 0xEE);
        AccessSettingsBinary(Adapter()->GetDeviceObject(), kSettingsRead, out.data(), size, name);
        return out;
    }
    void Store(PCWSTR name, const void *value, ULONG size) {
        ASSERT_EQ(
            AccessSettingsBinary(Adapter()->GetDeviceObject(), kSettingsWrite, const_cast<void *>(value), size, name),
            OK);
    }
    void StoreLong(PCWSTR name, ULONG value) { Store(name, &value, 4); }

    FakeEffectsFilter filter_;
    CAnalogMiniport *m_ = nullptr;
};

TEST_F(ControlProperty, CardIdentifyAnswersThePciIdsAndTheChipModel) {
    MakeMiniport();
    CardIdentityRecord id;
    memset(&id, 0xCC, sizeof(id));
    ULONG size = 0;
    ASSERT_EQ(Get(CardIdentifyProperty, &id, &size), OK);
    EXPECT_EQ(size, 12u);
    LONG chip = -1;
    ASSERT_EQ(Parameter(kAdapterParameterChipModel, &chip), OK);
    EXPECT_EQ(id.ChipModel, chip);
    EXPECT_EQ(id.DeviceId, Adapter()->HardwareId().Device);
    EXPECT_EQ(id.VendorId, Adapter()->HardwareId().Vendor);
    EXPECT_EQ(id.SubsystemVendorId, Card().board().subsystem_vendor);
    EXPECT_EQ(id.SubsystemId, Card().board().subsystem_device);
}

TEST_F(ControlProperty, VerbsSizesAndIdsTheRulesRefuse) {
    MakeMiniport();
    UCHAR buffer[600] = {};
    const struct {
        ULONG id, verb, size;
    } refused[] = {
        {CardIdentifyProperty, 3, 12},  // GET and SET together
        {OutputFormatProperty, 3, 8},
        {SpeakerSettingsProperty, 0x200, 12},
        {CardIdentifyProperty, 2, 12},          // GET-only item
        {SpeakerSettingsCheckProperty, 1, 12},  // SET-only item
        {WaveLineLevelProperty, 1, 16},
        {ControlItem::EventRegistrationProperty, 1, 24},
        {FlashRomUpdateProperty, 1, 516},
        {CardIdentifyProperty, 1, 11},  // undersized
        {OutputFormatProperty, 2, 7},
        {NamedSettingProperty, 2, 259},
        {ComponentVersionProperty, 1, 67},
        {25, 1, 4},
        {26, 1, 4},
        {27, 1, 4},
        {27, 2, 4},
        {28, 1, 4},  // nobody registers these
        {41, 1, 4},
        {42, 1, 4},
        {43, 2, 4},
        {44, 1, 4},
        {ChannelVolumeProperty, 1, 64},  // its object was not created
    };
    for (const auto &r : refused) {
        EXPECT_EQ(Send(r.id, r.verb, buffer, r.size), INVALID) << "item " << r.id << " verb " << r.verb;
    }
    // A null value, and a request without a miniport behind it.
    EXPECT_EQ(Send(OutputFormatProperty, 1, nullptr, 8), INVALID);
    CAnalogMiniport *keep = m_;
    m_ = nullptr;
    EXPECT_EQ(Send(InterfaceVersionProperty, 1, buffer, 8), INVALID);
    m_ = keep;
    // Items 40 and 61 answer the verb they do not serve themselves.
    EXPECT_EQ(Send(JackSelectProperty, 1, buffer, 12), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(Send(CardCapsProperty, 2, buffer, 28), STATUS_NOT_IMPLEMENTED);
    // Nothing of it reached the filter.
    EXPECT_TRUE(filter_.log.With("SetOutputRate").empty());
}

TEST_F(ControlProperty, OutputRateIsStoredAndReconfiguresTheEngineWhileSpdifIsOff) {
    MakeMiniport();
    ASSERT_EQ(m_->OpenEffectsEngine(), OK);
    SpdifOutputItem off = {};
    ASSERT_EQ(Set(SpDigitalOutProperty, &off), OK);
    filter_.log.Clear();

    ULONG rate[2] = {88200, 0};
    EXPECT_EQ(Set(OutputFormatProperty, &rate), INVALID);
    EXPECT_TRUE(filter_.log.With("SetOutputRate").empty());
    rate[0] = 44100, rate[1] = 5;
    ASSERT_EQ(Set(OutputFormatProperty, &rate), OK);
    EXPECT_EQ(filter_.log.With("SetOutputRate"), std::vector<std::string>{"SetOutputRate 4 44100"});
    ULONG stored = 0;
    memcpy(&stored, Setting(L"OutputFormat", 4).data(), 4);
    EXPECT_EQ(stored, 44100u);
    ULONG back[2] = {};
    ULONG size = 0;
    ASSERT_EQ(Get(OutputFormatProperty, &back, &size), OK);
    EXPECT_EQ(back[0], 44100u);
    EXPECT_EQ(back[1], 5u);
    EXPECT_EQ(size, 8u);

    // With a digital mode the engine runs that mode's rate: the stored rate changes alone.
    SpdifOutputItem pcm96 = {};
    pcm96.Mode = kSpdifPcm96;
    ASSERT_EQ(Set(SpDigitalOutProperty, &pcm96), OK);
    EXPECT_EQ(filter_.log.With("SetOutputRate").back(), "SetOutputRate 4 96000");
    filter_.log.Clear();
    rate[0] = 48000;
    ASSERT_EQ(Set(OutputFormatProperty, &rate), OK);
    EXPECT_TRUE(filter_.log.With("SetOutputRate").empty());
}

TEST_F(ControlProperty, DigitalOutputModesAndTheChannelMap) {
    MakeMiniport();
    SpdifOutputItem record = {};
    ULONG size = 0;
    ASSERT_EQ(Get(SpDigitalOutProperty, &record, &size), OK);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(record.Mode, kSpdifPcm96);  // the default of a fresh registry
    EXPECT_EQ(record.Marker1, 0xFF);
    EXPECT_EQ(record.Marker2, 0xFF);

    // An unknown mode changes nothing.
    filter_.log.Clear();
    record.Mode = 3;
    EXPECT_EQ(Set(SpDigitalOutProperty, &record), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(filter_.log.calls.empty());
    ASSERT_EQ(Get(SpDigitalOutProperty, &record), OK);
    EXPECT_EQ(record.Mode, kSpdifPcm96);

    // The centre/LFE exchange applies to PCM but not to encoded output.
    SpeakerSettingsItem speakers = {1, 6, 1, 0, 0, 0};
    ASSERT_EQ(Set(SpeakerSettingsProperty, &speakers), OK);
    EXPECT_EQ(filter_.log.With("SetChannelMap").back(), "SetChannelMap 0 1 5 4 2 3 6 7");
    record.Mode = kSpdifAc3;
    ASSERT_EQ(Set(SpDigitalOutProperty, &record), OK);
    EXPECT_EQ(filter_.log.With("SetChannelMap").back(), "SetChannelMap 0 1 4 5 2 3 6 7");
    ULONG stored = 0;
    memcpy(&stored, Setting(L"SpDigitalOut", 4).data(), 4);
    EXPECT_EQ(stored, ULONG(kSpdifAc3));

    // Front panel limited to 48 kHz: 44.1 kHz output becomes 48 kHz.
    StoreLong(L"FrontPanelSampleRateLimit", 48000);
    DropMiniport();
    MakeMiniport();
    UCHAR panel = 1;
    ASSERT_EQ(Set(PanelConfigProperty, &panel), OK);
    record.Mode = kSpdifPcm44;
    ASSERT_EQ(Set(SpDigitalOutProperty, &record), OK);
    ASSERT_EQ(Get(SpDigitalOutProperty, &record), OK);
    EXPECT_EQ(record.Mode, kSpdifPcm48);
    EXPECT_EQ(record.RestrictedModes, 0xFA & ~(kSpdifAc3 | kSpdifDts));  // board A encodes both
}

class ControlPropertyEvents : public ControlProperty {
protected:
    void SetUp() override {
        ControlProperty::SetUp();
        list_ = CreateNotifyEventList();
        GetDeviceExtensionLayout(Adapter()->GetDeviceObject())->EventList = list_;
    }
    void TearDown() override {
        ControlProperty::TearDown();
        GetDeviceExtensionLayout(Adapter()->GetDeviceObject())->EventList = nullptr;
        DestroyNotifyEventList(list_);
        ExFreePool(list_);
    }
    CNotifyEventList *list_ = nullptr;
};

TEST_F(ControlPropertyEvents, ARegisteredProcessEventIsSetByTheDriverAndUnregisteringStopsIt) {
    MakeMiniport();
    machine::Process &panel = machine::ProcessTable::Current().Create("panel");
    {
        machine::ProcessScope scope(panel);
        HANDLE handle = km::io::CreateUserEvent(panel, true, false);
        auto isSet = [&] {
            PKEVENT event = km::io::ReferenceUserEvent(panel, handle);
            const bool set = event != nullptr && KeReadStateEvent(event) != 0;
            if (event != nullptr) {
                KeClearEvent(event);
                ObDereferenceObject(event);
            }
            return set;
        };
        ::EventRegistrationProperty value = {ULONGLONG(ULONG_PTR(handle)), 1, 0, kEventKindJackSense,
                                             kEventGroupDevice};
        EXPECT_EQ(Send(ControlItem::EventRegistrationProperty, 2, &value, 20), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Send(ControlItem::EventRegistrationProperty, 2, nullptr, 24), STATUS_UNSUCCESSFUL);
        EXPECT_EQ(Send(ControlItem::EventRegistrationProperty, 1, &value, 24), INVALID);
        ASSERT_EQ(Send(ControlItem::EventRegistrationProperty, 2, &value, 24), OK);
        list_->SignalEvents(kEventGroupDevice, kEventKindJackState);
        EXPECT_FALSE(isSet());
        list_->SignalEvents(kEventGroupDevice, kEventKindJackSense);
        EXPECT_TRUE(isSet());
        value.RegisterFlag = 0;
        ASSERT_EQ(Send(ControlItem::EventRegistrationProperty, 2, &value, 24), OK);
        list_->SignalEvents(kEventGroupDevice, kEventKindJackSense);
        EXPECT_FALSE(isSet());
        value.RegisterFlag = 7;
        EXPECT_EQ(Send(ControlItem::EventRegistrationProperty, 2, &value, 24), STATUS_UNSUCCESSFUL);
    }
    machine::ProcessTable::Current().End(panel);
}

TEST_F(ControlProperty, SelectThenGetAnswersOneGetPerSelection) {
    MakeMiniport();
    // Item 10: speaker 4's position.
    LONG select[5] = {LONG(0x80000004), 0, 0, 0, 0};
    ASSERT_EQ(Set(Wexal3DProperty, &select), OK);
    EXPECT_TRUE(filter_.log.With("Vs.SetSpeakerPosition 4").size() == 1);  // only the load's
    UCHAR answer[20] = {};
    ULONG size = 0;
    ASSERT_EQ(Get(Wexal3DProperty, &answer, &size), OK);
    EXPECT_EQ(size, 20u);
    LONG index;
    float xyz[3];
    memcpy(&index, answer, 4);
    memcpy(xyz, answer + 8, 12);
    EXPECT_EQ(index, 4);
    EXPECT_FLOAT_EQ(xyz[0], -0.303f);
    EXPECT_FLOAT_EQ(xyz[2], -0.303f);
    EXPECT_EQ(Get(Wexal3DProperty, &answer, &size), INVALID);
    EXPECT_EQ(size, 0u);

    // Item 9: a band's gain after it was set.
    ULONG band[2] = {3, ULONG(-4)};
    ASSERT_EQ(Set(EqualizerProperty, &band), OK);
    EXPECT_EQ(filter_.log.calls.back(), "Eq.SetAllChannels 3 -4");
    ULONG query[2] = {0x80000003u, 0};
    ASSERT_EQ(Set(EqualizerProperty, &query), OK);
    ULONG got[2] = {};
    ASSERT_EQ(Get(EqualizerProperty, &got), OK);
    EXPECT_EQ(got[0], 3u);
    EXPECT_EQ(LONG(got[1]), -4);
    EXPECT_EQ(Get(EqualizerProperty, &got), INVALID);

    // Item 16 without a selection reads the selector from the caller; selector 5 is refused.
    ULONG karaoke[2] = {4, 0};
    ASSERT_EQ(Get(KaraokeProperty, &karaoke), OK);
    EXPECT_EQ(karaoke[1], 50u);
    karaoke[0] = 5;
    EXPECT_EQ(Get(KaraokeProperty, &karaoke), INVALID);
    EXPECT_EQ(Set(KaraokeProperty, &karaoke), INVALID);
}

TEST_F(ControlProperty, NamedSettingsAndComponentVersions) {
    MakeMiniport();
    NamedSettingRecord named = {};
    strcpy(named.Name, "Bass");
    named.Value = 7;
    ASSERT_EQ(Set(WideNamedSettingProperty, &named), OK);
    LONG stored = 0;
    memcpy(&stored, Setting(L"User_Bass", 4).data(), 4);
    EXPECT_EQ(stored, 7);
    // Item 37 writes nothing at SET and reads at GET what the name holds.
    named.Value = 99;
    ASSERT_EQ(Set(NamedSettingProperty, &named), OK);
    NamedSettingRecord read = {};
    ULONG size = 0;
    ASSERT_EQ(Get(NamedSettingProperty, &read, &size), OK);
    EXPECT_EQ(read.Value, 7);
    EXPECT_EQ(size, 260u);
    // An unterminated name is cut to fit its buffer behind "User_".
    memset(named.Name, 'x', sizeof(named.Name));
    named.Value = 3;
    ASSERT_EQ(Set(WideNamedSettingProperty, &named), OK);
    std::u16string longName = u"User_" + std::u16string(250, u'x');
    memcpy(&stored, Setting(reinterpret_cast<PCWSTR>(longName.c_str()), 4).data(), 4);
    EXPECT_EQ(stored, 3);

    ComponentVersionRecord version = {};
    version.Selector = 9;
    ASSERT_EQ(Set(ComponentVersionProperty, &version), OK);
    memset(version.Text, 0x55, sizeof(version.Text));
    ASSERT_EQ(Get(ComponentVersionProperty, &version, &size), OK);
    EXPECT_STREQ(version.Text, "KLEVRA.SYS");
    EXPECT_EQ(size, 68u);
    version.Selector = 10;
    ASSERT_EQ(Set(ComponentVersionProperty, &version), OK);
    EXPECT_EQ(Get(ComponentVersionProperty, &version, &size), INVALID);
    EXPECT_EQ(size, 0u);
}

TEST_F(ControlProperty, EffectItemsReachTheFilterAndTheSettings) {
    MakeMiniport();
    filter_.log.Clear();
    LONG reverb[2] = {5, 2};
    ASSERT_EQ(Set(ReverbProperty, &reverb), OK);
    EXPECT_EQ(filter_.log.calls, std::vector<std::string>{"Reverb.SetEnvironment 2 -1000"});
    EXPECT_FLOAT_EQ(filter_.lastEnvironment.DecayTime, 1.2f);  // row 5 of the large room
    EXPECT_EQ(filter_.lastEnvironment.Reflections, -1002);
    LONG storedReverb[2];
    memcpy(storedReverb, Setting(L"GlobalReverb", 8).data(), 8);
    EXPECT_EQ(storedReverb[0], 5);
    EXPECT_EQ(storedReverb[1], 2);
    // Reverb off to off with a new room size stores it without applying anything.
    reverb[0] = 28, reverb[1] = 0;
    ASSERT_EQ(Set(ReverbProperty, &reverb), OK);
    filter_.log.Clear();
    reverb[1] = 1;
    ASSERT_EQ(Set(ReverbProperty, &reverb), OK);
    EXPECT_TRUE(filter_.log.calls.empty());
    LONG got[2] = {};
    ASSERT_EQ(Get(ReverbProperty, &got), OK);
    EXPECT_EQ(got[1], 1);

    // Speaker settings: listener mode 0 clears the front/rear exchange; byte 9 reads 0xFF.
    SpeakerSettingsItem speakers = {0, 6, 0, 1, 0, 0};
    ASSERT_EQ(Set(SpeakerSettingsProperty, &speakers), OK);
    ULONG storedConfig = 0;
    memcpy(&storedConfig, Setting(L"SpeakerConfig", 4).data(), 4);
    EXPECT_EQ(storedConfig, 6u);
    SpeakerSettingsItem back = {};
    ASSERT_EQ(Get(SpeakerSettingsProperty, &back), OK);
    EXPECT_EQ(back.ListenerMode, 0);
    EXPECT_EQ(back.SpeakerConfig, 6);
    EXPECT_EQ(back.FrontRearXchg, 0xFF);
    // Virtual speakers need listener mode 1.
    LONG vs[5] = {8, 3, 1, 0, 0};
    EXPECT_EQ(Set(Wexal3DProperty, &vs), INVALID);

    // Validation: configuration 2 is no layout; 7 needs the back jack.
    SpeakerSettingsItem check = {1, 2, 0, 0, 0, 0};
    EXPECT_EQ(Set(SpeakerSettingsCheckProperty, &check), INVALID);
    check.SpeakerConfig = 7;
    EXPECT_EQ(Set(SpeakerSettingsCheckProperty, &check), Adapter()->IsInputAvailable(0, 11) ? OK : INVALID);
    check.SpeakerConfig = 4;
    EXPECT_EQ(Set(SpeakerSettingsCheckProperty, &check), OK);
    check.HeadphonesAsRear = 1;
    EXPECT_EQ(Set(SpeakerSettingsCheckProperty, &check), INVALID);

    // Bass management: GET is refused, SET reaches the filter.
    ULONG bass[5] = {1, 1, 80, 0, 0};
    ULONG size = 99;
    EXPECT_EQ(Get(BassManagementProperty, &bass, &size), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(size, 0u);
    filter_.log.Clear();
    ASSERT_EQ(Set(BassManagementProperty, &bass), OK);
    EXPECT_EQ(filter_.log.calls, (std::vector<std::string>{"SetCrossoverFrequency 80", "SetBassManagement 1 0"}));

    // Meters and roll-off.
    LONG meters[10];
    ASSERT_EQ(Get(LevelMeterProperty, &meters, &size), OK);
    EXPECT_EQ(meters[3], -3 * 65536);
    filter_.metersResult = E_FAIL;
    EXPECT_EQ(Get(LevelMeterProperty, &meters, &size), NTSTATUS(E_FAIL));
    EXPECT_EQ(size, 0u);
    float factor = 0;
    ASSERT_EQ(Get(RolloffFactorProperty, &factor), OK);
    EXPECT_FLOAT_EQ(factor, 1.0f);
    factor = 2.5f;
    ASSERT_EQ(Set(RolloffFactorProperty, &factor), OK);
    EXPECT_EQ(filter_.log.calls.back(), "SetRolloffScale 2.5");
    factor = 0;
    ASSERT_EQ(Get(RolloffFactorProperty, &factor), OK);
    EXPECT_FLOAT_EQ(factor, 2.5f);
}

TEST_F(ControlProperty, AFreshRegistryLoadsTheDefaultsIntoTheFilter) {
    MakeMiniport();
    const auto &log = filter_.log;
    EXPECT_EQ(log.With("Reverb."), std::vector<std::string>{"Reverb.SetEnvironment 0 0"});
    EXPECT_EQ(log.With("Eq.Enable"), std::vector<std::string>{"Eq.Enable 0"});
    EXPECT_EQ(log.With("Eq.SetAllChannels").size(), 10u);
    EXPECT_EQ(log.With("Vs.SetReferenceDistance"), std::vector<std::string>{"Vs.SetReferenceDistance 0.428571"});
    std::vector<std::string> order;
    for (const auto &c : log.With("Vs.SetSpeakerPosition")) order.push_back(c.substr(22, 1));
    EXPECT_EQ(order, (std::vector<std::string>{"0", "1", "4", "5", "2", "3", "6", "7"}));
    EXPECT_EQ(log.With("Vs.SetSpeakerPosition 0"),
              std::vector<std::string>{"Vs.SetSpeakerPosition 0 -0.303 0.05 0.303"});
    EXPECT_EQ(log.With("K."),
              (std::vector<std::string>{"K.EnableKaraoke 0", "K.SetKeyShiftLevel 0", "K.EnableKeyShift 0",
                                        "K.SetVocalCancelLevel 50", "K.EnableVocalCancel 0"}));
    EXPECT_EQ(log.With("Pl2x."), std::vector<std::string>{"Pl2x.SetParams 0 2 7 3 0"});
    EXPECT_EQ(log.With("Dh."), (std::vector<std::string>{"Dh.Enable 0", "Dh.SetRoom 1"}));
    EXPECT_EQ(log.With("Dvs."), (std::vector<std::string>{"Dvs.Enable 0", "Dvs.SetMode 5"}));
    EXPECT_EQ(log.With("SetCrossoverFrequency"), std::vector<std::string>{"SetCrossoverFrequency 120"});
    EXPECT_EQ(log.With("SetBassManagement"), std::vector<std::string>{"SetBassManagement 0 0"});
    EXPECT_EQ(log.With("SetDolbyBoost3dB"), std::vector<std::string>{"SetDolbyBoost3dB 1"});
    // The load writes the fold-down style; nothing in the driver sets the option word.
    EXPECT_EQ(log.With("SetFoldDownStyle"), std::vector<std::string>{"SetFoldDownStyle 0"});
    EXPECT_TRUE(log.With("SetOptionWord").empty());
    // Board A has the features that rule the stereo upmix out by default.
    EXPECT_EQ(log.With("EnableStereoUpmix"), std::vector<std::string>{"EnableStereoUpmix 0"});
    // The bass values are written back by the load.
    ULONG level = 0xDEAD, corner = 0;
    memcpy(&level, Setting(L"BassBasedBLevel", 4).data(), 4);
    memcpy(&corner, Setting(L"BassCornerFrequency", 4).data(), 4);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(corner, 120u);
    // Speaker settings are loaded without being written.
    EXPECT_EQ(Setting(L"SpeakerConfig", 4), std::vector<UCHAR>(4, 0xEE));
}

TEST_F(ControlProperty, ARestartReloadsWhatWasSet) {
    MakeMiniport();
    LONG reverb[2] = {5, 2};
    ASSERT_EQ(Set(ReverbProperty, &reverb), OK);
    ULONG band[2] = {7, 6};
    ASSERT_EQ(Set(EqualizerProperty, &band), OK);
    ULONG eqOn[2] = {10, 1};
    ASSERT_EQ(Set(EqualizerProperty, &eqOn), OK);
    ULONG key[2] = {2, 3};
    ASSERT_EQ(Set(KaraokeProperty, &key), OK);
    UCHAR dh[8] = {1, 0, 0, 0, 4, 0, 0, 0};
    ASSERT_EQ(Set(DolbyHeadphoneProperty, &dh), OK);
    ULONG pl2x[5] = {1, 3, 5, 2, 1};
    ASSERT_EQ(Set(Pl2xProperty, &pl2x), OK);
    SpeakerSettingsItem speakers = {1, 6, 0, 0, 0, 0};
    ASSERT_EQ(Set(SpeakerSettingsProperty, &speakers), OK);
    UCHAR swaps[6] = {0, 0, 0, 1, 1, 0};
    ASSERT_EQ(Set(ChannelSwapProperty, &swaps), OK);
    ULONG bass[5] = {1, 1, 90, 0, 6};
    ASSERT_EQ(Set(BassManagementProperty, &bass), OK);
    DropMiniport();

    filter_.log.Clear();
    MakeMiniport();
    const auto &log = filter_.log;
    EXPECT_EQ(log.With("Reverb."), std::vector<std::string>{"Reverb.SetEnvironment 2 -1000"});
    EXPECT_FLOAT_EQ(filter_.lastEnvironment.DecayTime, 1.2f);
    EXPECT_EQ(log.With("Eq.Enable"), std::vector<std::string>{"Eq.Enable 1"});
    EXPECT_EQ(log.With("Eq.SetAllChannels 7"), std::vector<std::string>{"Eq.SetAllChannels 7 6"});
    EXPECT_EQ(log.With("K.SetKeyShiftLevel"), std::vector<std::string>{"K.SetKeyShiftLevel 3"});
    EXPECT_EQ(log.With("Dh."), (std::vector<std::string>{"Dh.Enable 1", "Dh.SetRoom 4"}));
    EXPECT_EQ(log.With("Pl2x."), std::vector<std::string>{"Pl2x.SetParams 1 3 5 2 1"});
    EXPECT_EQ(log.With("SetChannelMap").back(), "SetChannelMap 0 1 4 5 6 7 2 3") << "side/rear exchanged";
    SpeakerSettingsItem back = {};
    ASSERT_EQ(Get(SpeakerSettingsProperty, &back), OK);
    EXPECT_EQ(back.SpeakerConfig, 6);
    UCHAR swapsBack[6] = {};
    ASSERT_EQ(Get(ChannelSwapProperty, &swapsBack), OK);
    EXPECT_EQ(swapsBack[3], 1);
    EXPECT_EQ(swapsBack[4], 1);
    // The bass level survives the restart's write-back of the bass values.
    ULONG level = 0, corner = 0;
    memcpy(&level, Setting(L"BassBasedBLevel", 4).data(), 4);
    memcpy(&corner, Setting(L"BassCornerFrequency", 4).data(), 4);
    EXPECT_EQ(level, 6u);
    EXPECT_EQ(corner, 90u);
    EXPECT_EQ(log.With("SetCrossoverFrequency"), std::vector<std::string>{"SetCrossoverFrequency 90"});
}

TEST_F(ControlProperty, TheFirstStreamStartsTheEngineOnceWithTheLimitsApplied) {
    // A front panel limited to 48 kHz, a bit-depth limit out of range (kept at 32) and a channel
    // limit out of range.
    StoreLong(L"PanelConfig", 1);
    StoreLong(L"FrontPanelSampleRateLimit", 48000);
    StoreLong(L"FrontPanelBitDepthLimit", 33);
    StoreLong(L"WaveoutChannelsLimit", 9);
    MakeMiniport();
    filter_.log.Clear();
    ASSERT_EQ(m_->OpenEffectsEngine(), OK);
    ASSERT_EQ(m_->OpenEffectsEngine(), OK);
    EXPECT_EQ(m_->RunningStreamCount(), 2u);
    EXPECT_EQ(filter_.log.calls,
              (std::vector<std::string>{"SetOutputWidth 2", "Initialize 48000 4 0", "Option.SetOption 1"}));
    EXPECT_EQ(m_->ControlState()->WaveoutChannelsLimit, 2u);

    // A failed start leaves the engine for the next stream to try.
    DropMiniport();
    filter_.log.Clear();
    filter_.initializeResult = E_FAIL;
    MakeMiniport();
    EXPECT_EQ(m_->OpenEffectsEngine(), NTSTATUS(E_FAIL));
    filter_.initializeResult = S_OK;
    m_->CloseEngineStream();
    EXPECT_EQ(m_->OpenEffectsEngine(), OK);
    EXPECT_EQ(filter_.log.With("Initialize").size(), 2u);
}

}  // namespace
