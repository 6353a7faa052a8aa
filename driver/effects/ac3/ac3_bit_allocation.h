// Parametric bit allocation of ATSC A/52: the masking curve from the exponents, and the bit
// allocation pointers for an SNR offset. The curve does not depend on the offset, so the
// encoder's offset search computes it once per channel and block.
#pragma once

#include <ntdef.h>

namespace ac3 {

constexpr ULONG kBands = 50;
constexpr LONG kSnrOffsetNone = -240;  // csnroffst 0, fsnroffst 0: every bap 0

struct AllocationParameters {
    LONG SlowDecay;
    LONG FastDecay;
    LONG SlowGain;
    LONG DbKnee;
    LONG Floor;
    LONG FastGain;
    ULONG Fscod;
};

struct MaskingCurve {
    SHORT Psd[256];      // per bin, 3072 - 128 exponent
    SHORT Mask[kBands];  // per band, before the SNR offset
    // The bins of each band as runs of equal PSD (exponents come in groups of 1, 2 or 4), so an
    // offset trial looks at each run once: band b holds runs runStart[b] .. runStart[b + 1] - 1.
    UCHAR BandEnd;
    USHORT RunStart[kBands + 1];
    SHORT RunLevel[256];  // the run's PSD / 32 (PSDs are multiples of 32)
    UCHAR RunLength[256];
    // The cost of each band at the masking step it was last counted at (the mask after the
    // offset, / 32): the offset search's later trials move most bands' masks by less than a step.
    SHORT CountedStep[kBands];
    ULONGLONG CountedCost[kBands];
};

// exponents of bins 0..end-1 (start is 0 for full-bandwidth channels and the LFE).
void ComputeMaskingCurve(const UCHAR *exponents, ULONG end, bool lfe, const AllocationParameters &p,
                         MaskingCurve *curve);

// Whether the mantissas of a block fit its budget at the given offset.
typedef bool (*OffsetFits)(LONG snrOffset, void *context);

// The offset search: the first trial -112 picks the half [-112, 16) or [-240, -112), then up to
// seven bisections; the best fitting offset tried, or kSnrOffsetNone when none fitted.
LONG SearchSnrOffset(OffsetFits fits, void *context);

// What the mantissas of a channel cost at an offset, packed so that channels add up in one
// register: the numbers of bap 1, 2 and 4 mantissas (sent in groups of three, three and two) in
// bits 0-15, 16-31 and 32-47, the bits of all other mantissas in bits 48-63. Zero for -240.
typedef ULONGLONG MantissaCost;
MantissaCost CountMantissaCost(MaskingCurve &curve, LONG snrOffset, LONG floor);

// The bits of a block's mantissas from the sum of its channels' costs.
ULONG MantissaCostBits(MantissaCost cost);

// snrOffset is the combined value 16 (csnroffst - 15) + fsnroffst; -240 (both 0) gives all zero.
void ComputeBap(const MaskingCurve &curve, ULONG end, LONG snrOffset, LONG floor, UCHAR *bap);

}  // namespace ac3
