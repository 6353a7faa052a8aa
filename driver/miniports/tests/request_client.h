// A user-mode client of the private request channel on the booted card: packets built byte by
// byte as a program would, sent through DeviceIoControl on a handle the client's process opened.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "klevra_ioctl.h"
#include "km/io/user_client.h"
#include "machine/process.h"
#include "packet_fields.h"
#include "request_packets.h"

namespace miniportstest {

inline RequestBytes RequestPacket(ULONG channel, ULONG command, ULONG64 session, ULONG direction,
                                  const RequestBytes &payload) {
    RequestPacketHeader header = {channel, command, session, direction, ULONG(payload.size())};
    // Sized once: GCC 12 at -O3 warns falsely on a vector insert after the header here.
    RequestBytes packet(sizeof(header) + payload.size());
    std::memcpy(packet.data(), &header, sizeof(header));
    if (!payload.empty()) std::memcpy(packet.data() + sizeof(header), payload.data(), payload.size());
    return packet;
}

// Command 0's payload: id, op, data length, data.
inline RequestBytes RequestMessage(ULONG id, ULONG op, const RequestBytes &data) {
    RequestBytes payload;
    PutAt<ULONG>(payload, 0, id);
    PutAt<ULONG>(payload, 4, op);
    PutAt<ULONG>(payload, 8, ULONG(data.size()));
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

inline RequestBytes RequestSessionName(const std::string &name) {
    RequestBytes payload(kRequestSessionNameBytes, 0);
    std::memcpy(payload.data(), name.data(), std::min(name.size(), size_t(kRequestSessionNameBytes)));
    return payload;
}

// Command 33's payload: kind (0 capture), the ring format, frames.
inline RequestBytes RequestCreateDma(ULONG kind, DmaFormatRecord format, ULONG frames) {
    RequestBytes payload;
    PutAt<ULONG>(payload, 0, kind);
    PutAt(payload, 4, format);
    PutAt<ULONG>(payload, 24, frames);
    return payload;
}

struct RequestClient {
    machine::Process *process = nullptr;
    HANDLE handle = nullptr;
    ULONG channel = 0;

    // The packet goes in and the reply comes back in the same buffer.
    NTSTATUS Send(RequestBytes &packet, ULONG_PTR *returned = nullptr) {
        ULONG_PTR bytes = 0;
        NTSTATUS status =
            km::io::UserDeviceIoControl(*process, handle, IOCTL_CONTROL_REQUEST, packet.data(), ULONG(packet.size()),
                                        packet.data(), ULONG(packet.size()), &bytes);
        if (returned != nullptr) *returned = bytes;
        return status;
    }
    // The new session's handle, 0 when refused.
    ULONG64 Open(const std::string &name, NTSTATUS *status = nullptr) { return OpenOn(channel, name, status); }
    // The same on another channel than the client's own.
    ULONG64 OpenOn(ULONG on, const std::string &name, NTSTATUS *status = nullptr) {
        RequestBytes packet = RequestPacket(on, kRequestOpenNamedSession, 0, kRequestWrite, RequestSessionName(name));
        const NTSTATUS sent = Send(packet);
        if (status != nullptr) *status = sent;
        if (!NT_SUCCESS(sent)) return 0;
        return GetAt<ULONG64>(packet, 8);
    }
    NTSTATUS Command(ULONG64 session, ULONG command, ULONG direction, RequestBytes *payload) {
        RequestBytes packet = RequestPacket(channel, command, session, direction, *payload);
        NTSTATUS status = Send(packet);
        payload->assign(packet.begin() + sizeof(RequestPacketHeader), packet.end());
        return status;
    }
    NTSTATUS Command(ULONG64 session, ULONG command, ULONG direction, RequestBytes payload = {}) {
        return Command(session, command, direction, &payload);
    }
    // A message; *data takes the reply written over it.
    NTSTATUS Message(ULONG64 session, ULONG id, ULONG op, RequestBytes *data) {
        RequestBytes payload = RequestMessage(id, op, *data);
        NTSTATUS status = Command(session, kRequestMessage, kRequestWrite, &payload);
        data->assign(payload.begin() + 12, payload.end());
        return status;
    }
    NTSTATUS Message(ULONG64 session, ULONG id, ULONG op, RequestBytes data) { return Message(session, id, op, &data); }
    // Maps the session's ring: its user address (nullptr when refused) and frames.
    volatile ULONG *Map(ULONG64 session, ULONG *frames = nullptr) {
        RequestBytes reply(kRequestGetBufferBytes, 0);
        if (!NT_SUCCESS(Command(session, kRequestGetBuffer, kRequestRead, &reply))) return nullptr;
        if (frames != nullptr) *frames = GetAt<ULONG>(reply, 0);
        EXPECT_EQ(GetAt<ULONG>(reply, 4), kSharedBufferHeaderBytes);
        return reinterpret_cast<volatile ULONG *>(uintptr_t(GetAt<ULONG64>(reply, 8)));
    }
    NTSTATUS Run(ULONG64 session, bool run) {
        RequestBytes state;
        PutAt<ULONG>(state, 0, run ? kRequestRunning : kRequestStopped);
        return Command(session, kRequestRunState, kRequestWrite, state);
    }
};

// Starts a process of that name with the filter at path open, its client on the channel.
inline RequestClient StartRequestClient(const char *name, const std::u16string &path, ULONG channel) {
    RequestClient client;
    client.process = &machine::ProcessTable::Current().Create(name);
    client.channel = channel;
    EXPECT_EQ(km::io::UserOpen(*client.process, path, GENERIC_READ | GENERIC_WRITE, &client.handle), STATUS_SUCCESS);
    return client;
}

}  // namespace miniportstest
