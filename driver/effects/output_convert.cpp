#include "output_convert.h"

#include "vector_lanes.h"

namespace {

void Store24(PUCHAR Out, LONG Value) {
    Out[0] = UCHAR(Value);
    Out[1] = UCHAR(Value >> 8);
    Out[2] = UCHAR(Value >> 16);
}

LONG Load24(const UCHAR *In) {
    const ULONG raw = ULONG(In[0]) | (ULONG(In[1]) << 8) | (ULONG(In[2]) << 16);
    return LONG(raw << 8) >> 8;
}

void Store16(PUCHAR Out, SHORT Value) {
    Out[0] = UCHAR(Value);
    Out[1] = UCHAR(USHORT(Value) >> 8);
}

SHORT Load16(const UCHAR *In) {
    return SHORT(USHORT(In[0]) | (USHORT(In[1]) << 8));
}

void Store32(PUCHAR Out, ULONG Value) {
    Out[0] = UCHAR(Value);
    Out[1] = UCHAR(Value >> 8);
    Out[2] = UCHAR(Value >> 16);
    Out[3] = UCHAR(Value >> 24);
}

LONG Load32(const UCHAR *In) {
    return LONG(ULONG(In[0]) | (ULONG(In[1]) << 8) | (ULONG(In[2]) << 16) | (ULONG(In[3]) << 24));
}

}  // namespace

ULONG OutputSampleBytes(ULONG WidthCode) {
    return WidthCode == kOutputWidth16 ? 2 : WidthCode == kOutputWidth24Packed ? 3 : 4;
}

SHORT ConvertSample16(float x) {
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    // In double: x + 0.5 is exact there, so values just below one half do not round up.
    const double v = x;
    return v >= 0.0 ? SHORT(v + 0.5) : SHORT(v - 0.5);
}

LONG ConvertSample24(float x) {
    const float y = 256.0f * x;
    if (y >= 8388607.0f) return 8388607;
    if (y <= -8388608.0f) return -8388608;
    return LONG(y);
}

float ConvertSampleFloat(float x) {
    if (x >= 32768.0f) return 1.0f;
    if (x <= -32768.0f) return -1.0f;
    return x * (1.0f / 32768.0f);
}

namespace {

// Frames converted per pass: each channel's piece is rounded in lanes into a small buffer, then
// the pieces are interleaved into the device frames.
constexpr ULONG kConvertPiece = 64;

// The 16-bit rule without double precision: with t the integer part of x, x - t is exact, so
// halves are found exactly and round away from zero.
void Round16(const float *In, ULONG Count, LONG *Out) {
    const FloatLanes high = BroadcastLanes(32767.0f), low = BroadcastLanes(-32768.0f);
    const FloatLanes half = BroadcastLanes(0.5f), minusHalf = BroadcastLanes(-0.5f);
    ULONG i = 0;
    for (; i + 4 <= Count; i += 4) {
        const FloatLanes x = MinLanes(MaxLanes(LoadLanes(In + i), low), high);
        const LongLanes t = TruncateLanes(x);
        const FloatLanes f = x - FloatOfLanes(t);
        // A true comparison is -1 in its lane.
        const LongLanes r = t - LongLanes(f >= half) + LongLanes(f <= minusHalf);
        __builtin_memcpy(Out + i, &r, sizeof(r));
    }
    for (; i < Count; ++i) Out[i] = ConvertSample16(In[i]);
}

void Round24(const float *In, ULONG Count, LONG *Out) {
    const FloatLanes scale = BroadcastLanes(256.0f);
    const FloatLanes high = BroadcastLanes(8388607.0f), low = BroadcastLanes(-8388608.0f);
    ULONG i = 0;
    for (; i + 4 <= Count; i += 4) {
        const LongLanes r = TruncateLanes(MinLanes(MaxLanes(scale * LoadLanes(In + i), low), high));
        __builtin_memcpy(Out + i, &r, sizeof(r));
    }
    for (; i < Count; ++i) Out[i] = ConvertSample24(In[i]);
}

void ScaleFloat(const float *In, ULONG Count, LONG *Out) {
    const FloatLanes scale = BroadcastLanes(1.0f / 32768.0f);
    const FloatLanes high = BroadcastLanes(32768.0f), low = BroadcastLanes(-32768.0f);
    ULONG i = 0;
    for (; i + 4 <= Count; i += 4) {
        const FloatLanes r = scale * MinLanes(MaxLanes(LoadLanes(In + i), low), high);
        __builtin_memcpy(Out + i, &r, sizeof(r));
    }
    for (; i < Count; ++i) {
        const float f = ConvertSampleFloat(In[i]);
        __builtin_memcpy(Out + i, &f, sizeof(f));
    }
}

}  // namespace

