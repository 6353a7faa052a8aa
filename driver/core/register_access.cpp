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

namespace {
UCHAR ReadPort(PUCHAR Port) {
    return READ_PORT_UCHAR(Port);
}
USHORT ReadPort(PUSHORT Port) {
    return READ_PORT_USHORT(Port);
}
ULONG ReadPort(PULONG Port) {
    return READ_PORT_ULONG(Port);
}
void WritePort(PUCHAR Port, UCHAR Value) {
    WRITE_PORT_UCHAR(Port, Value);
}
void WritePort(PUSHORT Port, USHORT Value) {
    WRITE_PORT_USHORT(Port, Value);
}
void WritePort(PULONG Port, ULONG Value) {
    WRITE_PORT_ULONG(Port, Value);
}
}  // namespace

template <class T>
NTSTATUS CAdapterCommon::WriteRegister(UCHAR Offset, T Value, T Mask) {
    if (Mask == 0) return STATUS_INVALID_PARAMETER;
    T *port = reinterpret_cast<T *>(ULONG_PTR(m_IoBase + Offset));
    KIRQL oldIrql;
    KeAcquireSpinLock(&m_RegisterLock, &oldIrql);
    T written = Value;
    if (Mask != T(~T(0))) written = T((ReadPort(port) & ~Mask) | (Value & Mask));
    WritePort(port, written);
    // Offsets wrap within the 256-byte window, so a write at the last offset cannot run past the shadow.
    for (UCHAR i = 0; i < sizeof(T); ++i) m_RegisterShadow[UCHAR(Offset + i)] = UCHAR(written >> (8 * i));
    KeReleaseSpinLock(&m_RegisterLock, oldIrql);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterByte(UCHAR Offset, UCHAR Value, UCHAR Mask) {
    return WriteRegister<UCHAR>(Offset, Value, Mask);
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterWord(UCHAR Offset, USHORT Value, USHORT Mask) {
    return WriteRegister<USHORT>(Offset, Value, Mask);
}

STDMETHODIMP_(NTSTATUS) CAdapterCommon::WriteRegisterDword(UCHAR Offset, ULONG Value) {
    return WriteRegister<ULONG>(Offset, Value, ~ULONG(0));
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
