// The driver end of the ASIO driver: up to four streams (analog and digital, playback and
// capture) whose rings, hardware channel buffers behind an 8-byte header, are mapped into the
// ASIO host's process. Requests arrive through IOCTL_ASIO_STREAM; see the request layout below.
#pragma once
#include <portcls.h>

#include "adapter_interfaces.h"
#include "pool_tags.h"

class CAnalogMiniport;

const ULONG kAsioManagerPoolTag = KlevraPoolTag("ASIO");

// The request, in the system buffer: header, then the command's payload; the reply is written in
// place.
struct AsioRequestHeader {
    ULONG Stream;  // 0 analog playback, 1 analog capture, 2 digital playback, 3 digital capture
    ULONG Command;
    ULONG Op;
    ULONG PayloadLength;
};
static_assert(sizeof(AsioRequestHeader) == 16, "the request's layout");

// The format of commands 3 and 4.
struct AsioFormatRecord {
    USHORT Tag;
    USHORT Channels;
    ULONG SamplesPerSec;
    ULONG BytesPerSecond;
    USHORT BlockAlign;
    USHORT Bits;
};
static_assert(sizeof(AsioFormatRecord) == 16, "the format's layout");

enum AsioCommand : ULONG {
    kAsioOpenStream = 1,
    kAsioCloseStream = 2,
    kAsioFormat = 3,
    kAsioRing = 4,
    kAsioRunState = 5,
    kAsioChannelParameter = 6,
};
enum AsioOp : ULONG { kAsioRead = 1, kAsioWrite = 2, kAsioTest = 3 };
const ULONG kAsioRunStop = 1;
const ULONG kAsioRunStart = 2;
const ULONG kAsioStreamCount = 4;
const ULONG kAsioDefaultChannelParameter = 480;

// Replies of command 1, from the request's start.
struct AsioOpenReply {
    AsioRequestHeader Header;
    ULONG CaptureIn;  // request: 0 playback, else capture
    ULONG DigitalIn;  // request: 0 analog, else digital
    ULONG HighestRate;
    ULONG LowestRate;
    USHORT Channels;
    USHORT FormatChannels;
    USHORT HighestBits;
    USHORT LowestBits;
};
static_assert(sizeof(AsioOpenReply) == 40, "the reply's layout");

// The manager, one reference on its unknown; stored with its request handler in the device record
// when DeviceObject has one. STATUS_INVALID_PARAMETER for a NULL argument.
NTSTATUS CreateAsioBufferManager(PUNKNOWN *Unknown, PDEVICE_OBJECT DeviceObject, PUNKNOWN UnknownAdapter);
// IOCTL_ASIO_STREAM's handler (context: the manager).
NTSTATUS HandleAsioRequest(PVOID Context, PVOID Buffer, ULONG InputLength, PFILE_OBJECT Client);
// The clean-up of an ASIO host's handle, in its process: releases the streams that process holds.
void ReleaseAsioClientBuffers(PVOID Context, PFILE_OBJECT FileObject);

// What the analog miniport calls for its ASIO buffers.
NTSTATUS CreateAnalogAsioManager(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject, PUNKNOWN UnknownAdapter);
void ReleaseAnalogAsioManager(CAnalogMiniport *Miniport);
