#include "ac3_encoder.h"

#include <math.h>
#include <string.h>

#include "ac3_crc.h"
#include "ac3_memory.h"
#include "ac3_tables.h"

namespace ac3 {

namespace {

constexpr ULONG kFrameSizeCode = 36;       // 640 kbit/s
constexpr ULONG kBsid = 4;
constexpr ULONG kEndBits = 18;             // auxdatae, crcrsv, crc2
constexpr ULONG kBlock3Extra = 47;
constexpr ULONG kLfeEnd = 7;
constexpr ULONG kSdcycod = 2, kFdcycod = 1, kSgaincod = 1, kDbpbcod = 2, kFloorcod = 7, kFgaincod = 4;
constexpr double kSampleScale = 1.0 / 32768;
constexpr double kTiny = 1e-20;
constexpr double kDcGain = 0.49975;
constexpr double kDcLeak = 0.0001;
constexpr double kPeakLimit = 0.99999999;
constexpr double kQuietPeak = 0.0015259;
constexpr double kHintThreshold[3] = {0.4, 0.25, 0.15};    // levels 1, 2, 3
constexpr double kSwitchThreshold[3] = {0.1, 0.075, 0.05};
constexpr LONG kSnrFirstTrial = -112;
constexpr LONG kSnrNone = -240;           // csnroffst 0, fsnroffst 0: no mantissas
constexpr ULONG kSnrTrials = 7;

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

UCHAR ExponentOf(double x)
{
    const double a = fabs(x);
    if (a >= 0.5) {
        return 0;
    }
    if (a <= 1.0 / (1 << 24)) {
        return 24;
    }
    // 2^-(e+1) < |x| <= 2^-e
    int p = 0;
    const double f = frexp(a, &p);
    const int e = f == 0.5 ? 1 - p : -p;
    return static_cast<UCHAR>(e > 24 ? 24 : e);
}

ULONG GroupSize(ULONG strategy)
{
    return strategy == 3 ? 4 : strategy;
}

}  // namespace

NTSTATUS CAc3Encoder::Create(CAc3Encoder** encoder)
{
    NTSTATUS ntStatus = STATUS_SUCCESS;
    *encoder = nullptr;
    auto* state = static_cast<CAc3Encoder*>(AllocateZeroed(sizeof(CAc3Encoder)));
    if (state == nullptr) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        return ntStatus;
    }
    // The first burst filled is the second one, so a reader starting at the area's start
    // meets one burst of zeros while the first frame is coded.
    state->currentBurst_ = 1;
    state->blockIndex_ = 0;
    state->firstFrameDone_ = 0;
    InitTransformTables(&state->tables_);
    *encoder = state;
    return ntStatus;
}

void CAc3Encoder::Destroy(CAc3Encoder* encoder)
{
    if (encoder != nullptr) {
        Free(encoder);
    }
}

NTSTATUS CAc3Encoder::EncodeBlock(const SHORT* samples, ULONG channels)
{
    // DISPATCH_LEVEL: no allocation, no waits.
    const int* map = nullptr;
    switch (channels) {
    case 2: map = kInputChannel2; break;
    case 4: map = kInputChannel4; break;
    case 6: map = kInputChannel6; break;
    default: return STATUS_INVALID_PARAMETER;
    }
    const ULONG count = kBlockSamples * channels;
    for (ULONG i = 0; i < count; ++i) {
        input_[i] = samples[i] * kSampleScale + kTiny;
    }
    for (ULONG slot = 0; slot < kChannelSlots; ++slot) {
        request_.channel[slot] = map[slot] < 0 ? input_ : input_ + map[slot];
        request_.stride[slot] = static_cast<SHORT>(map[slot] < 0 ? 0 : channels);
    }
    USHORT* burst = bursts_[currentBurst_];
    if (blockIndex_ == 0) {
        memset(burst, 0, kBurstBytes);
        request_.wordsSoFar = 0;
    }
    request_.configuration = kStageConfiguration;
    request_.information = kStageInformation;
    request_.frame = burst + kPreambleWords;
    Ac3Result result = {};
    CodeFrameBlock(this, &request_, &result);
    request_.wordsSoFar = result.frameWords;
    if (blockIndex_ == 0) {
        burst[0] = 0xF872;
        burst[1] = 0x4E1F;
        burst[2] = 0x0001;  // AC-3 data
        burst[3] = static_cast<USHORT>(result.frameWords * 16);
        currentBurst_ ^= 1;
    }
    return STATUS_SUCCESS;
}

