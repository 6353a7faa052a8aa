// Tables of the DTS Coherent Acoustics core (ETSI TS 102 114) that the encoder codes against.
#pragma once

#include <ntdef.h>

namespace dts {

constexpr ULONG kAdpcmEntries = 4096;
constexpr ULONG kQmfTaps = 512;
constexpr ULONG kScaleFactorCount = 125;
constexpr ULONG kAllocationIndexes = 27;

extern const SHORT kAdpcmCodebook[kAdpcmEntries][4];
extern const float kQmfPrototype[kQmfTaps];
extern const LONG kScaleFactors[kScaleFactorCount];
extern const LONG kStepSizes[kAllocationIndexes];
extern const UCHAR kBlockLevels[8];
extern const UCHAR kBlockCodeBits[8];

}  // namespace dts
