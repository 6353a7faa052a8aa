// The converter device on the started card: created as the converter miniport creates it (with
// the card's adapter, a small stand-in for the converter miniport that records its handler
// registrations and hands out the analog device's record mixer and hook control, and the analog
// miniport's mutex), driven by user processes through IOCTL_CONVERTER_MANAGER and by converter
// streams through IConverterManager. The analog unit's playing half is a recording stand-in.
#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adapter_common.h"
#include "booted_card_fixture.h"
#include "converter_client.h"
#include "converter_device.h"
#include "kernel_rand.h"
#include "klevra_ioctl.h"
#include "km/control.h"
#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"
#include "render_stream_gain.h"
#include "settings_store.h"
#include "stream_node_interfaces.h"
#include "stub_miniport.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;
using Bytes = std::vector<uint8_t>;

// The analog unit's playing half: what it is told, in order.
class FakeFilter final : public IConverterUnit, public IConverterSettings, public IConverterSourceLink {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IConverterUnit || iid == IID_ISampleSource)
            *out = static_cast<IConverterUnit *>(this);
        else if (iid == IID_IConverterSettings)
            *out = static_cast<IConverterSettings *>(this);
        else if (iid == IID_ISourceLink)
            *out = static_cast<IConverterSourceLink *>(this);
        else
            return STATUS_INVALID_PARAMETER;
        ++refs;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    NTSTATUS Open(ULONG speed, const WAVEFORMATEX *format) override {
        log.push_back("Open");
        openSpeed = speed;
        openFormat = *format;
        return openAnswer;
    }
    NTSTATUS Close() override { return Note("Close"); }
    NTSTATUS Run() override { return Note("Run"); }
    NTSTATUS Stop() override { return Note("Stop"); }

    NTSTATUS HeadphoneParam(ULONG verb, DolbyHeadphone *r) override {
        if (verb == kConverterSet) headphone = *r;
        return Note(verb == kConverterSet ? "SetHeadphone" : "GetHeadphone");
    }
    NTSTATUS VirtualSpeakerParam(ULONG verb, DolbyVirtualSpeaker *r) override {
        if (verb == kConverterSet) speaker = *r;
        return Note(verb == kConverterSet ? "SetSpeaker" : "GetSpeaker");
    }
    NTSTATUS MatrixDecoderParam(ULONG verb, Pl2xParam *r) override {
        if (verb == kConverterSet) matrix = *r;
        return Note(verb == kConverterSet ? "SetMatrix" : "GetMatrix");
    }
    NTSTATUS CalviraParam(ULONG verb, PULONG v) override {
        if (verb == kConverterSet) calvira = *v;
        return Note(verb == kConverterSet ? "SetCalvira" : "GetCalvira");
    }
    NTSTATUS ChannelLevelParam(ULONG verb, ChannelLevelRecord *r) override {
        if (verb == kConverterSet) levels.push_back(*r);
        return Note(verb == kConverterSet ? "SetLevels" : "GetLevels");
    }
    NTSTATUS SetSource(PCONVERTERDATASOURCE) override { return STATUS_NOT_IMPLEMENTED; }

    NTSTATUS Note(const char *what) {
        log.push_back(what);
        return STATUS_SUCCESS;
    }
    // The calls named in log whose name starts with prefix, in order.
    std::vector<std::string> Calls(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const std::string &s : log)
            if (s.rfind(prefix, 0) == 0) out.push_back(s);
        return out;
    }

    long refs = 0;
    std::vector<std::string> log;
    NTSTATUS openAnswer = STATUS_SUCCESS;
    ULONG openSpeed = 0;
    WAVEFORMATEX openFormat = {};
    DolbyHeadphone headphone = {};
    DolbyVirtualSpeaker speaker = {};
    Pl2xParam matrix = {};
    ULONG calvira = 0;
    std::vector<ChannelLevelRecord> levels;
    // What the device handed to the filter's factory.
    PKSPIN_LOCK unitLock = nullptr;
    PPERIODICTIMER timer = nullptr;
    ULONG channelKind = ~0u;
};

FakeFilter *g_filter = nullptr;

}  // namespace
}  // namespace miniportstest

// The analog unit gets the test's filter when one is set; tests of other behaviours get the
// driver's own.
NTSTATUS WrapCreateVirtualSpeakerFilter(PADAPTERCOMMON, PKSPIN_LOCK, PKMUTEX, PPERIODICTIMER, ULONG, PCONVERTERUNIT *)
    __asm__("__wrap__Z26CreateVirtualSpeakerFilterP14IAdapterCommonPmP8_KMUTANTP14IPeriodicTimerjPP14IConverterUnit");
NTSTATUS RealCreateVirtualSpeakerFilter(PADAPTERCOMMON, PKSPIN_LOCK, PKMUTEX, PPERIODICTIMER, ULONG, PCONVERTERUNIT *)
    __asm__("__real__Z26CreateVirtualSpeakerFilterP14IAdapterCommonPmP8_KMUTANTP14IPeriodicTimerjPP14IConverterUnit");
NTSTATUS WrapCreateVirtualSpeakerFilter(PADAPTERCOMMON adapter, PKSPIN_LOCK lock, PKMUTEX mutex, PPERIODICTIMER timer,
                                        ULONG kind, PCONVERTERUNIT *unit) {
    miniportstest::FakeFilter *filter = miniportstest::g_filter;
    if (filter == nullptr) return RealCreateVirtualSpeakerFilter(adapter, lock, mutex, timer, kind, unit);
    filter->unitLock = lock;
    filter->timer = timer;
    filter->channelKind = kind;
    filter->AddRef();
    *unit = filter;
    return STATUS_SUCCESS;
}

namespace miniportstest {
namespace {

// The converter miniport as the device sees it.
class ConverterMiniport final : public StubMiniportInternal {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IMiniportInternal) {
            *out = static_cast<IMiniportInternal *>(this);
            return STATUS_SUCCESS;
        }
        // Forwarded to the analog miniport, as the converter miniport does.
        if ((iid == IID_IRecordMixer || iid == IID_IMiniportHookControl) && analog != nullptr)
            return analog->QueryInterface(iid, out);
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    NTSTATUS RegisterHandler(ULONG id, IDspObject *object, ULONG flag) override {
        // The miniport's memory runs out at the registration numbered refuseAt (from 1).
        if (++registrations == refuseAt) return STATUS_INSUFFICIENT_RESOURCES;
        object->AddRef();
        handlers.push_back({id, flag, object});
        return STATUS_SUCCESS;
    }

    // Lets the registered handlers go, as the miniport does when it goes away.
    void Clear() {
        for (const Handler &h : handlers) h.object->Release();
        handlers.clear();
    }
    IDspObject *Find(ULONG id) const {
        for (const Handler &h : handlers)
            if (h.id == id) return h.object;
        return nullptr;
    }

