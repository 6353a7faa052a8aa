#include "dts_encoder.h"

#include <math.h>
#include <string.h>

#include "dts_tables.h"

namespace dts {

namespace {

constexpr ULONG kSync = 0x7FFE8001;
constexpr ULONG kBitBudget = 16233;
// The burst carries 16-bit words: its length field covers the frame and the zero byte that
// completes its last word, which is how receivers that take whole words accept it.
constexpr ULONG kPayloadBits = (kFrameBytes + 1) * 8;
// A sync-breaking rewrite adds one 7-bit scale factor; the allocation keeps room for every rewrite
// a frame may get, so that it never outgrows its declared size.
constexpr ULONG kRewriteReserve = 7 * kMaxSyncRewrites;
constexpr ULONG kStepCost[8] = {28, 12, 8, 4, 8, 8, 8, 4};
constexpr float kStepGain[8] = {0.0883883f, 0.3535534f, 0.5f, 0.7071068f, 0.5f, 0.5f, 0.5f, 0.7071068f};
constexpr ULONG kInputOfChannel[kCodedChannels] = {2, 0, 1, 4, 5};  // C, L, R, Ls, Rs
constexpr ULONG kLfeInput = 3;
constexpr float kInputGain = 5.656854f;
// With the input gain, the bank's overall analysis-synthesis gain is one.
constexpr double kCosineGain = 0.3535533905932738;
constexpr LONG kMax24 = 8388607;
constexpr LONG kMin24 = -8388608;
constexpr double kLfeSections[3][4] = {
    {1.96960407249979, -0.9698530866436986, -1.964335822149963, 0.9999999999999996},
    {1.978554576467962, -0.9787938538720836, -1.995184724925547, 1.000000000000002},
    {1.99227870892631, -0.9925096137076496, -1.997418059349576, 1.0},
};
constexpr double kPi = 3.14159265358979323846;

ULONG SampleBits(ULONG allocation) {
    if (allocation == 0) return 0;
    if (allocation < 8) return 4 * kBlockCodeBits[allocation];
    return 16 * (allocation - 3);
}

float Clamp24(float v) {
    if (v > float(kMax24)) return float(kMax24);
    if (v < float(kMin24)) return float(kMin24);
    return v;
}

LONG Limit(LONG v, LONG low, LONG high) {
    return v < low ? low : (v > high ? high : v);
}

float Predict4(const SHORT *coefficients, const float *history) {
    // history[3] is the newest sample; coefficient 0 weighs it
    const float sum = coefficients[0] * history[3] + coefficients[1] * history[2] + coefficients[2] * history[1] +
                      coefficients[3] * history[0];
    return Clamp24(floorf(sum / 8192.0f + 0.5f));
}

}  // namespace

void CDtsEncoder::Put(ULONG value, ULONG bits) {
    while (bits > 0) {
        const ULONG word = m_BitPosition >> 5;
        const ULONG free = 32 - (m_BitPosition & 31);
        const ULONG take = bits < free ? bits : free;
        const ULONG part = (value >> (bits - take)) & (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1));
        if (word < kPackedWords) m_Packed[word] |= part << (free - take);
        m_BitPosition += take;
        bits -= take;
    }
}

void CDtsEncoder::ResetToHeader() {
    const ULONG word = m_HeaderBits >> 5;
    const ULONG used = m_HeaderBits & 31;
    if (used != 0) m_Packed[word] &= ~(0xFFFFFFFFu >> used);
    const ULONG first = used != 0 ? word + 1 : word;
    memset(&m_Packed[first], 0, (kPackedWords - first) * sizeof(ULONG));
    m_BitPosition = m_HeaderBits;
}

