#include "ac3_encoder.h"

#include <math.h>
#include <string.h>

#include "ac3_crc.h"
#include "ac3_memory.h"
#include "ac3_tables.h"

namespace ac3 {

namespace {

constexpr ULONG kFrameSizeCode = 36;  // 640 kbit/s
constexpr ULONG kBsid = 4;
constexpr ULONG kEndBits = 18;  // auxdatae, crcrsv, crc2
constexpr ULONG kBlock3Extra = 47;
constexpr ULONG kLfeEnd = 7;
constexpr ULONG kSdcycod = 2, kFdcycod = 1, kSgaincod = 1, kDbpbcod = 2, kFloorcod = 7, kFgaincod = 4;
constexpr double kSampleScale = 1.0 / 32768;
constexpr double kTiny = 1e-20;
constexpr double kDcGain = 0.49975;
constexpr double kDcLeak = 0.0001;
constexpr double kPeakLimit = 0.99999999;
constexpr double kQuietPeak = 0.0015259;
constexpr double kHintThreshold[3] = {0.4, 0.25, 0.15};  // levels 1, 2, 3
constexpr double kSwitchThreshold[3] = {0.1, 0.075, 0.05};

// LFE low-pass, about 120 Hz.
constexpr BiquadCoefficients kLfeLowPass[4] = {
    {0.063059, -0.126074, 0.063059, -1.988872, 0.988917},
    {0.222851, -0.445496, 0.222851, -1.994911, 0.995118},
    {0.008162, -0.016206, 0.008162, -1.991431, 0.99155},
    {0.134852, -0.269445, 0.134852, -1.998188, 0.998448},
};

// Transient detector high-pass, 8 kHz, pass-band gain 0.5.
constexpr BiquadCoefficients kTransientHighPass[2] = {
    {0.3501609, -0.6967755, 0.3501609, -0.7891901, 0.1865639},
    {0.4616118, -0.8963049, 0.4616118, -1.012085, 0.5611688},
};

// Input channel of each A/52 slot (L, C, R, Ls, Rs, LFE) by input channel count; -1: absent.
constexpr int kInputChannel2[kChannelSlots] = {0, -1, 1, -1, -1, -1};
constexpr int kInputChannel4[kChannelSlots] = {0, -1, 1, 2, 3, -1};
constexpr int kInputChannel6[kChannelSlots] = {0, 2, 1, 4, 5, 3};

UCHAR ExponentOf(double x) {
    const double a = fabs(x);
    if (a >= 0.5) {
        return 0;
    }
    if (a <= 1.0 / (1 << 24)) {
        return 24;
    }
    // 2^-(e+1) < |x| <= 2^-e, read from the binary exponent: a power of two 2^-k gives k.
    ULONGLONG bits;
    memcpy(&bits, &a, sizeof(bits));
    const int biased = static_cast<int>(bits >> 52);
    const int e = (bits & 0xFFFFFFFFFFFFFull) == 0 ? 1023 - biased : 1022 - biased;
    return static_cast<UCHAR>(e > 24 ? 24 : e);
}

// Group kind of each bap: 0, 1, 2 for the grouped quantisers of bap 1, 2 and 4; 3 otherwise.
constexpr UCHAR kGroupKind[16] = {3, 0, 1, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};

// 2^e for the exponents 0..24.
constexpr double kPowerOfTwo[25] = {
    1.0,      2.0,      4.0,       8.0,       16.0,      32.0,      64.0,       128.0,   256.0,
    512.0,    1024.0,   2048.0,    4096.0,    8192.0,    16384.0,   32768.0,    65536.0, 131072.0,
    262144.0, 524288.0, 1048576.0, 2097152.0, 4194304.0, 8388608.0, 16777216.0,
};

// Half a step of the q-bit asymmetric quantisers, 2^-q.
constexpr double kHalfStep[17] = {1.0,        0.5,        0.25,        0.125,       0.0625,     1.0 / 32,
                                  1.0 / 64,   1.0 / 128,  1.0 / 256,   1.0 / 512,   1.0 / 1024, 1.0 / 2048,
                                  1.0 / 4096, 1.0 / 8192, 1.0 / 16384, 1.0 / 32768, 1.0 / 65536};

ULONG GroupSize(ULONG strategy) {
    return strategy == 3 ? 4 : strategy;
}

}  // namespace

NTSTATUS CAc3Encoder::Create(CAc3Encoder **encoder) {
    NTSTATUS ntStatus = STATUS_SUCCESS;
    *encoder = nullptr;
    auto *state = static_cast<CAc3Encoder *>(AllocateZeroed(sizeof(CAc3Encoder)));
    if (state == nullptr) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        return ntStatus;
    }
    // The first burst filled is the second one, so a reader starting at the area's start
    // meets one burst of zeros while the first frame is coded.
    state->m_CurrentBurst = 1;
    state->m_BlockIndex = 0;
    state->m_FirstFrameDone = 0;
    InitTransformTables(&state->m_Tables);
    *encoder = state;
    return ntStatus;
}

