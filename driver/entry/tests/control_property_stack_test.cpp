// The private control property set as a client reaches it: the whole driver started on the
// simulated card, the analog topology filter opened through the audio stack and KS property
// requests sent to it.
#include <gtest/gtest.h>

#include <cstring>

#include "control_item_request.h"
#include "control_property.h"
#include "core_fixture.h"
#include "km/io/user_client.h"
#include "machine/process.h"
#include "machine/card/boards.h"
#include "notify_event_list.h"
#include "portcls/audio_stack.h"

namespace {

using namespace ControlItem;

class ControlPropertyStack : public coretest::CoreMachine {
protected:
    // The driver as built, with its digital device.
    ControlPropertyStack() : CoreMachine("A") { coretest::g_standIns = false; }

    void Boot() {
        ASSERT_EQ(Load(), STATUS_SUCCESS);
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        ASSERT_EQ(pcsim::KsFilter::Open(Fdo(), u"AA_Topology", &filter_), STATUS_SUCCESS);
    }
    NTSTATUS Send(ULONG id, ULONG verb, void *value, ULONG size, ULONG *outSize = nullptr) {
        return testnodes::SendControlItem(*filter_, id, verb, value, size, outSize);
    }
    void TearDown() override { filter_.reset(); }

    std::unique_ptr<pcsim::KsFilter> filter_;
};

TEST_F(ControlPropertyStack, ACardIdentifiesItselfAndRefusesWhatTheSetDoesNotServe) {
    Boot();
    CardIdentityRecord id = {};
    ULONG size = 0;
    ASSERT_EQ(Send(CardIdentifyProperty, KSPROPERTY_TYPE_GET, &id, sizeof(id), &size), STATUS_SUCCESS);
    EXPECT_EQ(size, sizeof(id));
    EXPECT_EQ(id.VendorId, machine::card::kControllerVendorId);
    EXPECT_EQ(id.DeviceId, machine::card::kControllerDeviceId);
    EXPECT_EQ(id.SubsystemVendorId, card_->board().subsystem_vendor);
    EXPECT_EQ(id.SubsystemId, card_->board().subsystem_device);
    EXPECT_GT(id.ChipModel, 0);

    UCHAR buffer[32] = {};
    EXPECT_FALSE(NT_SUCCESS(Send(CardIdentifyProperty, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, buffer, 12)));
    EXPECT_FALSE(NT_SUCCESS(Send(CardIdentifyProperty, KSPROPERTY_TYPE_GET, buffer, 8)));
    EXPECT_FALSE(NT_SUCCESS(Send(27, KSPROPERTY_TYPE_GET, buffer, 4)));
    EXPECT_FALSE(NT_SUCCESS(Send(200, KSPROPERTY_TYPE_GET, buffer, 4)));
    ULONG version[2] = {};
    ASSERT_EQ(Send(InterfaceVersionProperty, KSPROPERTY_TYPE_GET, version, 8), STATUS_SUCCESS);
    EXPECT_EQ(version[0], 6u);
    EXPECT_EQ(version[1], 9u);
}

TEST_F(ControlPropertyStack, OutputItemsAndEffectItemsPersistUnderSettings) {
    Boot();
    ULONG rate[2] = {48000, 0};
    ASSERT_EQ(Send(OutputFormatProperty, KSPROPERTY_TYPE_SET, rate, 8), STATUS_SUCCESS);
    SpdifOutputItem spdif = {};
    spdif.Mode = kSpdifPcm48;
    ASSERT_EQ(Send(SpDigitalOutProperty, KSPROPERTY_TYPE_SET, &spdif, 12), STATUS_SUCCESS);
    LONG reverb[2] = {5, 2};
    ASSERT_EQ(Send(ReverbProperty, KSPROPERTY_TYPE_SET, reverb, 8), STATUS_SUCCESS);

    auto value = Setting(u"OutputFormat");
    ASSERT_TRUE(value.has_value());
    ULONG stored = 0;
    memcpy(&stored, value->data.data(), 4);
    EXPECT_EQ(stored, 48000u);
    value = Setting(u"SpDigitalOut");
    ASSERT_TRUE(value.has_value());
    memcpy(&stored, value->data.data(), 4);
    EXPECT_EQ(stored, ULONG(kSpdifPcm48));
    value = Setting(u"GlobalReverb");
    ASSERT_TRUE(value.has_value());
    LONG both[2];
    memcpy(both, value->data.data(), 8);
    EXPECT_EQ(both[0], 5);
    EXPECT_EQ(both[1], 2);

    // A restart reads them back.
    filter_.reset();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    removed_ = false, added_ = false;
    ASSERT_EQ(Start(), STATUS_SUCCESS);
    ASSERT_EQ(pcsim::KsFilter::Open(Fdo(), u"AA_Topology", &filter_), STATUS_SUCCESS);
    ULONG back[2] = {};
    ASSERT_EQ(Send(OutputFormatProperty, KSPROPERTY_TYPE_GET, back, 8), STATUS_SUCCESS);
    EXPECT_EQ(back[0], 48000u);
    SpdifOutputItem spdifBack = {};
    ASSERT_EQ(Send(SpDigitalOutProperty, KSPROPERTY_TYPE_GET, &spdifBack, 12), STATUS_SUCCESS);
    EXPECT_EQ(spdifBack.Mode, kSpdifPcm48);
    LONG reverbBack[2] = {};
    ASSERT_EQ(Send(ReverbProperty, KSPROPERTY_TYPE_GET, reverbBack, 8), STATUS_SUCCESS);
    EXPECT_EQ(reverbBack[0], 5);
    EXPECT_EQ(reverbBack[1], 2);
}

TEST_F(ControlPropertyStack, AProcessEventRegisteredThroughTheFilterIsSetByTheDriver) {
    Boot();
    machine::Process &panel = machine::ProcessTable::Current().Create("panel");
    {
        machine::ProcessScope scope(panel);
        HANDLE handle = km::io::CreateUserEvent(panel, true, false);
        ::EventRegistrationProperty value = {ULONGLONG(ULONG_PTR(handle)), 1, 0, kEventKindJackSense,
                                             kEventGroupDevice};
        ASSERT_EQ(Send(ControlItem::EventRegistrationProperty, KSPROPERTY_TYPE_SET, &value, 24), STATUS_SUCCESS);
        EXPECT_FALSE(NT_SUCCESS(Send(ControlItem::EventRegistrationProperty, KSPROPERTY_TYPE_SET, &value, 20)));
        ASSERT_NE(Record()->EventList, nullptr);
        Record()->EventList->SignalEvents(kEventGroupDevice, kEventKindJackSense);
        PKEVENT event = km::io::ReferenceUserEvent(panel, handle);
        ASSERT_NE(event, nullptr);
        EXPECT_NE(KeReadStateEvent(event), 0);
        ObDereferenceObject(event);
    }
    machine::ProcessTable::Current().End(panel);
}

}  // namespace
