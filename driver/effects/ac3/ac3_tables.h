// Tables of the AC-3 bit stream (ATSC A/52), generated into ac3_tables.cpp by
// tools/gen_ac3_tables.py from the standard's numbers.
#pragma once

#include <ntdef.h>

namespace ac3 {

struct BapQuantizer {
    ULONG Levels;        // quantizer levels (2^bits for the asymmetric baps 6..15)
    UCHAR PerGroup;      // mantissas sent in one code
    UCHAR BitsPerGroup;  // bits of that code
};

extern const USHORT kFrameSizeWords[38][3];
extern const UCHAR kFullBandwidthChannels[8];
extern const UCHAR kMaskTab[256];
extern const UCHAR kBndTab[50];
extern const UCHAR kBndSz[50];
extern const SHORT kLaTab[256];
extern const SHORT kHth[3][50];
extern const UCHAR kBapTab[64];
extern const SHORT kSlowDec[4];
extern const SHORT kFastDec[4];
extern const SHORT kSlowGain[4];
extern const SHORT kDbPerBit[4];
extern const SHORT kFloor[8];
extern const SHORT kFastGain[8];
extern const BapQuantizer kBapQuantizer[16];
extern const double kWindow[256];

}  // namespace ac3
