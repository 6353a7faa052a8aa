// The virtualiser that plays a five-speaker mix over two channels through the room filters of the
// effects data file: on headphones (room = "DHRoom") or on two loudspeakers (mode = "DVSMode").
//
// Each room is one block of the data set, played by CVirtualizerFilters with the platform's FFT.
// Render blocks of 128, 256 or 512 frames are gathered into those 512-frame blocks; the output
// trails the input by 512 minus the render block.
#pragma once
#include <wdm.h>

#include <ipps.h>

#include "filter_data.h"
#include "output_stage_components.h"
#include "virtualizer_filters.h"

class CEngineParams;
class IEngineOwner;

// Made at PASSIVE_LEVEL: the transform made, the default room (key 1 at 48000 Hz) loaded; null when
// the data set lacks it, holds an invalid block, or memory or the transform cannot be had.
IVirtualizerStage *CreateFilterFileVirtualizer(CFilterData *Data, IEngineOwner *Owner);

class CFilterFileVirtualizer final : public IVirtualizerStage {
public:
    CFilterFileVirtualizer(CFilterData *Data, CEngineParams *Params);
    CFilterFileVirtualizer(const CFilterFileVirtualizer &) = delete;
    CFilterFileVirtualizer &operator=(const CFilterFileVirtualizer &) = delete;

    // PASSIVE_LEVEL. The buffers and filter state of this instance; 1 on success.
    ULONG AllocateState();
    ULONG InitFft();
    void FreeFft();

    // Copies the data set's blocks, clears every buffer and delay line and loads the default room.
    // 1 on success; 0 leaves the virtualiser as it was when the set is empty, and unusable when a
    // block is invalid or the default room is missing.
    ULONG Reload() override;
    // Asks for the block of Key at Rate (Hz); the next Process reloads and loads it. A key without
    // a block at that rate keeps the default room.
    void SetRoomAndMode(ULONG Key, ULONG Rate) override;
    // DISPATCH_LEVEL. Planes in the engine order (front pair, rear pair, centre, LFE); only the
    // front pair is written. Frames must divide 512; any other count leaves the planes alone.
    void Process(PFLOAT *Planes, ULONG Frames) override;
    void Destroy() override;

    // The key of the block in use; -1 before one is loaded.
    LONG CurrentKey() const { return m_Filters.CurrentKey(); }

private:
    ~CFilterFileVirtualizer() = default;

    static void Transform(PVOID Context, Ipp32fc *Source, Ipp32fc *Destination);

    CFilterData *m_Data;      // borrowed: the effects filter's set outlives the output stream
    CEngineParams *m_Params;  // borrowed
    IppsFFTSpec_C_32fc *m_Fft;
    // Filter state of this instance alone, so that several cards can play rooms at once.
    CVirtualizerFilters m_Filters;
    LONG m_PendingKey;
    LONG m_PendingRate;
    LONG volatile m_ReloadRequest;
};
