// CCodec4245: the serial codec (24-bit frames, chip address 0x9E, control byte 0x8F). One chip
// holds a DAC and an ADC; the adapter makes one object for each side.
#include "codec_chip_base.h"
#include "chip_addresses.h"

namespace {
const ULONG kFrameWaitMicroseconds = 10;
const UCHAR kRegDacRate = 3;
const UCHAR kRegAdcRate = 4;
const UCHAR kRegAdcGainLeft = 7;
const UCHAR kRegAdcGainRight = 8;
const UCHAR kRegDacAttenuationLeft = 10;
const UCHAR kRegDacAttenuationRight = 11;

class CCodec4245 : public CImagedCodecChip {
public:
    CCodec4245(IHardwareAccess *Access, BOOLEAN AdcSide) : CImagedCodecChip(Access), m_AdcSide(AdcSide != FALSE) {
        const UCHAR powerOn[5] = {0x05, 0x02, 0x00, 0xFF, 0xFF};
        for (ULONG i = 0; i < 5; ++i) m_Image[i] = powerOn[i];
    }

    STDMETHODIMP_(NTSTATUS) Initialise() override {
        m_Access->DelayMicroseconds(kFrameWaitMicroseconds);
        Send(2, 0x00);
        Send(6, 0x01);
        Send(12, 0xE0);
        return STATUS_SUCCESS;
    }
    // Single, double or quad speed on this object's side.
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX Format, UCHAR) override {
        if (m_Disabled) return STATUS_SUCCESS;
        const ULONG rate = Format->nSamplesPerSec;
        Send(m_AdcSide ? kRegAdcRate : kRegDacRate, rate <= 50000 ? 0x00 : rate < 100000 ? 0x40 : 0x80);
        return STATUS_SUCCESS;
    }
    // Only up to 48 kHz runs at single speed on this chip.
    STDMETHODIMP_(ULONG) GetClockCode(ULONG SamplesPerSec) override { return SamplesPerSec <= 48000 ? 16 : 0; }
    STDMETHODIMP_(NTSTATUS) SetPowerState(ULONG DeviceState) override {
        if (TakePowerState(DeviceState) && DeviceState == 1) Initialise();
        return STATUS_SUCCESS;
    }
    // ADC: gain of -24 to +24 dB as a 6-bit two's complement. DAC: attenuation in dB, 0 for any
    // gain, 0xFF beyond -255 dB.
    STDMETHODIMP_(NTSTATUS) SetGain(LONG GainDb) override {
        if (m_AdcSide) {
            const LONG g = GainDb < -24 ? -24 : GainDb > 24 ? 24 : GainDb;
            Send(kRegAdcGainLeft, UCHAR(g & 0x3F));
            Send(kRegAdcGainRight, UCHAR(g & 0x3F));
        } else {
            const UCHAR a = GainDb >= 1 ? 0 : GainDb >= -255 ? UCHAR(-GainDb) : 0xFF;
            Send(kRegDacAttenuationLeft, a);
            Send(kRegDacAttenuationRight, a);
        }
        return STATUS_SUCCESS;
    }

private:
    // The next frame waits for this one to leave the port.
    void Send(UCHAR Register, UCHAR Value) {
        m_Access->WriteSerialDword((ULONG(kChipAddress4245) << 16) | (ULONG(Register) << 8) | Value,
                                   kSerialControl4245);
        m_Access->DelayMicroseconds(kFrameWaitMicroseconds);
    }

    bool m_AdcSide;
    UCHAR m_Disabled = 0;
};

}  // namespace

ICodecChip *CreateCodec4245(IHardwareAccess *Access, UCHAR, UCHAR, BOOLEAN AdcSide) {
    PAGED_CODE();
    return NewCodecChip<CCodec4245>(kCodec4245PoolTag, Access, AdcSide);
}
