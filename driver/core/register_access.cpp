// The controller's registers through its I/O window, and the two-wire, serial and AC'97 links
// that the controller drives from its registers.
#include "adapter_common.h"

namespace {

const ULONG kSerialIdlePolls = 1024;
const UCHAR kSerialControl = 0x98;
const UCHAR kSerialData = 0x99;
const UCHAR kSerialBusy = 0x01;
const UCHAR kTwoWireAddress = 0x90;
const UCHAR kTwoWireIndex = 0x91;
const UCHAR kTwoWireData = 0x92;
const UCHAR kAc97Status = 0xD3;
const UCHAR kAc97ReadDone = 0x01;
const UCHAR kAc97WriteDone = 0x02;
const UCHAR kAc97Command = 0xDC;
const UCHAR kAc97ReadFlag = 0x80;
// 100 microseconds in PcGetTimeInterval's units.
const ULONGLONG kAc97Timeout = 1000;

}  // namespace

// ---- Registers ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::ReadRegisterByte(UCHAR Offset, PUCHAR Value) {
    *Value = READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(ioBase + Offset)));
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::ReadRegisterWord(UCHAR Offset, PUSHORT Value) {
    *Value = READ_PORT_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(ioBase + Offset)));
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterByte(UCHAR Offset, UCHAR Value, UCHAR Mask) {
    if (Mask == 0) return STATUS_INVALID_PARAMETER;
    PUCHAR port = reinterpret_cast<PUCHAR>(ULONG_PTR(ioBase + Offset));
    KIRQL oldIrql;
    KeAcquireSpinLock(&registerLock, &oldIrql);
    UCHAR written = Value;
    if (Mask != 0xFF) written = UCHAR((READ_PORT_UCHAR(port) & ~Mask) | (Value & Mask));
    WRITE_PORT_UCHAR(port, written);
    RegisterShadow[Offset] = written;
    KeReleaseSpinLock(&registerLock, oldIrql);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterWord(UCHAR Offset, USHORT Value, USHORT Mask) {
    if (Mask == 0) return STATUS_INVALID_PARAMETER;
    PUSHORT port = reinterpret_cast<PUSHORT>(ULONG_PTR(ioBase + Offset));
    KIRQL oldIrql;
    KeAcquireSpinLock(&registerLock, &oldIrql);
    USHORT written = Value;
    if (Mask != 0xFFFF) written = USHORT((READ_PORT_USHORT(port) & ~Mask) | (Value & Mask));
    WRITE_PORT_USHORT(port, written);
    // Offsets wrap within the 256-byte window, so a write at the last offset cannot run past the shadow.
    RegisterShadow[Offset] = UCHAR(written);
    RegisterShadow[UCHAR(Offset + 1)] = UCHAR(written >> 8);
    KeReleaseSpinLock(&registerLock, oldIrql);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterDword(UCHAR Offset, ULONG Value) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&registerLock, &oldIrql);
    WRITE_PORT_ULONG(reinterpret_cast<PULONG>(ULONG_PTR(ioBase + Offset)), Value);
    for (UCHAR i = 0; i < 4; ++i) RegisterShadow[UCHAR(Offset + i)] = UCHAR(Value >> (8 * i));
    KeReleaseSpinLock(&registerLock, oldIrql);
    return STATUS_SUCCESS;
}

// Any IRQL up to DISPATCH_LEVEL: stalls, never sleeps.
STDMETHODIMP_(ULONGLONG) CAdapterCommon::DelayMicroseconds(ULONG Count) {
    const ULONGLONG start = PcGetTimeInterval(0);
    const ULONGLONG wanted = ULONGLONG(Count) * 10;
    ULONGLONG elapsed;
    do {
        KeStallExecutionProcessor(1);
        elapsed = PcGetTimeInterval(start);
    } while (elapsed < wanted);
    return elapsed;
}

// ---- Links ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::Reserved0() { return STATUS_SUCCESS; }
STDMETHODIMP_(NTSTATUS) CAdapterCommon::Reserved3() { return STATUS_SUCCESS; }

