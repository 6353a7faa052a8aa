#include "ac97_codec.h"
#include "control_nodes.h"

#include "ac97_registers.h"
#include "adapter_common.h"
#include "adapter_parameters.h"
#include "card_registers.h"
#include "codec_chip_base.h"

namespace {

const USHORT kGpioRecordRelay = 0x0100;

const UCHAR kRecordSourceConverter = 14;
const USHORT kRecordInputLink = 2;  // register 0x72: the AC'97 link's playback

const ULONG kRestoreAttempts = 5;
const ULONG kRestoreRetryMicroseconds = 100;

// Where a node's value lands in the codec, per channel (register 0xFF: nowhere).
struct VolumeKey {
    ULONG NodeId;
    struct {
        UCHAR Reg;
        UCHAR Shift;
        UCHAR Width;
    } Channel[2];
};
const VolumeKey kVolumeKeys[] = {
    {kNodeRecordSel, {{0xFF, 0, 0}, {0xFF, 0, 0}}},
    {kNodeMicBoost, {{kAc97MicVolume, 6, 1}, {0xFF, 0, 0}}},
    {kNodeFrontMicBoost, {{kAc97MicVolume, 6, 1}, {0xFF, 0, 0}}},
};

// The input volume registers for one record source; 0x72 selects the codec's record input.
struct RecordPath {
    USHORT Mic, LineIn, Video, Aux, Video4362, Select;
};

// Registers written back at power-up: codec 1 without read-back, codec 0 verified one by one.
const UCHAR kRestoreFrontPanel[] = {kAc97HeadphoneVolume, kAc97RecordSelect, kAc97RecordGain, kAc97Vendor6A};
const UCHAR kRestoreRecordCodec[] = {kAc97Vendor70,     kAc97Vendor62,    kAc97Vendor64,  kAc97MicVolume,
                                     kAc97MasterVolume, kAc97VideoVolume, kAc97AuxVolume, kAc97LineInVolume,
                                     kAc97CdVolume,     kAc97Vendor72};

class CCodecAc97 : public CCodecChip {
public:
    CCodecAc97(IHardwareAccess *Access, UCHAR Index, CAdapterCommon *Adapter)
        : CCodecChip(Access), m_Adapter(Adapter), m_CodecIndex(Index) {}

    STDMETHODIMP_(NTSTATUS) SetControlValue(ULONG NodeId, ULONG Channel, UCHAR Value) override;
    STDMETHODIMP_(UCHAR) LevelToCode(LONG, LONG, ULONG, ULONG) override { return 0; }
    STDMETHODIMP_(NTSTATUS) SetFormat(PWAVEFORMATEX, UCHAR) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(ULONG) GetClockCode(ULONG) override { return 0; }
    STDMETHODIMP_(NTSTATUS) RestoreRegisters() override;
    STDMETHODIMP_(NTSTATUS) SetImageRegister(UCHAR Register, USHORT Value) override {
        m_Image[(Register >> 1) & 0x7F] = Value;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) Initialise() override;
    STDMETHODIMP_(NTSTATUS) SetMute(BOOLEAN) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) SetGain(LONG) override { return STATUS_SUCCESS; }

    void ReadVendorId();

private:
    NTSTATUS Write(UCHAR Register, USHORT Value, USHORT Mask) {
        return m_Access->WriteCodecRegister(m_CodecIndex, Register, Value, Mask);
    }
    void SelectRecordPath(UCHAR Source);
    void SetRecordRelay(UCHAR Source);

    CAdapterCommon *m_Adapter;
    USHORT m_VendorId1 = 0;
    USHORT m_VendorId2 = 0;
    USHORT m_Model = 0;
    UCHAR m_CodecIndex;
    USHORT m_Image[128] = {};
};

void CCodecAc97::ReadVendorId() {
    m_Access->ReadCodecRegister(m_CodecIndex, kAc97VendorId1, &m_VendorId1);
    m_Access->ReadCodecRegister(m_CodecIndex, kAc97VendorId2, &m_VendorId2);
    if (m_VendorId1 == 0x414C && m_VendorId2 == 0x4770)
        m_Model = 0x4770;
    else if (m_VendorId1 == kMakerAc97VendorId1 && m_VendorId2 == kMakerAc97VendorId2)
        m_Model = m_VendorId2;
}

STDMETHODIMP_(NTSTATUS) CCodecAc97::SetControlValue(ULONG NodeId, ULONG Channel, UCHAR Value) {
    PAGED_CODE();
    for (const VolumeKey &key : kVolumeKeys) {
        if (key.NodeId != NodeId || Channel > 1) continue;
        const auto &where = key.Channel[Channel];
        if (where.Reg == 0xFF) break;
        const USHORT mask = USHORT(((0xFF << where.Width) ^ 0xFF) << where.Shift);
        Write(where.Reg, USHORT(Value << where.Shift), mask);
        break;
    }
    if (NodeId == kNodeRecordSel) {
        SelectRecordPath(Value);
        SetRecordRelay(Value);
    }
    return STATUS_SUCCESS;
}

