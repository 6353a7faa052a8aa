// The packets of IOCTL_CONTROL_REQUEST, shared by the driver and its user-mode clients: a 24-byte
// header followed by the payload; the driver writes its reply over the payload in place.
#pragma once
#include <ntdef.h>

#pragma pack(push, 1)
struct RequestPacketHeader {
    ULONG ChannelIndex;
    ULONG Command;
    ULONG64 SessionHandle;  // opaque; returned by the session-opening command
    ULONG Direction;
    ULONG PayloadLength;  // bytes behind the header
};

// The ring format a client asks for when it creates a session's DMA object.
struct DmaFormatRecord {
    ULONG Channels;
    ULONG SamplesPerSecond;
    ULONG BlockAlign;
    ULONG BitsPerSample;
    ULONG FormatTag;  // low 16 bits: 1 PCM, 0xFFFE extensible, anything else a compressed stream
};

// The payload on channel 0: a message and its data.
struct QuorDeviceMessage {
    ULONG Id;
    ULONG Op;
    ULONG DataLength;  // bytes of data behind these three words
};
#pragma pack(pop)
static_assert(sizeof(RequestPacketHeader) == 24, "wire format");
static_assert(sizeof(DmaFormatRecord) == 20, "wire format");
static_assert(sizeof(QuorDeviceMessage) == 12, "wire format");

const ULONG kRequestChannelCount = 6;
const ULONG kRequestSystemChannel = 0;

enum RequestDirection : ULONG { kRequestRead = 1, kRequestWrite = 2 };

enum RequestCommand : ULONG {
    kRequestMessage = 0,
    kRequestOpenSession = 16,
    kRequestCloseSession = 17,
    kRequestOpenNamedSession = 18,
    kRequestQueryCaps = 32,
    kRequestCreateDma = 33,
    kRequestReleaseDma = 34,
    kRequestGetBuffer = 35,
    kRequestRunState = 36,
};

const ULONG kRequestSessionNameBytes = 512;
// Command 33: u32 kind, the format record, u32 frames.
const ULONG kRequestCreateDmaBytes = 28;
// Command 35's reply: u32 frames, u32 data offset, u64 user address.
const ULONG kRequestGetBufferBytes = 16;
const ULONG kRequestQueryCapsBytes = 16;
// Command 36: 2 running, 1 stopped.
const ULONG kRequestRunning = 2;
const ULONG kRequestStopped = 1;

// Channel 0's messages.
enum QuorMessageId : ULONG { kQuorIdentity = 1, kQuorHandshake = 2, kQuorActivity = 3 };
const ULONG kQuorIdentityBytes = 24;
const ULONG kQuorHandshakeBytes = 16;
const ULONG kQuorActivityBytes = 4;
const UCHAR kQuorTag[4] = {'Q', 'U', 'O', 'R'};
const UCHAR kQuorVersion[4] = {1, 0, 0, 5};

// The shared ring's header: a status word and the stream position, then the data.
const ULONG kSharedBufferHeaderBytes = 8;
