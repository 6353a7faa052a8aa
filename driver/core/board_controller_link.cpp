#include "board_controller_link.h"
#include "chip_addresses.h"

#include "adapter_common.h"
#include "card_registers.h"
#include "interrupt_service.h"

namespace {

const UCHAR kFrameHeader1 = 0xFB;
const UCHAR kFrameHeader2 = 0xEF;
const UCHAR kPortCannotAccept = 0x40;
const UCHAR kPortNoByte = 0x80;
const UCHAR kPortReset = 0xFF;
const UCHAR kPortUartMode = 0x3F;
const UCHAR kPortAck = 0xFE;
const UCHAR kOpPower = 0x74;
const UCHAR kOpFormat = 0x54;
const UCHAR kOpVersion = 0x21;
const ULONGLONG kPortTimeLimit = 500000;  // 50 ms in PcGetTimeInterval's 100-ns units
const ULONG kPollStallMicroseconds = 25;
const ULONG kMaxRecordBytes = 30;
const UCHAR kHdmiFrontEndMute = 0x10;

PUCHAR Port(ULONGLONG Base, UCHAR Offset) {
    return reinterpret_cast<PUCHAR>(ULONG_PTR(Base + Offset));
}

UCHAR Checksum(const UCHAR *Bytes, ULONG Count) {
    UCHAR sum = 0;
    for (ULONG i = 0; i < Count; ++i) sum = UCHAR(sum + Bytes[i]);
    return sum;
}

UCHAR RateCode(ULONG Rate) {
    switch (Rate) {
        case 44100:
            return 0;
        case 48000:
            return 2;
        case 192000:
            return 14;
        default:
            return 10;
    }
}

UCHAR ChannelCode(ULONG Channels) {
    switch (Channels) {
        case 4:
            return 1;
        case 6:
            return 2;
        case 8:
            return 3;
        default:
            return 0;
    }
}

// Frames from different senders must not interleave on the link.
class LinkFrameLock {
public:
    explicit LinkFrameLock(CAdapterCommon *Adapter) : m_Mutex(Adapter->ControllerLinkMutex()) {
        KeWaitForSingleObject(m_Mutex, Executive, KernelMode, FALSE, NULL);
    }
    ~LinkFrameLock() { KeReleaseMutex(m_Mutex, FALSE); }

private:
    PKMUTEX m_Mutex;
};

}  // namespace

NTSTATUS SendControllerByte(CAdapterCommon *Adapter, ULONGLONG Base, BOOLEAN ToCommandPort, UCHAR Byte) {
    PAGED_CODE();
    if (!Adapter->HasControllerLink()) return STATUS_SUCCESS;
    if (Base == 0) return STATUS_IO_DEVICE_ERROR;
    const ULONGLONG start = PcGetTimeInterval(0);
    while (PcGetTimeInterval(start) < kPortTimeLimit) {
        if ((READ_PORT_UCHAR(Port(Base, kRegMpuStatusCommand)) & kPortCannotAccept) == 0) {
            WRITE_PORT_UCHAR(Port(Base, ToCommandPort ? kRegMpuStatusCommand : kRegMpuData), Byte);
            return STATUS_SUCCESS;
        }
    }
    return STATUS_IO_DEVICE_ERROR;
}

NTSTATUS EnterUartMode(CAdapterCommon *Adapter, ULONGLONG Base) {
    PAGED_CODE();
    if (Base == 0) return STATUS_INVALID_PARAMETER;
    if (!Adapter->HasControllerLink()) return STATUS_SUCCESS;
    SetActiveSensingFilter(Adapter, FALSE);
    ExchangeLastByteWasFE(Adapter, 0);
    SendControllerByte(Adapter, Base, TRUE, kPortReset);

    ULONGLONG start = PcGetTimeInterval(0);
    while (PcGetTimeInterval(start) < kPortTimeLimit) {
        if ((READ_PORT_UCHAR(Port(Base, kRegMpuStatusCommand)) & kPortNoByte) == 0) {
            READ_PORT_UCHAR(Port(Base, kRegMpuData));
            break;
        }
        KeStallExecutionProcessor(kPollStallMicroseconds);
    }

    SendControllerByte(Adapter, Base, TRUE, kPortUartMode);
    start = PcGetTimeInterval(0);
    // From here the service routine keeps the acknowledgement out of the messages and reports it.
    SetActiveSensingFilter(Adapter, TRUE);
    ExchangeLastByteWasFE(Adapter, 0);
    while (PcGetTimeInterval(start) < kPortTimeLimit) {
        if (ExchangeLastByteWasFE(Adapter, 0) != 0) {
            SetActiveSensingFilter(Adapter, FALSE);
            return STATUS_SUCCESS;
        }
        // The service routine may not have run yet: the acknowledgement can still wait in the port.
        if ((READ_PORT_UCHAR(Port(Base, kRegMpuStatusCommand)) & kPortNoByte) == 0 &&
            READ_PORT_UCHAR(Port(Base, kRegMpuData)) == kPortAck) {
            SetActiveSensingFilter(Adapter, FALSE);
            return STATUS_SUCCESS;
        }
        KeStallExecutionProcessor(kPollStallMicroseconds);
    }
    SetActiveSensingFilter(Adapter, FALSE);
    return STATUS_IO_DEVICE_ERROR;
}