void CDtsEncoder::Init(CDtsEncoder *s, ULONG inputBits) {
    memset(s, 0, sizeof(*s));
    s->m_InputBits = inputBits > 16 ? 24 : 16;
    s->m_Random = 0x2545F491;
    s->Put(kSync, 32);
    s->Put(1, 1);   // FTYPE: normal frame
    s->Put(31, 5);  // SHORT
    s->Put(0, 1);   // CPF
    s->Put(15, 7);  // NBLKS: 16 blocks of 32 samples
    s->Put(kFrameBytes - 1, 14);
    s->Put(9, 6);                             // AMODE: C, L, R, Ls, Rs
    s->Put(13, 4);                            // SFREQ: 48 kHz
    s->Put(24, 5);                            // RATE: 1536 kbit/s
    s->Put(0, 5);                             // fixed bit, DYNF, TIMEF, AUXF, HDCD
    s->Put(0, 3);                             // EXT_AUDIO_ID
    s->Put(0, 1);                             // EXT_AUDIO
    s->Put(1, 1);                             // ASPF
    s->Put(2, 2);                             // LFF: 64x interpolated LFE
    s->Put(1, 1);                             // HFLAG
    s->Put(0, 1);                             // FILTS
    s->Put(7, 4);                             // VERNUM
    s->Put(1, 2);                             // CHIST
    s->Put(s->m_InputBits == 24 ? 6 : 0, 3);  // PCMR
    s->Put(0, 2);                             // SUMF, SUMS
    s->Put(0, 4);                             // DIALNORM
    s->Put(0, 4);                             // SUBFS
    s->Put(kCodedChannels - 1, 3);
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) s->Put(kSubbands - 2, 5);
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) s->Put(kCodedSubbands - 1, 5);
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) s->Put(0, 3);  // JOINX
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) s->Put(3, 2);  // THUFF
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) s->Put(6, 3);  // SHUFF
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) s->Put(6, 3);  // BHUFF
    for (ULONG index = 1; index <= 10; ++index) {
        for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
            if (index == 1)
                s->Put(1, 1);
            else if (index <= 5)
                s->Put(3, 2);
            else
                s->Put(7, 3);
        }
    }
    s->m_HeaderBits = s->m_BitPosition;

    for (ULONG k = 0; k + 1 < kScaleFactorCount; ++k) {
        s->m_MidPoints[k] = (float(kScaleFactors[k]) + float(kScaleFactors[k + 1])) / 2;
    }
    for (ULONG g = 0; g < 64; ++g) {
        for (ULONG c = 0; c < 4; ++c) {
            LONG sum = 0;
            for (ULONG e = 0; e < 64; ++e) sum += kAdpcmCodebook[g * 64 + e][c];
            s->m_GroupMeans[g][c] = SHORT(sum / 64);
        }
    }
    // The standard's synthesis modulates subband k with cos((2k + 1)(n + 1/2) pi / 64 + (-1)^k pi / 4)
    // over the prototype; the analysis that pairs with it is its time reverse, which for the
    // symmetric prototype is the same cosine with the quarter-period phase negated.
    for (ULONG k = 0; k < kSubbands; ++k) {
        const double phase = (k & 1) ? kPi / 4 : -kPi / 4;
        for (ULONG i = 0; i < 64; ++i) {
            s->m_Cosine[k][i] = float(kCosineGain * cos((2.0 * k + 1) * (double(i) + 0.5) * kPi / 64 + phase));
        }
    }
}

UCHAR CDtsEncoder::ScaleIndexOf(float value) const {
    for (ULONG k = 0; k + 1 < kScaleFactorCount; ++k) {
        if (value <= m_MidPoints[k]) return UCHAR(k);
    }
    return UCHAR(kScaleFactorCount - 1);
}

void CDtsEncoder::ConvertInput(const void *input) {
    if (m_InputBits == 16) {
        const SHORT *in = static_cast<const SHORT *>(input);
        for (ULONG n = 0; n < kFrameSamples; ++n) {
            for (ULONG c = 0; c < kInputChannels; ++c) m_Input[c][n] = LONG(in[n * kInputChannels + c]) * 256;
        }
    } else {
        const LONG *in = static_cast<const LONG *>(input);
        for (ULONG n = 0; n < kFrameSamples; ++n) {
            for (ULONG c = 0; c < kInputChannels; ++c) m_Input[c][n] = in[n * kInputChannels + c] >> 8;
        }
    }
    for (ULONG n = 0; n < kFrameSamples; ++n) m_Input[2][n] += 1;
}

