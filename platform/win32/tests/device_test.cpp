// Programs meet a driver: SetupAPI lists the interface a toy driver registered, CreateFile opens it
// through the I/O manager, DeviceIoControl reaches its dispatch routine, an event a program made
// is set by the driver, and the registry is one hive for both sides.
#include <windows.h>
#include <dbt.h>
#include <setupapi.h>
#include <wdm.h>

#include <cstring>

#include "km/io/pnp_loader.h"
#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/pci.h"
#include "machine/scheduler.h"
#include "machine/wide_text.h"
#include "user/host.h"
#include "user_mode_fixture.h"

namespace {

DEFINE_GUID(kToyInterface, 0x5d0c4a11, 0x2b3c, 0x4d5e, 0x8f, 0x90, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);

constexpr ULONG kReverse = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x830, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kPartial = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x831, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr ULONG kSignalLater = CTL_CODE(FILE_DEVICE_UNKNOWN, 0x832, METHOD_BUFFERED, FILE_ANY_ACCESS);
constexpr uint64_t kSignalDelay = 5 * machine::kMillisecond;

class ToyFunction : public machine::PciFunction {
public:
    explicit ToyFunction(std::string instance = "4&1A2B3C4D&0&00E0") : instance_(std::move(instance)) {}
    uint32_t ConfigRead(uint32_t, int) override { return 0xFFFFFFFF; }
    void ConfigWrite(uint32_t, int, uint32_t) override {}
    std::vector<std::string> HardwareIds() override { return {"PCI\\VEN_1102&DEV_0008&SUBSYS_00211102&REV_05"}; }
    std::string InstanceId() override { return instance_; }
    uint32_t IoBase() override { return 0xE000; }
    uint32_t IoLength() override { return 64; }
    uint32_t InterruptVector() override { return 17; }

private:
    std::string instance_;
};

struct ToyExtension {
    PDEVICE_OBJECT lower;
    UNICODE_STRING link;
};

std::vector<std::string> g_requests;  // what the toy driver saw

std::string FileNameOf(PIRP irp) {
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    return machine::Utf16ToUtf8(
        std::u16string(reinterpret_cast<const char16_t *>(file->FileName.Buffer), file->FileName.Length / 2));
}

NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS ToyFile(PDEVICE_OBJECT, PIRP irp) {
    const char *what[] = {"create", "?", "close"};
    UCHAR major = IoGetCurrentIrpStackLocation(irp)->MajorFunction;
    g_requests.push_back(std::string(major == IRP_MJ_CLEANUP ? "cleanup" : what[major]) + " " + FileNameOf(irp));
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS ToyControl(PDEVICE_OBJECT, PIRP irp) {
    auto &p = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl;
    auto *buffer = static_cast<UCHAR *>(irp->AssociatedIrp.SystemBuffer);
    switch (p.IoControlCode) {
    case kReverse: {
        ULONG n = p.InputBufferLength;
        if (p.OutputBufferLength < n) return Complete(irp, STATUS_BUFFER_TOO_SMALL);
        for (ULONG i = 0; i < n / 2; ++i) std::swap(buffer[i], buffer[n - 1 - i]);
        return Complete(irp, STATUS_SUCCESS, n);
    }
    case kPartial:
        // More to say than fits: the part that fits, and a warning.
        std::memset(buffer, 0xAB, p.OutputBufferLength);
        return Complete(irp, STATUS_BUFFER_OVERFLOW, p.OutputBufferLength);
    case kSignalLater: {
        // The handle is the caller's, valid in its process, where this request runs.
        HANDLE handle;
        if (p.InputBufferLength != sizeof handle) return Complete(irp, STATUS_INVALID_PARAMETER);
        std::memcpy(&handle, buffer, sizeof handle);
        PVOID event = nullptr;
        NTSTATUS status =
            ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &event, nullptr);
        if (!NT_SUCCESS(status)) return Complete(irp, status);
        // Set later by the machine, as an interrupt's DPC would.
        machine::Scheduler::Current().After(kSignalDelay, [event] {
            KeSetEvent(static_cast<PKEVENT>(event), IO_NO_INCREMENT, FALSE);
            ObDereferenceObject(event);
        });
        return Complete(irp, STATUS_SUCCESS);
    }
    default: return Complete(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS ToyPnp(PDEVICE_OBJECT device, PIRP irp) {
    auto *ext = static_cast<ToyExtension *>(device->DeviceExtension);
    switch (IoGetCurrentIrpStackLocation(irp)->MinorFunction) {
    case IRP_MN_START_DEVICE:
        IoSetDeviceInterfaceState(&ext->link, TRUE);
        return Complete(irp, STATUS_SUCCESS);
    case IRP_MN_REMOVE_DEVICE: {
        g_requests.push_back("remove");
        IoSetDeviceInterfaceState(&ext->link, FALSE);
        RtlFreeUnicodeString(&ext->link);
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS status = IoCallDriver(ext->lower, irp);
        IoDetachDevice(ext->lower);
        IoDeleteDevice(device);
        return status;
    }
    default: IoSkipCurrentIrpStackLocation(irp); return IoCallDriver(ext->lower, irp);
    }
}

NTSTATUS ToyAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    PDEVICE_OBJECT fdo;
    NTSTATUS status = IoCreateDevice(driver, sizeof(ToyExtension), nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &fdo);
    if (!NT_SUCCESS(status)) return status;
    auto *ext = static_cast<ToyExtension *>(fdo->DeviceExtension);
    ext->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
    status = IoRegisterDeviceInterface(pdo, &kToyInterface, nullptr, &ext->link);
    fdo->Flags &= ~DO_DEVICE_INITIALIZING;
    return status;
}

NTSTATUS ToyEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    driver->MajorFunction[IRP_MJ_CREATE] = ToyFile;
    driver->MajorFunction[IRP_MJ_CLEANUP] = ToyFile;
    driver->MajorFunction[IRP_MJ_CLOSE] = ToyFile;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = ToyControl;
    driver->MajorFunction[IRP_MJ_PNP] = ToyPnp;
    driver->DriverExtension->AddDevice = ToyAddDevice;
    return STATUS_SUCCESS;
}

// The interface path as a program finds it: SetupAPI, the first interface of the class.
std::string FindInterfacePath() {
    HDEVINFO set = SetupDiGetClassDevsA(&kToyInterface, NULL, NULL, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return "";
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    std::string path;
    if (SetupDiEnumDeviceInterfaces(set, NULL, &kToyInterface, 0, &data)) {
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &data, NULL, 0, &size, NULL);
        std::vector<char> memory(size);
        auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, NULL)) path = memory.data() + 4;
    }
    SetupDiDestroyDeviceInfoList(set);
    return path;
}

class DeviceTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        g_requests.clear();
        pdo_ = km::io::CreatePciPdo(function_);
        ASSERT_EQ(km::io::LoadDriver(ToyEntry, u"toy", &driver_), STATUS_SUCCESS);
        ASSERT_EQ(km::io::AddAndStartDevice(driver_, pdo_), STATUS_SUCCESS);
    }
    void TearDown() override {
        // Programs end (closing their handles to the device) before the device goes.
        win32::ResetUserMode();
        machine::ProcessTable::Current().Reset();
        EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
        km::io::UnloadDriver(driver_);
        km::io::DeletePciPdo(pdo_);
        EXPECT_EQ(km::io::LiveIrpCount(), 0u);
        UserModeTest::TearDown();
    }

    ToyFunction function_;
    PDEVICE_OBJECT pdo_ = nullptr;
    PDRIVER_OBJECT driver_ = nullptr;
};

TEST_F(DeviceTest, SetupApiListsTheInterfaceWithSizeQueryAndInstance) {
    win32::ProcessContext program("C:\\Program Files\\Vantrel\\Tonvale.exe");
    HDEVINFO set = SetupDiGetClassDevsA(&kToyInterface, NULL, NULL, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    ASSERT_NE(set, INVALID_HANDLE_VALUE);
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, NULL, &kToyInterface, 0, &data));
    EXPECT_TRUE(IsEqualGUID(data.InterfaceClassGuid, kToyInterface));
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, NULL, &kToyInterface, 1, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, NULL, &kToyInterface, 0, &data));

    const std::string expected =
        "\\\\?\\PCI#VEN_1102&DEV_0008&SUBSYS_00211102&REV_05#4&1A2B3C4D&0&00E0#{5d0c4a11-2b3c-4d5e-8f90-112233445566}";
    DWORD size = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, NULL, 0, &size, NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 4 + expected.size() + 1);  // cbSize, then the path and its terminator
    std::vector<char> memory(size);
    auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory.data());
    detail->cbSize = 8;  // the 64-bit record's size is not this platform's
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_USER_BUFFER));
    detail->cbSize = 5;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size - 1, NULL, NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, size, NULL, &device));
    EXPECT_EQ(std::string(memory.data() + 4), expected);

    char instance[200];
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(set, &device, instance, sizeof instance, NULL));
    EXPECT_STREQ(instance, "PCI\\VEN_1102&DEV_0008&SUBSYS_00211102&REV_05\\4&1A2B3C4D&0&00E0");
    SP_DEVINFO_DATA second{};
    second.cbSize = sizeof second;
    EXPECT_TRUE(SetupDiEnumDeviceInfo(set, 0, &second));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, &second));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

    // Another class lists nothing.
    GUID other = kToyInterface;
    other.Data1 ^= 1;
    set = SetupDiGetClassDevsA(&other, NULL, NULL, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, NULL, &other, 0, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_ITEMS));
    SetupDiDestroyDeviceInfoList(set);
}