// Mutes every input volume but the selected source's and points register 0x72 at it. Source 14,
// the converter's recording, mutes them all and records the link input (0x72 = 2): the front pair
// that the controller's multichannel engine plays, which the converter plays on. Sources without a
// path of their own (0, 5 to 8, 12, 13) leave the codec as it is.
void CCodecAc97::SelectRecordPath(UCHAR Source) {
    const BoardDescription &b = m_Adapter->Board();
    const USHORT g = m_Adapter->MicHardwareGain();
    const USHORT mixed = b.Variant1796x4362 ? 3 : 1;
    RecordPath path;
    switch (Source) {
        case 1:
            path = {USHORT(0x8000 | g), 0x0808, 0x8808, 0x8808, 0x8808, 0};
            break;
        case 2:
            path = {USHORT(0x8000 | g), 0x8808, 0x8808, 0x0808, 0x8808, mixed};
            break;
        case 3:
            path = {USHORT(0x8000 | g), 0x8808, 0x0808, 0x8808, 0x8808, 1};
            break;
        case 4:
            path = {b.Variant1796x4362 ? USHORT(0x8808) : g, 0x8808, 0x8808, 0x8808, 0x8808, 1};
            break;
        case 9:
            path = {0x0808, 0x0808, 0x0808, 0x0808, 0x0808, mixed};
            break;
        case 10:
            path = {0x8000, 0x8000, 0x8000, 0x8000, 0x8808, 0};
            break;
        case 11:
            path = {g, 0x8808, 0x8808, 0x8808, 0x8808, 3};
            break;
        case kRecordSourceConverter:
            path = {0x8000, 0x8000, 0x8000, 0x8000, 0x8808, kRecordInputLink};
            break;
        default:
            return;
    }
    Write(kAc97MicVolume, path.Mic, 0x9F1F);
    Write(kAc97LineInVolume, path.LineIn, 0x8808);
    Write(b.Variant1796Spi ? kAc97CdVolume : kAc97VideoVolume, path.Video, 0x8808);
    Write(kAc97AuxVolume, path.Aux, 0x8808);
    if (b.Variant1796x4362) Write(kAc97VideoVolume, path.Video4362, 0x8808);
    Write(kAc97Vendor72, path.Select, 0x0003);
}

// GPIO bit 8 switches the record relay on the boards that have one; a switch that may click runs
// behind the record anti-pop delay.
void CCodecAc97::SetRecordRelay(UCHAR Source) {
    const BoardDescription &b = m_Adapter->Board();
    if (!b.Has(kBoardCapRecordRelay)) return;
    const bool relay = b.Variant1796x4362 ? (Source == 4 || Source == 9) : Source != 1;
    if (b.Variant1796x4362 || Source == 1 || Source == 4 || Source == 11)
        m_Adapter->AccessParameter(kAdapterParameterRecordAntiPop, NULL, NULL);
    m_Access->WriteRegisterWord(kRegGpioData, relay ? kGpioRecordRelay : 0, kGpioRecordRelay);
}

STDMETHODIMP_(NTSTATUS) CCodecAc97::Initialise() {
    PAGED_CODE();
    if (m_CodecIndex == 1) {
        Write(kAc97RecordGain, 0, 0x8000);
        Write(kAc97Vendor6A, 0x40, 0x40);
    } else {
        Write(kAc97Vendor70, 0x0300, 0x0300);
        Write(kAc97Vendor64, 0x8043, 0x8043);
        Write(kAc97Vendor62, 0x180F, 0x180F);
        Write(kAc97MasterVolume, 0, 0x8000);
        Write(kAc97PcBeepVolume, 0x8000, 0x8000);
    }
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CCodecAc97::RestoreRegisters() {
    PAGED_CODE();
    if (m_CodecIndex == 1) {
        for (UCHAR reg : kRestoreFrontPanel) Write(reg, m_Image[reg >> 1], 0xFFFF);
        return STATUS_SUCCESS;
    }
    // The record codec can miss a write while it comes out of power-down: each register is read
    // back and written again, a few times at most.
    for (UCHAR reg : kRestoreRecordCodec) {
        const USHORT wanted = m_Image[reg >> 1];
        for (ULONG attempt = 0; attempt < kRestoreAttempts; ++attempt) {
            if (attempt != 0) m_Access->DelayMicroseconds(kRestoreRetryMicroseconds);
            Write(reg, wanted, 0xFFFF);
            USHORT value = 0xFFFF;
            m_Access->ReadCodecRegister(m_CodecIndex, reg, &value);
            if (value == wanted) break;
        }
    }
    return STATUS_SUCCESS;
}

}  // namespace

ICodecChip *CreateCodecAc97(IHardwareAccess *Access, UCHAR Index, CAdapterCommon *Adapter) {
    PAGED_CODE();
    CCodecAc97 *codec = new (NonPagedPool, kCodecAc97PoolTag) CCodecAc97(Access, UCHAR(Index & 1), Adapter);
    if (codec == NULL) return NULL;
    codec->ReadVendorId();
    codec->AddRef();
    return codec;
}
