// The links the controller drives to the chips that are not on the PCI bus: the serial port, the
// two-wire bus and the AC'97 codec link.
//
// A frame is several register writes, each under the register lock for itself only, so every
// link also has a spin lock held for the whole frame: an anti-pop callback (DISPATCH_LEVEL) and a
// property handler never interleave their frames. All waits are stalls, usable under the lock.
#include "adapter_common.h"
#include "card_registers.h"

namespace {

const ULONG kSerialIdlePolls = 1024;
const UCHAR kAc97ReadFlag = 0x80;
// 100 microseconds in PcGetTimeInterval's units.
const ULONGLONG kAc97Timeout = 1000;

// Waits for the serial port to finish the frame before; FALSE when it stays busy.
bool WaitSerialIdle(CAdapterCommon *Adapter) {
    UCHAR status = 0;
    Adapter->ReadRegisterByte(kRegSerialControl, &status);
    for (ULONG polls = 0; (status & kSerialBusy) != 0 && polls < kSerialIdlePolls; ++polls) {
        Adapter->DelayMicroseconds(1);
        Adapter->ReadRegisterByte(kRegSerialControl, &status);
    }
    return (status & kSerialBusy) == 0;
}

// One serial frame under the link's lock once the port is idle: the data (WriteData, a word or a
// dword) and the control byte, whose write starts the frame. STATUS_IO_TIMEOUT, nothing written,
// when the frame before never ends.
template <class DataWrite>
NTSTATUS SerialFrame(CAdapterCommon *Adapter, PKSPIN_LOCK Lock, UCHAR Control, DataWrite WriteData) {
    KIRQL oldIrql;
    KeAcquireSpinLock(Lock, &oldIrql);
    NTSTATUS ntStatus = STATUS_IO_TIMEOUT;
    if (WaitSerialIdle(Adapter)) {
        WriteData();
        Adapter->WriteRegisterByte(kRegSerialControl, Control, 0xFF);
        ntStatus = STATUS_SUCCESS;
    }
    KeReleaseSpinLock(Lock, oldIrql);
    return ntStatus;
}

// One two-wire frame under the link's lock: register number, data (WriteData, a byte or a word)
// and the device address, whose write starts the transfer.
template <class DataWrite>
void TwoWireFrame(CAdapterCommon *Adapter, PKSPIN_LOCK Lock, UCHAR Register, UCHAR Address, DataWrite WriteData) {
    KIRQL oldIrql;
    KeAcquireSpinLock(Lock, &oldIrql);
    Adapter->DelayMicroseconds(1);
    Adapter->WriteRegisterByte(kRegTwoWireIndex, Register, 0xFF);
    Adapter->DelayMicroseconds(1);
    WriteData();
    Adapter->DelayMicroseconds(1);
    Adapter->WriteRegisterByte(kRegTwoWireAddress, Address, 0xFF);
    KeReleaseSpinLock(Lock, oldIrql);
}

// Polls the AC'97 link status for Bit for at most 100 microseconds.
NTSTATUS WaitAc97(CAdapterCommon *Adapter, UCHAR Bit) {
    KeStallExecutionProcessor(5);
    const ULONGLONG start = PcGetTimeInterval(0);
    for (;;) {
        UCHAR status = 0;
        Adapter->ReadRegisterByte(kRegAc97Status, &status);
        KeStallExecutionProcessor(5);
        if ((status & Bit) != 0) return STATUS_SUCCESS;
        KeStallExecutionProcessor(10);
        if (PcGetTimeInterval(start) >= kAc97Timeout) return STATUS_UNSUCCESSFUL;
    }
}

// One AC'97 read, its retry and the data word; the caller holds the link lock.
NTSTATUS ReadAc97Locked(CAdapterCommon *Adapter, UCHAR Codec, UCHAR Register, PUSHORT Value) {
    KeStallExecutionProcessor(5);
    const ULONG command = (ULONG(Codec) << 24) | (ULONG(Register | kAc97ReadFlag) << 16) | *Value;
    Adapter->WriteRegisterDword(kRegAc97Command, command);
    KeStallExecutionProcessor(10);
    NTSTATUS ntStatus = WaitAc97(Adapter, kAc97ReadDone);
    if (!NT_SUCCESS(ntStatus)) {
        KeStallExecutionProcessor(5);
        Adapter->WriteRegisterDword(kRegAc97Command, command);
        ntStatus = WaitAc97(Adapter, kAc97ReadDone);
    }
    Adapter->ReadRegisterWord(kRegAc97Command, Value);
    return ntStatus;
}

}  // namespace