    struct Handler {
        ULONG id, flag;
        IDspObject *object;
    };
    std::vector<Handler> handlers;
    IMiniportInternal *analog = nullptr;
    ULONG registrations = 0;
    ULONG refuseAt = 0;
};

const ULONG kAnalogDataBytes = (kConverterAnalogCaptureBytes - 32) / 1200 * 1200;
const ULONG kDigitalDataBytes = 7200;

class ConverterDevice : public BootedCard {
protected:
    ~ConverterDevice() override {
        ReleaseDevice();
        for (Client &c : clients_)
            if (c.handle != nullptr) km::io::UserClose(*c.process, c.handle);
        g_filter = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        KeInitializeMutex(&mutex_, 0);
        miniport_.analog = Analog();
        g_filter = &filter_;
    }

    NTSTATUS Create() {
        manager_ = nullptr;
        return CreateConverterDevice(Record()->Adapter, &miniport_, kDeviceSlotConverter, &mutex_, &manager_);
    }
    // The device goes away as when the converter miniport lets it go.
    void ReleaseDevice() {
        if (manager_ != nullptr) manager_->Release();
        manager_ = nullptr;
        miniport_.Clear();
    }
    IConverterSettings *Settings() {
        IConverterSettings *settings = nullptr;
        EXPECT_EQ(manager_->QueryInterface(IID_IConverterSettings, reinterpret_cast<PVOID *>(&settings)),
                  STATUS_SUCCESS);
        if (settings != nullptr) settings->Release();  // the device holds it
        return settings;
    }

    template <class T>
    void Conv(PCWSTR name, const T &value) {
        T copy = value;
        ASSERT_EQ(AccessSettingsValue(Fdo(), kSettingsWrite, L"Conv", name, REG_BINARY, &copy, sizeof(copy)),
                  STATUS_SUCCESS);
    }

    Client &NewClient(const char *name) {
        clients_.reserve(4);
        return clients_.emplace_back(OpenClient(name));
    }

    static ConverterUnitRequest UnitRequest(ULONG rate, USHORT channels = 2, USHORT bits = 16) {
        ConverterUnitRequest request = {};
        request.Format = testnodes::Pcm(rate, bits, channels);
        return request;
    }
    static const ConverterCaptureHeader *Header(const ConverterMapPayload &map) {
        return reinterpret_cast<const ConverterCaptureHeader *>(uintptr_t(map.UserAddress));
    }
    CAdapterCommon *Adapter() { return static_cast<CAdapterCommon *>(Record()->Adapter); }
    void Run(ULONG ms) { scheduler_.Advance(machine::Nanoseconds(ms) * kMillisecond); }

    static uint64_t ConverterBlocks() {
        uint64_t blocks = 0;
        for (ULONG tag : {kConverterDevicePoolTag, kConverterHandlerPoolTag, kConverterCapturePoolTag,
                          kConverterAnalogUnitPoolTag, kConverterDigitalUnitPoolTag})
            blocks += km::pool::LiveBlocks(tag);
        return blocks;
    }

