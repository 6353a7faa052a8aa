// The '4396' output DACs: CCodec4396Spi on the serial port (16-bit frames, high byte register OR
// 0x20), and CCodec4396, a DAC the driver has no register access to.
#include "codec_chip_base.h"
#include "control_nodes.h"

namespace {

const UCHAR kFrameRegisterBits = 0x20;
const UCHAR kReg4396Rate = 1;
const UCHAR kRegVolumeLeft = 3;
const UCHAR kRegVolumeRight = 4;
const LONG kSilence = LONG(0x80000000u);

// Volume codes by attenuation x in hundredths of a dB: the first row whose threshold is at least
// x gives the code.
struct LevelRow {
    USHORT Threshold;
    UCHAR Code;
};
const LevelRow kLevelTable[38] = {
    {0, 0xFF},    {25, 0xE3},   {50, 0xCA},   {75, 0xB4},   {101, 0xA0},  {128, 0x8F},   {157, 0x7F},  {186, 0x71},
    {216, 0x65},  {248, 0x5A},  {280, 0x50},  {314, 0x47},  {349, 0x40},  {386, 0x38},   {425, 0x32},  {464, 0x2D},
    {506, 0x28},  {551, 0x24},  {596, 0x20},  {646, 0x1C},  {697, 0x19},  {753, 0x16},   {813, 0x14},  {875, 0x12},
    {944, 0x10},  {1020, 0x0E}, {1099, 0x0C}, {1190, 0x0B}, {1287, 0x0A}, {1402, 0x09},  {1534, 0x08}, {1683, 0x07},
    {1871, 0x06}, {2111, 0x05}, {2429, 0x04}, {2962, 0x03}, {4443, 0x02}, {65535, 0x00},
};

class CCodec4396Spi : public CImagedCodecChip {
public:
    CCodec4396Spi(IHardwareAccess *Access, UCHAR Select) : CImagedCodecChip(Access), m_Control(UCHAR(Select | 0x81)) {
        const UCHAR powerOn[5] = {0x05, 0x02, 0x00, 0xFF, 0xFF};
        for (ULONG i = 0; i < 5; ++i) m_Image[i] = powerOn[i];
    }

    // Master volume and mute: register 3 left, 4 right. A value the chip already holds is only
    // stored.
    STDMETHODIMP_(NTSTATUS) SetControlValue(ULONG NodeId, ULONG Channel, UCHAR Value) override {
        if (NodeId != kNodeMasterVol && NodeId != kNodeMasterMute) return STATUS_SUCCESS;
        if (Channel > 1) return STATUS_SUCCESS;
        const UCHAR reg = Channel == 0 ? kRegVolumeLeft : kRegVolumeRight;
        if (Value != m_Image[reg]) Send(reg, Value);
        m_Image[reg] = Value;
        return STATUS_SUCCESS;
    }
    // Level in 16.16 dB. Levels at or above 0 dB give full scale and attenuations beyond the
    // table's last row give the lowest code, rather than wrapping in the 16-bit comparison.
    STDMETHODIMP_(UCHAR) LevelToCode(LONG Level, LONG, ULONG, ULONG) override {
        if (Level == kSilence) return 0;
        const LONG x = ((Level >> 12) * -100) / 16;
        if (x <= 0) return kLevelTable[0].Code;
        if (x > 0xFFFF) return 0;
        for (const LevelRow &row : kLevelTable)
            if (row.Threshold >= USHORT(x)) return row.Code;
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX Format, UCHAR) override {
        const ULONG rate = Format->nSamplesPerSec;
        Send(kReg4396Rate, rate <= 54000 ? 0x02 : rate <= 119999 ? 0x0A : 0x12);
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) RestoreRegisters() override {
        Send(kRegVolumeLeft, m_Image[kRegVolumeLeft]);
        Send(kRegVolumeRight, m_Image[kRegVolumeRight]);
        return STATUS_SUCCESS;
    }

private:
    void Send(UCHAR Register, UCHAR Value) {
        m_Access->WriteSerialWord(USHORT(((Register | kFrameRegisterBits) << 8) | Value), m_Control);
    }

    UCHAR m_Control;
};

// No register access: formats are accepted as they come.
class CCodec4396 : public CCodecChip {
public:
    explicit CCodec4396(IHardwareAccess *Access) : CCodecChip(Access) {}
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX, UCHAR) override { return STATUS_SUCCESS; }
};

}  // namespace

ICodecChip *CreateCodec4396Spi(IHardwareAccess *Access, UCHAR Select) {
    PAGED_CODE();
    return NewCodecChip<CCodec4396Spi>(kCodec4396PoolTag, Access, Select);
}

ICodecChip *CreateCodec4396(IHardwareAccess *Access, UCHAR) {
    PAGED_CODE();
    return NewCodecChip<CCodec4396>(kCodec4396PoolTag, Access);
}