void CAc3Encoder::Destroy(CAc3Encoder *encoder) {
    if (encoder != nullptr) {
        Free(encoder);
    }
}

NTSTATUS CAc3Encoder::EncodeBlock(const SHORT *samples, ULONG channels) {
    // DISPATCH_LEVEL: no allocation, no waits.
    const int *map = nullptr;
    switch (channels) {
        case 2:
            map = kInputChannel2;
            break;
        case 4:
            map = kInputChannel4;
            break;
        case 6:
            map = kInputChannel6;
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
    const ULONG count = kBlockSamples * channels;
    for (ULONG i = 0; i < count; ++i) {
        m_Input[i] = samples[i] * kSampleScale + kTiny;
    }
    for (ULONG slot = 0; slot < kChannelSlots; ++slot) {
        m_Request.Channels[slot] = map[slot] < 0 ? m_Input : m_Input + map[slot];
        m_Request.Strides[slot] = static_cast<SHORT>(map[slot] < 0 ? 0 : channels);
    }
    USHORT *burst = m_Bursts[m_CurrentBurst];
    if (m_BlockIndex == 0) {
        memset(burst, 0, kBurstBytes);
        m_Request.WordsSoFar = 0;
    }
    m_Request.Configuration = kStageConfiguration;
    m_Request.Information = kStageInformation;
    m_Request.Frame = burst + kPreambleWords;
    Ac3Result result = {};
    CodeFrameBlock(this, &m_Request, &result);
    m_Request.WordsSoFar = result.FrameWords;
    if (m_BlockIndex == 0) {
        burst[0] = 0xF872;
        burst[1] = 0x4E1F;
        burst[2] = 0x0001;  // AC-3 data
        burst[3] = static_cast<USHORT>(result.FrameWords * 16);
        m_CurrentBurst ^= 1;
    }
    return STATUS_SUCCESS;
}

void CAc3Encoder::ResetStreamState() {
    for (Channel &c : m_Channels) {
        c.DcState = 0;
        memset(c.History, 0, sizeof(c.History));
        memset(c.Filter, 0, sizeof(c.Filter));
        memset(c.LastPeak, 0, sizeof(c.LastPeak));
        c.LastEnergy = 0;
        c.BlockSwitch = 0;
        c.LastBlockSwitch = 0;
    }
}

USHORT CAc3Encoder::DecodeRequest(const Ac3Request *request) {
    m_Fscod = (request->Configuration >> 12) & 3;
    m_Lfeon = (request->Configuration >> 3) & 1;
    m_Acmod = request->Configuration & 7;
    m_Bandwidth = (request->Information >> 7) & 15;
    m_Dsurmod = (request->Information >> 5) & 3;
    m_Dialnorm = request->Information & 31;
    if (m_Fscod != 0) {
        return kStatusBadFscod;
    }
    if (m_Acmod != 2 && m_Acmod != 7) {
        return kStatusBadAcmod;
    }
    if (m_Dsurmod > 3) {
        return kStatusBadDsurmod;
    }
    if (m_Dialnorm == 0) {
        return kStatusBadDialnorm;
    }
    if (m_Bandwidth != 9) {
        return kStatusBadBandwidth;
    }
    m_EndMantissa = 12 * m_Bandwidth + 73;
    m_FullBandwidthChannels = kFullBandwidthChannels[m_Acmod];
    ULONG n = 0;
    if (m_Acmod == 7) {
        for (ULONG slot = 0; slot < 5; ++slot) {
            m_Slots[n++] = slot;
        }
    } else {
        m_Slots[n++] = 0;
        m_Slots[n++] = 2;
    }
    if (m_Lfeon) {
        m_Slots[n++] = kLfeSlot;
    }
    m_CodedChannels = n;
    m_FrameWords = kFrameSizeWords[kFrameSizeCode][m_Fscod];
    m_FrameWords58 = (m_FrameWords >> 1) + (m_FrameWords >> 3);
    m_FrameBits = m_FrameWords * 16;
    m_FrameBits38 = (m_FrameWords - m_FrameWords58) * 16;
    m_Allocation = {kSlowDec[kSdcycod],
                    kFastDec[kFdcycod],
                    kSlowGain[kSgaincod],
                    kDbPerBit[kDbpbcod],
                    kFloor[kFloorcod],
                    kFastGain[kFgaincod],
                    m_Fscod};
    return kStatusOk;
}

void CAc3Encoder::CodeFrameBlock(CAc3Encoder *state, const Ac3Request *request, Ac3Result *result) {
    // DISPATCH_LEVEL.
    CAc3Encoder &s = *state;
    const ULONG block = s.m_BlockIndex;
    s.m_BlockIndex = static_cast<USHORT>((block + 1) % kBlocksPerFrame);
    result->BlockWords = 0;
    result->FrameWords = request->WordsSoFar;

    s.m_Status = s.DecodeRequest(request);
    if (block == 0) {
        s.m_FrameAccepted = 0;
    }
    // A frame whose first block was refused has no header; its later blocks are dropped too.
    if (s.m_Status != kStatusOk || (block != 0 && !s.m_FrameAccepted)) {
        return;
    }

    if (block == 0) {
        if (!s.m_FirstFrameDone) {
            s.ResetStreamState();
            s.m_FirstFrameDone = 1;
        }
        s.m_Out = request->Frame;
        s.m_FrameStart = request->Frame;
        s.m_Accumulator = 0;
        s.m_AccumulatorBits = 0;
        s.m_Carry = 0;
    }

    const ULONG wordsBefore = static_cast<ULONG>(s.m_Out - s.m_FrameStart);
    s.FrontEnd(request, block);
    for (ULONG i = 0; i < s.m_CodedChannels; ++i) {
        Channel &c = s.m_Channels[s.m_Slots[i]];
        if (s.m_Slots[i] == kLfeSlot) {
            c.Strategy = 1;
            s.CodeExponents(c, kLfeEnd);
        } else {
            const bool shortNow = c.BlockSwitch || (block > 0 && c.LastBlockSwitch);
            c.Strategy = (shortNow || c.ExponentHint) ? 3 : 2;
            s.CodeExponents(c, s.m_EndMantissa);
        }
    }
    const ULONG side = s.SideInfoBits(block);

    if (block == 0) {
        s.WriteHeader();
        s.m_HeaderBits = s.BitsWritten();
        const LONG payload = static_cast<LONG>(s.m_FrameBits - s.m_HeaderBits - kEndBits);
        const LONG share = (payload - static_cast<LONG>(kBlock3Extra)) / 6;
        const LONG longer = payload - static_cast<LONG>(kBlock3Extra) - 6 * share;
        for (LONG b = 0; b < 6; ++b) {
            s.m_Share[b] = share + (b < longer ? 1 : 0) + (b == 3 ? static_cast<LONG>(kBlock3Extra) : 0);
        }
        if (share <= static_cast<LONG>(side)) {
            // Undo the header: the frame is not coded.
            memset(s.m_FrameStart, 0, (s.m_Out - s.m_FrameStart + 1) * sizeof(USHORT));
            s.m_Out = s.m_FrameStart;
            s.m_AccumulatorBits = 0;
            s.m_Status = kStatusShareTooSmall;
            return;
        }
        s.m_FrameAccepted = 1;
    }

    const LONG budget = s.m_Share[block] - static_cast<LONG>(side) + s.m_Carry;
    for (ULONG i = 0; i < s.m_CodedChannels; ++i) {
        Channel &c = s.m_Channels[s.m_Slots[i]];
        const bool lfe = s.m_Slots[i] == kLfeSlot;
        ComputeMaskingCurve(c.Exponents, lfe ? kLfeEnd : s.m_EndMantissa, lfe, s.m_Allocation, &c.Curve);
    }
    s.SearchSnrOffset(budget, block);
    s.Quantise();

    LONG rest = budget - static_cast<LONG>(s.m_MantissaBits);
    s.m_SkipFlag = 0;
    s.m_SkipLength = 0;
    if (rest >= 9) {
        ULONG length = static_cast<ULONG>(rest - 9) / 8;
        if (length > 511) {
            length = 511;  // skipl is a 9-bit field; what does not fit is carried on
        }
        s.m_SkipFlag = 1;
        s.m_SkipLength = static_cast<USHORT>(length);
        rest -= static_cast<LONG>(9 + 8 * length);
    }

    s.WriteBlock(block);
    if (block < kBlocksPerFrame - 1) {
        s.m_Carry = rest;
    } else {
        // Close the frame: zero aux bits up to the error check, auxdatae, crcrsv, crc2.
        s.PutZeros(static_cast<ULONG>(rest));
        s.Put(0, 1);
        s.Put(0, 1);
        s.Put(0, 16);
    }
    if (block == 3) {
        // crc1 makes the CRC of words 1 .. 5/8 - 1 zero: run the CRC backwards from a zero
        // end state with the crc1 word cleared; the state reached at word 1 is the crc1.
        s.m_FrameStart[1] = 0;
        s.m_FrameStart[1] = CrcBackward(0, s.m_FrameStart + 1, s.m_FrameWords58 - 1);
    }
    if (block == kBlocksPerFrame - 1) {
        // crc2 ends the frame: the CRC of words 5/8 .. end, crc2 included, is zero.
        const ULONG last = s.m_FrameWords - 1;
        s.m_FrameStart[last] = CrcForward(0, s.m_FrameStart + s.m_FrameWords58, last - s.m_FrameWords58);
    }
    result->FrameWords = static_cast<USHORT>(s.m_Out - s.m_FrameStart);
    result->BlockWords = static_cast<USHORT>(result->FrameWords - wordsBefore);
}

void CAc3Encoder::FrontEnd(const Ac3Request *request, ULONG block) {
    // The channels' recursive filters run side by side, so their recursions overlap; each
    // channel's arithmetic is what it would be alone.
    ULONG present[kChannelSlots];
    ULONG presentCount = 0;
    ULONG highPassed[kChannelSlots];
    ULONG highPassedCount = 0;
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        const ULONG slot = m_Slots[i];
        Channel &c = m_Channels[slot];
        if (request->Strides[slot] == 0) {
            memset(m_Work[slot], 0, sizeof(m_Work[slot]));
            c.BlockSwitch = 0;
            c.ExponentHint = 0;
            continue;
        }
        present[presentCount++] = slot;
        if (slot != kLfeSlot) {
            highPassed[highPassedCount++] = slot;
        }
    }

    // DC-blocking pre-filter with gain.
    double dc[kChannelSlots];
    const double *in[kChannelSlots];
    LONG stride[kChannelSlots];
    double *out[kChannelSlots];
    for (ULONG k = 0; k < presentCount; ++k) {
        dc[k] = m_Channels[present[k]].DcState;
        in[k] = request->Channels[present[k]];
        stride[k] = request->Strides[present[k]];
        out[k] = m_Work[present[k]];
    }
    // Channels two by two in the lanes of a vector, each lane computing what its channel would alone.
    typedef double DoubleLanes __attribute__((vector_size(16)));
    const DoubleLanes gain = {kDcGain, kDcGain}, leak = {kDcLeak, kDcLeak};
    ULONG k = 0;
    for (; k + 2 <= presentCount; k += 2) {
        DoubleLanes state = {dc[k], dc[k + 1]};
        const double *a = in[k], *b = in[k + 1];
        for (ULONG n = 0; n < kBlockSamples; ++n) {
            const DoubleLanes x = {a[n * stride[k]], b[n * stride[k + 1]]};
            const DoubleLanes y = gain * x - state;
            state += leak * y;
            out[k][n] = y[0];
            out[k + 1][n] = y[1];
        }
        dc[k] = state[0];
        dc[k + 1] = state[1];
    }
    for (; k < presentCount; ++k) {
        for (ULONG n = 0; n < kBlockSamples; ++n) {
            const double y = kDcGain * in[k][n * stride[k]] - dc[k];
            dc[k] += kDcLeak * y;
            out[k][n] = y;
        }
    }
    for (ULONG k = 0; k < presentCount; ++k) {
        m_Channels[present[k]].DcState = dc[k];
    }

    // The transient detector's high-pass of the full-bandwidth channels, into m_High.
    BiquadState *states[kChannelSlots] = {};
    double *high[kChannelSlots] = {};
    for (ULONG k = 0; k < highPassedCount; ++k) {
        const ULONG slot = highPassed[k];
        memcpy(m_High[slot], m_Work[slot], sizeof(m_High[slot]));
        states[k] = m_Channels[slot].Filter;
        high[k] = m_High[slot];
    }
    BiquadCascadeChannels(kTransientHighPass, states, high, highPassedCount, kBlockSamples);
    for (ULONG k = 0; k < highPassedCount; ++k) {
        DetectTransient(m_Channels[highPassed[k]], m_Work[highPassed[k]], m_High[highPassed[k]], block);
    }

    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        const ULONG slot = m_Slots[i];
        Channel &c = m_Channels[slot];
        const bool lfe = slot == kLfeSlot;
        double *samples = m_Work[slot];
        if (lfe) {
            if (request->Strides[slot] != 0) {
                BiquadCascade(kLfeLowPass, c.Filter, 4, samples, kBlockSamples);
            }
        } else {
            c.Dither = (c.BlockSwitch || c.LastBlockSwitch) ? 0 : 1;
        }
        double windowed[kWindowSamples];
        for (ULONG n = 0; n < kBlockSamples; ++n) {
            windowed[n] = c.History[n] * kWindow[n];
            windowed[kWindowSamples - 1 - n] = samples[kBlockSamples - 1 - n] * kWindow[n];
        }
        memcpy(c.History, samples, sizeof(c.History));
        if (!lfe && c.BlockSwitch) {
            ShortTransforms(&m_Tables, windowed, c.Coefficients);
        } else {
            LongTransform(&m_Tables, windowed, c.Coefficients);
        }
    }
}