    KMUTEX mutex_;
    FakeFilter filter_;
    ConverterMiniport miniport_;
    PCONVERTERMANAGER manager_ = nullptr;
    std::vector<Client> clients_;
};

TEST_F(ConverterDevice, StartsItsUnitsRegistersItsHandlersAndLeavesNothingBehind) {
    const int resolution = km::TimerResolutionRequests();
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    EXPECT_EQ(Record()->ConverterContext != nullptr, true);
    EXPECT_NE(Record()->ConverterHandler, nullptr);
    EXPECT_EQ(km::TimerResolutionRequests(), resolution + 1) << "a 2 ms resolution while the device lives";

    // The analog unit's filter plays on the device's channel kind, paced by the card's timer.
    EXPECT_EQ(filter_.channelKind, ULONG(kDeviceSlotConverter));
    EXPECT_NE(filter_.unitLock, nullptr);
    EXPECT_NE(filter_.timer, nullptr);

    std::vector<std::pair<ULONG, ULONG>> registered;
    for (const auto &h : miniport_.handlers) registered.push_back({h.id, h.flag});
    const std::vector<std::pair<ULONG, ULONG>> expected = {{29, 1}, {30, 1}, {31, 1}, {64, 1}, {20, 0}, {21, 0}};
    EXPECT_EQ(registered, expected) << "four property items, then the listeners of nodes 20 and 21";

    ConverterMixerConfig config = {};
    ASSERT_EQ(manager_->GetMixerConfig(&config), STATUS_SUCCESS);
    const ULONG defaults[13] = {3, 0x3FF, 0xF0, 0xF0, 0, 0, 0xE, 0x303, 6, 6, 6, 6, 0};
    EXPECT_EQ(std::memcmp(config.Word, defaults, sizeof(defaults)), 0);
    EXPECT_EQ(manager_->GetMixerConfig(nullptr), STATUS_UNSUCCESSFUL);

    // IOCTL_CONVERTER_CAPTURE has no handler, whatever the device holds.
    Client &client = NewClient("client.exe");
    Bytes capture = Request(kConverterOpenSession, 1, 8);
    ULONG_PTR returned = 99;
    EXPECT_EQ(client.Send(capture, &returned, IOCTL_CONVERTER_CAPTURE), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(returned, 0u);

    ReleaseDevice();
    EXPECT_EQ(Record()->ConverterHandler, nullptr);
    EXPECT_EQ(Record()->ConverterContext, nullptr);
    EXPECT_EQ(filter_.refs, 0) << "the unit let its filter go";
    EXPECT_EQ(ConverterBlocks(), 0u);
    EXPECT_EQ(km::TimerResolutionRequests(), resolution);
    Bytes late = Request(kConverterOpenSession, 1, 8);
    EXPECT_EQ(client.Send(late), STATUS_INVALID_PARAMETER) << "no handler once the device is gone";
}

TEST_F(ConverterDevice, AFailedStartLeavesNoDeviceAndNoHandler) {
    for (ULONG tag : {kConverterCapturePoolTag, kConverterHandlerPoolTag, kConverterDigitalUnitPoolTag,
                      kConverterDevicePoolTag}) {
        SCOPED_TRACE(tag);
        km::pool::FailTag(tag);
        EXPECT_NE(Create(), STATUS_SUCCESS);
        km::pool::ClearFaults();
        EXPECT_EQ(manager_, nullptr);
        EXPECT_EQ(Record()->ConverterHandler, nullptr);
        EXPECT_EQ(ConverterBlocks(), 0u);
        EXPECT_EQ(filter_.refs, 0);
    }
    ASSERT_EQ(Create(), STATUS_SUCCESS) << "the next connection step succeeds";
}

// A handler the miniport has no memory to register fails the device's creation: no device, no
// I/O control handler, and the handlers registered before it, which the miniport keeps, answer
// nothing instead of reaching the device that is gone.
TEST_F(ConverterDevice, ARegistrationShortOfMemoryFailsTheDeviceAndLeavesItsHandlersInert) {
    miniport_.refuseAt = 3;  // items 29 and 30 registered, item 31 refused
    EXPECT_EQ(Create(), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(manager_, nullptr);
    EXPECT_EQ(Record()->ConverterHandler, nullptr);
    ASSERT_EQ(miniport_.handlers.size(), 2u);
    IDspObject *matrix = miniport_.Find(29);
    ASSERT_NE(matrix, nullptr);
    Pl2xParam record = {};
    EXPECT_EQ(matrix->Get(&record, sizeof(record), nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(matrix->Set(&record, sizeof(record), nullptr), STATUS_UNSUCCESSFUL);

    miniport_.Clear();
    EXPECT_EQ(ConverterBlocks(), 0u) << "the handlers go with the miniport's references";
    miniport_.refuseAt = 0;
    ASSERT_EQ(Create(), STATUS_SUCCESS) << "the next connection step makes the device";
}

TEST_F(ConverterDevice, OneSessionAtATimeWithADrawnId) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    EXPECT_EQ(manager_->FreeUnitCount(), 0u) << "no session yet";

    Bytes reply;
    ASSERT_EQ(client.Open(8, &reply), STATUS_SUCCESS);
    EXPECT_NE(client.session, 0);
    EXPECT_EQ(GetAt<USHORT>(reply, 16), 2u) << "entry count";
    EXPECT_EQ(GetAt<USHORT>(reply, 18), 0u);
    EXPECT_EQ(GetAt<USHORT>(reply, 20), client.session);
    EXPECT_EQ(manager_->FreeUnitCount(), 1u);

    Client &other = NewClient("other.exe");
    EXPECT_EQ(other.Open(), STATUS_INVALID_PARAMETER) << "a second session";
    EXPECT_EQ(client.Close(USHORT(client.session + 1)), STATUS_INVALID_PARAMETER) << "another id";
    EXPECT_EQ(manager_->FreeUnitCount(), 1u);
    EXPECT_EQ(client.Close(client.session), STATUS_SUCCESS);
    EXPECT_EQ(manager_->FreeUnitCount(), 0u);
    EXPECT_EQ(client.Close(client.session), STATUS_INVALID_PARAMETER) << "already closed";

    // A payload of 4 bytes gets the entry count only; the id is still in the header.
    Bytes shortReply = Request(kConverterOpenSession, 1, 4);
    PutAt<ULONG>(shortReply, 20, 0xA5A5A5A5);
    ASSERT_EQ(other.Send(shortReply), STATUS_SUCCESS);
    EXPECT_NE(GetAt<USHORT>(shortReply, 2), 0u);
    EXPECT_EQ(GetAt<USHORT>(shortReply, 16), 2u);
    EXPECT_EQ(GetAt<ULONG>(shortReply, 20), 0xA5A5A5A5u);
    ASSERT_EQ(other.CloseAll(), STATUS_SUCCESS);

    // Ids come from the device's own generator: sixteen sessions in a row get sixteen different
    // non-zero ids, none of them the kernel rand() sequence that any driver code can advance.
    std::vector<USHORT> ids;
    for (int i = 0; i < 16; ++i) {
        srand(1);
        const USHORT fromRand = USHORT(rand());
        ASSERT_EQ(client.Open(), STATUS_SUCCESS);
        EXPECT_NE(client.session, 0u);
        EXPECT_NE(client.session, fromRand);
        ids.push_back(client.session);
        ASSERT_EQ(client.Close(client.session), STATUS_SUCCESS);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "no id repeats";
    EXPECT_GT(ids.back() - ids.front(), 0x4000) << "the ids spread over the 16-bit range";
}

TEST_F(ConverterDevice, RefusesMalformedAndOutOfTurnRequests) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    const USHORT id = client.session;
    struct Case {
        const char *what;
        Bytes request;
    };
    auto speed = [](ULONG op, ULONG value, ULONG payload = 4) {
        Bytes r = Request(kConverterSpeed, op, payload);
        PutAt<ULONG>(r, 16, value);
        return r;
    };
    const Case cases[] = {
        {"a buffer shorter than the header", Request(kConverterSpeed, 1, 0, 0, 0, 8)},
        {"a payload past the buffer", Request(kConverterSpeed, 1, 100, 0, 0, 32)},
        {"a map payload past the buffer", Request(kConverterEntryMap, 1, 24, id, 0, 30)},
        {"command 0", Request(0, 1, 4)},
        {"command 7", Request(7, 1, 4)},
        {"open with op 2", Request(kConverterOpenSession, 2, 8)},
        {"open while open", Request(kConverterOpenSession, 1, 8)},
        {"close with op 1", Request(kConverterCloseSession, 1, 0, id)},
        {"close all with op 1", Request(kConverterCloseAll, 1, 0)},
        {"speed with op 4", speed(4, 1)},
        {"speed with a 2-byte payload", speed(kConverterSpeedGet, 0, 2)},
        {"speed 3", speed(kConverterSpeedSet, 3)},
        {"speed 0", speed(kConverterSpeedSet, 0)},
        {"check speed 3", speed(kConverterSpeedCheck, 3)},
        {"map of entry 2 (the entry count)", Request(kConverterEntryMap, 1, 24, id, 2)},
        {"map with a stale session id", Request(kConverterEntryMap, 1, 24, USHORT(id + 1), 0)},
        {"map with a short payload", Request(kConverterEntryMap, 1, 16, id, 0)},
        {"unmap of an entry never mapped", Request(kConverterEntryUnmap, 2, 0, id, 1)},
        {"entry command 9 forwarded to the buffer", Request(9, 2, 0, id, 0)},
    };
    for (const Case &c : cases) {
        Bytes request = c.request;
        ULONG_PTR returned = 99;
        EXPECT_EQ(client.Send(request, &returned), STATUS_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(returned, 0u) << c.what;
    }
    ULONG value = 0;
    ASSERT_EQ(client.Speed(kConverterSpeedGet, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 2u) << "the speed stayed";
    EXPECT_FALSE(ConvValue<ULONG>(L"ConvSpeed").has_value());
    EXPECT_EQ(manager_->FreeUnitCount(), 1u) << "the session stayed open";
    EXPECT_EQ(client.process->ViewCount(), 0u);
}

TEST_F(ConverterDevice, SpeedIsReadSetCheckedAndKeptForTheNextStart) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    ULONG value = 0;
    ASSERT_EQ(client.Speed(kConverterSpeedGet, &value), STATUS_SUCCESS) << "no session needed";
    EXPECT_EQ(value, 2u);
    for (ULONG ok : {1u, 2u}) {
        value = ok;
        EXPECT_EQ(client.Speed(kConverterSpeedCheck, &value), STATUS_SUCCESS);
    }
    value = 1;
    ASSERT_EQ(client.Speed(kConverterSpeedSet, &value), STATUS_SUCCESS);
    EXPECT_EQ(ConvValue<ULONG>(L"ConvSpeed"), 1u);

    // The unit opens at the speed of the moment it is acquired.
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    const ConverterUnitRequest request = UnitRequest(48000);
    PCONVERTERUNIT unit = nullptr;
    ASSERT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_SUCCESS);
    EXPECT_EQ(filter_.openSpeed, 1u);
    EXPECT_EQ(filter_.openFormat.nSamplesPerSec, 48000u);
    manager_->ReleaseUnit(unit);
    unit->Release();

    ReleaseDevice();
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    ASSERT_EQ(client.Speed(kConverterSpeedGet, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 1u) << "read at start";
    ReleaseDevice();
    Conv<ULONG>(L"ConvSpeed", 5);
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    ASSERT_EQ(client.Speed(kConverterSpeedGet, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 2u) << "a stored 5 is not taken";
}

TEST_F(ConverterDevice, VirtualiserRecordsArePushedStoredAndDecideTheSpeakerForm) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    IConverterSettings *settings = Settings();
    filter_.log.clear();

    DolbyVirtualSpeaker speaker = {1, {}, 5};
    ASSERT_EQ(settings->VirtualSpeakerParam(kConverterSet, &speaker), STATUS_SUCCESS);
    EXPECT_EQ(filter_.speaker.Mode, 5u) << "pushed to the analog unit";
    EXPECT_EQ(ConvValue<ULONG>(L"ConvSpeaker"), 4u);
    DolbyHeadphone headphone = {1, {}, 2};
    ASSERT_EQ(settings->HeadphoneParam(kConverterSet, &headphone), STATUS_SUCCESS);
    EXPECT_EQ(filter_.headphone.Room, 2u);
    EXPECT_EQ(ConvValue<ULONG>(L"ConvSpeaker"), 1u) << "the headphone switched on";
    auto stored = ConvValue<DolbyHeadphone>(L"DolbyHeadphone");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->Enable, 1u);
    EXPECT_EQ(stored->Room, 2u);
    headphone.Enable = 0;
    ASSERT_EQ(settings->HeadphoneParam(kConverterSet, &headphone), STATUS_SUCCESS);
    EXPECT_EQ(ConvValue<ULONG>(L"ConvSpeaker"), 4u) << "off while the virtual speaker is on";

    DolbyHeadphone got = {};
    ASSERT_EQ(settings->HeadphoneParam(kConverterGet, &got), STATUS_SUCCESS);
    EXPECT_EQ(got.Room, 2u);
    EXPECT_EQ(got.Enable, 0u);

    Pl2xParam matrix = {1, 3, 4, 2, 1};
    ASSERT_EQ(settings->MatrixDecoderParam(kConverterSet, &matrix), STATUS_SUCCESS);
    EXPECT_EQ(filter_.matrix.Mode, 3u);
    auto storedMatrix = ConvValue<Pl2xParam>(L"Pl2xParam");
    ASSERT_TRUE(storedMatrix.has_value());
    EXPECT_EQ(std::memcmp(&*storedMatrix, &matrix, sizeof(matrix)), 0);
    ULONG calvira = 7;
    ASSERT_EQ(settings->CalviraParam(kConverterSet, &calvira), STATUS_SUCCESS);
    EXPECT_EQ(filter_.calvira, 7u);
    EXPECT_EQ(ConvValue<ULONG>(L"CalviraParams"), 7u);

    // Channel levels of kind 0 and 1 are kept and pushed, not stored.
    ChannelLevelRecord levels = {};
    levels.Selector = 1;
    levels.Value[0] = 0.5f;
    ASSERT_EQ(settings->ChannelLevelParam(kConverterSet, &levels), STATUS_SUCCESS);
    ASSERT_FALSE(filter_.levels.empty());
    EXPECT_EQ(filter_.levels.back().Value[0], 0.5f);
    ChannelLevelRecord back = {};
    back.Selector = 1;
    ASSERT_EQ(settings->ChannelLevelParam(kConverterGet, &back), STATUS_SUCCESS);
    EXPECT_EQ(back.Value[0], 0.5f);
    back.Selector = 0;
    ASSERT_EQ(settings->ChannelLevelParam(kConverterGet, &back), STATUS_SUCCESS);
    EXPECT_EQ(back.Value[0], 1.0f) << "kind 0 keeps its unity default";
}

TEST_F(ConverterDevice, OutOfRangeRecordsAreRefusedAndChangeNothing) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    IConverterSettings *settings = Settings();
    DolbyHeadphone headphone = {1, {}, 1};
    ASSERT_EQ(settings->HeadphoneParam(kConverterSet, &headphone), STATUS_SUCCESS);
    const size_t pushes = filter_.log.size();

    struct Case {
        const char *what;
        std::function<NTSTATUS()> call;
    };
    DolbyHeadphone room4 = {1, {}, 4};
    DolbyVirtualSpeaker mode3 = {1, {}, 3};
    DolbyVirtualSpeaker mode7 = {1, {}, 7};
    ChannelLevelRecord kind2 = {};
    kind2.Selector = 2;
    ULONG value = 1;
    const Case cases[] = {
        {"room 4", [&] { return settings->HeadphoneParam(kConverterSet, &room4); }},
        {"mode 3", [&] { return settings->VirtualSpeakerParam(kConverterSet, &mode3); }},
        {"mode 7", [&] { return settings->VirtualSpeakerParam(kConverterSet, &mode7); }},
        {"verb 3", [&] { return settings->HeadphoneParam(3, &headphone); }},
        {"verb 0", [&] { return settings->CalviraParam(0, &value); }},
        {"null headphone", [&] { return settings->HeadphoneParam(kConverterSet, nullptr); }},
        {"null matrix", [&] { return settings->MatrixDecoderParam(kConverterGet, nullptr); }},
        {"levels of kind 2", [&] { return settings->ChannelLevelParam(kConverterSet, &kind2); }},
        {"levels of kind 2 read", [&] { return settings->ChannelLevelParam(kConverterGet, &kind2); }},
    };
    for (const Case &c : cases) EXPECT_EQ(c.call(), STATUS_INVALID_PARAMETER) << c.what;
    EXPECT_EQ(filter_.log.size(), pushes) << "nothing pushed";
    auto stored = ConvValue<DolbyHeadphone>(L"DolbyHeadphone");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->Room, 1u);
    EXPECT_FALSE(ConvValue<DolbyVirtualSpeaker>(L"DolbyVirtualSpeaker").has_value() &&
                 ConvValue<DolbyVirtualSpeaker>(L"DolbyVirtualSpeaker")->Mode != 6)
        << "only the start's value";

    // A feature mask without the virtual headphone refuses its records.
    ReleaseDevice();
    ConverterMixerConfig config = {{3, 0x3FF, 0xF0, 0xF0, 0, 0, 0x6, 0x303, 6, 6, 6, 6, 0}};
    Conv(L"MixerConfig", config);
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    settings = Settings();
    DolbyHeadphone got = {};
    EXPECT_EQ(settings->HeadphoneParam(kConverterGet, &got), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(settings->HeadphoneParam(kConverterSet, &headphone), STATUS_INVALID_PARAMETER);
    DolbyVirtualSpeaker speaker = {};
    EXPECT_EQ(settings->VirtualSpeakerParam(kConverterGet, &speaker), STATUS_SUCCESS);
}

struct ReloadCase {
    ULONG convSpeaker;
    const char *lastApplied;  // the record the units get last
};

class ConverterReload : public ConverterDevice, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ConverterReload, StoredRecordsAreNormalisedAndAppliedInTheStoredOrder) {
    const ReloadCase &c = GetParam();
    Conv<ULONG>(L"ConvSpeaker", c.convSpeaker);
    Conv(L"DolbyHeadphone", DolbyHeadphone{5, {}, 9});
    Conv(L"DolbyVirtualSpeaker", DolbyVirtualSpeaker{2, {}, 1});
    Conv(L"Pl2xParam", Pl2xParam{1, 3, 5, 2, 1});
    Conv<ULONG>(L"CalviraParams", 3);
    Conv<ULONG>(L"VirtConnID", 0x10005);
    ASSERT_EQ(Create(), STATUS_SUCCESS);

    const std::vector<std::string> sets = filter_.Calls("Set");
    ASSERT_GE(sets.size(), 4u);
    EXPECT_EQ(sets[1], c.lastApplied) << "the second virtualiser record";
    EXPECT_EQ(sets[2], "SetMatrix");
    EXPECT_EQ(sets[3], "SetCalvira");
    EXPECT_EQ(filter_.headphone.Enable, 1u) << "enable normalised";
    EXPECT_EQ(filter_.headphone.Room, 3u) << "room 9 becomes 3";
    EXPECT_EQ(filter_.speaker.Enable, 1u);
    EXPECT_EQ(filter_.speaker.Mode, 6u) << "mode 1 becomes 6";
    EXPECT_EQ(filter_.matrix.Dimension, 5u);
    EXPECT_EQ(filter_.calvira, 3u);
    EXPECT_EQ(ConvValue<ULONG>(L"ConvSpeaker"), c.convSpeaker) << "the form stays as stored";

    // "VirtConnID" 0x10005: a session with id 5 is open, held by no client: its id closes nothing
    // and maps nothing, and the first client to open a session takes it over with an id of its own.
    EXPECT_EQ(manager_->FreeUnitCount(), 1u);
    Client &client = NewClient("client.exe");
    EXPECT_EQ(client.Close(5), STATUS_INVALID_PARAMETER);
    client.session = 5;
    ConverterMapPayload map = {};
    EXPECT_EQ(client.Map(0, nullptr, &map), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(client.process->ViewCount(), 0u);
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    EXPECT_NE(client.session, 0u);
    EXPECT_EQ(manager_->FreeUnitCount(), 1u) << "the session stayed open throughout";
    Client &other = NewClient("other.exe");
    EXPECT_EQ(other.Open(), STATUS_INVALID_PARAMETER) << "now a client holds it";
    EXPECT_EQ(client.Close(client.session), STATUS_SUCCESS);
    EXPECT_EQ(manager_->FreeUnitCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Forms, ConverterReload,
                         ::testing::Values(ReloadCase{1, "SetHeadphone"}, ReloadCase{4, "SetSpeaker"}),
                         [](const auto &info) { return std::to_string(info.param.convSpeaker); });

TEST_F(ConverterDevice, TheAnalogUnitIsLentToOneStreamWhileASessionIsOpen) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    const ConverterUnitRequest request = UnitRequest(48000);
    PCONVERTERUNIT unit = nullptr;
    EXPECT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_UNSUCCESSFUL) << "no session";
    EXPECT_EQ(unit, nullptr);
    EXPECT_TRUE(filter_.Calls("Open").empty());

    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ASSERT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_SUCCESS);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(filter_.openSpeed, 2u);
    EXPECT_EQ(manager_->FreeUnitCount(), 0u);
    PCONVERTERUNIT second = nullptr;
    EXPECT_EQ(manager_->AcquireUnit(&request, &second), STATUS_UNSUCCESSFUL) << "already lent";

    // The unit answers the filter's interfaces for the stream.
    PVOID link = nullptr;
    ASSERT_EQ(unit->QueryInterface(IID_ISourceLink, &link), STATUS_SUCCESS);
    EXPECT_EQ(link, static_cast<IConverterSourceLink *>(&filter_));
    static_cast<PUNKNOWN>(link)->Release();
    PVOID other = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(unit->QueryInterface(IID_IMiniportInternal, &other), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(other, nullptr);

    // Closing the session leaves the lent unit with its stream.
    ASSERT_EQ(client.Close(client.session), STATUS_SUCCESS);
    ASSERT_EQ(unit->Run(), STATUS_SUCCESS);
    ASSERT_EQ(unit->Run(), STATUS_SUCCESS);
    EXPECT_EQ(filter_.Calls("Run").size(), 1u) << "a running unit is not started again";
    EXPECT_EQ(manager_->ReleaseUnit(unit), STATUS_SUCCESS);
    EXPECT_EQ(filter_.Calls("Stop").size(), 1u) << "closed units stop first";
    EXPECT_EQ(filter_.Calls("Close").size(), 1u);
    unit->Release();
    EXPECT_EQ(manager_->FreeUnitCount(), 0u) << "no session";
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    EXPECT_EQ(manager_->FreeUnitCount(), 1u);

    // A unit that cannot open stays free.
    filter_.openAnswer = STATUS_INSUFFICIENT_RESOURCES;
    EXPECT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(manager_->FreeUnitCount(), 1u);
}

TEST_F(ConverterDevice, WithoutTheAnalogUnitNoStreamIsServedAndEntryZeroIsEmpty) {
    Conv<ULONG>(L"AnalogConverter", 0);
    g_filter = nullptr;  // never asked for
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    Bytes reply;
    ASSERT_EQ(client.Open(8, &reply), STATUS_SUCCESS);
    EXPECT_EQ(GetAt<USHORT>(reply, 16), 1u) << "the digital unit only";
    EXPECT_EQ(manager_->FreeUnitCount(), 0u);
    const ConverterUnitRequest request = UnitRequest(48000);
    PCONVERTERUNIT unit = nullptr;
    EXPECT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_UNSUCCESSFUL);
    ConverterMapPayload map = {};
    EXPECT_EQ(client.Map(0, nullptr, &map), STATUS_INVALID_PARAMETER) << "entry 0 holds no buffer";
    EXPECT_EQ(client.Map(1, nullptr, &map), STATUS_INVALID_PARAMETER) << "entry 1 lies beyond the count";
    EXPECT_EQ(client.CloseAll(), STATUS_SUCCESS);
    EXPECT_EQ(manager_->FreeUnitCount(), 0u);
}

TEST_F(ConverterDevice, CheckFormatFollowsTheMixerConfigMasks) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    struct Case {
        ULONG rate;
        USHORT channels, bits;
        NTSTATUS expected;
    };
    const Case defaults[] = {
        {44100, 2, 16, STATUS_SUCCESS},     {48000, 2, 24, STATUS_SUCCESS},      {96000, 2, 16, STATUS_SUCCESS},
        {192000, 2, 24, STATUS_SUCCESS},    {32000, 2, 16, STATUS_UNSUCCESSFUL}, {48000, 2, 32, STATUS_UNSUCCESSFUL},
        {48000, 2, 8, STATUS_UNSUCCESSFUL}, {48000, 6, 16, STATUS_UNSUCCESSFUL}, {48000, 1, 16, STATUS_UNSUCCESSFUL},
    };
    for (const Case &c : defaults) {
        const ConverterUnitRequest r = UnitRequest(c.rate, c.channels, c.bits);
        EXPECT_EQ(manager_->CheckFormat(FALSE, &r.Format), c.expected) << c.rate << " " << c.channels << " " << c.bits;
    }
    EXPECT_EQ(manager_->CheckFormat(FALSE, nullptr), STATUS_UNSUCCESSFUL);