void CAc3Encoder::ResetStreamState()
{
    for (Channel& c : channels_) {
        c.dcState = 0;
        memset(c.history, 0, sizeof(c.history));
        memset(c.filter, 0, sizeof(c.filter));
        memset(c.lastPeak, 0, sizeof(c.lastPeak));
        c.lastEnergy = 0;
        c.blockSwitch = 0;
        c.lastBlockSwitch = 0;
    }
}

USHORT CAc3Encoder::DecodeRequest(const Ac3Request* request)
{
    fscod_ = (request->configuration >> 12) & 3;
    lfeon_ = (request->configuration >> 3) & 1;
    acmod_ = request->configuration & 7;
    bandwidth_ = (request->information >> 7) & 15;
    dsurmod_ = (request->information >> 5) & 3;
    dialnorm_ = request->information & 31;
    if (fscod_ != 0) {
        return kStatusBadFscod;
    }
    if (acmod_ != 2 && acmod_ != 7) {
        return kStatusBadAcmod;
    }
    if (dsurmod_ > 3) {
        return kStatusBadDsurmod;
    }
    if (dialnorm_ == 0) {
        return kStatusBadDialnorm;
    }
    if (bandwidth_ != 9) {
        return kStatusBadBandwidth;
    }
    endMantissa_ = 12 * bandwidth_ + 73;
    fullBandwidthChannels_ = kFullBandwidthChannels[acmod_];
    ULONG n = 0;
    if (acmod_ == 7) {
        for (ULONG slot = 0; slot < 5; ++slot) {
            slots_[n++] = slot;
        }
    } else {
        slots_[n++] = 0;
        slots_[n++] = 2;
    }
    if (lfeon_) {
        slots_[n++] = kLfeSlot;
    }
    codedChannels_ = n;
    frameWords_ = kFrameSizeWords[kFrameSizeCode][fscod_];
    frameWords58_ = (frameWords_ >> 1) + (frameWords_ >> 3);
    frameBits_ = frameWords_ * 16;
    frameBits38_ = (frameWords_ - frameWords58_) * 16;
    allocation_ = {kSlowDec[kSdcycod], kFastDec[kFdcycod], kSlowGain[kSgaincod],
                   kDbPerBit[kDbpbcod], kFloor[kFloorcod], kFastGain[kFgaincod], fscod_};
    return kStatusOk;
}