void CAc3Encoder::DetectTransient(Channel &c, const double *samples, const double *high, ULONG block) {
    double energy = 0;
    for (ULONG n = 0; n < kBlockSamples; ++n) {
        energy += samples[n] * samples[n];
    }
    energy /= kBlockSamples;

    // Segment peaks: level 3 holds four 64-sample segments, level 2 two halves, level 1 the
    // block; each list starts with the level's newest peak of the previous block.
    double level3[5];
    level3[0] = c.LastPeak[2];
    for (ULONG k = 0; k < 4; ++k) {
        double peak = 0;
        for (ULONG n = 0; n < 64; ++n) {
            const double a = fabs(high[64 * k + n]);
            peak = a > peak ? a : peak;
        }
        level3[k + 1] = peak >= 1.0 ? kPeakLimit : peak;
    }
    const double level2[3] = {c.LastPeak[1], level3[1] > level3[2] ? level3[1] : level3[2],
                              level3[3] > level3[4] ? level3[3] : level3[4]};
    const double level1[2] = {c.LastPeak[0], level2[1] > level2[2] ? level2[1] : level2[2]};
    const double *levels[3] = {level1, level2, level3};
    const ULONG segments[3] = {1, 2, 4};

    bool hint = false;
    bool blockSwitch = false;
    for (ULONG j = 0; j < 3; ++j) {
        for (ULONG k = 1; k <= segments[j]; ++k) {
            hint = hint || levels[j][k - 1] < kHintThreshold[j] * levels[j][k];
            blockSwitch = blockSwitch || levels[j][k - 1] < kSwitchThreshold[j] * levels[j][k];
        }
    }
    if (level1[1] < kQuietPeak) {
        hint = false;
        blockSwitch = false;
    }
    if (energy < c.LastEnergy) {
        hint = false;
    }
    if (energy * 0.5 < c.LastEnergy) {
        blockSwitch = false;
    }
    c.LastPeak[0] = level1[1];
    c.LastPeak[1] = level2[2];
    c.LastPeak[2] = level3[4];
    // Block 0 compares with block 4 of the previous frame.
    if (block < kBlocksPerFrame - 1) {
        c.LastEnergy = energy;
    }
    c.LastBlockSwitch = c.BlockSwitch;
    c.BlockSwitch = blockSwitch ? 1 : 0;
    c.ExponentHint = hint ? 1 : 0;
}