    ReleaseDevice();
    Conv(L"MixerConfig", ConverterMixerConfig{{3, 0x3FF, 0x20, 0xF0, 0, 0, 0xE, 0x3F3, 0xA, 6, 6, 6, 0}});
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    const Case stored[] = {
        {44100, 2, 16, STATUS_UNSUCCESSFUL}, {48000, 6, 32, STATUS_SUCCESS},      {48000, 4, 16, STATUS_UNSUCCESSFUL},
        {48000, 8, 16, STATUS_SUCCESS},      {48000, 2, 24, STATUS_UNSUCCESSFUL},
    };
    for (const Case &c : stored) {
        const ConverterUnitRequest r = UnitRequest(c.rate, c.channels, c.bits);
        EXPECT_EQ(manager_->CheckFormat(FALSE, &r.Format), c.expected) << c.rate << " " << c.channels << " " << c.bits;
    }
}

TEST_F(ConverterDevice, PowerStatesHoldTheTimerResolutionOnlyWhileWorking) {
    const int base = km::TimerResolutionRequests();
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    IAdapterPowerManagement *power = nullptr;
    ASSERT_EQ(manager_->QueryInterface(IID_IAdapterPowerManagement, reinterpret_cast<PVOID *>(&power)),
              STATUS_SUCCESS);
    for (ULONG state = 1; state <= 4; ++state) {
        POWER_STATE p = {};
        p.DeviceState = DEVICE_POWER_STATE(state);
        EXPECT_EQ(power->QueryPowerChangeState(p), (state == 1 || state == 4) ? STATUS_SUCCESS : STATUS_NOT_IMPLEMENTED)
            << state;
    }
    EXPECT_EQ(power->QueryDeviceCapabilities(nullptr), STATUS_SUCCESS);
    const struct {
        ULONG state;
        int requests;
    } steps[] = {{1, 1}, {3, 0}, {4, 0}, {3, 0}, {1, 1}, {1, 1}, {2, 0}};
    for (const auto &s : steps) {
        POWER_STATE p = {};
        p.DeviceState = DEVICE_POWER_STATE(s.state);
        power->PowerChangeState(p);
        EXPECT_EQ(km::TimerResolutionRequests(), base + s.requests) << "after state " << s.state;
    }
    power->Release();
    ReleaseDevice();
    EXPECT_EQ(km::TimerResolutionRequests(), base);
}

