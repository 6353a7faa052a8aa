// The private I/O controls from a user-mode client, and the clean-up hook of ASIO clients.
#include "core_fixture.h"

#include <cstring>

#include "klevra_ioctl.h"
#include "km/io/pnp_loader.h"
#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"

namespace coretest {
namespace {

struct HandlerLog {
    int calls = 0;
    PVOID context = nullptr;
    ULONG inputLength = 0;
    PFILE_OBJECT client = nullptr;
} g_handler;

NTSTATUS Succeeds(PVOID context, PVOID buffer, ULONG inputLength, PFILE_OBJECT client) {
    g_handler.calls++;
    g_handler.context = context;
    g_handler.inputLength = inputLength;
    g_handler.client = client;
    std::memset(buffer, 0xAB, 4);
    return STATUS_SUCCESS;
}

NTSTATUS FailsAfterWriting(PVOID, PVOID buffer, ULONG, PFILE_OBJECT) {
    g_handler.calls++;
    std::memset(buffer, 0xCD, 8);
    return STATUS_INVALID_DEVICE_REQUEST;
}

// The control router's dispatch interface.
class FakeRouter final : public IRequestHandler {
public:
    NTSTATUS QueryInterface(REFIID, PVOID *out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    NTSTATUS Dispatch(PVOID, ULONG inputLength, PFILE_OBJECT client) override {
        seenLength = inputLength;
        seenRefs = refs;
        seenClient = client;
        return STATUS_SUCCESS;
    }
    NTSTATUS Close() override { return STATUS_SUCCESS; }
    NTSTATUS CloseClient(PFILE_OBJECT client) override {
        closedClient = client;
        return STATUS_SUCCESS;
    }
    ULONG refs = 1, seenRefs = 0, seenLength = 0;
    PFILE_OBJECT seenClient = nullptr, closedClient = nullptr;
};

struct AsioRelease {
    int calls = 0;
    PVOID context = nullptr;
} g_asio;

void ReleaseAsio(PVOID context, PFILE_OBJECT) {
    g_asio.calls++;
    g_asio.context = context;
}

class IoRouting : public CoreMachine {
protected:
    void SetUp() override {
        g_handler = HandlerLog();
        g_asio = AsioRelease();
        g_releaseAsio = ReleaseAsio;
        ASSERT_EQ(Load(), STATUS_SUCCESS);
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        process_ = &machine::ProcessTable::Current().Create("client.exe");
        GUID topology = KSCATEGORY_TOPOLOGY;
        machine::GuidBytes bytes;
        std::memcpy(bytes.data(), &topology, 16);
        auto paths = machine::DeviceInterfaceList::Current().Enumerate(bytes);
        ASSERT_FALSE(paths.empty());
        ASSERT_EQ(km::io::UserOpen(*process_, paths[0], GENERIC_READ | GENERIC_WRITE, &handle_), STATUS_SUCCESS);
    }
    void TearDown() override {
        if (handle_ != nullptr) km::io::UserClose(*process_, handle_);
        // The owners clear their pairs before the device goes.
        Record()->ControlRouter = nullptr;
        Record()->AsioContext = nullptr;
        Record()->AsioHandler = nullptr;
        Record()->ConverterHandler = nullptr;
    }
    NTSTATUS Send(ULONG code, ULONG inputLength, ULONG outputLength, ULONG_PTR *returned) {
        std::vector<uint8_t> in(inputLength, 0x11), out(outputLength, 0);
        return km::io::UserDeviceIoControl(*process_, handle_, code, in.data(), inputLength, out.data(), outputLength,
                                           returned);
    }
    // IRP_MJ_CLEANUP for a file object of the given name, as the I/O manager sends it.
    void Cleanup(const wchar_t *name) {
        FILE_OBJECT file = {};
        RtlInitUnicodeString(&file.FileName, name);
        file.DeviceObject = Fdo();
        PIRP irp = IoAllocateIrp(Fdo()->StackSize, FALSE);
        ASSERT_NE(irp, nullptr);
        PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
        stack->MajorFunction = IRP_MJ_CLEANUP;
        stack->FileObject = &file;
        EXPECT_EQ(IoCallDriver(Fdo(), irp), STATUS_SUCCESS);
        IoFreeIrp(irp);
    }

