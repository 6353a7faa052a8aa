// The controller's registers through its I/O window.
#include "adapter_common.h"

// ---- Registers ----

STDMETHODIMP_(NTSTATUS) CAdapterCommon::ReadRegisterByte(UCHAR Offset, PUCHAR Value) {
    *Value = READ_PORT_UCHAR(reinterpret_cast<PUCHAR>(ULONG_PTR(m_IoBase + Offset)));
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::ReadRegisterWord(UCHAR Offset, PUSHORT Value) {
    *Value = READ_PORT_USHORT(reinterpret_cast<PUSHORT>(ULONG_PTR(m_IoBase + Offset)));
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterByte(UCHAR Offset, UCHAR Value, UCHAR Mask) {
    if (Mask == 0) return STATUS_INVALID_PARAMETER;
    PUCHAR port = reinterpret_cast<PUCHAR>(ULONG_PTR(m_IoBase + Offset));
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_RegisterLock, &oldIrql);
    UCHAR written = Value;
    if (Mask != 0xFF) written = UCHAR((READ_PORT_UCHAR(port) & ~Mask) | (Value & Mask));
    WRITE_PORT_UCHAR(port, written);
    m_RegisterShadow[Offset] = written;
    KeReleaseSpinLock(&m_RegisterLock, oldIrql);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterWord(UCHAR Offset, USHORT Value, USHORT Mask) {
    if (Mask == 0) return STATUS_INVALID_PARAMETER;
    PUSHORT port = reinterpret_cast<PUSHORT>(ULONG_PTR(m_IoBase + Offset));
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_RegisterLock, &oldIrql);
    USHORT written = Value;
    if (Mask != 0xFFFF) written = USHORT((READ_PORT_USHORT(port) & ~Mask) | (Value & Mask));
    WRITE_PORT_USHORT(port, written);
    // Offsets wrap within the 256-byte window, so a write at the last offset cannot run past the shadow.
    m_RegisterShadow[Offset] = UCHAR(written);
    m_RegisterShadow[UCHAR(Offset + 1)] = UCHAR(written >> 8);
    KeReleaseSpinLock(&m_RegisterLock, oldIrql);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterDword(UCHAR Offset, ULONG Value) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_RegisterLock, &oldIrql);
    WRITE_PORT_ULONG(reinterpret_cast<PULONG>(ULONG_PTR(m_IoBase + Offset)), Value);
    for (UCHAR i = 0; i < 4; ++i) m_RegisterShadow[UCHAR(Offset + i)] = UCHAR(Value >> (8 * i));
    KeReleaseSpinLock(&m_RegisterLock, oldIrql);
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