TEST_F(ConverterDevice, PropertyItemsAndMasterNodesReachTheSettings) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    filter_.levels.clear();

    // The registration query.
    IDspObject *item30 = miniport_.Find(30);
    ASSERT_NE(item30, nullptr);
    ULONG query[3] = {kHandlerIdentityQuery, 0, 0};
    ASSERT_EQ(item30->Get(query, sizeof(query), nullptr), STATUS_SUCCESS);
    EXPECT_EQ(query[1], 30u);
    EXPECT_EQ(query[2], kHandlerServesItem);

    struct Case {
        ULONG id;
        bool set;
        std::vector<ULONG> value;
        NTSTATUS expected;
    };
    const Case cases[] = {
        {30, true, {1, 2}, STATUS_SUCCESS},
        {30, false, {0, 0}, STATUS_SUCCESS},
        {30, true, {1}, STATUS_INVALID_PARAMETER},      // 4 bytes of an 8-byte record
        {31, true, {1, 3}, STATUS_INVALID_PARAMETER},   // mode 3
        {31, true, {1, 5}, STATUS_SUCCESS},
        {29, true, {1, 2, 3, 4}, STATUS_INVALID_PARAMETER},  // 16 of 20 bytes
        {29, true, {1, 2, 3, 4, 0}, STATUS_SUCCESS},
        {64, true, {9}, STATUS_SUCCESS},
        {64, false, {0}, STATUS_SUCCESS},
        {20, false, std::vector<ULONG>(8), STATUS_SUCCESS},
        {20, false, std::vector<ULONG>(7), STATUS_INVALID_PARAMETER},
        {21, true, std::vector<ULONG>(8), STATUS_SUCCESS},
    };
    for (const Case &c : cases) {
        std::vector<ULONG> value = c.value;
        IDspObject *handler = miniport_.Find(c.id);
        ASSERT_NE(handler, nullptr) << c.id;
        const ULONG size = ULONG(value.size() * 4);
        EXPECT_EQ(c.set ? handler->Set(value.data(), size, nullptr) : handler->Get(value.data(), size, nullptr),
                  c.expected)
            << c.id << (c.set ? " set " : " get ") << size;
        if (c.id == 30 && !c.set) {
            EXPECT_EQ(value, (std::vector<ULONG>{1, 2})) << "the record set before";
        }
        if (c.id == 64 && !c.set) {
            EXPECT_EQ(value[0], 9u);
        }
        if (c.id == 20 && !c.set && c.expected == STATUS_SUCCESS) {
            EXPECT_EQ(value, (std::vector<ULONG>{20, 2, 1, 0, 0xFFD30000, 0x30000, 0, 0}));
        }
    }
    EXPECT_EQ(ConvValue<ULONG>(L"CalviraParams"), 9u);

    // Master volume and mute drive the kind-0 channel levels, one record per side.
    IDspObject *volume = miniport_.Find(20);
    LONG left = -6 << 16;
    LONG right = -150 << 16;
    ASSERT_EQ(volume->SetValues(&left, &right, 20), STATUS_SUCCESS);
    ASSERT_EQ(filter_.levels.size(), 2u);
    EXPECT_EQ(filter_.levels[0].Selector, 0u);
    EXPECT_FLOAT_EQ(filter_.levels[0].Value[0], DbToLinearFloat(left));
    EXPECT_NEAR(filter_.levels[0].Value[0], std::pow(10.0, -6.0 / 20.0), 0.002);
    EXPECT_EQ(filter_.levels[0].Value[1], 1.0f) << "the right side comes with the second record";
    EXPECT_EQ(filter_.levels[1].Value[1], 0.0f) << "below -100 dB: silence";
    LONG mute = 1;
    ASSERT_EQ(miniport_.Find(21)->SetValues(nullptr, &mute, 21), STATUS_SUCCESS);
    ASSERT_EQ(filter_.levels.size(), 3u);
    EXPECT_EQ(filter_.levels[2].Mute[0], 0u);
    EXPECT_EQ(filter_.levels[2].Mute[1], 1u);
    EXPECT_FLOAT_EQ(filter_.levels[2].Value[0], DbToLinearFloat(left)) << "levels kept";
    EXPECT_EQ(item30->SetValues(&left, &right, 20), STATUS_NOT_IMPLEMENTED) << "items do not listen";
}

