// The room filters of the effects data file and the frequency-domain convolution that plays them:
// one block of the data set per room (a 1024-tap early response per channel and ear, a shared
// 6144-tap late tail per ear fed by a send of every channel, a 5-to-2 matrix that keys 0 and 4
// play instead), run on 512-frame blocks with a 512-point complex transform of two real
// half-blocks (previous, current) turned by a quarter bin, so one transform per channel gives the
// linear convolution of the current block with a 512-tap partition.
//
// The engine's virtualiser and the converter chain's each own one of these, with the transform of
// their choice; how a room is chosen and when it is reloaded is theirs.
#pragma once
#include <wdm.h>

#include <ipps.h>

#include "filter_data.h"

constexpr ULONG kVirtualizerBlockFrames = 512;
constexpr ULONG kVirtualizerChannels = 5;
constexpr ULONG kVirtualizerTailPartitions = 12;

// The unscaled forward 512-point DFT of Source into Destination; they may be the same array.
// Any IRQL; no allocation.
typedef void (*PVIRTUALIZER_TRANSFORM)(PVOID Context, Ipp32fc *Source, Ipp32fc *Destination);

class CVirtualizerFilters {
public:
    CVirtualizerFilters();
    ~CVirtualizerFilters() { Free(); }
    CVirtualizerFilters(const CVirtualizerFilters &) = delete;
    CVirtualizerFilters &operator=(const CVirtualizerFilters &) = delete;

    // PASSIVE_LEVEL. The buffers and filter state (non-paged, PoolTag), all clear; 1 on success.
    ULONG Allocate(ULONG PoolTag, PVIRTUALIZER_TRANSFORM Transform, PVOID Context);
    void Free();
    BOOLEAN IsAllocated() const { return m_State != NULL; }

    // Takes the set's 13 block pointers (borrowed); 0 when the set is empty.
    ULONG CopyBlocks(const CFilterData *Data);
    // Parses every block's header into the table; FALSE when one is missing or invalid (the
    // others are still entered).
    BOOLEAN BuildBlockTable();
    // Decodes the first block of Key at Rate (Hz) or at any rate into the filters; FALSE, with
    // the filters unchanged, when there is none.
    BOOLEAN LoadBlock(LONG Key, LONG Rate);

    void ClearPrevious();
    void ClearDelayLines();
    // Input, output, previous-block and transform buffers, the accumulators; fill position 0.
    void ClearBuffers();

    // DISPATCH_LEVEL. Gathers Frames of the engine-order planes (front pair, rear pair, centre,
    // LFE) into the block, runs the block step when it is full and writes the front pair: the
    // output trails the input by 512 - Frames. Headphones add the LFE to both sides, loudspeakers
    // drop it. Frames must divide 512; any other count leaves the planes alone.
    void Process(PFLOAT *Planes, ULONG Frames, BOOLEAN Headphones, float Gain);

    // The key of the block in use; -1 before one is loaded.
    LONG CurrentKey() const { return m_CurrentKey; }

private:
    struct CState;
    struct CBlockEntry {
        LONG Rate;  // Hz, -1 for any rate, 0 for a missing or invalid block
        LONG Key;
    };

    // Decodes one 512-tap chunk at *BitPosition and stores its turned spectrum, bin b at
    // Spectrum[b * Stride].
    void DecodeSpectrum(const void *Block, ULONG *BitPosition, ULONG MaxWidth, float Scale, Ipp32fc *Spectrum,
                        ULONG Stride);
    void BlockStep();
    void ConvolveBlock();

    CState *m_State;
    ULONG m_PoolTag;
    PVIRTUALIZER_TRANSFORM m_Transform;
    PVOID m_TransformContext;
    PVOID m_Blocks[kFilterDataBlocks];
    CBlockEntry m_Table[kFilterDataBlocks];
    ULONG m_Fill;
    LONG m_CurrentKey;
    ULONG m_EarlyRing;
    ULONG m_TailRing;
};