void CDtsEncoder::Analyse(ULONG channel) {
    float *buffer = m_Window[channel];
    ULONG pos = m_WindowPos[channel];
    const LONG *in = m_Input[kInputOfChannel[channel]];
    for (ULONG step = 0; step < kSubbandSamples; ++step) {
        for (ULONG n = 0; n < 32; ++n) {
            pos = (pos - 1) & (kQmfTaps - 1);
            const float x = float(in[step * 32 + n]) * kInputGain;
            buffer[pos] = x;
            buffer[pos + kQmfTaps] = x;
        }
        const float *w = buffer + pos;  // newest first
        float folded[64];
        for (ULONG i = 0; i < 64; ++i) {
            float sum = 0;
            for (ULONG j = 0; j < kQmfTaps; j += 64) sum += kQmfPrototype[i + j] * w[i + j];
            folded[i] = sum;
        }
        for (ULONG k = 0; k < kSubbands; ++k) {
            const float *c = m_Cosine[k];
            float sum = 0;
            for (ULONG i = 0; i < 64; ++i) sum += c[i] * folded[i];
            m_Subband[channel][k][step] = sum;
        }
    }
    m_WindowPos[channel] = pos;
}

void CDtsEncoder::ChooseModes(ULONG channel) {
    for (ULONG j = 0; j < kSubbands; ++j) {
        Band &b = m_Bands[channel][j];
        const float *x = m_Subband[channel][j];
        float e1 = 0, e2 = 0;
        for (ULONG n = 0; n < 8; ++n) {
            e1 += x[n] * x[n];
            e2 += x[n + 8] * x[n + 8];
        }
        e1 /= 8;
        e2 /= 8;
        const float threshold = j < 20 ? 6.0f + (12.0f - 6.0f) * float(j) / 19 : 1498.5f;
        b.Predicted = 0;
        b.Transient = j < kCodedSubbands && e2 >= e1 * threshold;
        if (b.Transient) {
            b.Scale[0] = sqrtf(e1);
            b.Scale[1] = sqrtf(e2);
            b.Energy = e2;
        } else {
            b.Energy = (e1 + e2) / 2;
            b.Scale[0] = b.Scale[1] = sqrtf(b.Energy);
        }
        if (j < 15 && !b.Transient) Predict(channel, j);
        b.ScaleIndex[0] = ScaleIndexOf(b.Scale[0]);
        b.ScaleIndex[1] = b.Transient ? ScaleIndexOf(b.Scale[1]) : b.ScaleIndex[0];
    }
}

