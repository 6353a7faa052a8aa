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
#include "packet_fields.h"
#include "user_ks_client.h"

namespace miniportstest {

using ConverterBytes = RequestBytes;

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
        if (NT_SUCCESS(status)) session = GetAt<USHORT>(request, 2);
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
        PutAt<ULONG>(request, 16, *value);
        const NTSTATUS status = Send(request);
        *value = GetAt<ULONG>(request, 16);
        return status;
    }
    NTSTATUS Map(USHORT entry, HANDLE event, ConverterMapPayload *reply) {
        ConverterBytes request = Request(kConverterEntryMap, 1, sizeof(ConverterMapPayload), session, entry);
        PutAt<ULONG64>(request, 16, ULONG64(ULONG_PTR(event)));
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
    c.handle = OpenCardTopology(process);
    return c;
}

// Starts a process of the machine and opens the card's topology interface in it.
inline Client OpenClient(const char *name) {
    return OpenClientIn(machine::ProcessTable::Current().Create(name));
}

}  // namespace miniportstest
