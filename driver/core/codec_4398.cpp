// CCodec4398: the '4398' output DAC on the two-wire bus.
#include "codec_chip_base.h"

namespace {

const UCHAR kReg4398Rate = 2;
const UCHAR kRegMode = 4;
const UCHAR kRegControl = 8;

class CCodec4398 : public CImagedCodecChip {
public:
    CCodec4398(IHardwareAccess *Access, UCHAR Address) : CImagedCodecChip(Access), m_Address(Address) {}

    STDMETHODIMP_(NTSTATUS) Initialise() override {
        m_Access->WriteTwoWireByte(kRegControl, 0xC0, m_Address);
        m_Access->WriteTwoWireByte(kRegMode, 0x42, m_Address);
        m_Access->WriteTwoWireByte(kRegControl, 0x40, m_Address);
        return STATUS_SUCCESS;
    }
    // Single, double and quad speed.
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX Format, UCHAR) override {
        const ULONG rate = Format->nSamplesPerSec;
        m_Access->WriteTwoWireByte(kReg4398Rate, rate <= 50000 ? 0 : rate < 100000 ? 1 : 2, m_Address);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) SetMute(BOOLEAN Mute) override {
        m_Access->WriteTwoWireByte(kRegMode, Mute ? 0xD8 : 0xC0, m_Address);
        return STATUS_SUCCESS;
    }
    // Back in D0 the chip starts again.
    STDMETHODIMP_(NTSTATUS) SetPowerState(ULONG DeviceState) override {
        if (TakePowerState(DeviceState) && DeviceState == 1) Initialise();
        return STATUS_SUCCESS;
    }

private:
    UCHAR m_Address;
};

}  // namespace

ICodecChip *CreateCodec4398(IHardwareAccess *Access, UCHAR Address) {
    PAGED_CODE();
    return NewCodecChip<CCodec4398>(kCodec4398PoolTag, Access, Address);
}
