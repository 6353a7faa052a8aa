#include "booted_card_fixture.h"
#include "wave_formats.h"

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

ULONG BootedCard::SinkPin(pcsim::KsFilter &filter, KSPIN_DATAFLOW flow) {
    const PCFILTER_DESCRIPTOR *descriptor = filter.Descriptor();
    for (ULONG i = 0; i < descriptor->PinCount; ++i) {
        const KSPIN_DESCRIPTOR &pin = descriptor->Pins[i].KsPinDescriptor;
        if (pin.DataFlow == flow && pin.Communication == KSPIN_COMMUNICATION_SINK) return i;
    }
    return ULONG(-1);
}

KSDATAFORMAT_WAVEFORMATEX BootedCard::PcmFormat(USHORT channels, ULONG rate) {
    return testnodes::KsPcm(rate, 16, channels);
}

}  // namespace miniportstest
