// The base of the codec classes: the kernel-streaming unknown, the adapter's hardware access, the
// stored power state, and the bodies of the operations a class does not have.
#pragma once
#include <stdunk.h>

#include "codec_chips.h"

class CCodecChip : public ICodecChip, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CCodecChip(IHardwareAccess *Access) : CUnknown(NULL), m_Access(Access) {}
    ~CCodecChip() override {}

    STDMETHODIMP_(NTSTATUS) SetControlValue(ULONG, ULONG, UCHAR) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(UCHAR) LevelToCode(LONG, LONG, ULONG, ULONG) override { return 0; }
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX, UCHAR) override { return STATUS_NOT_IMPLEMENTED; }
    // Single- and double-speed rates (up to 96 kHz) take clock code 16.
    STDMETHODIMP_(ULONG) GetClockCode(ULONG SamplesPerSec) override { return SamplesPerSec <= 96000 ? 16 : 0; }
    STDMETHODIMP_(NTSTATUS) RestoreRegisters() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) SetImageRegister(UCHAR, USHORT) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Initialise() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) SetMute(BOOLEAN) override { return STATUS_NOT_IMPLEMENTED; }
    // Remembers the state.
    STDMETHODIMP_(NTSTATUS) SetPowerState(ULONG DeviceState) override {
        TakePowerState(DeviceState);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) SetGain(LONG) override { return STATUS_NOT_IMPLEMENTED; }

protected:
    // Stores a device state 1 to 4 that differs from the current one; FALSE (nothing stored) for
    // a repeat or a value outside that range.
    bool TakePowerState(ULONG DeviceState) {
        if (DeviceState < 1 || DeviceState > 4 || DeviceState == m_PowerState) return false;
        m_PowerState = DeviceState;
        return true;
    }

    IHardwareAccess *m_Access;
    ULONG m_PowerState = 0;
};

// A chip that keeps an image of its 256 registers, which the adapter may preset by number before
// the chip sends them.
class CImagedCodecChip : public CCodecChip {
public:
    using CCodecChip::CCodecChip;

    STDMETHODIMP_(NTSTATUS) SetImageRegister(UCHAR Register, USHORT Value) override {
        m_Image[Register] = UCHAR(Value);
        return STATUS_SUCCESS;
    }

protected:
    UCHAR m_Image[256] = {};
};

// Allocation with the class's tag, zero-filled by the pool; one reference for the caller.
template <class Codec, class... Args>
ICodecChip *NewCodecChip(ULONG PoolTag, Args... args) {
    Codec *codec = new (NonPagedPool, PoolTag) Codec(args...);
    if (codec == NULL) return NULL;
    codec->AddRef();
    return codec;
}
