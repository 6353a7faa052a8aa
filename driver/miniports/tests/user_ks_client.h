// A user-mode program's view of the started driver's kernel-streaming filters: it finds them as
// SetupAPI lists them, opens one in its own process and sends IOCTL_KS_PROPERTY through the I/O
// manager, as the device server and the ASIO driver do.
#pragma once
#include <gtest/gtest.h>
#include <ks.h>
#include <ksmedia.h>

#include <algorithm>
#include <cwctype>
#include <cstring>
#include <string>
#include <vector>

#include "klevra_control.h"
#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"

namespace miniportstest {

// The interfaces of a category the card's driver enabled, in registration order.
inline std::vector<std::u16string> CardInterfaces(const GUID &category) {
    machine::GuidBytes bytes;
    std::memcpy(bytes.data(), &category, 16);
    return machine::DeviceInterfaceList::Current().Enumerate(bytes);
}

// Every filter interface the card's driver enabled ("\\?\...\AA_Topology", ...), in
// registration order.
inline std::vector<std::u16string> CardFilterPaths() {
    return CardInterfaces(KSCATEGORY_AUDIO);
}

// Opens, in the process, the card's first interface of the topology category, or a name below it
// ("\\ASIO"); nullptr (and a test failure) when there is none or the open fails.
inline HANDLE OpenCardTopology(machine::Process &process, const std::u16string &below = {}) {
    const std::vector<std::u16string> paths = CardInterfaces(KSCATEGORY_TOPOLOGY);
    EXPECT_FALSE(paths.empty());
    HANDLE handle = nullptr;
    if (!paths.empty()) {
        EXPECT_EQ(km::io::UserOpen(process, paths[0] + below, GENERIC_READ | GENERIC_WRITE, &handle), STATUS_SUCCESS);
    }
    return handle;
}

// The interface path that ends in the subdevice's name; empty when there is none.
inline std::u16string CardFilterPath(const std::u16string &subdevice) {
    for (const std::u16string &path : CardFilterPaths()) {
        if (path.size() <= subdevice.size() + 1) continue;
        const std::u16string tail = path.substr(path.size() - subdevice.size() - 1);
        std::u16string want = u"\\" + subdevice;
        if (std::equal(tail.begin(), tail.end(), want.begin(), want.end(),
                       [](char16_t a, char16_t b) { return std::towlower(a) == std::towlower(b); }))
            return path;
    }
    return {};
}

class UserKsClient {
public:
    // A process of that name with the filter at path open (Opened() says whether it worked).
    UserKsClient(const char *name, const std::u16string &path)
        : process_(&machine::ProcessTable::Current().Create(name)) {
        opened_ = km::io::UserOpen(*process_, path, GENERIC_READ | GENERIC_WRITE, &handle_);
    }
    ~UserKsClient() { End(); }
    UserKsClient(const UserKsClient &) = delete;
    UserKsClient &operator=(const UserKsClient &) = delete;

    NTSTATUS Opened() const { return opened_; }
    machine::Process &Process() { return *process_; }

    // A KS property request: request (a KSPROPERTY or longer) in, value buffer out. *returned: the
    // byte count the driver reported.
    NTSTATUS Request(const void *request, ULONG requestSize, void *value, ULONG valueSize, ULONG_PTR *returned) {
        ULONG_PTR got = 0;
        const NTSTATUS status = km::io::UserDeviceIoControl(*process_, handle_, IOCTL_KS_PROPERTY, request, requestSize,
                                                            value, valueSize, &got);
        if (returned != nullptr) *returned = got;
        return status;
    }
    // An item of the card's private control set.
    NTSTATUS Control(ULONG id, ULONG verb, void *value, ULONG valueSize, ULONG_PTR *returned = nullptr) {
        KSPROPERTY request = {};
        request.Set = DriverControlPropertySet;
        request.Id = id;
        request.Flags = verb;
        return Request(&request, sizeof(request), value, valueSize, returned);
    }
    NTSTATUS Ioctl(ULONG code, const void *input, ULONG inputSize, void *output, ULONG outputSize,
                   ULONG_PTR *returned) {
        return km::io::UserDeviceIoControl(*process_, handle_, code, input, inputSize, output, outputSize, returned);
    }
    HANDLE NewEvent() { return km::io::CreateUserEvent(*process_, false, false); }
    // Whether the process's event is set; an auto-reset wait would clear it, so this clears it too.
    bool TakeSignal(HANDLE event) {
        PKEVENT object = km::io::ReferenceUserEvent(*process_, event);
        if (object == nullptr) return false;
        const bool set = KeReadStateEvent(object) != 0;
        KeClearEvent(object);
        ObDereferenceObject(object);
        return set;
    }
    void CloseFilter() {
        if (handle_ != nullptr) km::io::UserClose(*process_, handle_);
        handle_ = nullptr;
    }
    // The process ends: its handles close inside it.
    void End() {
        if (process_ == nullptr) return;
        handle_ = nullptr;
        machine::ProcessTable::Current().End(*process_);
        process_ = nullptr;
    }

private:
    machine::Process *process_;
    HANDLE handle_ = nullptr;
    NTSTATUS opened_ = STATUS_UNSUCCESSFUL;
};

}  // namespace miniportstest