TEST_F(ConverterDevice, CaptureBlocksAreMappedIntoTheClientAndUnmappedThere) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    HANDLE event = km::io::CreateUserEvent(*client.process, false, false);

    ConverterMapPayload analog = {};
    ASSERT_EQ(client.Map(0, event, &analog), STATUS_SUCCESS);
    EXPECT_EQ(analog.BlockSize, kConverterAnalogCaptureBytes);
    ASSERT_TRUE(client.process->OwnsView(Header(analog)));
    EXPECT_EQ(Header(analog)->HeaderSize, 32u);
    EXPECT_EQ(Header(analog)->DataSize, kAnalogDataBytes);
    EXPECT_EQ(kAnalogDataBytes, 327600u);
    EXPECT_EQ(Header(analog)->WritePosition, 0u);
    ConverterMapPayload again = {};
    EXPECT_EQ(client.Map(0, event, &again), STATUS_INVALID_PARAMETER) << "mapped already";

    ConverterMapPayload digital = {};
    ASSERT_EQ(client.Map(1, nullptr, &digital), STATUS_SUCCESS) << "no event needed";
    EXPECT_EQ(digital.BlockSize, kConverterDigitalCaptureBytes);
    ASSERT_TRUE(client.process->OwnsView(Header(digital)));
    EXPECT_EQ(Header(digital)->DataSize, kDigitalDataBytes);
    EXPECT_EQ(client.process->ViewCount(), 2u);

    ASSERT_EQ(client.Unmap(1), STATUS_SUCCESS);
    EXPECT_EQ(client.process->ViewCount(), 1u);
    EXPECT_FALSE(client.process->OwnsView(Header(digital)));
    EXPECT_EQ(client.Unmap(1), STATUS_INVALID_PARAMETER) << "unmapped already";
    ASSERT_EQ(client.Map(1, nullptr, &digital), STATUS_SUCCESS) << "mapped again after the unmap";

    // Another process's "close all" ends nothing of this client's; the client's own removes its
    // views in its process and closes its session.
    Client &other = NewClient("other.exe");
    ASSERT_EQ(other.CloseAll(), STATUS_SUCCESS);
    EXPECT_EQ(client.process->ViewCount(), 2u);
    EXPECT_EQ(manager_->FreeUnitCount(), 1u);
    ASSERT_EQ(client.CloseAll(), STATUS_SUCCESS);
    EXPECT_EQ(client.process->ViewCount(), 0u);
    EXPECT_EQ(manager_->FreeUnitCount(), 0u) << "the session is closed";
    EXPECT_EQ(client.Map(0, event, &analog), STATUS_INVALID_PARAMETER) << "no session";

    // Views that are still mapped when the device goes away are removed with it.
    ASSERT_EQ(other.Open(), STATUS_SUCCESS);
    ASSERT_EQ(other.Map(0, nullptr, &analog), STATUS_SUCCESS);
    ASSERT_EQ(other.process->ViewCount(), 1u);
    ReleaseDevice();
    EXPECT_EQ(other.process->ViewCount(), 0u);
    EXPECT_EQ(ConverterBlocks(), 0u);
}

