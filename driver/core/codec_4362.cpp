// CCodec4362: the '4362' output DAC, on the two-wire bus (device 0x30) or on the serial port
// (24-bit frames carrying the chip address 0x30).
#include "codec_chip_base.h"
#include "chip_addresses.h"

namespace {
const UCHAR kRegPower = 1;
const UCHAR kPowerDown = 0x81;

class CCodec4362 : public CImagedCodecChip {
public:
    CCodec4362(IHardwareAccess *Access, BOOLEAN TwoWire) : CImagedCodecChip(Access), m_TwoWire(TwoWire != FALSE) {}
    // The DAC is left powered down.
    ~CCodec4362() override { Write(kRegPower, kPowerDown); }

    STDMETHODIMP_(NTSTATUS) Initialise() override {
        Write(kRegPower, kPowerDown);
        Write(3, 0xB4);
        Write(4, 0x01);
        Write(kRegPower, 0x80);
        return STATUS_SUCCESS;
    }
    // The three channel pairs' speed mode.
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX Format, UCHAR) override {
        const ULONG rate = Format->nSamplesPerSec;
        const UCHAR mode = rate <= 50000 ? 0x24 : rate < 100000 ? 0x25 : 0x26;
        Write(6, mode);
        Write(9, mode);
        Write(12, mode);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) SetMute(BOOLEAN Mute) override {
        Write(7, Mute ? 0x80 : 0);
        Write(8, Mute ? 0x80 : 0);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) SetPowerState(ULONG DeviceState) override {
        if (!TakePowerState(DeviceState)) return STATUS_SUCCESS;
        if (DeviceState == 1)
            Initialise();
        else
            Write(kRegPower, kPowerDown);
        return STATUS_SUCCESS;
    }

private:
    void Write(UCHAR Register, UCHAR Value) {
        if (m_TwoWire)
            m_Access->WriteTwoWireByte(Register, Value, kChipAddress4362);
        else
            m_Access->WriteSerialDword((ULONG(kChipAddress4362) << 16) | (ULONG(Register) << 8) | Value,
                                       kSerialControl4362);
    }

    bool m_TwoWire;
};

}  // namespace

ICodecChip *CreateCodec4362(IHardwareAccess *Access, UCHAR, BOOLEAN TwoWire) {
    PAGED_CODE();
    return NewCodecChip<CCodec4362>(kCodec4362PoolTag, Access, TwoWire);
}