namespace {

// Each group's least exponent: value[g] for the bins 1 + (g - 1) size .. g size, the last group
// cut at end.
template <ULONG kSize>
void GroupMinima(const UCHAR *exponents, ULONG end, ULONG groups, UCHAR *value) {
    const ULONG whole = (end - 1) / kSize;
    for (ULONG g = 1; g <= whole; ++g) {
        const UCHAR *e = exponents + 1 + (g - 1) * kSize;
        UCHAR least = e[0];
        for (ULONG k = 1; k < kSize; ++k) least = e[k] < least ? e[k] : least;
        value[g] = least;
    }
    if (whole < groups) {
        UCHAR least = 24;
        for (ULONG bin = 1 + whole * kSize; bin < end; ++bin) least = exponents[bin] < least ? exponents[bin] : least;
        value[groups] = least;
    }
}

// Each group's value back over its bins.
template <ULONG kSize>
void SpreadGroups(const UCHAR *value, ULONG end, ULONG groups, UCHAR *exponents) {
    const ULONG whole = (end - 1) / kSize;
    for (ULONG g = 1; g <= whole; ++g) {
        UCHAR *e = exponents + 1 + (g - 1) * kSize;
        for (ULONG k = 0; k < kSize; ++k) e[k] = value[g];
    }
    for (ULONG bin = 1 + whole * kSize; bin < end && whole < groups; ++bin) exponents[bin] = value[groups];
}

}  // namespace