void CAc3Encoder::CodeFrameBlock(CAc3Encoder* state, const Ac3Request* request, Ac3Result* result)
{
    // DISPATCH_LEVEL.
    CAc3Encoder& s = *state;
    const ULONG block = s.blockIndex_;
    s.blockIndex_ = static_cast<USHORT>((block + 1) % kBlocksPerFrame);
    result->blockWords = 0;
    result->frameWords = request->wordsSoFar;

    s.status_ = s.DecodeRequest(request);
    if (block == 0) {
        s.frameAccepted_ = 0;
    }
    // A frame whose first block was refused has no header; its later blocks are dropped too.
    if (s.status_ != kStatusOk || (block != 0 && !s.frameAccepted_)) {
        return;
    }

    if (block == 0) {
        if (!s.firstFrameDone_) {
            s.ResetStreamState();
            s.firstFrameDone_ = 1;
        }
        s.out_ = request->frame;
        s.frameStart_ = request->frame;
        s.accumulator_ = 0;
        s.accumulatorBits_ = 0;
        s.carry_ = 0;
    }

    const ULONG wordsBefore = static_cast<ULONG>(s.out_ - s.frameStart_);
    for (ULONG i = 0; i < s.codedChannels_; ++i) {
        s.FrontEnd(s.slots_[i], request, block);
    }
    for (ULONG i = 0; i < s.codedChannels_; ++i) {
        Channel& c = s.channels_[s.slots_[i]];
        if (s.slots_[i] == kLfeSlot) {
            c.strategy = 1;
            s.CodeExponents(c, kLfeEnd);
        } else {
            const bool shortNow = c.blockSwitch || (block > 0 && c.lastBlockSwitch);
            c.strategy = (shortNow || c.exponentHint) ? 3 : 2;
            s.CodeExponents(c, s.endMantissa_);
        }
    }
    const ULONG side = s.SideInfoBits(block);

    if (block == 0) {
        s.WriteHeader();
        s.headerBits_ = s.BitsWritten();
        const LONG payload = static_cast<LONG>(s.frameBits_ - s.headerBits_ - kEndBits);
        const LONG share = (payload - static_cast<LONG>(kBlock3Extra)) / 6;
        const LONG longer = payload - static_cast<LONG>(kBlock3Extra) - 6 * share;
        for (LONG b = 0; b < 6; ++b) {
            s.share_[b] = share + (b < longer ? 1 : 0) + (b == 3 ? static_cast<LONG>(kBlock3Extra) : 0);
        }
        if (share <= static_cast<LONG>(side)) {
            // Undo the header: the frame is not coded.
            memset(s.frameStart_, 0, (s.out_ - s.frameStart_ + 1) * sizeof(USHORT));
            s.out_ = s.frameStart_;
            s.accumulatorBits_ = 0;
            s.status_ = kStatusShareTooSmall;
            return;
        }
        s.frameAccepted_ = 1;
    }

    const LONG budget = s.share_[block] - static_cast<LONG>(side) + s.carry_;
    for (ULONG i = 0; i < s.codedChannels_; ++i) {
        Channel& c = s.channels_[s.slots_[i]];
        const bool lfe = s.slots_[i] == kLfeSlot;
        ComputeMaskingCurve(c.exponents, lfe ? kLfeEnd : s.endMantissa_, lfe, s.allocation_, &c.curve);
    }
    s.SearchSnrOffset(budget, block);
    s.Quantise();

    LONG rest = budget - static_cast<LONG>(s.mantissaBits_);
    s.skipFlag_ = 0;
    s.skipLength_ = 0;
    if (rest >= 9) {
        ULONG length = static_cast<ULONG>(rest - 9) / 8;
        if (length > 511) {
            length = 511;  // skipl is a 9-bit field; what does not fit is carried on
        }
        s.skipFlag_ = 1;
        s.skipLength_ = static_cast<USHORT>(length);
        rest -= static_cast<LONG>(9 + 8 * length);
    }

    s.WriteBlock(block);
    if (block < kBlocksPerFrame - 1) {
        s.carry_ = rest;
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
        s.frameStart_[1] = 0;
        s.frameStart_[1] = CrcBackward(0, s.frameStart_ + 1, s.frameWords58_ - 1);
    }
    if (block == kBlocksPerFrame - 1) {
        // crc2 ends the frame: the CRC of words 5/8 .. end, crc2 included, is zero.
        const ULONG last = s.frameWords_ - 1;
        s.frameStart_[last] = CrcForward(0, s.frameStart_ + s.frameWords58_, last - s.frameWords58_);
    }
    result->frameWords = static_cast<USHORT>(s.out_ - s.frameStart_);
    result->blockWords = static_cast<USHORT>(result->frameWords - wordsBefore);
}