TEST_F(DeviceTest, OpenedByPathTheDriverAnswersControlsAndSeesCleanupThenClose) {
    win32::ProcessContext program("C:\\Program Files\\Vantrel\\Tonvale.exe");
    std::string path = FindInterfacePath();
    ASSERT_FALSE(path.empty());
    HANDLE device = CreateFileA((path + "\\ASIO").c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    EXPECT_EQ(g_requests, std::vector<std::string>{"create \\ASIO"});

    char buffer[8] = "abcdef";
    DWORD returned = 99;
    ASSERT_TRUE(DeviceIoControl(device, kReverse, buffer, 6, buffer, sizeof buffer, &returned, NULL));
    EXPECT_EQ(returned, 6u);
    EXPECT_EQ(std::string(buffer, 6), "fedcba");

    struct Case {
        ULONG code;
        DWORD out_size;
        DWORD error;
        DWORD returned;
    };
    const Case failures[] = {
        {kReverse, 2, ERROR_INSUFFICIENT_BUFFER, 0},
        {CTL_CODE(FILE_DEVICE_UNKNOWN, 0x899, METHOD_BUFFERED, FILE_ANY_ACCESS), 8, ERROR_INVALID_FUNCTION, 0},
        {kPartial, 4, ERROR_MORE_DATA, 4},  // fails, yet the bytes that fit arrive
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.code);
        std::memset(buffer, 0, sizeof buffer);
        EXPECT_FALSE(DeviceIoControl(device, c.code, buffer, 6, buffer, c.out_size, &returned, NULL));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(returned, c.returned);
    }
    EXPECT_EQ(uint8_t(buffer[3]), 0xAB);  // from the partial answer
    EXPECT_EQ(uint8_t(buffer[4]), 0x00);  // past the output length: untouched

    // An OVERLAPPED gets the result and its event.
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    std::memcpy(buffer, "xyz", 3);
    ASSERT_TRUE(DeviceIoControl(device, kReverse, buffer, 3, buffer, 3, NULL, &overlapped));
    EXPECT_EQ(WaitForSingleObject(overlapped.hEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(device, &overlapped, &returned, TRUE));
    EXPECT_EQ(returned, 3u);
    CloseHandle(overlapped.hEvent);

    ASSERT_TRUE(CloseHandle(device));
    EXPECT_EQ(g_requests, (std::vector<std::string>{"create \\ASIO", "cleanup \\ASIO", "close \\ASIO"}));
    EXPECT_FALSE(DeviceIoControl(device, kReverse, buffer, 3, buffer, 3, &returned, NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    // A path nothing registered, and a plain file, are no devices.
    EXPECT_EQ(CreateFileA("\\\\?\\PCI#VEN_FFFF#0#{00000000-0000-0000-0000-000000000000}", GENERIC_READ, 0, NULL,
                          OPEN_EXISTING, 0, NULL),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    HANDLE file = CreateFileA("C:\\Windows\\plain.bin", GENERIC_READ, 0, NULL, CREATE_ALWAYS, 0, NULL);
    EXPECT_FALSE(DeviceIoControl(file, kReverse, buffer, 3, buffer, 3, &returned, NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_FUNCTION));
    CloseHandle(file);
}

// What the program thread saw.
struct WaitResult {
    DWORD wait = 0xFFFF;
    DWORD waited_ms = 0;
    DWORD control_error = 0;
};
WaitResult g_wait;

int EventProgram(HINSTANCE, LPSTR, int) {
    std::string path = FindInterfacePath();
    HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0,
                                NULL);
    if (device == INVALID_HANDLE_VALUE) return 1;
    HANDLE event = CreateEventA(NULL, FALSE, FALSE, NULL);
    DWORD returned;
    if (!DeviceIoControl(device, kSignalLater, &event, sizeof event, NULL, 0, &returned, NULL))
        g_wait.control_error = GetLastError();
    DWORD start = GetTickCount();
    g_wait.wait = WaitForSingleObject(event, 1000);
    g_wait.waited_ms = GetTickCount() - start;
    // Auto-reset: the wait took the signal.
    if (WaitForSingleObject(event, 0) != WAIT_TIMEOUT) return 2;
    CloseHandle(event);
    CloseHandle(device);
    return 0;
}

TEST_F(DeviceTest, EventOfAProgramIsSetByTheDriverAndItsWaitReturns) {
    g_wait = WaitResult();
    win32::RegisterProgram("C:\\Program Files\\Vantrel\\EventProbe.exe", EventProgram);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    char line[] = "EventProbe.exe";
    ASSERT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    // The test drives the machine while the program waits on its own thread.
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(g_wait.control_error, 0u);
    EXPECT_EQ(g_wait.wait, WAIT_OBJECT_0);
    EXPECT_EQ(g_wait.waited_ms, kSignalDelay / machine::kMillisecond);  // the driver's time, not the time-out
    EXPECT_EQ(g_requests.size(), 3u);  // create, cleanup, close
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    // The same from the thread that drives the machine: its wait runs the machine until the set.
    win32::ProcessContext program("C:\\Program Files\\Vantrel\\Tonvale.exe");
    HANDLE device = CreateFileA(FindInterfacePath().c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, "Local\\ToyDone");
    HANDLE same = OpenEventA(SYNCHRONIZE, FALSE, "Local\\ToyDone");
    ASSERT_NE(same, nullptr);
    DWORD returned;
    ASSERT_TRUE(DeviceIoControl(device, kSignalLater, &event, sizeof event, NULL, 0, &returned, NULL));
    uint64_t before = machine::Scheduler::Current().Now();
    EXPECT_EQ(WaitForSingleObject(same, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(machine::Scheduler::Current().Now() - before, kSignalDelay);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);  // manual reset: still set
    // A handle that is no event is refused by the driver's reference.
    EXPECT_FALSE(DeviceIoControl(device, kSignalLater, &device, sizeof device, NULL, 0, &returned, NULL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(same);
    CloseHandle(event);
    CloseHandle(device);
}

TEST_F(DeviceTest, RegistryValuesCrossBetweenAProgramAndTheKernel) {
    {
        win32::ProcessContext program("C:\\Program Files\\Vantrel\\Tonvale.exe");
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vantrel\\Probe", 0, NULL, 0, KEY_ALL_ACCESS, NULL,
                                  &key, NULL),
                  ERROR_SUCCESS);
        DWORD level = 7;
        ASSERT_EQ(RegSetValueExA(key, "Level", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&level), sizeof level),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE *>("abc"), 4), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The kernel side, in the System process.
    UNICODE_STRING path;
    RtlInitUnicodeString(&path, L"\\Registry\\Machine\\Software\\Vantrel\\Probe");
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, NULL, NULL);
    HANDLE key;
    ASSERT_EQ(ZwOpenKey(&key, KEY_ALL_ACCESS, &attributes), STATUS_SUCCESS);
    alignas(8) UCHAR storage[64];
    auto *info = reinterpret_cast<PKEY_VALUE_PARTIAL_INFORMATION>(storage);
    ULONG length = 0;
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, L"Level");
    ASSERT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, info, sizeof storage, &length), STATUS_SUCCESS);
    EXPECT_EQ(info->Type, ULONG(REG_DWORD));
    EXPECT_EQ(*reinterpret_cast<ULONG *>(info->Data), 7u);
    RtlInitUnicodeString(&name, L"name");
    ASSERT_EQ(ZwQueryValueKey(key, &name, KeyValuePartialInformation, info, sizeof storage, &length), STATUS_SUCCESS);
    EXPECT_EQ(info->Type, ULONG(REG_SZ));
    ASSERT_EQ(info->DataLength, 8u);  // UTF-16 with its terminator
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(info->Data), 3), u"abc");
    ULONG from_kernel = 9;
    RtlInitUnicodeString(&name, L"FromKernel");
    ASSERT_EQ(ZwSetValueKey(key, &name, 0, REG_DWORD, &from_kernel, sizeof from_kernel), STATUS_SUCCESS);
    ZwClose(key);

    win32::ProcessContext program("C:\\Program Files\\Vantrel\\Delvaro.exe");
    HKEY user_key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\VANTREL\\probe", 0, KEY_READ, &user_key), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value, type = 0;
    ASSERT_EQ(RegQueryValueExA(user_key, "FromKernel", NULL, &type, reinterpret_cast<BYTE *>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_DWORD));
    EXPECT_EQ(value, 9u);
    RegCloseKey(user_key);
}

