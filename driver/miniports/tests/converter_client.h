// A user process of the machine that talks to the converter device through IOCTL_CONVERTER_MANAGER.
#pragma once
#include <gtest/gtest.h>
#include <ks.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "converter_device.h"
#include "klevra_ioctl.h"
#include "km/io/user_client.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"

namespace miniportstest {

using ConverterBytes = std::vector<uint8_t>;

template <class T>
inline void Put(ConverterBytes &bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}
template <class T>
inline T Get(const ConverterBytes &bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// A request as a client lays it out: 64 bytes unless told otherwise.
inline ConverterBytes Request(ULONG command, ULONG op, ULONG payloadLength, USHORT session = 0, USHORT entry = 0,
              size_t size = 64) {
    ConverterBytes request(size, 0);
    ConverterRequestHeader header = {entry, session, command, op, payloadLength};
    std::memcpy(request.data(), &header, std::min(size, sizeof(header)));
    return request;
}

// A user process with a handle to the card.
struct Client {
    machine::Process *process = nullptr;
    HANDLE handle = nullptr;
    USHORT session = 0;

    NTSTATUS Send(ConverterBytes &request, ULONG_PTR *returned = nullptr, ULONG code = IOCTL_CONVERTER_MANAGER) {
        ULONG_PTR bytes = 0;
        const NTSTATUS status = km::io::UserDeviceIoControl(*process, handle, code, request.data(),
                                                            ULONG(request.size()), request.data(),
                                                            ULONG(request.size()), &bytes);
        if (returned != nullptr) *returned = bytes;
        return status;
    }
    NTSTATUS Open(ULONG payloadLength = 8, ConverterBytes *reply = nullptr) {
        ConverterBytes request = Request(kConverterOpenSession, 1, payloadLength);
        const NTSTATUS status = Send(request);
        if (NT_SUCCESS(status)) session = Get<USHORT>(request, 2);
        if (reply != nullptr) *reply = request;
        return status;
    }
    NTSTATUS Close(USHORT id) {
        ConverterBytes request = Request(kConverterCloseSession, 2, 0, id);
        return Send(request);
    }
    NTSTATUS CloseAll() {
        ConverterBytes request = Request(kConverterCloseAll, 2, 0);
        return Send(request);
    }
    NTSTATUS Speed(ULONG op, ULONG *value) {
        ConverterBytes request = Request(kConverterSpeed, op, 4);
        Put<ULONG>(request, 16, *value);
        const NTSTATUS status = Send(request);
        *value = Get<ULONG>(request, 16);
        return status;
    }
    NTSTATUS Map(USHORT entry, HANDLE event, ConverterMapPayload *reply) {
        ConverterBytes request = Request(kConverterEntryMap, 1, sizeof(ConverterMapPayload), session, entry);
        Put<ULONG64>(request, 16, ULONG64(ULONG_PTR(event)));
        const NTSTATUS status = Send(request);
        std::memcpy(reply, request.data() + 16, sizeof(*reply));
        return status;
    }
    NTSTATUS Unmap(USHORT entry) {
        ConverterBytes request = Request(kConverterEntryUnmap, 2, 0, session, entry);
        return Send(request);
    }
};

// Opens the card's topology interface in a process of the machine (a handle of its own).
inline Client OpenClientIn(machine::Process &process) {
    Client c;
    c.process = &process;
    GUID topology = KSCATEGORY_TOPOLOGY;
    machine::GuidBytes bytes;
    std::memcpy(bytes.data(), &topology, 16);
    auto paths = machine::DeviceInterfaceList::Current().Enumerate(bytes);
    EXPECT_FALSE(paths.empty());
    if (!paths.empty()) {
        EXPECT_EQ(km::io::UserOpen(*c.process, paths[0], GENERIC_READ | GENERIC_WRITE, &c.handle), STATUS_SUCCESS);
    }
    return c;
}

// Starts a process of the machine and opens the card's topology interface in it.
inline Client OpenClient(const char *name) {
    return OpenClientIn(machine::ProcessTable::Current().Create(name));
}

}  // namespace miniportstest
