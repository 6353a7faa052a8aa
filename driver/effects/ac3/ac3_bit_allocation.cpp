#include "ac3_bit_allocation.h"

#include "ac3_tables.h"

namespace ac3 {

namespace {

LONG Max(LONG a, LONG b) {
    return a > b ? a : b;
}
LONG Min(LONG a, LONG b) {
    return a < b ? a : b;
}

LONG LogAdd(LONG a, LONG b) {
    const LONG c = a - b;
    const LONG address = Min((c < 0 ? -c : c) >> 1, 255);
    return c >= 0 ? a + kLaTab[address] : b + kLaTab[address];
}

LONG LowComp(LONG a, LONG b0, LONG b1, LONG bin) {
    if (bin < 7) {
        if (b0 + 256 == b1) {
            a = 384;
        } else if (b0 > b1) {
            a = Max(0, a - 64);
        }
    } else if (bin < 20) {
        if (b0 + 256 == b1) {
            a = 320;
        } else if (b0 > b1) {
            a = Max(0, a - 64);
        }
    } else {
        a = Max(0, a - 128);
    }
    return a;
}

}  // namespace

void ComputeMaskingCurve(const UCHAR *exponents, ULONG end, bool lfe, const AllocationParameters &p,
                         MaskingCurve *curve) {
    for (ULONG bin = 0; bin < end; ++bin) {
        curve->Psd[bin] = static_cast<SHORT>(3072 - (exponents[bin] << 7));
    }

    // Integrate the PSD over each band; note its runs of equal PSD on the way.
    LONG bandPsd[kBands];
    ULONG j = 0;
    ULONG band = kMaskTab[0];
    ULONG lastBin;
    ULONG runs = 0;
    do {
        lastBin = Min(kBndTab[band] + kBndSz[band], end);
        curve->RunStart[band] = static_cast<USHORT>(runs);
        curve->CountedStep[band] = -1;
        curve->RunLevel[runs] = static_cast<SHORT>(curve->Psd[j] >> 5);
        curve->RunLength[runs] = 1;
        LONG sum = curve->Psd[j++];
        for (; j < lastBin; ++j) {
            sum = LogAdd(sum, curve->Psd[j]);
            if ((curve->Psd[j] >> 5) == curve->RunLevel[runs]) {
                ++curve->RunLength[runs];
            } else {
                curve->RunLevel[++runs] = static_cast<SHORT>(curve->Psd[j] >> 5);
                curve->RunLength[runs] = 1;
            }
        }
        ++runs;
        bandPsd[band++] = sum;
    } while (end > lastBin);
    curve->BandEnd = static_cast<UCHAR>(band);
    curve->RunStart[band] = static_cast<USHORT>(runs);

    // Excitation: fast and slow leak with low-frequency compensation. The LFE ends at band 7
    // and skips the compensation of band 6.
    const LONG bandEnd = kMaskTab[end - 1] + 1;
    const bool lfeBand6 = lfe && bandEnd == 7;
    LONG excite[kBands];
    LONG lowComp = 0;
    LONG fastLeak = 0;
    LONG slowLeak = 0;
    lowComp = LowComp(lowComp, bandPsd[0], bandPsd[1], 0);
    excite[0] = bandPsd[0] - p.FastGain - lowComp;
    lowComp = LowComp(lowComp, bandPsd[1], bandPsd[2], 1);
    excite[1] = bandPsd[1] - p.FastGain - lowComp;
    LONG begin = 7;
    for (LONG b = 2; b < 7; ++b) {
        const bool compensate = !(lfeBand6 && b == 6);
        if (compensate) {
            lowComp = LowComp(lowComp, bandPsd[b], bandPsd[b + 1], b);
        }
        fastLeak = bandPsd[b] - p.FastGain;
        slowLeak = bandPsd[b] - p.SlowGain;
        excite[b] = fastLeak - lowComp;
        if (compensate && bandPsd[b] <= bandPsd[b + 1]) {
            begin = b + 1;
            break;
        }
    }
    for (LONG b = begin; b < Min(bandEnd, 22); ++b) {
        if (!(lfeBand6 && b == 6)) {
            lowComp = LowComp(lowComp, bandPsd[b], bandPsd[b + 1], b);
        }
        fastLeak = Max(fastLeak - p.FastDecay, bandPsd[b] - p.FastGain);
        slowLeak = Max(slowLeak - p.SlowDecay, bandPsd[b] - p.SlowGain);
        excite[b] = Max(fastLeak - lowComp, slowLeak);
    }
    for (LONG b = 22; b < bandEnd; ++b) {
        fastLeak = Max(fastLeak - p.FastDecay, bandPsd[b] - p.FastGain);
        slowLeak = Max(slowLeak - p.SlowDecay, bandPsd[b] - p.SlowGain);
        excite[b] = Max(fastLeak, slowLeak);
    }

    // Masking curve: the dB/bit knee, then never below the hearing threshold.
    for (LONG b = 0; b < bandEnd; ++b) {
        if (bandPsd[b] < p.DbKnee) {
            excite[b] += (p.DbKnee - bandPsd[b]) >> 2;
        }
        curve->Mask[b] = static_cast<SHORT>(Max(excite[b], kHth[p.Fscod][b]));
    }
}

LONG SearchSnrOffset(OffsetFits fits, void *context) {
    constexpr LONG kFirstTrial = -112;
    constexpr ULONG kTrials = 7;
    bool found = false;
    LONG best = kSnrOffsetNone;
    LONG low;
    LONG high;
    LONG trial;
    if (fits(kFirstTrial, context)) {
        found = true;
        best = kFirstTrial;
        low = kFirstTrial;
        high = 16;
        trial = -48;
    } else {
        low = kSnrOffsetNone;
        high = kFirstTrial;
        trial = -176;
    }
    for (ULONG n = 0; n < kTrials && high - low > 1; ++n) {
        if (fits(trial, context)) {
            found = true;
            best = trial;
            low = trial;
        } else {
            high = trial;
        }
        trial = (low + high) / 2;  // toward zero
        trial = trial <= low ? low + 1 : (trial >= high ? high - 1 : trial);
    }
    return found ? best : kSnrOffsetNone;
}

namespace {

// Each bap's share of a MantissaCost.
constexpr ULONGLONG kBapCost[16] = {
    0,          1,          1ull << 16, 3ull << 48,  1ull << 32,  4ull << 48,  5ull << 48,  6ull << 48,
    7ull << 48, 8ull << 48, 9ull << 48, 10ull << 48, 11ull << 48, 12ull << 48, 14ull << 48, 16ull << 48,
};

}  // namespace

MantissaCost CountMantissaCost(MaskingCurve &curve, LONG snrOffset, LONG floor) {
    MantissaCost cost = 0;
    if (snrOffset == kSnrOffsetNone) {
        return cost;
    }
    // PSDs and masks are multiples of 32, so a bin's bap address is its PSD step less the mask's.
    const LONG offset = snrOffset << 2;
    const LONG floorStep = floor >> 5;
    for (ULONG band = kMaskTab[0]; band < curve.BandEnd; ++band) {
        LONG mask = curve.Mask[band] - offset - floor;
        if (mask < 0) {
            mask = 0;
        }
        const LONG step = (mask & 0x1FE0) >> 5;
        if (step == curve.CountedStep[band]) {
            cost += curve.CountedCost[band];
            continue;
        }
        const LONG maskStep = step + floorStep;
        MantissaCost bandCost = 0;
        for (ULONG r = curve.RunStart[band]; r < curve.RunStart[band + 1]; ++r) {
            const LONG address = Min(63, Max(0, curve.RunLevel[r] - maskStep));
            bandCost += kBapCost[kBapTab[address]] * curve.RunLength[r];
        }
        curve.CountedStep[band] = static_cast<SHORT>(step);
        curve.CountedCost[band] = bandCost;
        cost += bandCost;
    }
    return cost;
}

ULONG MantissaCostBits(MantissaCost cost) {
    const ULONG bap1 = static_cast<ULONG>(cost & 0xFFFF);
    const ULONG bap2 = static_cast<ULONG>((cost >> 16) & 0xFFFF);
    const ULONG bap4 = static_cast<ULONG>((cost >> 32) & 0xFFFF);
    return (bap1 + 2) / 3 * 5 + (bap2 + 2) / 3 * 7 + (bap4 + 1) / 2 * 7 + static_cast<ULONG>(cost >> 48);
}

void ComputeBap(const MaskingCurve &curve, ULONG end, LONG snrOffset, LONG floor, UCHAR *bap) {
    if (snrOffset == kSnrOffsetNone) {
        for (ULONG bin = 0; bin < end; ++bin) {
            bap[bin] = 0;
        }
        return;
    }
    const LONG offset = snrOffset << 2;
    ULONG i = 0;
    ULONG band = kMaskTab[0];
    ULONG lastBin;
    do {
        lastBin = Min(kBndTab[band] + kBndSz[band], end);
        LONG mask = curve.Mask[band] - offset - floor;
        if (mask < 0) {
            mask = 0;
        }
        mask = (mask & 0x1FE0) + floor;
        for (; i < lastBin; ++i) {
            const LONG address = Min(63, Max(0, (curve.Psd[i] - mask) >> 5));
            bap[i] = kBapTab[address];
        }
        ++band;
    } while (end > lastBin);
}

}  // namespace ac3