    machine::Process *process_ = nullptr;
    HANDLE handle_ = nullptr;
};

TEST_F(IoRouting, PrivateControlsReachTheirHandlers) {
    int context = 0;
    FakeRouter router;
    Record()->AsioContext = &context;
    Record()->AsioHandler = FailsAfterWriting;
    Record()->ConverterContext = &context;
    Record()->ConverterHandler = Succeeds;
    Record()->ControlRouter = &router;

    struct Case {
        ULONG code;
        ULONG in, out;
        NTSTATUS status;
        ULONG_PTR returned;
    } cases[] = {
        {IOCTL_CONVERTER_CAPTURE, 16, 16, STATUS_INVALID_PARAMETER, 0},  // nobody owns it
        {IOCTL_ASIO_STREAM, 16, 64, STATUS_INVALID_DEVICE_REQUEST, 0},   // wrote, failed: no bytes
        {IOCTL_CONVERTER_MANAGER, 12, 32, STATUS_SUCCESS, 32},
        {IOCTL_CONTROL_REQUEST, 24, 256, STATUS_SUCCESS, 256},
    };
    for (const Case &c : cases) {
        ULONG_PTR returned = 99;
        EXPECT_EQ(Send(c.code, c.in, c.out, &returned), c.status) << std::hex << c.code;
        EXPECT_EQ(returned, c.returned) << std::hex << c.code;
    }
    EXPECT_EQ(g_handler.calls, 2);
    EXPECT_EQ(g_handler.context, &context);
    EXPECT_EQ(g_handler.inputLength, 12u);
    EXPECT_EQ(router.seenLength, 24u);
    ASSERT_NE(g_handler.client, nullptr) << "the handler hears which client's file the request came through";
    EXPECT_EQ(g_handler.client, router.seenClient);
    EXPECT_EQ(router.seenRefs, 2u);  // held across the dispatch
    EXPECT_EQ(router.refs, 1u);

    // Without the router the request is refused with nothing returned.
    Record()->ControlRouter = nullptr;
    ULONG_PTR returned = 99;
    EXPECT_EQ(Send(IOCTL_CONTROL_REQUEST, 24, 256, &returned), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(returned, 0u);
}

TEST_F(IoRouting, CleanupOfAnAsioFileReleasesTheAsioBuffers) {
    int manager = 0;
    Cleanup(L"\\AA_Topology\\ASIO");
    EXPECT_EQ(g_asio.calls, 0) << "no manager, nothing to release";

    Record()->AsioContext = &manager;
    Cleanup(L"\\AA_Topology");
    Cleanup(L"ASIO_Topology");  // "ASIO" only at the very start
    EXPECT_EQ(g_asio.calls, 0);
    Cleanup(L"\\AA_Topology\\ASIO");
    EXPECT_EQ(g_asio.calls, 1);
    EXPECT_EQ(g_asio.context, &manager);

    // Closing a plain handle releases nothing either.
    ASSERT_EQ(km::io::UserClose(*process_, handle_), STATUS_SUCCESS);
    handle_ = nullptr;
    EXPECT_EQ(g_asio.calls, 1);
}

TEST_F(IoRouting, TheRouterHearsOfTheClientsFileAndItsCleanup) {
    FakeRouter router;
    Record()->ControlRouter = &router;
    ULONG_PTR returned = 0;
    ASSERT_EQ(Send(IOCTL_CONTROL_REQUEST, 24, 24, &returned), STATUS_SUCCESS);
    ASSERT_NE(router.seenClient, nullptr);
    EXPECT_EQ(router.closedClient, nullptr);

    ASSERT_EQ(km::io::UserClose(*process_, handle_), STATUS_SUCCESS);
    handle_ = nullptr;
    EXPECT_EQ(router.closedClient, router.seenClient);
    EXPECT_EQ(router.refs, 1u);
}

class ProposedFormat : public CoreMachine {};

TEST_F(ProposedFormat, ReachesConverterAndWaveInOnlyOnVistaAndLater) {
    PresetSetting(u"ConvMiniport", 1);
    PresetSetting(u"WaveInMiniport", 1);
    for (MachineOs os : {MachineOs{6, 1, true}, MachineOs{1, 0x20, true}}) {
        g_os = os;
        ASSERT_EQ(Load(), STATUS_SUCCESS);
        removed_ = false;
        ASSERT_EQ(Start(), STATUS_SUCCESS);
        machine::Process &process = machine::ProcessTable::Current().Create("client.exe");
        GUID topology = KSCATEGORY_TOPOLOGY;
        machine::GuidBytes bytes;
        std::memcpy(bytes.data(), &topology, 16);
        HANDLE handle = nullptr;
        ASSERT_EQ(km::io::UserOpen(process, machine::DeviceInterfaceList::Current().Enumerate(bytes)[0],
                                   GENERIC_READ | GENERIC_WRITE, &handle),
                  STATUS_SUCCESS);
        g_calls.clear();
        KSP_PIN request = {};
        request.Property.Set = KSPROPSETID_Pin;
        request.Property.Id = KSPROPERTY_PIN_PROPOSEDATAFORMAT;
        request.Property.Flags = KSPROPERTY_TYPE_SET;
        uint8_t format[64] = {};
        ULONG_PTR returned = 0;
        km::io::UserDeviceIoControl(process, handle, IOCTL_KS_PROPERTY, &request, sizeof(request), format,
                                    sizeof(format), &returned);
        std::vector<std::string> expected;
        if (os.wdmMajor == 6) expected = {"ProposedFormat CP", "ProposedFormat WI"};
        EXPECT_EQ(g_calls, expected) << "WDM " << int(os.wdmMajor);
        km::io::UserClose(process, handle);
        ASSERT_EQ(Remove(), STATUS_SUCCESS);
        km::io::UnloadDriver(driver_);
        driver_ = nullptr;
    }
}

}  // namespace
}  // namespace coretest