void CAc3Encoder::CodeExponents(Channel &c, ULONG end) {
    for (ULONG bin = 0; bin < end; ++bin) {
        double x = c.Coefficients[bin];
        x = x < -1.0 ? -1.0 : (x > kPeakLimit ? kPeakLimit : x);
        c.Coefficients[bin] = x;
        c.Exponents[bin] = ExponentOf(x);
    }
    const ULONG size = GroupSize(c.Strategy);
    const ULONG groups = (end - 1 + size - 1) / size;
    UCHAR value[91];
    value[0] = c.Exponents[0] > 15 ? 15 : c.Exponents[0];
    if (size == 4) {
        GroupMinima<4>(c.Exponents, end, groups, value);
    } else if (size == 2) {
        GroupMinima<2>(c.Exponents, end, groups, value);
    } else {
        GroupMinima<1>(c.Exponents, end, groups, value);
    }
    // Keep successive differences within -2..+2, only ever lowering exponents.
    for (ULONG g = 1; g <= groups; ++g) {
        if (value[g] > value[g - 1] + 2) {
            value[g] = static_cast<UCHAR>(value[g - 1] + 2);
        }
    }
    for (ULONG g = groups; g-- > 0;) {
        if (value[g] > value[g + 1] + 2) {
            value[g] = static_cast<UCHAR>(value[g + 1] + 2);
        }
    }
    c.FirstExponent = value[0];
    c.Groups = static_cast<UCHAR>(groups);
    c.Exponents[0] = value[0];
    for (ULONG g = 1; g <= groups; ++g) {
        c.Differences[g - 1] = static_cast<UCHAR>(value[g] - value[g - 1] + 2);
    }
    if (size == 4) {
        SpreadGroups<4>(value, end, groups, c.Exponents);
    } else if (size == 2) {
        SpreadGroups<2>(value, end, groups, c.Exponents);
    } else {
        SpreadGroups<1>(value, end, groups, c.Exponents);
    }
}

