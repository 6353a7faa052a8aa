// The private control set as a careless or hostile program uses it: user-mode processes send KS
// property requests to the started driver through the I/O manager. GETs answer exactly the bytes
// they write, refusals change nothing, stored values stay legal, event registrations belong to
// the process that made them, and a start that cannot stream fails whole.
#include <ks.h>
#include <ksmedia.h>

#include <cstring>
#include <memory>
#include <vector>

#include "booted_card_fixture.h"
#include "klevra_control.h"
#include "km/control.h"
#include "notify_event_list.h"
#include "portcls/audio_stack.h"
#include "user_ks_client.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

using namespace ControlItem;
using Bytes = std::vector<UCHAR>;

// One GET with the buffer pre-filled: status, the size the driver reported, the buffer after.
struct GetAnswer {
    NTSTATUS status;
    ULONG_PTR reported;
    Bytes bytes;
};

class UserControlRequests : public BootedCard {
protected:
    ~UserControlRequests() override { clients_.clear(); }

    void Start(const char *board = nullptr) {
        if (card_ == nullptr) Plug(board);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
    }
    UserKsClient &Client(const char *name) {
        clients_.push_back(std::make_unique<UserKsClient>(name, CardFilterPath(u"AA_Topology")));
        EXPECT_EQ(clients_.back()->Opened(), STATUS_SUCCESS);
        return *clients_.back();
    }
    static GetAnswer Get(UserKsClient &client, ULONG id, ULONG size, UCHAR fill) {
        GetAnswer answer = {STATUS_SUCCESS, 0, Bytes(size, fill)};
        answer.status = client.Control(id, KSPROPERTY_TYPE_GET, answer.bytes.data(), size, &answer.reported);
        return answer;
    }
    // A PCM render instance of the analog wave filter opens and runs.
    NTSTATUS RenderPinRuns() {
        auto filter = OpenFilter(u"AA_Wave");
        if (filter == nullptr) return STATUS_UNSUCCESSFUL;
        const PCFILTER_DESCRIPTOR *d = filter->Descriptor();
        ULONG pin = ULONG(-1);
        for (ULONG i = 0; i < d->PinCount && pin == ULONG(-1); ++i) {
            const KSPIN_DESCRIPTOR &k = d->Pins[i].KsPinDescriptor;
            if (k.DataFlow == KSPIN_DATAFLOW_IN && k.Communication == KSPIN_COMMUNICATION_SINK) pin = i;
        }
        if (pin == ULONG(-1)) return STATUS_NOT_FOUND;
        KSDATAFORMAT_WAVEFORMATEX f = testnodes::KsPcm(48000, 16, 2);
        std::unique_ptr<pcsim::KsPin> opened;
        NTSTATUS status = filter->OpenPin(pin, &f.DataFormat, &opened);
        if (!NT_SUCCESS(status)) return status;
        opened->SetRenderSource([](BYTE *data, ULONG bytes) {
            std::memset(data, 0x11, bytes);
            return bytes;
        });
        status = opened->SetState(KSSTATE_PAUSE);
        if (NT_SUCCESS(status)) status = opened->SetState(KSSTATE_RUN);
        scheduler_.Advance(20 * machine::kMillisecond);
        if (NT_SUCCESS(status) && opened->BytesMoved() == 0) status = STATUS_UNSUCCESSFUL;
        return status;
    }
    // A 4-byte "Settings" value; all ones when it is absent.
    ULONG StoredUlong(const std::u16string &name) {
        auto value = Setting(name);
        ULONG v = 0xFFFFFFFF;
        if (value.has_value() && value->data.size() >= 4) std::memcpy(&v, value->data.data(), 4);
        return v;
    }

    std::vector<std::unique_ptr<UserKsClient>> clients_;
};

// Items whose GET answers fewer bytes than the caller's buffer, or a record with fields a client
// does not look at; before the fix they reported the buffer's size, or record bytes they never
// wrote. The analog topology's private set, and the wave-in and converter topologies' sets.
struct HonestGetCase {
    const char *name;
    ULONG id;
    ULONG size;    // the caller's buffer
    ULONG answer;  // the bytes a GET answers
    Bytes select;  // a SET sent first (empty: none)
    const char16_t *filter = u"AA_Topology";
    const GUID *set = &DriverControlPropertySet;
};

class HonestGets : public UserControlRequests, public ::testing::WithParamInterface<HonestGetCase> {};

