#include "booted_card_fixture.h"
#include "wave_formats.h"
#include "played_channel.h"
#include "analog_miniport.h"

namespace miniportstest {

BootedCard::BootedCard() : session_(std::make_unique<klevra::sim::SimSession>()), scheduler_(session_->Scheduler()) {
    std::string error;
    EXPECT_TRUE(session_->Ready(&error)) << error;
    savedAnalog_ = g_analogPieces;
}

BootedCard::~BootedCard() {
    Remove();
    EXPECT_EQ(pcsim::LiveObjects(), 0u) << "PortCls objects left after removal";
    session_.reset();
    g_analogPieces = savedAnalog_;
    os_.reset();
}

void BootedCard::Plug(const char *board) {
    ASSERT_EQ(card_, nullptr) << "one card per test";
    std::string error;
    ASSERT_TRUE(session_->Plug(board != nullptr ? board : "", &error)) << error;
    card_ = &session_->Card();
}

void BootedCard::Preset(const std::u16string &name, ULONG value) {
    if (card_ == nullptr) Plug();
    EXPECT_TRUE(session_->Preset(name, value));
}

std::optional<machine::RegistryHive::Value> BootedCard::Setting(const std::u16string &name) {
    return session_->Setting(name);
}

NTSTATUS BootedCard::Boot() {
    if (card_ == nullptr) Plug();
    return session_->LoadAndStart();
}

NTSTATUS BootedCard::Remove() {
    return session_->Remove();
}

NTSTATUS BootedCard::SetDevicePower(DEVICE_POWER_STATE state) {
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(session_->Pdo());
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb = {};
    PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_POWER, top, nullptr, 0, nullptr, &done, &iosb);
    if (irp == nullptr) {
        ObDereferenceObject(top);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
    stack->MinorFunction = IRP_MN_SET_POWER;
    stack->Parameters.Power.Type = DevicePowerState;
    stack->Parameters.Power.State.DeviceState = state;
    NTSTATUS status = IoCallDriver(top, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = iosb.Status;
    }
    ObDereferenceObject(top);
    return status;
}

PDEVICE_OBJECT BootedCard::Fdo() {
    return session_->Fdo();
}

std::unique_ptr<pcsim::KsFilter> BootedCard::OpenFilter(const std::u16string &name) {
    std::unique_ptr<pcsim::KsFilter> filter;
    EXPECT_EQ(pcsim::KsFilter::Open(Fdo(), name, &filter), STATUS_SUCCESS);
    return filter;
}

void BootedCard::OpenAnalogFilters(std::unique_ptr<pcsim::KsFilter> *topology, std::unique_ptr<pcsim::KsFilter> *wave) {
    *topology = OpenFilter(u"AA_Topology");
    *wave = OpenFilter(u"AA_Wave");
    ASSERT_NE(*topology, nullptr);
    ASSERT_NE(*wave, nullptr);
}

ULONG BootedCard::SinkPin(pcsim::KsFilter &filter, KSPIN_DATAFLOW flow) {
    const PCFILTER_DESCRIPTOR *descriptor = filter.Descriptor();
    for (ULONG i = 0; i < descriptor->PinCount; ++i) {
        const KSPIN_DESCRIPTOR &pin = descriptor->Pins[i].KsPinDescriptor;
        if (pin.DataFlow == flow && pin.Communication == KSPIN_COMMUNICATION_SINK) return i;
    }
    return ULONG(-1);
}

void BootedCard::SetSpdifOutputMode(ULONG mode) {
    std::unique_ptr<pcsim::KsFilter> topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);
    SpdifOutputItem item = {};
    ASSERT_EQ(testnodes::SendControlItem(*topology, ControlItem::SpDigitalOutProperty, KSPROPERTY_TYPE_GET, &item,
                                         sizeof(item)),
              STATUS_SUCCESS);
    item.Mode = UCHAR(mode);
    ASSERT_EQ(testnodes::SendControlItem(*topology, ControlItem::SpDigitalOutProperty, KSPROPERTY_TYPE_SET, &item,
                                         sizeof(item)),
              STATUS_SUCCESS);
}

size_t BootedCard::FreeSlots(PPERIODICTIMER timer) {
    PeriodicTimerEntry entry = {0, nullptr, [](PVOID, PVOID, PVOID) { return STATUS_SUCCESS; }};
    std::vector<ULONG> taken;
    ULONG slot = 0;
    while (taken.size() < kPeriodicTimerSlots && NT_SUCCESS(timer->RegisterCallback(&entry, &slot)))
        taken.push_back(slot);
    for (ULONG s : taken) timer->UnregisterCallback(s);
    return taken.size();
}

std::vector<int> BootedCard::Played(unsigned channel) {
    return testnodes::PlayedChannel(card_->controller().Capture(machine::card::Engine::kMultiPlay), channel);
}

ULONG BootedCard::KsNode(ULONG controlId) {
    CAnalogMiniport *miniport = static_cast<CAnalogMiniport *>(Analog());
    for (ULONG i = 0; i < miniport->TopologyNodeCount(); ++i) {
        CControlNode *node = nullptr;
        if (NT_SUCCESS(miniport->FindControlNodeByKsNode(LONG(i), &node)) && node->ControlId == controlId) return i;
    }
    ADD_FAILURE() << "no KS node for control " << controlId;
    return ~0u;
}

void BootedCard::SetKsNode(pcsim::KsFilter &topology, ULONG item, ULONG controlId, LONG value) {
    const ULONG node = KsNode(controlId);
    ASSERT_NE(node, ~0u) << "no KS node for control " << controlId;
    LONG instance[2] = {-1, 0};
    ULONG size = sizeof(value);
    ASSERT_EQ(topology.NodeProperty(KSPROPSETID_Audio, item, KSPROPERTY_TYPE_SET, node, instance, sizeof(LONG), &value,
                                    &size),
              STATUS_SUCCESS);
}

std::function<void(const BYTE *, ULONG)> BootedCard::StereoSink(std::vector<int> *left, std::vector<int> *right) {
    return [left, right](const BYTE *data, ULONG bytes) {
        const SHORT *s = reinterpret_cast<const SHORT *>(data);
        for (ULONG i = 0; i + 1 < bytes / 2; i += 2) {
            left->push_back(s[i]);
            right->push_back(s[i + 1]);
        }
    };
}

KSDATAFORMAT_WAVEFORMATEX BootedCard::PcmFormat(USHORT channels, ULONG rate) {
    return testnodes::KsPcm(rate, 16, channels);
}

}  // namespace miniportstest