void CDtsEncoder::Predict(ULONG channel, ULONG band) {
    Band &b = m_Bands[channel][band];
    float seq[4 + kSubbandSamples];
    for (ULONG n = 0; n < 4; ++n) seq[n] = b.History[n];
    for (ULONG n = 0; n < kSubbandSamples; ++n) seq[4 + n] = m_Subband[channel][band][n];
    double r[5];
    for (ULONG lag = 0; lag < 5; ++lag) {
        double sum = 0;
        for (ULONG n = lag; n < 4 + kSubbandSamples; ++n) sum += double(seq[n]) * seq[n - lag];
        r[lag] = sum;
    }
    if (r[0] <= 0) return;
    // Levinson-Durbin: a[1..4] with x[n] ~ sum a[i] x[n - i]
    double a[5] = {1, 0, 0, 0, 0};
    double error = r[0];
    for (ULONG i = 1; i <= 4; ++i) {
        double acc = r[i];
        for (ULONG j = 1; j < i; ++j) acc -= a[j] * r[i - j];
        const double k = acc / error;
        double next[5];
        for (ULONG j = 0; j < 5; ++j) next[j] = a[j];
        next[i] = k;
        for (ULONG j = 1; j < i; ++j) next[j] = a[j] - k * a[i - j];
        for (ULONG j = 0; j < 5; ++j) a[j] = next[j];
        error *= 1 - k * k;
        if (error <= 0) return;
    }
    double target[4];
    for (ULONG i = 0; i < 4; ++i) target[i] = a[i + 1] * 8192;
    ULONG group = 0;
    double best = 1e300;
    for (ULONG g = 0; g < 64; ++g) {
        double d = 0;
        for (ULONG i = 0; i < 4; ++i) d += (target[i] - m_GroupMeans[g][i]) * (target[i] - m_GroupMeans[g][i]);
        if (d < best) best = d, group = g;
    }
    ULONG index = group * 64;
    best = 1e300;
    for (ULONG e = group * 64; e < group * 64 + 64; ++e) {
        double d = 0;
        for (ULONG i = 0; i < 4; ++i) d += (target[i] - kAdpcmCodebook[e][i]) * (target[i] - kAdpcmCodebook[e][i]);
        if (d < best) best = d, index = e;
    }
    double residual = 0;
    for (ULONG n = 0; n < kSubbandSamples; ++n) {
        const float prediction = Predict4(kAdpcmCodebook[index], &seq[n]);
        const double e = Clamp24(seq[4 + n] - prediction);
        residual += e * e;
    }
    residual /= kSubbandSamples;
    if (residual * 2.828427 < double(b.Scale[0]) * b.Scale[0]) {
        b.Predicted = 1;
        b.Codebook = USHORT(index);
        b.Scale[0] = b.Scale[1] = float(sqrt(residual));
        b.Energy = float(residual);
    }
}

void CDtsEncoder::CodeLfe() {
    double kept[kLfeSamples];
    for (ULONG n = 0; n < kFrameSamples; ++n) {
        double x = m_Input[kLfeInput][n] * 3.102837678156222e-05;
        for (ULONG s = 0; s < 3; ++s) {
            const double *c = kLfeSections[s];
            double *w = m_LfeState[s];
            const double v = x + c[0] * w[0] + c[1] * w[1];
            x = v + c[2] * w[0] + c[3] * w[1];
            w[1] = w[0];
            w[0] = v;
        }
        if ((n & 63) == 63) kept[n >> 6] = x;
    }
    double sum = 0;
    for (ULONG n = 0; n < kLfeSamples; ++n) sum += kept[n] * kept[n];
    double rms = sqrt(sum / kLfeSamples);
    if (rms < kScaleFactors[0]) rms = kScaleFactors[0];
    if (rms > kScaleFactors[kScaleFactorCount - 1]) rms = kScaleFactors[kScaleFactorCount - 1];
    ULONG index = 0;
    while (index + 1 < kScaleFactorCount && kScaleFactors[index] < rms) ++index;
    m_LfeScaleIndex = UCHAR(index);
    for (ULONG n = 0; n < kLfeSamples; ++n) {
        double v = kept[n] / (kScaleFactors[index] * 0.035);
        if (v < -128) v = -128;
        if (v > 127) v = 127;
        m_LfeCodes[n] = LONG(floor(v + 0.5));
        if (m_LfeCodes[n] > 127) m_LfeCodes[n] = 127;
    }
}