TEST_P(HonestGets, AGetReportsExactlyTheBytesItWrote) {
    const HonestGetCase &c = GetParam();
    Plug();
    Preset(u"User_Bass", 7);  // what items 37 and 106 read after their name is set
    Preset(u"ConvMiniport", 1);
    Preset(u"WaveInMiniport", 1);
    Start();
    UserKsClient panel("panel.exe", CardFilterPath(c.filter));
    ASSERT_EQ(panel.Opened(), STATUS_SUCCESS);
    auto send = [&](ULONG verb, Bytes *value, ULONG_PTR *reported) {
        KSPROPERTY request = {*c.set, c.id, verb};
        return panel.Request(&request, sizeof(request), value->data(), ULONG(value->size()), reported);
    };
    if (!c.select.empty()) {
        Bytes select = c.select;
        ULONG_PTR ignored = 0;
        ASSERT_EQ(send(KSPROPERTY_TYPE_SET, &select, &ignored), STATUS_SUCCESS);
    }
    // The same question twice with complementary fills: a byte the driver wrote cannot match both.
    auto get = [&](UCHAR fill) {
        GetAnswer answer = {STATUS_SUCCESS, 0, Bytes(c.size, fill)};
        answer.status = send(KSPROPERTY_TYPE_GET, &answer.bytes, &answer.reported);
        return answer;
    };
    const GetAnswer a = get(0xA5);
    const GetAnswer b = get(0x5A);
    ASSERT_EQ(a.status, STATUS_SUCCESS);
    ASSERT_EQ(b.status, STATUS_SUCCESS);
    EXPECT_EQ(a.reported, c.answer);
    EXPECT_EQ(b.reported, c.answer);
    for (ULONG i = 0; i < a.reported && i < c.size; ++i)
        EXPECT_FALSE(a.bytes[i] == 0xA5 && b.bytes[i] == 0x5A) << "byte " << i << " reported but never written";
    // Nothing past the answer is touched.
    for (ULONG i = c.answer; i < c.size; ++i) {
        ASSERT_EQ(a.bytes[i], 0xA5) << "byte " << i;
        ASSERT_EQ(b.bytes[i], 0x5A) << "byte " << i;
    }
}