ULONG CAc3Encoder::SideInfoBits(ULONG block) const {
    const ULONG nf = m_FullBandwidthChannels;
    ULONG bits = 2 * nf;         // blksw, dithflag
    bits += 1;                   // dynrnge
    bits += block == 0 ? 2 : 1;  // cplstre [cplinu]
    if (m_Acmod == 2) {
        bits += block == 0 ? 5 : 1;  // rematstr [rematflg x4]
    }
    bits += 2 * nf;   // chexpstr
    bits += m_Lfeon;  // lfeexpstr
    bits += 6 * nf;   // chbwcod
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        const Channel &c = m_Channels[m_Slots[i]];
        bits += 4 + 7 * ((c.Groups + 2) / 3);
        if (m_Slots[i] != kLfeSlot) {
            bits += 2;  // gainrng
        }
    }
    bits += block == 0 ? 12 : 1;          // baie [sdcycod fdcycod sgaincod dbpbcod floorcod]
    bits += 1 + 6 + 7 * m_CodedChannels;  // snroffste csnroffst, fsnroffst + fgaincod each
    bits += 1;                            // deltbaie
    bits += 1;                            // skiple
    return bits;
}

ULONG CAc3Encoder::MantissaBits(LONG snrOffset) {
    MantissaCost cost = 0;
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        cost += CountMantissaCost(m_Channels[m_Slots[i]].Curve, snrOffset, m_Allocation.Floor);
    }
    return MantissaCostBits(cost);
}

bool CAc3Encoder::Fits(ULONG bits, LONG budget, ULONG block) const {
    if (static_cast<LONG>(bits) > budget) {
        return false;
    }
    return block != kBlocksPerFrame - 1 || bits + kEndBits <= m_FrameBits38;
}

void CAc3Encoder::SearchSnrOffset(LONG budget, ULONG block) {
    struct Trial {
        CAc3Encoder *Encoder;
        LONG Budget;
        ULONG Block;
    } trial = {this, budget, block};
    // A channel's mantissas only ever add bits, so a trial fails as soon as the channels counted
    // so far no longer fit.
    m_SnrOffset = ac3::SearchSnrOffset(
        [](LONG offset, void *context) {
            const Trial &t = *static_cast<const Trial *>(context);
            CAc3Encoder &e = *t.Encoder;
            MantissaCost cost = 0;
            for (ULONG i = 0; i < e.m_CodedChannels; ++i) {
                cost += CountMantissaCost(e.m_Channels[e.m_Slots[i]].Curve, offset, e.m_Allocation.Floor);
                if (!e.Fits(MantissaCostBits(cost), t.Budget, t.Block)) {
                    return false;
                }
            }
            return true;
        },
        &trial);
    m_MantissaBits = MantissaBits(m_SnrOffset);
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        Channel &c = m_Channels[m_Slots[i]];
        ComputeBap(c.Curve, m_Slots[i] == kLfeSlot ? kLfeEnd : m_EndMantissa, m_SnrOffset, m_Allocation.Floor, c.Bap);
    }
}