void CDtsEncoder::Allocate() {
    static const UCHAR kStart[4] = {9, 7, 6, 2};
    float energy[kCodedChannels][kCodedSubbands];
    ULONG transients = 0, predicted = 0, samples = 0;
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        for (ULONG j = 0; j < kCodedSubbands; ++j) {
            Band &b = m_Bands[ch][j];
            b.Allocation = j < 4 ? kStart[j] : 1;
            energy[ch][j] = b.Energy;
            transients += b.Transient;
            predicted += b.Predicted;
            samples += SampleBits(b.Allocation);
        }
    }
    ULONG o = 7 * transients + 37 + m_HeaderBits + 3 * ((6 * 32 - 30) * 5 + 4 * predicted) + 72 + samples;
    const ULONG limit = kFrameBits - kRewriteReserve;
    ULONG bestCh = 0, bestBand = 0;
    auto choose = [&]() {
        float top = -2;
        for (ULONG j = 0; j < kCodedSubbands; ++j) {
            for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
                if (energy[ch][j] > top) top = energy[ch][j], bestCh = ch, bestBand = j;
            }
        }
        return top >= 0;
    };
    if (!choose()) return;
    for (ULONG loop = 0; loop < 1000 && o < kBitBudget; ++loop) {
        const ULONG s = o <= 9999 ? 4 : (o <= 11999 ? 3 : (o < 14000 ? 2 : 1));
        Band &b = m_Bands[bestCh][bestBand];
        float &e = energy[bestCh][bestBand];
        const float before = e;
        for (ULONG t = 0; t < s; ++t) {
            const ULONG m = b.Allocation;
            const ULONG cost = m < 8 ? kStepCost[m] : 16;
            if (o + cost > limit) {
                e = -1;
                break;
            }
            b.Allocation = UCHAR(m + 1);
            o += cost;
            e *= m < 8 ? kStepGain[m] : 0.25f;
            if (b.Allocation >= kAllocationIndexes - 1) {
                e = -1;
                break;
            }
        }
        if (e < before && !choose()) break;
    }
}

void CDtsEncoder::Quantise() {
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        for (ULONG j = 0; j < kCodedSubbands; ++j) {
            Band &b = m_Bands[ch][j];
            const ULONG a = b.Allocation;
            const LONG high = a < 8 ? LONG(kBlockLevels[a] - 1) / 2 : (1L << (a - 4)) - 1;
            const LONG low = a < 8 ? -high : -(1L << (a - 4));
            const float *x = m_Subband[ch][j];
            for (ULONG n = 0; n < kSubbandSamples; ++n) {
                const float scale = float(kScaleFactors[b.ScaleIndex[b.Transient ? n / 8 : 0]]);
                const float step = float(kStepSizes[a]) * scale * (1.0f / 4194304.0f);
                const float prediction = b.Predicted ? Predict4(kAdpcmCodebook[b.Codebook], b.History) : 0.0f;
                const float residual = Clamp24(x[n] - prediction);
                const LONG q = Limit(LONG(floorf(residual / step + 0.5f)), low, high);
                b.Codes[n] = q;
                b.History[0] = b.History[1];
                b.History[1] = b.History[2];
                b.History[2] = b.History[3];
                b.History[3] = float(q) * step + prediction;
            }
        }
        for (ULONG j = kCodedSubbands; j < kSubbands; ++j) {
            m_Random = m_Random * 1664525u + 1013904223u;
            m_VqIndex[ch][j - kCodedSubbands] = USHORT((m_Random >> 16) % 1024);
        }
    }
}