namespace {

// Waits for the serial port to finish the frame before; FALSE when it stays busy.
bool WaitSerialIdle(CAdapterCommon *Adapter) {
    UCHAR status = 0;
    Adapter->ReadRegisterByte(kSerialControl, &status);
    for (ULONG polls = 0; (status & kSerialBusy) != 0 && polls < kSerialIdlePolls; ++polls) {
        Adapter->DelayMicroseconds(1);
        Adapter->ReadRegisterByte(kSerialControl, &status);
    }
    return (status & kSerialBusy) == 0;
}

}  // namespace

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteSerialDword(ULONG Data, UCHAR Control) {
    if (!WaitSerialIdle(this)) return STATUS_IO_TIMEOUT;
    WriteRegisterDword(kSerialData, Data);
    WriteRegisterByte(kSerialControl, Control, 0xFF);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteSerialWord(USHORT Data, UCHAR Control) {
    if (!WaitSerialIdle(this)) return STATUS_IO_TIMEOUT;
    WriteRegisterWord(kSerialData, Data, 0xFFFF);
    WriteRegisterByte(kSerialControl, Control, 0xFF);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteTwoWireByte(UCHAR Register, UCHAR Data, UCHAR Address) {
    DelayMicroseconds(1);
    WriteRegisterByte(kTwoWireIndex, Register, 0xFF);
    DelayMicroseconds(1);
    WriteRegisterByte(kTwoWireData, Data, 0xFF);
    DelayMicroseconds(1);
    WriteRegisterByte(kTwoWireAddress, Address, 0xFF);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteTwoWireWord(UCHAR Register, USHORT Data, UCHAR Address) {
    DelayMicroseconds(1);
    WriteRegisterByte(kTwoWireIndex, Register, 0xFF);
    DelayMicroseconds(1);
    WriteRegisterWord(kTwoWireData, Data, 0xFFFF);
    DelayMicroseconds(1);
    WriteRegisterByte(kTwoWireAddress, Address, 0xFF);
    return STATUS_SUCCESS;
}

namespace {

// Polls the link status for Bit for at most 100 microseconds.
NTSTATUS WaitAc97(CAdapterCommon *Adapter, UCHAR Bit) {
    KeStallExecutionProcessor(5);
    const ULONGLONG start = PcGetTimeInterval(0);
    for (;;) {
        UCHAR status = READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(Adapter->ioBase + kAc97Status)));
        KeStallExecutionProcessor(5);
        if ((status & Bit) != 0) return STATUS_SUCCESS;
        KeStallExecutionProcessor(10);
        if (PcGetTimeInterval(start) >= kAc97Timeout) return STATUS_UNSUCCESSFUL;
    }
}

}  // namespace

STDMETHODIMP_(NTSTATUS) CAdapterCommon::ReadCodecRegister(UCHAR Codec, UCHAR Register, PUSHORT Value) {
    KeStallExecutionProcessor(5);
    const ULONG command = (ULONG(Codec) << 24) | (ULONG(Register | kAc97ReadFlag) << 16) | *Value;
    WriteRegisterDword(kAc97Command, command);
    KeStallExecutionProcessor(10);
    NTSTATUS ntStatus = WaitAc97(this, kAc97ReadDone);
    if (!NT_SUCCESS(ntStatus)) {
        KeStallExecutionProcessor(5);
        WriteRegisterDword(kAc97Command, command);
        ntStatus = WaitAc97(this, kAc97ReadDone);
    }
    *Value = READ_PORT_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(ioBase + kAc97Command)));
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteCodecRegister(UCHAR Codec, UCHAR Register, USHORT Value,
                                                           USHORT Mask) {
    KeStallExecutionProcessor(5);
    if (Mask != 0xFFFF) {
        USHORT current = 0;
        ReadCodecRegister(Codec, Register, &current);
        Value = USHORT((current & ~Mask) | (Value & Mask));
    }
    const ULONG command = (ULONG(Codec) << 24) | (ULONG(Register) << 16) | Value;
    WriteRegisterDword(kAc97Command, command);
    if (!NT_SUCCESS(WaitAc97(this, kAc97WriteDone))) {
        KeStallExecutionProcessor(5);
        WriteRegisterDword(kAc97Command, command);
        WaitAc97(this, kAc97WriteDone);
    }
    if (Codec < 2 && ac97Codecs[Codec] != NULL) ac97Codecs[Codec]->SetImageRegister(Register, Value);
    return STATUS_SUCCESS;
}
