#include "output_convert.h"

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

void StoreSample(PUCHAR Out, ULONG WidthCode, float Value) {
    switch (WidthCode) {
        case kOutputWidth16:
            Store16(Out, ConvertSample16(Value));
            return;
        case kOutputWidth24Packed:
            Store24(Out, ConvertSample24(Value));
            return;
        case kOutputWidth32Right:
            Store32(Out, ULONG(ConvertSample24(Value)));
            return;
        case kOutputWidthFloat: {
            const float f = ConvertSampleFloat(Value);
            ULONG bits;
            RtlCopyMemory(&bits, &f, sizeof(bits));
            Store32(Out, bits);
            return;
        }
        default:
            Store32(Out, ULONG(ConvertSample24(Value)) << 8);
            return;
    }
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

// DISPATCH_LEVEL
void ConvertOutput(const PFLOAT *Staging, const ULONG *ChannelMap, ULONG Channels, ULONG WidthCode, ULONG First,
                   ULONG Count, PUCHAR Destination) {
    const ULONG sampleBytes = OutputSampleBytes(WidthCode);
    PUCHAR out = Destination;
    for (ULONG i = 0; i < Count; ++i) {
        const ULONG frame = First + i;
        for (ULONG j = 0; j < Channels; ++j) {
            StoreSample(out, WidthCode, Staging[ChannelMap[j]][frame]);
            out += sampleBytes;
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