// ---- Device changes -------------------------------------------------------------------------------

// What a window heard through WM_DEVICECHANGE (the broadcast header copied: it lives for the call).
struct Notice {
    HWND hwnd;
    WPARAM event;
    DWORD type;
    std::string name;  // an interface's path
    GUID guid;         // an interface's class
    HANDLE handle;     // a handle's registration
};
std::vector<Notice> g_notices;
HANDLE g_close_on_query = INVALID_HANDLE_VALUE;  // closed when a query-remove arrives, as programs do

LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_DEVICECHANGE || !lparam) return DefWindowProcA(hwnd, message, wparam, lparam);
    auto *header = reinterpret_cast<const DEV_BROADCAST_HDR *>(lparam);
    Notice n{hwnd, wparam, header->dbch_devicetype, "", GUID{}, nullptr};
    if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE) {
        auto *i = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A *>(lparam);
        n.name = i->dbcc_name;
        n.guid = i->dbcc_classguid;
    } else if (header->dbch_devicetype == DBT_DEVTYP_HANDLE) {
        n.handle = reinterpret_cast<const DEV_BROADCAST_HANDLE *>(lparam)->dbch_handle;
        g_requests.push_back(wparam == DBT_DEVICEQUERYREMOVE ? "query-remove notice" : "remove-complete notice");
        if (wparam == DBT_DEVICEQUERYREMOVE && g_close_on_query != INVALID_HANDLE_VALUE) {
            CloseHandle(g_close_on_query);
            g_close_on_query = INVALID_HANDLE_VALUE;
        }
    }
    g_notices.push_back(n);
    return TRUE;
}

class DeviceChangeTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        g_notices.clear();
        g_close_on_query = INVALID_HANDLE_VALUE;
        program_ = std::make_unique<win32::ProcessContext>("C:\\Program Files\\Vantrel\\Tonvale.exe");
        WNDCLASSA wc{};
        wc.lpfnWndProc = NoticeProc;
        wc.lpszClassName = "NoticeWindow";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        if (second_pdo_) {
            km::io::RemoveDevice(second_pdo_);
            km::io::DeletePciPdo(second_pdo_);
        }
        program_.reset();
        user::ResetWindowing();
        DeviceTest::TearDown();
    }

    HWND NoticeWindow() {
        return CreateWindowExA(0, "NoticeWindow", "", WS_OVERLAPPED, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
    }
    static HDEVNOTIFY ForClass(HWND window, const GUID &interface_class) {
        DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter;
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = interface_class;
        return RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    }
    // The second toy device, started: its instance id.
    std::string StartSecond() {
        second_pdo_ = km::io::CreatePciPdo(second_);
        EXPECT_EQ(km::io::AddAndStartDevice(driver_, second_pdo_), STATUS_SUCCESS);
        return "PCI\\VEN_1102&DEV_0008&SUBSYS_00211102&REV_05\\4&1A2B3C4D&0&00E8";
    }
    void RemoveSecond() {
        EXPECT_EQ(km::io::RemoveDevice(second_pdo_), STATUS_SUCCESS);
        km::io::DeletePciPdo(second_pdo_);
        second_pdo_ = nullptr;
    }

    std::unique_ptr<win32::ProcessContext> program_;
    ToyFunction second_{"4&1A2B3C4D&0&00E8"};
    PDEVICE_OBJECT second_pdo_ = nullptr;
};