// DISPATCH_LEVEL
void ConvertOutput(const PFLOAT *Staging, const ULONG *ChannelMap, ULONG Channels, ULONG WidthCode, ULONG First,
                   ULONG Count, PUCHAR Destination) {
    const ULONG sampleBytes = OutputSampleBytes(WidthCode);
    const ULONG frameBytes = sampleBytes * Channels;
    void (*convert)(const float *, ULONG, LONG *) = WidthCode == kOutputWidth16      ? Round16
                                                    : WidthCode == kOutputWidthFloat ? ScaleFloat
                                                                                     : Round24;
    LONG piece[kConvertPiece];
    for (ULONG done = 0; done < Count; done += kConvertPiece) {
        const ULONG n = Count - done < kConvertPiece ? Count - done : kConvertPiece;
        PUCHAR frames = Destination + done * frameBytes;
        for (ULONG j = 0; j < Channels; ++j) {
            convert(Staging[ChannelMap[j]] + First + done, n, piece);
            PUCHAR out = frames + j * sampleBytes;
            switch (WidthCode) {
                case kOutputWidth16:
                    for (ULONG i = 0; i < n; ++i, out += frameBytes) Store16(out, SHORT(piece[i]));
                    break;
                case kOutputWidth24Packed:
                    for (ULONG i = 0; i < n; ++i, out += frameBytes) Store24(out, piece[i]);
                    break;
                case kOutputWidth32Right:
                case kOutputWidthFloat:
                    for (ULONG i = 0; i < n; ++i, out += frameBytes) Store32(out, ULONG(piece[i]));
                    break;
                default:
                    for (ULONG i = 0; i < n; ++i, out += frameBytes) Store32(out, ULONG(piece[i]) << 8);
                    break;
            }
        }
    }
}

// DISPATCH_LEVEL
void AddOutputTap(PUCHAR Destination, ULONG Channels, ULONG WidthCode, const void *Left, const void *Right,
                  ULONG Count) {
    const ULONG sampleBytes = OutputSampleBytes(WidthCode);
    const ULONG frameBytes = sampleBytes * Channels;
    for (ULONG j = 0; j < Count; ++j) {
        PUCHAR frame = Destination + j * frameBytes;
        for (ULONG side = 0; side < 2; ++side) {
            PUCHAR sample = frame + side * sampleBytes;
            const void *tap = side == 0 ? Left : Right;
            if (WidthCode == kOutputWidth16) {
                LONG sum = LONG(Load16(sample)) + static_cast<const SHORT *>(tap)[j];
                if (sum > 32767) sum = 32767;
                if (sum < -32768) sum = -32768;
                Store16(sample, SHORT(sum));
            } else if (WidthCode == kOutputWidth24Packed) {
                LONGLONG sum = LONGLONG(Load24(sample)) + static_cast<const LONG *>(tap)[j];
                if (sum > 8388607) sum = 8388607;
                if (sum < -8388608) sum = -8388608;
                Store24(sample, LONG(sum));
            } else {
                double sum = double(Load32(sample)) + double(static_cast<const LONG *>(tap)[j]);
                if (sum > 2147483647.0) sum = 2147483647.0;
                if (sum < -2147483647.0) sum = -2147483647.0;
                Store32(sample, ULONG(LONG(sum)));
            }
        }
    }
}