void CDtsEncoder::WriteBody() {
    ResetToHeader();
    Put(1, 2);  // SSC: two subsubframes
    Put(0, 3);  // PSC
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        for (ULONG j = 0; j < kSubbands; ++j) Put(m_Bands[ch][j].Predicted, 1);
    }
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        for (ULONG j = 0; j < kCodedSubbands; ++j) {
            if (m_Bands[ch][j].Predicted) Put(m_Bands[ch][j].Codebook, 12);
        }
    }
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        for (ULONG j = 0; j < kCodedSubbands; ++j) Put(m_Bands[ch][j].Allocation, 5);
    }
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        for (ULONG j = 0; j < kCodedSubbands; ++j) {
            if (m_Bands[ch][j].Allocation) Put(m_Bands[ch][j].Transient, 2);
        }
    }
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        for (ULONG j = 0; j < kSubbands; ++j) {
            const Band &b = m_Bands[ch][j];
            if (j < kCodedSubbands && b.Allocation == 0) continue;
            Put(b.ScaleIndex[0], 7);
            if (j < kCodedSubbands && b.Transient) Put(b.ScaleIndex[1], 7);
        }
    }
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        Put(m_VqIndex[ch][0], 10);
        Put(m_VqIndex[ch][1], 10);
    }
    for (ULONG n = 0; n < kLfeSamples; ++n) Put(ULONG(m_LfeCodes[n]) & 0xFF, 8);
    Put(0, 1);
    Put(m_LfeScaleIndex, 7);
    for (ULONG half = 0; half < 2; ++half) {
        for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
            for (ULONG j = 0; j < kCodedSubbands; ++j) {
                const Band &b = m_Bands[ch][j];
                const ULONG a = b.Allocation;
                const LONG *q = &b.Codes[half * 8];
                if (a == 0) continue;
                if (a < 8) {
                    const LONG levels = kBlockLevels[a];
                    for (ULONG block = 0; block < 2; ++block) {
                        ULONG code = 0;
                        for (LONG k = 3; k >= 0; --k) code = code * levels + ULONG(q[block * 4 + k] + (levels - 1) / 2);
                        Put(code, kBlockCodeBits[a]);
                    }
                } else {
                    for (ULONG n = 0; n < 8; ++n) Put(ULONG(q[n]) & ((1u << (a - 3)) - 1), a - 3);
                }
            }
        }
        Put(0xFFFF, 16);
    }
}

bool HoldsSyncWord(const ULONG *Packed, ULONG Bits) {
    const ULONG words = (Bits + 31) >> 5;
    for (ULONG w = 1; w < words && w < kPackedWords; ++w) {
        if (Packed[w] == kSync) return true;
        if ((Packed[w] & 0xFFFF) == (kSync >> 16) && w + 1 < kPackedWords && (Packed[w + 1] >> 16) == (kSync & 0xFFFF))
            return true;
    }
    return false;
}

// The first subband, channel by channel, that is neither transient nor predicted becomes
// transient with its second scale factor equal to its first: the frame carries one more scale
// factor and everything after it moves by 7 bits.
bool CDtsEncoder::Rewrite() {
    for (ULONG i = 0; i < kCodedChannels * kCodedSubbands; ++i) {
        Band &b = m_Bands[i / kCodedSubbands][i % kCodedSubbands];
        if (!b.Transient && !b.Predicted) {
            b.Transient = 1;
            b.ScaleIndex[1] = b.ScaleIndex[0];
            ++m_Rewrites;
            WriteBody();
            return true;
        }
    }
    return false;
}

void CDtsEncoder::EncodeFrame(CDtsEncoder *s, const void *input, UCHAR *burst) {
    s->ConvertInput(input);
    for (ULONG ch = 0; ch < kCodedChannels; ++ch) {
        s->Analyse(ch);
        s->ChooseModes(ch);
    }
    s->CodeLfe();
    s->Allocate();
    s->Quantise();
    s->WriteBody();
    BreakSyncWords(*s);
    static const USHORT kPreamble[4] = {0xF872, 0x4E1F, 0x000B, USHORT(kPayloadBits)};
    for (ULONG w = 0; w < 4; ++w) {
        burst[2 * w] = UCHAR(kPreamble[w]);
        burst[2 * w + 1] = UCHAR(kPreamble[w] >> 8);
    }
    UCHAR *out = burst + 8;
    for (ULONG w = 0; w < (kBurstBytes - 8) / 4; ++w) {
        const ULONG v = s->m_Packed[w];
        out[4 * w + 0] = UCHAR(v >> 16);
        out[4 * w + 1] = UCHAR(v >> 24);
        out[4 * w + 2] = UCHAR(v);
        out[4 * w + 3] = UCHAR(v >> 8);
    }
}

}  // namespace dts