// The interface paths SetupAPI lists for the class, of one device instance when given.
std::vector<std::string> ListedPaths(const char *instance, DWORD *error = nullptr) {
    std::vector<std::string> paths;
    HDEVINFO set = SetupDiGetClassDevsA(&kToyInterface, instance, NULL, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (error) *error = set == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (set == INVALID_HANDLE_VALUE) return paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, NULL, &kToyInterface, i, &data); ++i) {
        char memory[512];
        auto *detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(memory);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (SetupDiGetDeviceInterfaceDetailA(set, &data, detail, sizeof memory, NULL, NULL)) paths.push_back(memory + 4);
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

TEST_F(DeviceChangeTest, EnumeratorKeepsTheListToOneDevice) {
    const std::string second = StartSecond();
    const std::string first_path =
        "\\\\?\\PCI#VEN_1102&DEV_0008&SUBSYS_00211102&REV_05#4&1A2B3C4D&0&00E0#{5d0c4a11-2b3c-4d5e-8f90-112233445566}";
    const std::string second_path =
        "\\\\?\\PCI#VEN_1102&DEV_0008&SUBSYS_00211102&REV_05#4&1A2B3C4D&0&00E8#{5d0c4a11-2b3c-4d5e-8f90-112233445566}";
    EXPECT_EQ(ListedPaths(nullptr), (std::vector<std::string>{first_path, second_path}));
    EXPECT_EQ(ListedPaths(""), (std::vector<std::string>{first_path, second_path}));  // an empty name is none
    EXPECT_EQ(ListedPaths(second.c_str()), std::vector<std::string>{second_path});
    std::string lower = second;
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(ListedPaths(lower.c_str()), std::vector<std::string>{second_path});

    // A device no driver made interfaces for is not there at all.
    DWORD error = 0;
    EXPECT_TRUE(ListedPaths("PCI\\VEN_1102&DEV_0008&SUBSYS_00211102&REV_05\\4&1A2B3C4D&0&00F0", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_NO_SUCH_DEVINST));
    // Once removed, neither is the second device.
    RemoveSecond();
    EXPECT_TRUE(ListedPaths(second.c_str(), &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_NO_SUCH_DEVINST));
}

TEST_F(DeviceChangeTest, ClassWindowsHearArrivalAtStartAndRemovalAtRemoval) {
    HWND listener = NoticeWindow(), all = NoticeWindow(), other = NoticeWindow();
    ASSERT_NE(ForClass(listener, kToyInterface), nullptr);
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HDEVNOTIFY all_note =
        RegisterDeviceNotificationA(all, &filter, DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    ASSERT_NE(all_note, nullptr);
    GUID unrelated = kToyInterface;
    unrelated.Data1 ^= 1;
    ASSERT_NE(ForClass(other, unrelated), nullptr);

    const std::string second = StartSecond();
    user::RunUntilIdle();
    const std::vector<std::string> listed = ListedPaths(second.c_str());
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(g_notices.size(), 2u);
    for (const Notice &n : g_notices) {
        EXPECT_EQ(n.event, WPARAM(DBT_DEVICEARRIVAL));
        EXPECT_EQ(n.type, DWORD(DBT_DEVTYP_DEVICEINTERFACE));
        EXPECT_TRUE(IsEqualGUID(n.guid, kToyInterface));
        EXPECT_EQ(n.name, listed[0]);  // the path a program opens it by
    }
    EXPECT_EQ(g_notices[0].hwnd, listener);
    EXPECT_EQ(g_notices[1].hwnd, all);

    g_notices.clear();
    RemoveSecond();
    user::RunUntilIdle();
    ASSERT_EQ(g_notices.size(), 2u);
    for (const Notice &n : g_notices) {
        EXPECT_EQ(n.event, WPARAM(DBT_DEVICEREMOVECOMPLETE));
        EXPECT_EQ(n.name, listed[0]);
    }

    // An unregistered window hears no more.
    g_notices.clear();
    ASSERT_TRUE(UnregisterDeviceNotification(all_note));
    EXPECT_FALSE(UnregisterDeviceNotification(all_note));
    StartSecond();
    user::RunUntilIdle();
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_EQ(g_notices[0].hwnd, listener);
}

TEST_F(DeviceChangeTest, HandleWindowIsAskedBeforeTheDriverRemovesAndToldAfter) {
    const std::string second = StartSecond();
    const std::vector<std::string> paths = ListedPaths(second.c_str());
    ASSERT_EQ(paths.size(), 1u);
    HANDLE device = CreateFileA(paths[0].c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    HANDLE first = CreateFileA(FindInterfacePath().c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HWND window = NoticeWindow(), bystander = NoticeWindow();
    DEV_BROADCAST_HANDLE filter{};
    filter.dbch_size = sizeof filter;
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = device;
    HDEVNOTIFY note = RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    ASSERT_NE(note, nullptr);
    filter.dbch_handle = first;  // a handle on the other device
    ASSERT_NE(RegisterDeviceNotificationA(bystander, &filter, DEVICE_NOTIFY_WINDOW_HANDLE), nullptr);

    g_close_on_query = device;
    g_requests.clear();
    RemoveSecond();
    user::RunUntilIdle();
    // The program closed its handle when asked, before the driver saw the removal.
    EXPECT_EQ(g_requests, (std::vector<std::string>{"query-remove notice", "cleanup ", "close ", "remove",
                                                    "remove-complete notice"}));
    ASSERT_EQ(g_notices.size(), 2u);
    for (const Notice &n : g_notices) {
        EXPECT_EQ(n.hwnd, window);
        EXPECT_EQ(n.type, DWORD(DBT_DEVTYP_HANDLE));
        EXPECT_EQ(n.handle, device);
    }
    EXPECT_EQ(g_notices[0].event, WPARAM(DBT_DEVICEQUERYREMOVE));
    EXPECT_EQ(g_notices[1].event, WPARAM(DBT_DEVICEREMOVECOMPLETE));
    EXPECT_TRUE(UnregisterDeviceNotification(note));
    EXPECT_TRUE(CloseHandle(first));
}

}  // namespace