Bytes Words(std::initializer_list<ULONG> words) {
    Bytes bytes;
    for (ULONG w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(UCHAR(w >> (8 * i)));
    return bytes;
}

Bytes VersionSelect(ULONG selector) {
    Bytes bytes(sizeof(ComponentVersionRecord), 0);
    std::memcpy(bytes.data(), &selector, 4);
    return bytes;
}

Bytes NamedSelect(const char *name) {
    Bytes bytes(sizeof(NamedSettingRecord), 0);
    std::memcpy(bytes.data(), name, std::strlen(name));
    LONG value = 7;
    std::memcpy(bytes.data() + 256, &value, 4);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Items, HonestGets,
    ::testing::Values(HonestGetCase{"ChannelVolumeWithAMebibyte", ChannelVolumeProperty, 1u << 20, 32, {}},
                      HonestGetCase{"ChannelStatusTable", 43, 256, 16 + 12 * 6, {}},
                      HonestGetCase{"ChannelFlagsTable", 42, 256, 16 + 12 * 6, {}},
                      HonestGetCase{"NamedSetting", NamedSettingProperty, 300, 260, NamedSelect("Bass")},
                      HonestGetCase{"WideNamedSetting", WideNamedSettingProperty, 300, 260, NamedSelect("Bass")},
                      HonestGetCase{"PanelPolicy", PanelPolicyProperty, 64, 12, {}},
                      HonestGetCase{"ChannelSwap", ChannelSwapProperty, 64, 6, {}},
                      HonestGetCase{"SpeakerSettings", SpeakerSettingsProperty, 64, 12, {}},
                      HonestGetCase{"ComponentVersion", ComponentVersionProperty, 128, 68, VersionSelect(9)},
                      HonestGetCase{"MonitorFormat", MonitorFormatProperty, 64, 18, {}},
                      HonestGetCase{"HeadphoneVirtualizer", DolbyHeadphoneProperty, 64, 8, {}},
                      HonestGetCase{"SpeakerVirtualizer", DolbyVirtualSpeakerProperty, 64, 8, {}},
                      HonestGetCase{"WaveInNamedSetting", NamedSettingProperty, 300, 260, NamedSelect("Bass"),
                                    u"WI_Topology", &WaveInControlPropertySet},
                      HonestGetCase{"WaveInWideNamedSetting", WideNamedSettingProperty, 300, 260, NamedSelect("Bass"),
                                    u"WI_Topology", &WaveInControlPropertySet},
                      HonestGetCase{"WaveInComponentVersion", ComponentVersionProperty, 128, 68, VersionSelect(9),
                                    u"WI_Topology", &WaveInControlPropertySet},
                      HonestGetCase{"ConverterNamedSetting", NamedSettingProperty, 300, 260, NamedSelect("Bass"),
                                    u"CP_Topology", &ConverterControlPropertySet},
                      HonestGetCase{"ConverterWideNamedSetting", WideNamedSettingProperty, 300, 260,
                                    NamedSelect("Bass"), u"CP_Topology", &ConverterControlPropertySet},
                      HonestGetCase{"ConverterComponentVersion", ComponentVersionProperty, 128, 68, VersionSelect(9),
                                    u"CP_Topology", &ConverterControlPropertySet}),
    [](const ::testing::TestParamInfo<HonestGetCase> &info) { return std::string(info.param.name); });

TEST_F(UserControlRequests, AGetOfTheComponentVersionCarriesItsSelector) {
    Start();
    UserKsClient &panel = Client("panel.exe");
    Bytes select = VersionSelect(9);
    ASSERT_EQ(panel.Control(ComponentVersionProperty, KSPROPERTY_TYPE_SET, select.data(), 68), STATUS_SUCCESS);
    const GetAnswer a = Get(panel, ComponentVersionProperty, 68, 0xA5);
    ASSERT_EQ(a.status, STATUS_SUCCESS);
    ComponentVersionRecord record;
    std::memcpy(&record, a.bytes.data(), sizeof(record));
    EXPECT_EQ(record.Selector, 9u);
    EXPECT_STREQ(record.Text, "KLEVRA.SYS");
}

TEST_F(UserControlRequests, ARefusedKaraokeGetLeavesThePendingSelection) {
    Start();
    UserKsClient &panel = Client("panel.exe");
    // A selection no accessor answers: every GET is refused while it is pending...
    Bytes select = Words({0x80000000u | 99, 0});
    ASSERT_EQ(panel.Control(KaraokeProperty, KSPROPERTY_TYPE_SET, select.data(), 8), STATUS_SUCCESS);
    for (int i = 0; i < 2; ++i) {
        Bytes caller = Words({0, 0});  // a selector of the caller's own that would be answered
        ULONG_PTR reported = 99;
        EXPECT_FALSE(NT_SUCCESS(panel.Control(KaraokeProperty, KSPROPERTY_TYPE_GET, caller.data(), 8, &reported)))
            << "GET " << i << " was answered although the pending selection is not";
        EXPECT_EQ(reported, 0u);
    }
    // ...and the caller's own selector is answered once nothing is pending.
    Bytes answerable = Words({0x80000000u | 0, 0});
    ASSERT_EQ(panel.Control(KaraokeProperty, KSPROPERTY_TYPE_SET, answerable.data(), 8), STATUS_SUCCESS);
    Bytes caller = Words({0, 0});
    EXPECT_EQ(panel.Control(KaraokeProperty, KSPROPERTY_TYPE_GET, caller.data(), 8), STATUS_SUCCESS);
    EXPECT_EQ(panel.Control(KaraokeProperty, KSPROPERTY_TYPE_GET, caller.data(), 8), STATUS_SUCCESS);
}

TEST_F(UserControlRequests, ARefusedHdmiModeLeavesTheCentreBassExchange) {
    Start("A");  // no HDMI: the adapter refuses the mode
    UserKsClient &panel = Client("panel.exe");
    SpeakerSettingsItem speaker = {};
    ASSERT_EQ(panel.Control(SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &speaker, 12), STATUS_SUCCESS);
    ASSERT_EQ(speaker.CenterBassXchg, 0);
    ULONG mode[3] = {1, 0, 0};
    EXPECT_FALSE(NT_SUCCESS(panel.Control(HdmiModeProperty, KSPROPERTY_TYPE_SET, mode, 12)));
    ASSERT_EQ(panel.Control(SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &speaker, 12), STATUS_SUCCESS);
    EXPECT_EQ(speaker.CenterBassXchg, 0);
}

struct SpeakerCase {
    const char *Name;
    LONG ListenerMode;
    LONG SpeakerConfig;
    bool Accepted;
};

class SpeakerValues : public UserControlRequests, public ::testing::WithParamInterface<SpeakerCase> {};

TEST_P(SpeakerValues, OnlyALegalSpeakerSettingIsStored) {
    const SpeakerCase &c = GetParam();
    Start();
    UserKsClient &panel = Client("panel.exe");
    SpeakerSettingsItem before = {};
    ASSERT_EQ(panel.Control(SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &before, 12), STATUS_SUCCESS);
    const ULONG storedConfig = StoredUlong(u"SpeakerConfig");
    SpeakerSettingsItem value = before;
    value.ListenerMode = c.ListenerMode;
    value.SpeakerConfig = c.SpeakerConfig;
    const NTSTATUS status = panel.Control(SpeakerSettingsProperty, KSPROPERTY_TYPE_SET, &value, 12);
    SpeakerSettingsItem after = {};
    ASSERT_EQ(panel.Control(SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &after, 12), STATUS_SUCCESS);
    if (c.Accepted) {
        EXPECT_EQ(status, STATUS_SUCCESS);
        EXPECT_EQ(after.SpeakerConfig, c.SpeakerConfig);
        EXPECT_EQ(StoredUlong(u"SpeakerConfig"), ULONG(c.SpeakerConfig));
    } else {
        EXPECT_EQ(status, STATUS_INVALID_PARAMETER);
        EXPECT_EQ(after.SpeakerConfig, before.SpeakerConfig);
        EXPECT_EQ(after.ListenerMode, before.ListenerMode);
        EXPECT_EQ(StoredUlong(u"SpeakerConfig"), storedConfig);
    }
    EXPECT_EQ(RenderPinRuns(), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SpeakerValues,
    ::testing::Values(SpeakerCase{"Headphones", 1, 1, true}, SpeakerCase{"Quad", 0, 3, true},
                      SpeakerCase{"FiveOne", 1, 6, true}, SpeakerCase{"SevenOne", 0, 7, true},
                      SpeakerCase{"SixChannelLayout20", 1, 20, true}, SpeakerCase{"ConfigZero", 1, 0, false},
                      SpeakerCase{"ConfigTwo", 1, 2, true}, SpeakerCase{"ConfigEight", 1, 8, false},
                      SpeakerCase{"ConfigHighBits", 1, 0x140004, false},
                      SpeakerCase{"ConfigHuge", 1, 0x7FFFFFFF, false}, SpeakerCase{"ListenerModeTwo", 2, 4, false},
                      SpeakerCase{"ListenerModeNegative", -1, 4, false}),
    [](const ::testing::TestParamInfo<SpeakerCase> &info) { return std::string(info.param.Name); });

TEST_F(UserControlRequests, AStartTakesTheDefaultForAnIllegalStoredSpeakerSetting) {
    Plug();
    Preset(u"SpeakerConfig", 0x7FFFFFFF);
    Preset(u"ListenerMode", 9);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    UserKsClient &panel = Client("panel.exe");
    SpeakerSettingsItem speaker = {};
    ASSERT_EQ(panel.Control(SpeakerSettingsProperty, KSPROPERTY_TYPE_GET, &speaker, 12), STATUS_SUCCESS);
    EXPECT_EQ(speaker.SpeakerConfig, 4);
    EXPECT_EQ(speaker.ListenerMode, 1);
    EXPECT_EQ(RenderPinRuns(), STATUS_SUCCESS);
    // And the user can choose again.
    speaker.SpeakerConfig = 6;
    EXPECT_EQ(panel.Control(SpeakerSettingsProperty, KSPROPERTY_TYPE_SET, &speaker, 12), STATUS_SUCCESS);
    EXPECT_EQ(StoredUlong(u"SpeakerConfig"), 6u);
}

// ---- Event registrations (item 109) ----

const ULONG kRegistrationItem = ControlItem::EventRegistrationProperty;

::EventRegistrationProperty Registration(HANDLE event, ULONG flag, ULONG kind = kEventKindJackSense) {
    return {ULONGLONG(ULONG_PTR(event)), flag, 0, kind, kEventGroupDevice};
}

TEST_F(UserControlRequests, OnlyTheRegisteringProcessRemovesItsRegistration) {
    Start();
    UserKsClient &panel = Client("panel.exe");
    UserKsClient &other = Client("other.exe");
    HANDLE event = panel.NewEvent();
    auto value = Registration(event, 1);
    ASSERT_EQ(panel.Control(kRegistrationItem, KSPROPERTY_TYPE_SET, &value, 24), STATUS_SUCCESS);
    // Another process sends the same value to remove it: that handle means nothing there.
    auto removal = Registration(event, 0);
    EXPECT_EQ(other.Control(kRegistrationItem, KSPROPERTY_TYPE_SET, &removal, 24), STATUS_SUCCESS);
    Record()->EventList->SignalEvents(kEventGroupDevice, kEventKindJackSense);
    EXPECT_TRUE(panel.TakeSignal(event));
    // The owner removes it.
    ASSERT_EQ(panel.Control(kRegistrationItem, KSPROPERTY_TYPE_SET, &removal, 24), STATUS_SUCCESS);
    Record()->EventList->SignalEvents(kEventGroupDevice, kEventKindJackSense);
    EXPECT_FALSE(panel.TakeSignal(event));
}

TEST_F(UserControlRequests, RegistrationsAreBoundedPerProcessAndForTheCard) {
    Start();
    const uint64_t before = km::pool::LiveBlocks(kNotifyEventPoolTag);
    UserKsClient &flood = Client("flood.exe");
    HANDLE event = flood.NewEvent();
    auto value = Registration(event, 1);
    ULONG accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        const NTSTATUS status = flood.Control(kRegistrationItem, KSPROPERTY_TYPE_SET, &value, 24);
        if (NT_SUCCESS(status)) {
            ++accepted;
        } else {
            ASSERT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
        }
    }
    EXPECT_EQ(accepted, kMaxEventRegistrationsPerProcess);
    EXPECT_LE(km::pool::LiveBlocks(kNotifyEventPoolTag) - before, 2u * kMaxEventRegistrationsPerProcess);

    // Other processes still register, up to the card's bound.
    ULONG others = 0;
    for (ULONG p = 0; p * kMaxEventRegistrationsPerProcess < kMaxEventRegistrations + 1; ++p) {
        UserKsClient &client = Client("client.exe");
        HANDLE own = client.NewEvent();
        auto mine = Registration(own, 1);
        for (ULONG i = 0; i < kMaxEventRegistrationsPerProcess; ++i)
            if (NT_SUCCESS(client.Control(kRegistrationItem, KSPROPERTY_TYPE_SET, &mine, 24))) ++others;
    }
    EXPECT_EQ(accepted + others, kMaxEventRegistrations);
}

TEST_F(UserControlRequests, ARegistrationGoesWithItsProcess) {
    Start();
    const uint64_t before = km::pool::LiveBlocks(kNotifyEventPoolTag);
    auto asio = std::make_unique<UserKsClient>("host.exe", CardFilterPath(u"AA_Topology"));
    ASSERT_EQ(asio->Opened(), STATUS_SUCCESS);
    HANDLE handle = asio->NewEvent();
    for (ULONG kind : {8u, 9u, 10u}) {
        auto value = Registration(handle, 1, kind);
        ASSERT_EQ(asio->Control(kRegistrationItem, KSPROPERTY_TYPE_SET, &value, 24), STATUS_SUCCESS);
    }
    PKEVENT event = km::io::ReferenceUserEvent(asio->Process(), handle);
    ASSERT_NE(event, nullptr);
    EXPECT_GT(km::pool::LiveBlocks(kNotifyEventPoolTag), before);

    asio->End();  // without unregistering or closing anything
    EXPECT_EQ(km::pool::LiveBlocks(kNotifyEventPoolTag), before);
    EXPECT_EQ(km::io::ReferenceCountOf(event), 1) << "the driver still holds the event of an ended process";
    ObDereferenceObject(event);
}

// ---- A start that cannot stream ----

class ChannelAllocationFails : public UserControlRequests, public ::testing::WithParamInterface<const char *> {};

TEST_P(ChannelAllocationFails, TheStartFailsAndLeavesNothing) {
    Plug();
    const uint64_t mark = km::pool::Mark();
    km::pool::FailTag(km::TagFromName(GetParam()));
    const uint64_t failed = km::pool::InjectedFailures();
    EXPECT_FALSE(NT_SUCCESS(Boot()));
    EXPECT_GT(km::pool::InjectedFailures(), failed);
    km::pool::ClearFaults();
    Remove();
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

// The channels' shared state, the bus-master channels and the virtual channels.
INSTANTIATE_TEST_SUITE_P(Tags, ChannelAllocationFails, ::testing::Values("bmst", "bm51", "vbm5"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_F(UserControlRequests, AStartedDeviceStreams) {
    Start();
    EXPECT_EQ(RenderPinRuns(), STATUS_SUCCESS);
}

}  // namespace
}  // namespace miniportstest