TEST_F(ConverterDevice, TheCleanUpOfTheSessionsHandleEndsItAndNoOtherHandlesDoes) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    Client &other = NewClient("other.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    HANDLE event = km::io::CreateUserEvent(*client.process, false, false);
    ConverterMapPayload analog = {}, digital = {};
    ASSERT_EQ(client.Map(0, event, &analog), STATUS_SUCCESS);
    ASSERT_EQ(client.Map(1, nullptr, &digital), STATUS_SUCCESS);
    PKEVENT kernelEvent = km::io::ReferenceUserEvent(*client.process, event);
    ASSERT_NE(kernelEvent, nullptr);
    const long withDevice = km::io::ReferenceCountOf(kernelEvent);

    ASSERT_EQ(km::io::UserClose(*other.process, other.handle), STATUS_SUCCESS);
    other.handle = nullptr;
    EXPECT_EQ(client.process->ViewCount(), 2u) << "another client's clean-up leaves this one's views";
    EXPECT_EQ(manager_->FreeUnitCount(), 1u);

    ASSERT_EQ(km::io::UserClose(*client.process, client.handle), STATUS_SUCCESS);
    client.handle = nullptr;
    EXPECT_EQ(client.process->ViewCount(), 0u) << "the client's blocks are unmapped in its process";
    EXPECT_EQ(km::io::ReferenceCountOf(kernelEvent), withDevice - 1) << "and its event let go";
    EXPECT_EQ(manager_->FreeUnitCount(), 0u) << "the session ended with its handle";
    Client &next = NewClient("next.exe");
    ASSERT_EQ(next.Open(), STATUS_SUCCESS) << "the next client opens one";
    ASSERT_EQ(next.Map(0, nullptr, &analog), STATUS_SUCCESS) << "and maps the block again";
    ObDereferenceObject(kernelEvent);
}

