// CVolumeControl.
#include "volume.h"

#include "dsp_tables.h"

float LevelToGain(LONG Level) {
    if (Level > 0) Level = 0;
    if (Level <= -6553600) return 0.0f;
    const ULONG attenuation = ULONG(-Level);
    const ULONG decibels = attenuation / 65536;
    const ULONG fraction = (attenuation - decibels * 65536) / 256;
    ULONG r = ((256 - fraction) * kLevelToGainTable[decibels] + fraction * kLevelToGainTable[decibels + 1]) / 65536;
    if (r > 65535) r = 65535;
    return float(r) * 65536.0f / 4294967040.0f;
}

namespace {

class CVolumeControl : public CDspLibraryObject {
public:
    explicit CVolumeControl(PUNKNOWN OuterUnknown) : CDspLibraryObject(OuterUnknown) {}

    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) override;
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Process(PVOID Data, ULONG Frames) override;
    NTSTATUS Reset() override;

    void SetBitDepth(ULONG Bits) { m_BitDepth = Bits; }

private:
    void StorePeak(ULONG Peak);

    // Written by the control side while a block may run: each is one word, read per frame.
    volatile float m_LeftGain = 1.0f;
    volatile float m_RightGain = 1.0f;
    SHORT m_Peaks[kVolumePeakBlocks] = {};
    ULONG m_PeakPosition = 0;
    ULONG m_BitDepth = 16;
};

NTSTATUS CVolumeControl::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    if (Size != sizeof(DspFormatHead) || Value == NULL) return STATUS_UNSUCCESSFUL;
    m_BitDepth = static_cast<const DspFormatHead *>(Value)->wBitsPerSample;
    Reset();
    DbgPrint("[CVolumeControl::Set] BitDepth = %d \n", int(m_BitDepth));
    return STATUS_SUCCESS;
}

NTSTATUS CVolumeControl::SetValues(LONG *Left, LONG *Right, ULONG ControlId) {
    DbgPrint("[CVolumeControl::Set] Id = %d \n", int(ControlId));
    if (Left != NULL) m_LeftGain = LevelToGain(*Left);
    if (Right != NULL) m_RightGain = LevelToGain(*Right);
    if (ControlId == 16 || ControlId == 32) m_BitDepth = ControlId;
    return STATUS_SUCCESS;
}

NTSTATUS CVolumeControl::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    if (Size < 4 || Value == NULL) return STATUS_UNSUCCESSFUL;
    SHORT loudest = 0;
    for (SHORT peak : m_Peaks)
        if (peak > loudest) loudest = peak;
    SHORT *out = static_cast<SHORT *>(Value);
    out[0] = loudest;
    out[1] = loudest;
    return STATUS_SUCCESS;
}

NTSTATUS CVolumeControl::Reset() {
    RtlZeroMemory(m_Peaks, sizeof(m_Peaks));
    return STATUS_SUCCESS;
}

// A full-scale negative 16-bit sample has magnitude 32768, which an i16 entry cannot hold; it
// is kept as 32767 rather than wrapping to a negative peak that would read as silence.
void CVolumeControl::StorePeak(ULONG Peak) {
    m_Peaks[m_PeakPosition] = SHORT(Peak > 32767 ? 32767 : Peak);
    if (++m_PeakPosition == kVolumePeakBlocks) m_PeakPosition = 0;
}

// DISPATCH_LEVEL.
NTSTATUS CVolumeControl::Process(PVOID Data, ULONG Frames) {
    ULONG peak = 0;
    if (m_BitDepth == 16) {
        SHORT *samples = static_cast<SHORT *>(Data);
        for (ULONG i = 0; i < Frames; ++i) {
            const SHORT left = RoundToShort(float(samples[2 * i]) * m_LeftGain);
            const SHORT right = RoundToShort(float(samples[2 * i + 1]) * m_RightGain);
            samples[2 * i] = left;
            samples[2 * i + 1] = right;
            const ULONG l = ULONG(left < 0 ? -LONG(left) : LONG(left));
            const ULONG r = ULONG(right < 0 ? -LONG(right) : LONG(right));
            if (l > peak) peak = l;
            if (r > peak) peak = r;
        }
    } else if (m_BitDepth == 32) {
        LONG *samples = static_cast<LONG *>(Data);
        for (ULONG i = 0; i < Frames; ++i) {
            for (ULONG ch = 0; ch < 2; ++ch) {
                const float product = float(samples[2 * i + ch]) * (ch == 0 ? m_LeftGain : m_RightGain);
                LONG value;
                if (product >= 2147483648.0f)
                    value = 2147483647;
                else if (product <= -2147483648.0f)
                    value = -2147483647;
                else
                    value = LONG(product);
                samples[2 * i + ch] = value;
                const ULONG magnitude = ULONG(value < 0 ? -value : value) >> 16;
                if (magnitude > peak) peak = magnitude;
            }
        }
    } else {
        return STATUS_SUCCESS;
    }
    StorePeak(peak);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CreateVolumeControl(IDspObject **Object, ULONG BitsPerSample, PUNKNOWN OuterUnknown) {
    PAGED_CODE();
    CVolumeControl *control = new (NonPagedPool, kVolumeControlTag) CVolumeControl(OuterUnknown);
    if (control == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS ntStatus = CDspLibraryObject::QueryNew(control, Object);
    if (NT_SUCCESS(ntStatus)) control->SetBitDepth(BitsPerSample);
    DbgPrint("[CreateVolumeControl] BitsPerSample = %d \n", int(BitsPerSample));
    return ntStatus;
}