NTSTATUS SendControllerCommand(CAdapterCommon *Adapter, const UCHAR *Record, BOOLEAN Raw) {
    PAGED_CODE();
    if (!Adapter->IsControllerLinkStarted()) return STATUS_SUCCESS;
    const ULONGLONG base = Adapter->IoBase();
    const UCHAR count = Record[0];
    LinkFrameLock lock(Adapter);
    UCHAR sum = UCHAR(kFrameHeader1 + kFrameHeader2);
    if (!Raw) {
        SendControllerByte(Adapter, base, FALSE, kFrameHeader1);
        SendControllerByte(Adapter, base, FALSE, kFrameHeader2);
    }
    for (ULONG i = 1; i <= count; ++i) {
        SendControllerByte(Adapter, base, FALSE, Record[i]);
        sum = UCHAR(sum + Record[i]);
    }
    if (!Raw) SendControllerByte(Adapter, base, FALSE, sum);
    // A byte the port would not take is lost; the board controller drops the frame.
    return STATUS_SUCCESS;
}

void BuildFormatFrame(const ControllerFormat *Format, UCHAR Frame[kControllerFormatFrameBytes]) {
    Frame[0] = kFrameHeader1;
    Frame[1] = kFrameHeader2;
    Frame[2] = kOpFormat;
    Frame[3] = 0x05;
    Frame[4] = Format->Type;
    Frame[5] = RateCode(Format->SamplesPerSecond);
    Frame[6] = ChannelCode(Format->Channels);
    Frame[7] = Format->BitsPerSample == 16 ? 0x00 : 0xC0;
    Frame[8] = Format->HdmiOff != 0 ? 1 : 0;
    Frame[9] = Checksum(Frame, 9);
}

NTSTATUS SendFormatCommand(CAdapterCommon *Adapter, const ControllerFormat *Format) {
    PAGED_CODE();
    UCHAR frame[kControllerFormatFrameBytes];
    BuildFormatFrame(Format, frame);
    NTSTATUS ntStatus = STATUS_SUCCESS;
    {
        LinkFrameLock lock(Adapter);
        for (ULONG i = 0; i < kControllerFormatFrameBytes; ++i)
            ntStatus = SendControllerByte(Adapter, Adapter->IoBase(), FALSE, frame[i]);
    }

    // The HDMI path carries the sound: the analog outputs stay quiet meanwhile.
    const BOOLEAN mute = Format->HdmiOff == 0;
    if (Adapter->Board().VariantHdmiIcp) {
        Adapter->WriteTwoWireByte(kHdmiFrontEndMute, mute ? 1 : 0, kChipAddressFrontEnd);
    } else {
        for (ULONG j = 0; j < Adapter->OutputCodecCount() && j < 4; ++j)
            if (Adapter->OutputCodec(j) != NULL) Adapter->OutputCodec(j)->SetMute(mute);
    }
    return ntStatus;
}

BOOLEAN IsKnownControllerFrame(const UCHAR *Bytes, ULONG Count) {
    if (Count < 4 || Bytes[0] != kFrameHeader1 || Bytes[1] != kFrameHeader2) return FALSE;
    if (Bytes[Count - 1] != Checksum(Bytes, Count - 1)) return FALSE;
    const UCHAR *body = Bytes + 2;
    const ULONG length = Count - 3;
    if (length == 3 && body[0] == kOpPower && body[1] == 0x01) return body[2] <= 1;
    if (length == 2 && body[0] == kOpVersion && body[1] == 0x00) return TRUE;
    if (length == 7 && body[0] == kOpFormat && body[1] == 0x05) {
        const UCHAR type = body[2], rate = body[3], channels = body[4], bits = body[5], hdmiOff = body[6];
        return type <= 3 && (rate == 0 || rate == 2 || rate == 10 || rate == 14) && channels <= 3 &&
               (bits == 0x00 || bits == 0xC0) && hdmiOff <= 1;
    }
    return FALSE;
}

NTSTATUS StartControllerLink(CAdapterCommon *Adapter, ULONGLONG IoBase) {
    PAGED_CODE();
    return EnterUartMode(Adapter, IoBase);
}

NTSTATUS SendFramedControllerCommand(CAdapterCommon *Adapter, const UCHAR Record[4]) {
    PAGED_CODE();
    return SendControllerCommand(Adapter, Record, FALSE);
}

NTSTATUS SendRawControllerCommand(CAdapterCommon *Adapter, const UCHAR *Record) {
    PAGED_CODE();
    if (Record[0] > kMaxRecordBytes || !IsKnownControllerFrame(Record + 1, Record[0])) return STATUS_INVALID_PARAMETER;
    return SendControllerCommand(Adapter, Record, TRUE);
}

NTSTATUS SendChannelFormatCommand(CAdapterCommon *Adapter, ULONG Type, ULONG Channels, ULONG Rate, ULONG Bits,
                                  ULONG HdmiOff) {
    PAGED_CODE();
    ControllerFormat format;
    format.Type = UCHAR(Type);
    format.HdmiOff = HdmiOff != 0 ? 1 : 0;
    format.Channels = Channels;
    format.SamplesPerSecond = Rate;
    format.BitsPerSample = Bits;
    return SendFormatCommand(Adapter, &format);
}