TEST_F(ConverterDevice, RunningTheUnitSetsTheClientsEventAndTheHeaderFlags) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    HANDLE event = km::io::CreateUserEvent(*client.process, true, false);
    ConverterMapPayload map = {};
    ASSERT_EQ(client.Map(0, event, &map), STATUS_SUCCESS);
    PKEVENT kernelEvent = km::io::ReferenceUserEvent(*client.process, event);
    ASSERT_NE(kernelEvent, nullptr);

    struct Case {
        ULONG rate, speed;
        ULONG headerRate;
    };
    const Case cases[] = {{44100, 1, 44100}, {44100, 2, 48000}, {96000, 1, 48000}, {48000, 2, 48000}};
    PCONVERTERUNIT unit = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate * 10 + c.speed);
        ULONG speed = c.speed;
        ASSERT_EQ(client.Speed(kConverterSpeedSet, &speed), STATUS_SUCCESS);
        const ConverterUnitRequest request = UnitRequest(c.rate);
        ASSERT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_SUCCESS);
        const ConverterCaptureHeader *header = Header(map);
        EXPECT_EQ(header->SampleRate, c.headerRate);
        EXPECT_EQ(header->Channels, 2u);
        EXPECT_EQ(header->BlockAlign, 4u);
        EXPECT_EQ(header->BitsPerSample, 16u);
        EXPECT_EQ(header->FormatTag, WAVE_FORMAT_PCM);
        // The analog device records the converter's source at the stream's rate times the speed.
        const ULONG recordRate = Adapter()->AdcFormat().nSamplesPerSec;
        EXPECT_EQ(recordRate, c.headerRate * c.speed);

        KeClearEvent(kernelEvent);
        ASSERT_EQ(unit->Run(), STATUS_SUCCESS);
        EXPECT_NE(KeReadStateEvent(kernelEvent), 0) << "set when capture starts";
        EXPECT_EQ(header->Running, 1u);
        EXPECT_EQ(header->Touched, 1u);
        ASSERT_EQ(unit->Stop(), STATUS_SUCCESS);
        EXPECT_EQ(header->Running, 0u);
        EXPECT_EQ(header->Touched, 1u);
        manager_->ReleaseUnit(unit);
        unit->Release();
    }
    ObDereferenceObject(kernelEvent);
    ASSERT_EQ(client.Unmap(0), STATUS_SUCCESS);
}

TEST_F(ConverterDevice, TheWritePositionFollowsTheRecordMixerAtTheConversionSpeed) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ConverterMapPayload map = {};
    ASSERT_EQ(client.Map(0, nullptr, &map), STATUS_SUCCESS);
    const ConverterCaptureHeader *header = Header(map);

    const ULONG kMs = 100;
    std::vector<double> advanced;
    for (ULONG speed : {1u, 2u}) {
        ULONG value = speed;
        ASSERT_EQ(client.Speed(kConverterSpeedSet, &value), STATUS_SUCCESS);
        const ConverterUnitRequest request = UnitRequest(48000);
        PCONVERTERUNIT unit = nullptr;
        ASSERT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_SUCCESS);
        ASSERT_EQ(unit->Run(), STATUS_SUCCESS);
        Run(20);  // the capture channel is under way
        const ULONG from = header->WritePosition;
        Run(kMs);
        const ULONG to = header->WritePosition;
        EXPECT_EQ(to % 4, 0u) << "whole frames";
        EXPECT_LT(to, kAnalogDataBytes);
        advanced.push_back(double((to + kAnalogDataBytes - from) % kAnalogDataBytes));
        ASSERT_EQ(unit->Stop(), STATUS_SUCCESS);
        const ULONG stopped = header->WritePosition;
        Run(20);
        EXPECT_EQ(header->WritePosition, stopped) << "deliveries while stopped are dropped";
        manager_->ReleaseUnit(unit);
        unit->Release();
    }
    // 48000 frames of 4 bytes a second at speed 1; twice as many at speed 2.
    const double expected = 48000.0 * 4 * kMs / 1000;
    EXPECT_NEAR(advanced[0], expected, expected * 0.1);
    EXPECT_NEAR(advanced[1], 2 * expected, expected * 0.2);
}

TEST_F(ConverterDevice, TheWritePositionWrapsToTheStartOfTheData) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    ConverterMapPayload map = {};
    ASSERT_EQ(client.Map(0, nullptr, &map), STATUS_SUCCESS);
    const ConverterCaptureHeader *header = Header(map);
    const ConverterUnitRequest request = UnitRequest(48000);
    PCONVERTERUNIT unit = nullptr;
    ASSERT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_SUCCESS);
    ASSERT_EQ(unit->Run(), STATUS_SUCCESS);
    Run(20);

    // At speed 2 the 327600-byte ring takes 384000 bytes a second: it wraps within a second.
    ULONG last = header->WritePosition;
    ULONG wraps = 0;
    double total = 0;
    for (int step = 0; step < 100; ++step) {
        Run(10);
        const ULONG now = header->WritePosition;
        ASSERT_LT(now, kAnalogDataBytes);
        ASSERT_EQ(now % 4, 0u);
        if (now < last) ++wraps;
        total += double((now + kAnalogDataBytes - last) % kAnalogDataBytes);
        last = now;
    }
    EXPECT_EQ(wraps, 1u);
    EXPECT_NEAR(total, 384000.0, 384000.0 * 0.05);
    manager_->ReleaseUnit(unit);
    unit->Release();
}

TEST_F(ConverterDevice, RemovalAfterUseLeavesNoAllocation) {
    ASSERT_EQ(Create(), STATUS_SUCCESS);
    Client &client = NewClient("client.exe");
    ASSERT_EQ(client.Open(), STATUS_SUCCESS);
    HANDLE event = km::io::CreateUserEvent(*client.process, false, false);
    ConverterMapPayload map = {};
    ASSERT_EQ(client.Map(0, event, &map), STATUS_SUCCESS);
    ASSERT_EQ(client.Map(1, event, &map), STATUS_SUCCESS);
    const ConverterUnitRequest request = UnitRequest(48000);
    PCONVERTERUNIT unit = nullptr;
    ASSERT_EQ(manager_->AcquireUnit(&request, &unit), STATUS_SUCCESS);
    ASSERT_EQ(unit->Run(), STATUS_SUCCESS);
    Run(10);
    // The stream lets its unit go without stopping it, then the miniport lets the device go.
    manager_->ReleaseUnit(unit);
    unit->Release();
    ReleaseDevice();
    EXPECT_EQ(client.process->ViewCount(), 0u);
    ASSERT_EQ(km::io::UserClose(*client.process, client.handle), STATUS_SUCCESS);
    client.handle = nullptr;
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(ConverterBlocks(), 0u);
    EXPECT_EQ(filter_.refs, 0);
}

}  // namespace
}  // namespace miniportstest