// ---- IHardwareAccess: links ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::Reserved0() {
    return STATUS_SUCCESS;
}
STDMETHODIMP_(NTSTATUS) CAdapterCommon::Reserved3() {
    return STATUS_SUCCESS;
}

// Up to DISPATCH_LEVEL. Returns once the frame has started; the next frame's idle wait covers
// its end.
STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteSerialDword(ULONG Data, UCHAR Control) {
    return SerialFrame(this, &m_SerialLinkLock, Control, [&] { WriteRegisterDword(kRegSerialData, Data); });
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteSerialWord(USHORT Data, UCHAR Control) {
    return SerialFrame(this, &m_SerialLinkLock, Control, [&] { WriteRegisterWord(kRegSerialData, Data, 0xFFFF); });
}

// The board's own form of a 24-bit frame: plain byte writes without the idle wait.
void CAdapterCommon::WriteSerialFrameBytes(UCHAR High, UCHAR Middle, UCHAR Low, UCHAR Control) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_SerialLinkLock, &oldIrql);
    WriteRegisterByte(kRegSerialData3, High, 0xFF);
    WriteRegisterByte(kRegSerialData2, Middle, 0xFF);
    WriteRegisterByte(kRegSerialData, Low, 0xFF);
    WriteRegisterByte(kRegSerialControl, Control, 0xFF);
    KeReleaseSpinLock(&m_SerialLinkLock, oldIrql);
}

// The bus has no status: a device that does not answer goes unnoticed. The 1-microsecond wait
// before each write is the only pacing.
STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteTwoWireByte(UCHAR Register, UCHAR Data, UCHAR Address) {
    TwoWireFrame(this, &m_TwoWireLinkLock, Register, Address, [&] { WriteRegisterByte(kRegTwoWireData, Data, 0xFF); });
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteTwoWireWord(UCHAR Register, USHORT Data, UCHAR Address) {
    TwoWireFrame(this, &m_TwoWireLinkLock, Register, Address,
                 [&] { WriteRegisterWord(kRegTwoWireData, Data, 0xFFFF); });
    return STATUS_SUCCESS;
}

// A read that is not acknowledged is retried once; after a second failure Value still gets
// whatever the command register holds, with STATUS_UNSUCCESSFUL.
STDMETHODIMP_(NTSTATUS) CAdapterCommon::ReadCodecRegister(UCHAR Codec, UCHAR Register, PUSHORT Value) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_Ac97LinkLock, &oldIrql);
    NTSTATUS ntStatus = ReadAc97Locked(this, Codec, Register, Value);
    KeReleaseSpinLock(&m_Ac97LinkLock, oldIrql);
    return ntStatus;
}

// A masked write reads the register first; the full mask writes without reading. A write that is
// not acknowledged is retried once and reported as success either way.
STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteCodecRegister(UCHAR Codec, UCHAR Register, USHORT Value, USHORT Mask) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_Ac97LinkLock, &oldIrql);
    KeStallExecutionProcessor(5);
    if (Mask != 0xFFFF) {
        USHORT current = 0;
        ReadAc97Locked(this, Codec, Register, &current);
        Value = USHORT((current & ~Mask) | (Value & Mask));
    }
    const ULONG command = (ULONG(Codec) << 24) | (ULONG(Register) << 16) | Value;
    WriteRegisterDword(kRegAc97Command, command);
    if (!NT_SUCCESS(WaitAc97(this, kAc97WriteDone))) {
        KeStallExecutionProcessor(5);
        WriteRegisterDword(kRegAc97Command, command);
        WaitAc97(this, kAc97WriteDone);
    }
    KeReleaseSpinLock(&m_Ac97LinkLock, oldIrql);
    // The codec object's register image follows the hardware.
    if (Codec < 2 && m_Ac97Codecs[Codec] != NULL) m_Ac97Codecs[Codec]->SetImageRegister(Register, Value);
    return STATUS_SUCCESS;
}
