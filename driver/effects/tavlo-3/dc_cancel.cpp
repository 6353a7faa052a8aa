// CDcCanceller: y = a y1 + b (x - x1), with b = (1 + a) / 2 so that the gain at high frequencies
// is 1.
#include "dc_cancel.h"

namespace {

constexpr float kDcPole = 0.99905795f;
constexpr float kDcGain = 0.999529f;

class CDcCanceller : public CDspLibraryObject {
public:
    explicit CDcCanceller(PUNKNOWN OuterUnknown) : CDspLibraryObject(OuterUnknown) {}

    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) override;
    NTSTATUS Process(PVOID Data, ULONG Frames) override;
    NTSTATUS Reset() override;

private:
    template <typename Sample>
    void Filter(Sample *Samples, ULONG Frames);

    DspFormatHead m_Format = {};
    float m_LastInput[2] = {};
    float m_LastOutput[2] = {};
};

NTSTATUS CDcCanceller::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    if (Size != sizeof(DspFormatHead) || Value == NULL) return STATUS_UNSUCCESSFUL;
    m_Format = *static_cast<const DspFormatHead *>(Value);
    return Reset();
}

NTSTATUS CDcCanceller::Reset() {
    for (ULONG ch = 0; ch < 2; ++ch) {
        m_LastInput[ch] = 0.0f;
        m_LastOutput[ch] = 0.0f;
    }
    return STATUS_SUCCESS;
}

template <typename Sample>
void CDcCanceller::Filter(Sample *Samples, ULONG Frames) {
    for (ULONG ch = 0; ch < 2; ++ch) {
        float x1 = m_LastInput[ch];
        float y1 = m_LastOutput[ch];
        for (ULONG i = 0; i < Frames; ++i) {
            const float x = float(Samples[2 * i + ch]);
            const float y = kDcPole * y1 + kDcGain * (x - x1);
            x1 = x;
            y1 = y;
            if constexpr (sizeof(Sample) == 2)
                Samples[2 * i + ch] = RoundToShort(y);
            else
                Samples[2 * i + ch] = RoundToLong(y);
        }
        m_LastInput[ch] = x1;
        m_LastOutput[ch] = y1;
    }
}

// DISPATCH_LEVEL.
NTSTATUS CDcCanceller::Process(PVOID Data, ULONG Frames) {
    if (m_Format.wBitsPerSample == 16)
        Filter(static_cast<SHORT *>(Data), Frames);
    else if (m_Format.wBitsPerSample == 32)
        Filter(static_cast<LONG *>(Data), Frames);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CreateDcCanceller(IDspObject **Object, PUNKNOWN OuterUnknown) {
    PAGED_CODE();
    CDcCanceller *canceller = new (NonPagedPool, kDcCancellerTag) CDcCanceller(OuterUnknown);
    if (canceller == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    return CDspLibraryObject::QueryNew(canceller, Object);
}
