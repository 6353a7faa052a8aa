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

// Message 256 of a hook session: what the hooked buffer is.
struct HookInitRecord {
    ULONG Flags;  // HookInitFlags
    ULONG ClientVersion;
    ULONG64 LinkedSession;  // the primary buffer's session, 0 for none
};
#pragma pack(pop)
static_assert(sizeof(RequestPacketHeader) == 24, "wire format");
static_assert(sizeof(HookInitRecord) == 16, "wire format");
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

// The hook channels: the same protocol on both; the payload of command 0 is a QuorDeviceMessage
// whose data the replies overwrite.
const ULONG kHookChannel = 1;
const ULONG kHookSecondChannel = 4;
enum HookMessageOp : ULONG { kHookOpRead = 1, kHookOpWrite = 2, kHookOpDeferred = 4 };
enum HookInitFlags : ULONG { kHookInit3D = 1, kHookInitPrimary = 2, kHookInitMeasurement = 4 };
enum HookMessageId : ULONG {
    kHookVersion = 1,
    kHookSwitch = 2,
    kHookVocalEffect = 3,
    kHookAvailability = 4,
    kHookInit = 256,
    kHookFrequency = 257,
    kHookVolume = 258,
    kHookPan = 259,
    kHookBufferAll = 272,
    kHookBufferLast = 280,
    kHookListenerAll = 288,
    kHookListenerLast = 294,
    kHookCommit = 295,
    kHookEaxProperty = 304,
    kHookEaxSupport = 305,
};
const UCHAR kHookVersionReply[4] = {1, 0, 0, 8};
// Command 32 of a hook session: the first word selects capture (0) or render.
const ULONG kHookCaptureCaps[3] = {0x78, 0x03, 0x06};
const ULONG kHookRenderCaps[3] = {0x7F, 0x1F, 0x17};
