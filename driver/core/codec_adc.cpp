// The input ADCs: CCodecPinControlled ('5381', '5385'), whose rate pins the record channel
// drives, and CCodec8785 on the serial port (16-bit frames, register in bits 9-15, data in bits
// 0-8).
#include "codec_chip_base.h"

namespace {

const UCHAR kRegFormat = 0;
const UCHAR kRegWordLength = 1;
const UCHAR kRegReset = 7;
const ULONG kImageSize = 3;

class CCodecPinControlled : public CCodecChip {
public:
    explicit CCodecPinControlled(IHardwareAccess *Access) : CCodecChip(Access) {}
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX, UCHAR) override { return STATUS_SUCCESS; }
};

class CCodec8785 : public CCodecChip {
public:
    CCodec8785(IHardwareAccess *Access, UCHAR Control) : CCodecChip(Access), m_Control(Control) {}

    // Modes 2 and 3 have their own bits in register 0; any other mode (the record channels pass
    // 1) takes 0x20.
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX Format, UCHAR Mode) override {
        Send(kRegReset, 0x001);
        const ULONG rate = Format->nSamplesPerSec;
        const USHORT rateBits = rate == 96000 ? 0x08 : rate == 192000 ? 0x10 : 0;
        const USHORT modeBits = Mode == 2 ? 0 : Mode == 3 ? 0x40 : 0x20;
        m_Image[kRegFormat] = UCHAR(rateBits | modeBits);
        Send(kRegFormat, m_Image[kRegFormat]);
        const USHORT bits = Format->wBitsPerSample;
        const USHORT width = 0x200 | (bits == 20 ? 1 : bits == 24 ? 2 : bits == 32 ? 3 : 0);
        m_Image[kRegWordLength] = UCHAR(width);
        Send(kRegWordLength, width);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) RestoreRegisters() override {
        for (UCHAR reg = 0; reg < kImageSize; ++reg) Send(reg, m_Image[reg]);
        return STATUS_SUCCESS;
    }
    // The image holds registers 0 to 2 only.
    STDMETHODIMP_(NTSTATUS) SetImageRegister(UCHAR Register, USHORT Value) override {
        if (Register < kImageSize) m_Image[Register] = UCHAR(Value);
        return STATUS_SUCCESS;
    }

private:
    void Send(UCHAR Register, USHORT Data) {
        m_Access->WriteSerialWord(USHORT((Register << 9) | (Data & 0x1FF)), m_Control);
    }

    UCHAR m_Control;
    UCHAR m_Image[kImageSize] = {0x00, 0x0A, 0x03};
};

}  // namespace

ICodecChip *CreateCodecPinControlled(IHardwareAccess *Access, ULONG PoolTag) {
    PAGED_CODE();
    return NewCodecChip<CCodecPinControlled>(PoolTag, Access);
}

ICodecChip *CreateCodec8785(IHardwareAccess *Access, UCHAR Control) {
    PAGED_CODE();
    return NewCodecChip<CCodec8785>(kCodec8785PoolTag, Access, Control);
}