void CAc3Encoder::FrontEnd(ULONG slot, const Ac3Request* request, ULONG block)
{
    Channel& c = channels_[slot];
    double samples[kBlockSamples];
    const bool lfe = slot == kLfeSlot;
    const LONG stride = request->stride[slot];
    if (stride == 0) {
        memset(samples, 0, sizeof(samples));
        c.blockSwitch = 0;
        c.exponentHint = 0;
    } else {
        const double* in = request->channel[slot];
        double dc = c.dcState;
        for (ULONG n = 0; n < kBlockSamples; ++n) {
            const double y = kDcGain * in[n * stride] - dc;
            dc += kDcLeak * y;
            samples[n] = y;
        }
        c.dcState = dc;
        if (lfe) {
            BiquadCascade(kLfeLowPass, c.filter, 4, samples, kBlockSamples);
        } else {
            DetectTransient(c, samples, block);
        }
    }
    if (!lfe) {
        c.dither = (c.blockSwitch || c.lastBlockSwitch) ? 0 : 1;
    }

    double windowed[kWindowSamples];
    for (ULONG n = 0; n < kBlockSamples; ++n) {
        windowed[n] = c.history[n] * kWindow[n];
        windowed[kWindowSamples - 1 - n] = samples[kBlockSamples - 1 - n] * kWindow[n];
    }
    memcpy(c.history, samples, sizeof(samples));
    if (!lfe && c.blockSwitch) {
        ShortTransforms(&tables_, windowed, c.coefficients);
    } else {
        LongTransform(&tables_, windowed, c.coefficients);
    }
}

void CAc3Encoder::DetectTransient(Channel& c, const double* samples, ULONG block)
{
    double energy = 0;
    for (ULONG n = 0; n < kBlockSamples; ++n) {
        energy += samples[n] * samples[n];
    }
    energy /= kBlockSamples;

    double high[kBlockSamples];
    memcpy(high, samples, sizeof(high));
    BiquadCascade(kTransientHighPass, c.filter, 2, high, kBlockSamples);

    // Segment peaks: level 3 holds four 64-sample segments, level 2 two halves, level 1 the
    // block; each list starts with the level's newest peak of the previous block.
    double level3[5];
    level3[0] = c.lastPeak[2];
    for (ULONG k = 0; k < 4; ++k) {
        double peak = 0;
        for (ULONG n = 0; n < 64; ++n) {
            const double a = fabs(high[64 * k + n]);
            peak = a > peak ? a : peak;
        }
        level3[k + 1] = peak >= 1.0 ? kPeakLimit : peak;
    }
    const double level2[3] = {c.lastPeak[1], level3[1] > level3[2] ? level3[1] : level3[2],
                              level3[3] > level3[4] ? level3[3] : level3[4]};
    const double level1[2] = {c.lastPeak[0], level2[1] > level2[2] ? level2[1] : level2[2]};
    const double* levels[3] = {level1, level2, level3};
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
    if (energy < c.lastEnergy) {
        hint = false;
    }
    if (energy * 0.5 < c.lastEnergy) {
        blockSwitch = false;
    }
    c.lastPeak[0] = level1[1];
    c.lastPeak[1] = level2[2];
    c.lastPeak[2] = level3[4];
    // Block 0 compares with block 4 of the previous frame.
    if (block < kBlocksPerFrame - 1) {
        c.lastEnergy = energy;
    }
    c.lastBlockSwitch = c.blockSwitch;
    c.blockSwitch = blockSwitch ? 1 : 0;
    c.exponentHint = hint ? 1 : 0;
}

