// The converter chain's room virtualiser: the engine's filter-file virtualiser played on the
// chain's own copy of the filters, with the in-house 512-point transform. The chain chooses the
// form (headphones or two loudspeakers) and calls it only while that form is on; a room or mode
// change loads the new block at the next call without clearing anything, so the old room's tail
// rings on. Always 128 frames per call: the output trails the input by 384 frames.
#pragma once
#include <wdm.h>

#include "filter_data.h"
#include "virtualizer_filters.h"

constexpr ULONG kConvVirtualizerFrames = 128;

class CConvVirtualizer {
public:
    // PASSIVE_LEVEL. Bound to Data (borrowed), its blocks copied, the default room (key 1 at
    // 48000 Hz) loaded; output at x 65536 with Boost, else x 32768. Null without a usable set
    // (empty, an invalid block, no default room) or without memory.
    static CConvVirtualizer *Create(CFilterData *Data, ULONG Boost);
    // PASSIVE_LEVEL.
    void Destroy();

    // Clears the delay lines, builds the block table and loads the default room; 1 when every
    // block is valid and the default room was found.
    ULONG Init();
    // Asks for the block of Key at Rate (Hz) for the next Process. Writes the request last.
    void SetRoomAndMode(ULONG Key, ULONG Rate);
    // DISPATCH_LEVEL. 128 frames of the chain's channels (0 L, 1 R, 2 Ls, 3 Rs, 4 C, 5 LFE) in
    // place; only channels 0 and 1 are written. Headphones add the LFE to both sides.
    void Process(PFLOAT *Channels, ULONG Frames, BOOLEAN Headphones);

    // The key of the block in use.
    LONG CurrentKey() const { return m_Filters.CurrentKey(); }

private:
    CConvVirtualizer(CFilterData *Data, ULONG Boost);
    ~CConvVirtualizer() = default;
    static void Transform(PVOID Context, Ipp32fc *Source, Ipp32fc *Destination);

    CFilterData *m_Data;
    ULONG m_Boost;
    LONG m_PendingKey;
    LONG m_PendingRate;
    LONG volatile m_ReloadRequest;
    CVirtualizerFilters m_Filters;
};
