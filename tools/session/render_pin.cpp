#include "render_pin.h"

#include <ks.h>
#include <ksmedia.h>

namespace klevra::sim {

bool FindPcmRenderPin(const PCFILTER_DESCRIPTOR *filter, ULONG *pinId) {
    for (ULONG i = 0; i < filter->PinCount; ++i) {
        const KSPIN_DESCRIPTOR &pin =
            reinterpret_cast<const PCPIN_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(filter->Pins) +
                                                       i * filter->PinSize)->KsPinDescriptor;
        if (pin.DataFlow != KSPIN_DATAFLOW_IN || pin.Communication != KSPIN_COMMUNICATION_SINK) continue;
        for (ULONG r = 0; r < pin.DataRangesCount; ++r) {
            const KSDATARANGE *range = pin.DataRanges[r];
            if (range->MajorFormat == KSDATAFORMAT_TYPE_AUDIO && range->SubFormat == KSDATAFORMAT_SUBTYPE_PCM &&
                range->Specifier == KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) {
                *pinId = i;
                return true;
            }
        }
    }
    return false;
}

}  // namespace klevra::sim
