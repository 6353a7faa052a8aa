// A toy PnP driver on a PCI PDO: loading, interfaces, device controls and the create / cleanup /
// close sequence as user mode sees them.
#include "io_fixture.h"
#include "km/io/pnp_loader.h"
#include "km/io/user_client.h"
#include "machine/scheduler.h"
#include "machine/wide_text.h"

namespace {

using namespace iotest;

DEFINE_GUID(kToyInterface, 0x1a2b3c4d, 0x0001, 0x0002, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

constexpr ULONG kReverse = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x820, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kOverclaim = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x821, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kNeither = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x822, METHOD_NEITHER, FILE_ANY_ACCESS);
constexpr ULONG kLater = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x823, METHOD_BUFFERED, FILE_ANY_ACCESS);

struct ToyExtension {
    PDEVICE_OBJECT lower;
    UNICODE_STRING link;
};

// What the toy driver saw, for the tests.
struct ToyLog {
    std::vector<std::string> events;
    const void *type3_input = nullptr;
    void *user_buffer = nullptr;
    ULONG system_buffer_length = 0;
    PFILE_OBJECT held_file = nullptr;  // a reference the driver keeps past cleanup
    bool hold_next_file = false;
    bool refuse_next_create = false;
} g_toy;

std::string FileNameOf(PIRP irp) {
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    std::u16string name(reinterpret_cast<const char16_t *>(file->FileName.Buffer), file->FileName.Length / 2);
    return machine::Utf16ToUtf8(name);
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS ToyCreate(PDEVICE_OBJECT, PIRP irp) {
    g_toy.events.push_back("create " + FileNameOf(irp));
    if (g_toy.refuse_next_create) {
        g_toy.refuse_next_create = false;
        return Complete(irp, STATUS_ACCESS_DENIED);
    }
    if (g_toy.hold_next_file) {
        g_toy.hold_next_file = false;
        g_toy.held_file = IoGetCurrentIrpStackLocation(irp)->FileObject;
        ObReferenceObject(g_toy.held_file);
    }
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS ToyCleanup(PDEVICE_OBJECT, PIRP irp) {
    g_toy.events.push_back("cleanup " + FileNameOf(irp));
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS ToyClose(PDEVICE_OBJECT, PIRP irp) {
    g_toy.events.push_back("close " + FileNameOf(irp));
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS ToyDeviceControl(PDEVICE_OBJECT, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    auto &p = stack->Parameters.DeviceIoControl;
    switch (p.IoControlCode) {
    case kReverse: {
        // Answers in place: the output overwrites the input in the one system buffer.
        auto *buffer = static_cast<UCHAR *>(irp->AssociatedIrp.SystemBuffer);
        ULONG n = p.InputBufferLength;
        for (ULONG i = 0; i < n / 2; ++i) std::swap(buffer[i], buffer[n - 1 - i]);
        return Complete(irp, STATUS_SUCCESS, n);
    }
    case kOverclaim:
        return Complete(irp, STATUS_SUCCESS, p.OutputBufferLength + 100);
    case kNeither: {
        g_toy.type3_input = p.Type3InputBuffer;
        g_toy.user_buffer = irp->UserBuffer;
        ULONG value;
        std::memcpy(&value, p.Type3InputBuffer, sizeof value);
        value *= 3;
        std::memcpy(irp->UserBuffer, &value, sizeof value);
        return Complete(irp, STATUS_SUCCESS, sizeof value);
    }
    case kLater: {
        // Finished a millisecond later by the machine, as an interrupt's DPC would.
        IoMarkIrpPending(irp);
        machine::Scheduler::Current().After(machine::kMillisecond, [irp] {
            static_cast<UCHAR *>(irp->AssociatedIrp.SystemBuffer)[0] = 0x77;
            Complete(irp, STATUS_SUCCESS, 1);
        });
        return STATUS_PENDING;
    }
    default:
        return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS SignalEvent(PDEVICE_OBJECT, PIRP, PVOID context) {
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS ToyPnp(PDEVICE_OBJECT device, PIRP irp) {
    auto *ext = static_cast<ToyExtension *>(device->DeviceExtension);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE: {
        // The bus starts first; the resources come with the request.
        KEVENT done;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, SignalEvent, &done, TRUE, TRUE, TRUE);
        if (IoCallDriver(ext->lower, irp) == STATUS_PENDING) {
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        }
        PCM_RESOURCE_LIST resources = stack->Parameters.StartDevice.AllocatedResourcesTranslated;
        PCM_PARTIAL_RESOURCE_DESCRIPTOR d = resources->List[0].PartialResourceList.PartialDescriptors;
        g_toy.events.push_back("start port " + std::to_string(d[0].u.Port.Start.LowPart) + " irq " +
                               std::to_string(d[1].u.Interrupt.Vector));
        IoSetDeviceInterfaceState(&ext->link, TRUE);
        return Complete(irp, STATUS_SUCCESS);
    }
    case IRP_MN_REMOVE_DEVICE: {
        g_toy.events.push_back("remove");
        IoSetDeviceInterfaceState(&ext->link, FALSE);
        RtlFreeUnicodeString(&ext->link);
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS status = IoCallDriver(ext->lower, irp);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(device);
        return status;
    }
    default:
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(ext->lower, irp);
    }
}

NTSTATUS ToyAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    PDEVICE_OBJECT fdo;
    NTSTATUS status = IoCreateDevice(driver, sizeof(ToyExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    auto *ext = static_cast<ToyExtension *>(fdo->DeviceExtension);
    ext->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
    UNICODE_STRING reference = Name(L"ASIO");
    status = IoRegisterDeviceInterface(pdo, &kToyInterface, &reference, &ext->link);
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    return status;
}

void ToyUnload(PDRIVER_OBJECT) { g_toy.events.push_back("unload"); }

NTSTATUS ToyDriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registry_path) {
    std::u16string path(reinterpret_cast<const char16_t *>(registry_path->Buffer), registry_path->Length / 2);
    g_toy.events.push_back("entry " + machine::Utf16ToUtf8(path));
    driver->MajorFunction[IRP_MJ_CREATE] = ToyCreate;
    driver->MajorFunction[IRP_MJ_CLEANUP] = ToyCleanup;
    driver->MajorFunction[IRP_MJ_CLOSE] = ToyClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = ToyDeviceControl;
    driver->MajorFunction[IRP_MJ_PNP] = ToyPnp;
    driver->DriverExtension->AddDevice = ToyAddDevice;
    driver->DriverUnload = ToyUnload;
    return STATUS_SUCCESS;
}

machine::GuidBytes Bytes(const GUID &g) {
    machine::GuidBytes b;
    std::memcpy(b.data(), &g, 16);
    return b;
}

class ToyDriver : public MachineTest {
protected:
    void SetUp() override {
        g_toy = ToyLog();
        pdo_ = km::io::CreatePciPdo(function_);
        ASSERT_TRUE(pdo_);
        ASSERT_EQ(km::io::LoadDriver(ToyDriverEntry, u"toy", &driver_), STATUS_SUCCESS);
        ASSERT_EQ(km::io::AddAndStartDevice(driver_, pdo_), STATUS_SUCCESS);
        auto paths = machine::DeviceInterfaceList::Current().Enumerate(Bytes(kToyInterface));
        ASSERT_EQ(paths.size(), 1u);
        path_ = paths[0];
        client_ = &machine::ProcessTable::Current().Create("client.exe");
    }
    void TearDown() override {
        machine::ProcessTable::Current().End(*client_);
        if (driver_) {
            EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
            km::io::UnloadDriver(driver_);
        }
        km::io::DeletePciPdo(pdo_);
        EXPECT_EQ(km::io::LiveIrpCount(), 0u);
        EXPECT_EQ(machine::FaultLog::Current().Count(), 0u);
    }
    HANDLE Open() {
        HANDLE h = nullptr;
        EXPECT_EQ(km::io::UserOpen(*client_, path_, GENERIC_READ | GENERIC_WRITE, &h), STATUS_SUCCESS);
        return h;
    }

    PlainPciFunction function_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
    std::u16string path_;
    machine::Process *client_ = nullptr;
};

TEST_F(ToyDriver, LoadsWithItsServiceKeyAndStartsWithTheFunctionsResources) {
    ASSERT_GE(g_toy.events.size(), 2u);
    EXPECT_EQ(g_toy.events[0], "entry \\Registry\\Machine\\System\\CurrentControlSet\\Services\\toy");
    EXPECT_EQ(g_toy.events[1], "start port 57344 irq 17");
    // The listed path names the device instance and the interface class, then the reference string.
    EXPECT_EQ(machine::Utf16ToUtf8(path_),
              "\\\\?\\PCI#VEN_1102&DEV_0008&SUBSYS_00211102&REV_05#4&1A2B3C4D&0&00E0#"
              "{1a2b3c4d-0001-0002-8000-00aa00389b71}\\ASIO");
}

TEST_F(ToyDriver, BufferedControlUsesOneSystemBufferAndCopiesBackOnlyTheReportedBytes) {
    HANDLE h = Open();
    const char input[] = {'a', 'b', 'c', 'd'};
    char output[8];
    std::memset(output, '#', sizeof output);
    ULONG_PTR returned = 0;
    ASSERT_EQ(km::io::UserDeviceIoControl(*client_, h, kReverse, input, 4, output, sizeof output, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(std::string(output, 8), "dcba####");
    // A driver claiming more than the output buffer holds: the copy stops at the buffer's end.
    char small[2] = {};
    EXPECT_EQ(km::io::UserDeviceIoControl(*client_, h, kOverclaim, input, 4, small, sizeof small, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(returned, 102u);
    EXPECT_EQ(machine::FaultLog::Current().Take().size(), 1u);
    EXPECT_EQ(km::io::UserClose(*client_, h), STATUS_SUCCESS);
}

TEST_F(ToyDriver, NeitherControlHandsTheDriverTheCallersBuffers) {
    HANDLE h = Open();
    ULONG in = 14, out = 0;
    ULONG_PTR returned = 0;
    ASSERT_EQ(km::io::UserDeviceIoControl(*client_, h, kNeither, &in, sizeof in, &out, sizeof out, &returned),
              STATUS_SUCCESS);
    EXPECT_EQ(g_toy.type3_input, &in);
    EXPECT_EQ(g_toy.user_buffer, &out);
    EXPECT_EQ(out, 42u);
    EXPECT_EQ(returned, sizeof out);
    km::io::UserClose(*client_, h);
}

TEST_F(ToyDriver, APendingRequestIsWaitedForOnTheVirtualClock) {
    HANDLE h = Open();
    UCHAR out = 0;
    ULONG_PTR returned = 0;
    machine::Nanoseconds before = machine::Scheduler::Current().Now();
    ASSERT_EQ(km::io::UserDeviceIoControl(*client_, h, kLater, nullptr, 0, &out, 1, &returned), STATUS_SUCCESS);
    EXPECT_EQ(out, 0x77);
    EXPECT_EQ(returned, 1u);
    EXPECT_EQ(machine::Scheduler::Current().Now() - before, machine::kMillisecond);
    km::io::UserClose(*client_, h);
}

TEST_F(ToyDriver, ClosingTheLastHandleSendsCleanupThenCloseWithTheFileName) {
    HANDLE h = Open();
    HANDLE extra = nullptr;
    ASSERT_EQ(km::io::UserOpenRelative(*client_, h, u"\\pin", GENERIC_READ, &extra), STATUS_SUCCESS);
    g_toy.events.clear();
    EXPECT_EQ(km::io::UserClose(*client_, extra), STATUS_SUCCESS);
    EXPECT_EQ(km::io::UserClose(*client_, h), STATUS_SUCCESS);
    EXPECT_EQ(g_toy.events, (std::vector<std::string>{"cleanup \\pin", "close \\pin", "cleanup \\ASIO", "close \\ASIO"}));
    EXPECT_EQ(km::io::UserClose(*client_, h), STATUS_INVALID_HANDLE);
}

TEST_F(ToyDriver, CloseWaitsForTheLastReferenceAndARefusedOpenGetsNeither) {
    g_toy.hold_next_file = true;
    HANDLE h = Open();
    g_toy.events.clear();
    km::io::UserClose(*client_, h);
    EXPECT_EQ(g_toy.events, (std::vector<std::string>{"cleanup \\ASIO"}));
    EXPECT_EQ(km::io::ReferenceCountOf(g_toy.held_file), 1);
    ObDereferenceObject(g_toy.held_file);
    EXPECT_EQ(g_toy.events.back(), "close \\ASIO");

    g_toy.events.clear();
    g_toy.refuse_next_create = true;
    HANDLE refused = nullptr;
    EXPECT_EQ(km::io::UserOpen(*client_, path_, GENERIC_READ, &refused), STATUS_ACCESS_DENIED);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(g_toy.events, (std::vector<std::string>{"create \\ASIO"}));
}

TEST_F(ToyDriver, AProcessEndingWithAnOpenHandleCleansUpInsideIt) {
    Open();
    g_toy.events.clear();
    machine::ProcessTable::Current().End(*client_);
    EXPECT_EQ(g_toy.events, (std::vector<std::string>{"cleanup \\ASIO", "close \\ASIO"}));
}

TEST_F(ToyDriver, UnknownPathsAndDisabledInterfacesDoNotOpen) {
    HANDLE h = nullptr;
    EXPECT_EQ(km::io::UserOpen(*client_, u"\\\\?\\PCI#nothing", GENERIC_READ, &h), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
    km::io::UnloadDriver(driver_);
    driver_ = nullptr;
    EXPECT_EQ(km::io::UserOpen(*client_, path_, GENERIC_READ, &h), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_TRUE(machine::DeviceInterfaceList::Current().Enumerate(Bytes(kToyInterface)).empty());
    EXPECT_EQ(g_toy.events.back(), "unload");
}

TEST_F(ToyDriver, StackReferencesAreCounted) {
    PDEVICE_OBJECT fdo = driver_->DeviceObject;
    long before = km::io::ReferenceCountOf(fdo);
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo_);
    EXPECT_EQ(top, fdo);
    EXPECT_EQ(km::io::ReferenceCountOf(fdo), before + 1);
    ObDereferenceObject(top);
    EXPECT_EQ(km::io::ReferenceCountOf(fdo), before);
    EXPECT_EQ(pdo_->AttachedDevice, fdo);
    EXPECT_EQ(fdo->StackSize, 2);
}

TEST_F(ToyDriver, ThePdoAnswersIdsAndConfigSpaceThroughTheStack) {
    ULONG_PTR info = 0;
    ASSERT_EQ(km::io::SendPnpRequest(
                  pdo_, IRP_MN_QUERY_ID, [](PIO_STACK_LOCATION s) { s->Parameters.QueryId.IdType = BusQueryInstanceID; },
                  &info),
              STATUS_SUCCESS);
    auto *id = reinterpret_cast<PWSTR>(info);
    // The bus's own field; the parent's prefix "4&1A2B3C4D&0&" is the PnP manager's.
    EXPECT_EQ(machine::Utf16ToUtf8(reinterpret_cast<const char16_t *>(id)), "00E0");
    ExFreePool(id);
    ASSERT_EQ(km::io::SendPnpRequest(
                  pdo_, IRP_MN_QUERY_ID, [](PIO_STACK_LOCATION s) { s->Parameters.QueryId.IdType = BusQueryHardwareIDs; },
                  &info),
              STATUS_SUCCESS);
    auto *ids = reinterpret_cast<const char16_t *>(info);
    std::vector<std::string> list;
    for (const char16_t *p = ids; *p; p += std::char_traits<char16_t>::length(p) + 1) list.push_back(machine::Utf16ToUtf8(p));
    EXPECT_EQ(list, function_.HardwareIds());
    ExFreePool(reinterpret_cast<PVOID>(info));

    // One byte at 0x0D (the latency timer), then a dword read of the header's first row.
    UCHAR latency = 0x40;
    ASSERT_EQ(km::io::SendPnpRequest(pdo_, IRP_MN_WRITE_CONFIG,
                                     [&](PIO_STACK_LOCATION s) {
                                         s->Parameters.ReadWriteConfig = {PCI_WHICHSPACE_CONFIG, &latency, 0x0D, 1};
                                     },
                                     &info),
              STATUS_SUCCESS);
    EXPECT_EQ(info, 1u);
    EXPECT_EQ(function_.config[0x0D], 0x40);
    EXPECT_EQ(function_.writes, (std::vector<PlainPciFunction::Access>{{0x0D, 1}}));
    UCHAR header[6] = {};
    ASSERT_EQ(km::io::SendPnpRequest(pdo_, IRP_MN_READ_CONFIG,
                                     [&](PIO_STACK_LOCATION s) {
                                         s->Parameters.ReadWriteConfig = {PCI_WHICHSPACE_CONFIG, header, 0x00, 6};
                                     },
                                     &info),
              STATUS_SUCCESS);
    EXPECT_EQ(info, 6u);
    EXPECT_EQ(header[0], 0x02);
    EXPECT_EQ(header[1], 0x11);
    EXPECT_EQ(function_.reads, (std::vector<PlainPciFunction::Access>{{0, 4}, {4, 2}}));
    // A request the bus does not answer keeps the status the sender preset.
    EXPECT_EQ(km::io::SendPnpRequest(pdo_, IRP_MN_QUERY_BUS_INFORMATION, {}), STATUS_NOT_SUPPORTED);
}

}  // namespace
