// CCodec1796: the '1796' output DAC, on the two-wire bus or on the serial port.
#include "codec_chip_base.h"

namespace {

const UCHAR kRegAttenuationFirst = 16;
const UCHAR kRegMute = 18;
const UCHAR kRegRateLast = 21;
const UCHAR kReg1796Rate = 20;
const UCHAR kSerialWriteFlag = 0x80;

class CCodec1796 : public CImagedCodecChip {
public:
    CCodec1796(IHardwareAccess *Access, UCHAR AddressOrSelect, BOOLEAN TwoWire)
        : CImagedCodecChip(Access),
          m_TwoWire(TwoWire != FALSE),
          m_Transport(TwoWire ? AddressOrSelect : UCHAR(AddressOrSelect | 0x81)) {}

    // Rate register 20: 1 at exactly 96 or 192 kHz.
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX Format, UCHAR) override {
        const ULONG rate = Format->nSamplesPerSec;
        const UCHAR r = (rate == 96000 || rate == 192000) ? 1 : 0;
        if (m_TwoWire)
            m_Access->WriteTwoWireByte(kReg1796Rate, r, m_Transport);
        else
            m_Access->WriteSerialWord(USHORT((kReg1796Rate << 8) | r), m_Transport);
        return STATUS_SUCCESS;
    }
    // Only the serial DAC loses its registers; the two-wire one keeps them.
    STDMETHODIMP_(NTSTATUS) RestoreRegisters() override {
        if (m_TwoWire) return STATUS_SUCCESS;
        for (UCHAR reg = kRegAttenuationFirst; reg <= kRegRateLast; ++reg)
            m_Access->WriteSerialWord(USHORT(((reg | kSerialWriteFlag) << 8) | m_Image[reg]), m_Transport);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) SetMute(BOOLEAN Mute) override {
        if (m_TwoWire) m_Access->WriteTwoWireByte(kRegMute, Mute ? 0xD1 : 0xD0, m_Transport);
        return STATUS_SUCCESS;
    }

private:
    bool m_TwoWire;
    UCHAR m_Transport;  // two-wire address or serial control byte
};

}  // namespace

ICodecChip *CreateCodec1796(IHardwareAccess *Access, UCHAR AddressOrSelect, BOOLEAN TwoWire) {
    PAGED_CODE();
    return NewCodecChip<CCodec1796>(kCodec1796PoolTag, Access, AddressOrSelect, TwoWire);
}