void CAc3Encoder::Quantise() {
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        Channel &c = m_Channels[m_Slots[i]];
        const ULONG end = m_Slots[i] == kLfeSlot ? kLfeEnd : m_EndMantissa;
        for (ULONG bin = 0; bin < end; ++bin) {
            const UCHAR bap = c.Bap[bin];
            if (bap == 0) {
                c.Codes[bin] = 0;
                continue;
            }
            const double m = c.Coefficients[bin] * kPowerOfTwo[c.Exponents[bin]];
            if (bap <= 5) {
                const LONG levels = kBapQuantizer[bap].Levels;
                LONG index = static_cast<LONG>((m * 0.5 + 0.5) * levels);
                index = index < 0 ? 0 : (index >= levels ? levels - 1 : index);
                c.Codes[bin] = static_cast<USHORT>(index);
            } else {
                const ULONG q = kBapQuantizer[bap].BitsPerGroup;
                double v = floor((m + kHalfStep[q]) * 32768);
                v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
                const LONG code = static_cast<LONG>(v) >> (16 - q);
                c.Codes[bin] = static_cast<USHORT>(code & ((1 << q) - 1));
            }
        }
    }
}

void CAc3Encoder::Put(ULONG value, ULONG bits) {
    // bits <= 16; the accumulator never holds more than 15 bits between calls.
    m_Accumulator = (m_Accumulator << bits) | (value & ((1u << bits) - 1));
    m_AccumulatorBits += bits;
    if (m_AccumulatorBits >= 16) {
        m_AccumulatorBits -= 16;
        *m_Out++ = static_cast<USHORT>(m_Accumulator >> m_AccumulatorBits);
        m_Accumulator &= (1u << m_AccumulatorBits) - 1;
    }
}

void CAc3Encoder::PutZeros(ULONG bits) {
    for (; bits >= 16; bits -= 16) {
        Put(0, 16);
    }
    Put(0, bits);
}

ULONG CAc3Encoder::BitsWritten() const {
    return static_cast<ULONG>(m_Out - m_FrameStart) * 16 + m_AccumulatorBits;
}

void CAc3Encoder::WriteHeader() {
    // syncinfo
    Put(0x0B77, 16);
    Put(0, 16);  // crc1, filled in after block 3
    Put(m_Fscod, 2);
    Put(kFrameSizeCode, 6);
    // bsi
    Put(kBsid, 5);
    Put(0, 3);  // bsmod: complete main service
    Put(m_Acmod, 3);
    if ((m_Acmod & 1) && m_Acmod != 1) {
        Put(0, 2);  // cmixlev -3 dB
    }
    if (m_Acmod & 4) {
        Put(0, 2);  // surmixlev -3 dB
    }
    if (m_Acmod == 2) {
        Put(m_Dsurmod, 2);
    }
    Put(m_Lfeon, 1);
    Put(m_Dialnorm, 5);
    Put(0, 1);  // compre
    Put(0, 1);  // langcode
    Put(0, 1);  // audprodie
    Put(0, 1);  // copyrightb
    Put(1, 1);  // origbs
    Put(0, 1);  // timecod1e
    Put(0, 1);  // timecod2e
    Put(0, 1);  // addbsie
}