void CAc3Encoder::CodeExponents(Channel& c, ULONG end)
{
    for (ULONG bin = 0; bin < end; ++bin) {
        double x = c.coefficients[bin];
        x = x < -1.0 ? -1.0 : (x > kPeakLimit ? kPeakLimit : x);
        c.coefficients[bin] = x;
        c.exponents[bin] = ExponentOf(x);
    }
    const ULONG size = GroupSize(c.strategy);
    const ULONG groups = (end - 1 + size - 1) / size;
    UCHAR value[91];
    value[0] = c.exponents[0] > 15 ? 15 : c.exponents[0];
    for (ULONG g = 1; g <= groups; ++g) {
        UCHAR least = 24;
        for (ULONG bin = 1 + (g - 1) * size; bin < 1 + g * size && bin < end; ++bin) {
            least = c.exponents[bin] < least ? c.exponents[bin] : least;
        }
        value[g] = least;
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
    c.firstExponent = value[0];
    c.groups = static_cast<UCHAR>(groups);
    c.exponents[0] = value[0];
    for (ULONG g = 1; g <= groups; ++g) {
        c.differences[g - 1] = static_cast<UCHAR>(value[g] - value[g - 1] + 2);
        for (ULONG bin = 1 + (g - 1) * size; bin < 1 + g * size && bin < end; ++bin) {
            c.exponents[bin] = value[g];
        }
    }
}

ULONG CAc3Encoder::SideInfoBits(ULONG block) const
{
    const ULONG nf = fullBandwidthChannels_;
    ULONG bits = 2 * nf;                       // blksw, dithflag
    bits += 1;                                 // dynrnge
    bits += block == 0 ? 2 : 1;                // cplstre [cplinu]
    if (acmod_ == 2) {
        bits += block == 0 ? 5 : 1;            // rematstr [rematflg x4]
    }
    bits += 2 * nf;                            // chexpstr
    bits += lfeon_;                            // lfeexpstr
    bits += 6 * nf;                            // chbwcod
    for (ULONG i = 0; i < codedChannels_; ++i) {
        const Channel& c = channels_[slots_[i]];
        bits += 4 + 7 * ((c.groups + 2) / 3);
        if (slots_[i] != kLfeSlot) {
            bits += 2;                         // gainrng
        }
    }
    bits += block == 0 ? 12 : 1;               // baie [sdcycod fdcycod sgaincod dbpbcod floorcod]
    bits += 1 + 6 + 7 * codedChannels_;        // snroffste csnroffst, fsnroffst + fgaincod each
    bits += 1;                                 // deltbaie
    bits += 1;                                 // skiple
    return bits;
}

ULONG CAc3Encoder::MantissaBits(LONG snrOffset)
{
    ULONG grouped[3] = {0, 0, 0};  // bap 1, 2, 4 mantissas
    ULONG bits = 0;
    for (ULONG i = 0; i < codedChannels_; ++i) {
        Channel& c = channels_[slots_[i]];
        const ULONG end = slots_[i] == kLfeSlot ? kLfeEnd : endMantissa_;
        ComputeBap(c.curve, end, snrOffset, allocation_.floor, c.bap);
        for (ULONG bin = 0; bin < end; ++bin) {
            const UCHAR bap = c.bap[bin];
            if (bap == 1) {
                ++grouped[0];
            } else if (bap == 2) {
                ++grouped[1];
            } else if (bap == 4) {
                ++grouped[2];
            } else {
                bits += kBapQuantizer[bap].bitsPerGroup;
            }
        }
    }
    return bits + (grouped[0] + 2) / 3 * 5 + (grouped[1] + 2) / 3 * 7 + (grouped[2] + 1) / 2 * 7;
}

bool CAc3Encoder::Fits(ULONG bits, LONG budget, ULONG block) const
{
    if (static_cast<LONG>(bits) > budget) {
        return false;
    }
    return block != kBlocksPerFrame - 1 || bits + kEndBits <= frameBits38_;
}

void CAc3Encoder::SearchSnrOffset(LONG budget, ULONG block)
{
    bool found = false;
    LONG best = kSnrNone;
    LONG low;
    LONG high;
    LONG trial;
    if (Fits(MantissaBits(kSnrFirstTrial), budget, block)) {
        found = true;
        best = kSnrFirstTrial;
        low = kSnrFirstTrial;
        high = 16;
        trial = -48;
    } else {
        low = kSnrNone;
        high = kSnrFirstTrial;
        trial = -176;
    }
    for (ULONG n = 0; n < kSnrTrials && high - low > 1; ++n) {
        if (Fits(MantissaBits(trial), budget, block)) {
            found = true;
            best = trial;
            low = trial;
        } else {
            high = trial;
        }
        trial = (low + high) / 2;
        trial = trial <= low ? low + 1 : (trial >= high ? high - 1 : trial);
    }
    snrOffset_ = found ? best : kSnrNone;
    mantissaBits_ = MantissaBits(snrOffset_);
}

void CAc3Encoder::Quantise()
{
    for (ULONG i = 0; i < codedChannels_; ++i) {
        Channel& c = channels_[slots_[i]];
        const ULONG end = slots_[i] == kLfeSlot ? kLfeEnd : endMantissa_;
        for (ULONG bin = 0; bin < end; ++bin) {
            const UCHAR bap = c.bap[bin];
            if (bap == 0) {
                c.codes[bin] = 0;
                continue;
            }
            const double m = ldexp(c.coefficients[bin], c.exponents[bin]);
            if (bap <= 5) {
                const LONG levels = kBapQuantizer[bap].levels;
                LONG index = static_cast<LONG>((m * 0.5 + 0.5) * levels);
                index = index < 0 ? 0 : (index >= levels ? levels - 1 : index);
                c.codes[bin] = static_cast<USHORT>(index);
            } else {
                const ULONG q = kBapQuantizer[bap].bitsPerGroup;
                double v = floor((m + ldexp(1.0, -static_cast<int>(q))) * 32768);
                v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
                const LONG code = static_cast<LONG>(v) >> (16 - q);
                c.codes[bin] = static_cast<USHORT>(code & ((1 << q) - 1));
            }
        }
    }
}

void CAc3Encoder::Put(ULONG value, ULONG bits)
{
    // bits <= 16; the accumulator never holds more than 15 bits between calls.
    accumulator_ = (accumulator_ << bits) | (value & ((1u << bits) - 1));
    accumulatorBits_ += bits;
    if (accumulatorBits_ >= 16) {
        accumulatorBits_ -= 16;
        *out_++ = static_cast<USHORT>(accumulator_ >> accumulatorBits_);
        accumulator_ &= (1u << accumulatorBits_) - 1;
    }
}

void CAc3Encoder::PutZeros(ULONG bits)
{
    for (; bits >= 16; bits -= 16) {
        Put(0, 16);
    }
    Put(0, bits);
}

ULONG CAc3Encoder::BitsWritten() const
{
    return static_cast<ULONG>(out_ - frameStart_) * 16 + accumulatorBits_;
}

void CAc3Encoder::WriteHeader()
{
    // syncinfo
    Put(0x0B77, 16);
    Put(0, 16);  // crc1, filled in after block 3
    Put(fscod_, 2);
    Put(kFrameSizeCode, 6);
    // bsi
    Put(kBsid, 5);
    Put(0, 3);  // bsmod: complete main service
    Put(acmod_, 3);
    if ((acmod_ & 1) && acmod_ != 1) {
        Put(0, 2);  // cmixlev -3 dB
    }
    if (acmod_ & 4) {
        Put(0, 2);  // surmixlev -3 dB
    }
    if (acmod_ == 2) {
        Put(dsurmod_, 2);
    }
    Put(lfeon_, 1);
    Put(dialnorm_, 5);
    Put(0, 1);  // compre
    Put(0, 1);  // langcode
    Put(0, 1);  // audprodie
    Put(0, 1);  // copyrightb
    Put(1, 1);  // origbs
    Put(0, 1);  // timecod1e
    Put(0, 1);  // timecod2e
    Put(0, 1);  // addbsie
}

void CAc3Encoder::WriteBlock(ULONG block)
{
    const ULONG nf = fullBandwidthChannels_;
    for (ULONG i = 0; i < nf; ++i) {
        Put(channels_[slots_[i]].blockSwitch, 1);
    }
    for (ULONG i = 0; i < nf; ++i) {
        Put(channels_[slots_[i]].dither, 1);
    }
    Put(0, 1);  // dynrnge
    if (block == 0) {
        Put(1, 1);  // cplstre
        Put(0, 1);  // cplinu
    } else {
        Put(0, 1);
    }
    if (acmod_ == 2) {
        if (block == 0) {
            Put(1, 1);  // rematstr
            Put(0, 4);  // rematflg, four bands
        } else {
            Put(0, 1);
        }
    }
    for (ULONG i = 0; i < nf; ++i) {
        Put(channels_[slots_[i]].strategy, 2);
    }
    if (lfeon_) {
        Put(1, 1);  // lfeexpstr D15
    }
    for (ULONG i = 0; i < nf; ++i) {
        Put(4 * bandwidth_, 6);  // chbwcod
    }
    for (ULONG i = 0; i < codedChannels_; ++i) {
        const Channel& c = channels_[slots_[i]];
        Put(c.firstExponent, 4);
        for (ULONG g = 0; g < c.groups; g += 3) {
            // A missing difference at the end is sent as 0 (code 2).
            const ULONG d0 = c.differences[g];
            const ULONG d1 = g + 1 < c.groups ? c.differences[g + 1] : 2;
            const ULONG d2 = g + 2 < c.groups ? c.differences[g + 2] : 2;
            Put(25 * d0 + 5 * d1 + d2, 7);
        }
        if (slots_[i] != kLfeSlot) {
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
    const ULONG coarse = static_cast<ULONG>((snrOffset_ >> 4) + 15);
    const ULONG fine = static_cast<ULONG>(snrOffset_ & 15);
    Put(coarse, 6);
    for (ULONG i = 0; i < codedChannels_; ++i) {
        Put(fine, 4);
        Put(kFgaincod, 3);
    }
    Put(0, 1);  // deltbaie
    Put(skipFlag_, 1);
    if (skipFlag_) {
        Put(skipLength_, 9);
        PutZeros(8 * skipLength_);
    }
    WriteMantissas();
}

void CAc3Encoder::WriteMantissas()
{
    // Grouped quantisers (bap 1, 2, 4) gather their mantissas across the block's channels; a
    // group's code goes where its first mantissa stands.
    struct Group {
        ULONG channel;
        ULONG bin;
    };
    Group next[3] = {};      // where the search for each kind's following mantissa resumes
    ULONG pending[3] = {0, 0, 0};
    constexpr UCHAR kKindBap[3] = {1, 2, 4};
    constexpr ULONG kKindSize[3] = {3, 3, 2};
    constexpr USHORT kZeroLevel[3] = {1, 2, 5};

    auto takeNext = [&](ULONG kind, USHORT* code) {
        Group& g = next[kind];
        for (; g.channel < codedChannels_; ++g.channel, g.bin = 0) {
            const Channel& c = channels_[slots_[g.channel]];
            const ULONG end = slots_[g.channel] == kLfeSlot ? kLfeEnd : endMantissa_;
            for (; g.bin < end; ++g.bin) {
                if (c.bap[g.bin] == kKindBap[kind]) {
                    *code = c.codes[g.bin++];
                    return;
                }
            }
        }
        *code = kZeroLevel[kind];
    };

    for (ULONG i = 0; i < codedChannels_; ++i) {
        const Channel& c = channels_[slots_[i]];
        const ULONG end = slots_[i] == kLfeSlot ? kLfeEnd : endMantissa_;
        for (ULONG bin = 0; bin < end; ++bin) {
            const UCHAR bap = c.bap[bin];
            if (bap == 0) {
                continue;
            }
            const ULONG kind = bap == 1 ? 0 : (bap == 2 ? 1 : (bap == 4 ? 2 : 3));
            if (kind == 3) {
                Put(c.codes[bin], kBapQuantizer[bap].bitsPerGroup);
                continue;
            }
            if (pending[kind] == 0) {
                USHORT v[3];
                for (ULONG k = 0; k < kKindSize[kind]; ++k) {
                    takeNext(kind, &v[k]);
                }
                const ULONG code = kind == 0 ? 9 * v[0] + 3 * v[1] + v[2]
                                 : kind == 1 ? 25 * v[0] + 5 * v[1] + v[2]
                                             : 11 * v[0] + v[1];
                Put(code, kBapQuantizer[bap].bitsPerGroup);
                pending[kind] = kKindSize[kind];
            }
            --pending[kind];
        }
    }
}

}  // namespace ac3
