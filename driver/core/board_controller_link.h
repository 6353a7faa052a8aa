// The serial link to the board controller (a microcontroller on the HDMI boards) over the
// controller's MPU-401 port in UART mode: framed commands (0xFB 0xEF, the bytes, a checksum) for
// power and playback format, and raw commands from user mode. With the link off every operation
// succeeds without touching the port. PASSIVE_LEVEL throughout.
#pragma once
#include <portcls.h>

class CAdapterCommon;

// What the bus-master channel tells the board controller about the playback format.
struct ControllerFormat {
    UCHAR Type;  // 0 PCM; compressed: 1 up to 48000 Hz, above that 2, plus 1 for more than 2 channels
    UCHAR HdmiOff;
    ULONG Channels;
    ULONG SamplesPerSecond;
    ULONG BitsPerSample;
};

const ULONG kControllerFormatFrameBytes = 10;

// One byte to the command port (ToCommandPort) or the data port; STATUS_IO_DEVICE_ERROR when the
// port stays busy for 50 ms or Base is 0.
NTSTATUS SendControllerByte(CAdapterCommon *Adapter, ULONGLONG Base, BOOLEAN ToCommandPort, UCHAR Byte);
// Resets the port and switches it to UART mode, waiting for the 0xFE acknowledgement.
NTSTATUS EnterUartMode(CAdapterCommon *Adapter, ULONGLONG Base);
// Record: a count byte and that many command bytes. Framed unless Raw. Dropped (with success)
// until the link has been started.
NTSTATUS SendControllerCommand(CAdapterCommon *Adapter, const UCHAR *Record, BOOLEAN Raw);
// The 10-byte format frame; then the analog outputs are muted while HDMI mode is on.
NTSTATUS SendFormatCommand(CAdapterCommon *Adapter, const ControllerFormat *Format);
// Builds the format frame (checksum included).
void BuildFormatFrame(const ControllerFormat *Format, UCHAR Frame[kControllerFormatFrameBytes]);
// A raw command from user mode is one of the frames the driver itself sends (power on or off, a
// playback format) or the control panel's firmware-version query, whole and with its checksum.
BOOLEAN IsKnownControllerFrame(const UCHAR *Bytes, ULONG Count);

// The adapter's component entries.
NTSTATUS StartControllerLink(CAdapterCommon *Adapter, ULONGLONG IoBase);
NTSTATUS SendFramedControllerCommand(CAdapterCommon *Adapter, const UCHAR Record[4]);
// Refuses (STATUS_INVALID_PARAMETER, nothing sent) a record that is not a known frame.
NTSTATUS SendRawControllerCommand(CAdapterCommon *Adapter, const UCHAR *Record);
// The hardware channels' entry.
NTSTATUS SendChannelFormatCommand(CAdapterCommon *Adapter, ULONG Type, ULONG Channels, ULONG Rate, ULONG Bits,
                                  ULONG HdmiOff);