void CAc3Encoder::WriteBlock(ULONG block) {
    const ULONG nf = m_FullBandwidthChannels;
    for (ULONG i = 0; i < nf; ++i) {
        Put(m_Channels[m_Slots[i]].BlockSwitch, 1);
    }
    for (ULONG i = 0; i < nf; ++i) {
        Put(m_Channels[m_Slots[i]].Dither, 1);
    }
    Put(0, 1);  // dynrnge
    if (block == 0) {
        Put(1, 1);  // cplstre
        Put(0, 1);  // cplinu
    } else {
        Put(0, 1);
    }
    if (m_Acmod == 2) {
        if (block == 0) {
            Put(1, 1);  // rematstr
            Put(0, 4);  // rematflg, four bands
        } else {
            Put(0, 1);
        }
    }
    for (ULONG i = 0; i < nf; ++i) {
        Put(m_Channels[m_Slots[i]].Strategy, 2);
    }
    if (m_Lfeon) {
        Put(1, 1);  // lfeexpstr D15
    }
    for (ULONG i = 0; i < nf; ++i) {
        Put(4 * m_Bandwidth, 6);  // chbwcod
    }
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        const Channel &c = m_Channels[m_Slots[i]];
        Put(c.FirstExponent, 4);
        for (ULONG g = 0; g < c.Groups; g += 3) {
            // A missing difference at the end is sent as 0 (code 2).
            const ULONG d0 = c.Differences[g];
            const ULONG d1 = g + 1 < c.Groups ? c.Differences[g + 1] : 2;
            const ULONG d2 = g + 2 < c.Groups ? c.Differences[g + 2] : 2;
            Put(25 * d0 + 5 * d1 + d2, 7);
        }
        if (m_Slots[i] != kLfeSlot) {
            Put(0, 2);  // gainrng
        }
    }
    if (block == 0) {
        Put(1, 1);  // baie
        Put(kSdcycod, 2);
        Put(kFdcycod, 2);
        Put(kSgaincod, 2);
        Put(kDbpbcod, 2);
        Put(kFloorcod, 3);
    } else {
        Put(0, 1);
    }
    Put(1, 1);  // snroffste
    const ULONG coarse = static_cast<ULONG>((m_SnrOffset >> 4) + 15);
    const ULONG fine = static_cast<ULONG>(m_SnrOffset & 15);
    Put(coarse, 6);
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        Put(fine, 4);
        Put(kFgaincod, 3);
    }
    Put(0, 1);  // deltbaie
    Put(m_SkipFlag, 1);
    if (m_SkipFlag) {
        Put(m_SkipLength, 9);
        PutZeros(8 * m_SkipLength);
    }
    WriteMantissas();
}

void CAc3Encoder::WriteMantissas() {
    // Grouped quantisers (bap 1, 2, 4) gather their mantissas across the block's channels in
    // order; a group's code goes where its first mantissa stands, and a group left open at the
    // block's end is filled with the zero level. The codes are laid out first, then written.
    constexpr ULONG kKindSize[3] = {3, 3, 2};
    constexpr ULONG kKindRadix[3] = {3, 5, 11};
    constexpr ULONG kZeroLevel[3] = {1, 2, 5};
    struct Code {
        USHORT Value;
        USHORT Bits;
    };
    Code codes[kChannelSlots * kBlockSamples];
    ULONG n = 0;
    ULONG open[3] = {0, 0, 0};                                     // entry of each kind's open group
    ULONG filled[3] = {kKindSize[0], kKindSize[1], kKindSize[2]};  // mantissas in it
    for (ULONG i = 0; i < m_CodedChannels; ++i) {
        const Channel &c = m_Channels[m_Slots[i]];
        const ULONG end = m_Slots[i] == kLfeSlot ? kLfeEnd : m_EndMantissa;
        for (ULONG bin = 0; bin < end; ++bin) {
            const UCHAR bap = c.Bap[bin];
            if (bap == 0) {
                continue;
            }
            const ULONG kind = kGroupKind[bap];
            if (kind == 3) {
                codes[n++] = {c.Codes[bin], kBapQuantizer[bap].BitsPerGroup};
                continue;
            }
            if (filled[kind] == kKindSize[kind]) {
                open[kind] = n;
                codes[n++] = {0, kBapQuantizer[bap].BitsPerGroup};
                filled[kind] = 0;
            }
            Code &group = codes[open[kind]];
            group.Value = static_cast<USHORT>(group.Value * kKindRadix[kind] + c.Codes[bin]);
            ++filled[kind];
        }
    }
    for (ULONG kind = 0; kind < 3; ++kind) {
        for (; filled[kind] < kKindSize[kind]; ++filled[kind]) {
            Code &group = codes[open[kind]];
            group.Value = static_cast<USHORT>(group.Value * kKindRadix[kind] + kZeroLevel[kind]);
        }
    }

    // Put, with the accumulator kept in registers.
    ULONG accumulator = m_Accumulator;
    ULONG held = m_AccumulatorBits;
    USHORT *out = m_Out;
    for (ULONG k = 0; k < n; ++k) {
        accumulator = (accumulator << codes[k].Bits) | codes[k].Value;
        held += codes[k].Bits;
        if (held >= 16) {
            held -= 16;
            *out++ = static_cast<USHORT>(accumulator >> held);
            accumulator &= (1u << held) - 1;
        }
    }
    m_Accumulator = accumulator;
    m_AccumulatorBits = held;
    m_Out = out;
}

}  // namespace ac3
