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

// The 16-bit rule without double precision: with t the integer part of x, x - t is exact, so
// halves are found exactly and round away from zero.
inline LongLanes Round16Lanes(FloatLanes In) {
    const FloatLanes x = MinLanes(MaxLanes(In, BroadcastLanes(-32768.0f)), BroadcastLanes(32767.0f));
    const LongLanes t = TruncateLanes(x);
    const FloatLanes f = x - FloatOfLanes(t);
    // A true comparison is -1 in its lane.
    return t - LongLanes(f >= BroadcastLanes(0.5f)) + LongLanes(f <= BroadcastLanes(-0.5f));
}

inline LongLanes Round24Lanes(FloatLanes In) {
    return TruncateLanes(
        MinLanes(MaxLanes(BroadcastLanes(256.0f) * In, BroadcastLanes(-8388608.0f)), BroadcastLanes(8388607.0f)));
}

// The float's bits.
inline LongLanes ScaleFloatLanes(FloatLanes In) {
    const FloatLanes r =
        BroadcastLanes(1.0f / 32768.0f) * MinLanes(MaxLanes(In, BroadcastLanes(-32768.0f)), BroadcastLanes(32768.0f));
    LongLanes bits;
    __builtin_memcpy(&bits, &r, sizeof(bits));
    return bits;
}

// One width: how a sample is rounded (in lanes and alone) and how its value is stored.
struct Width16 {
    static constexpr ULONG kBytes = 2;
    static LongLanes Lanes(FloatLanes x) { return Round16Lanes(x); }
    static LONG One(float x) { return ConvertSample16(x); }
    static void Put(PUCHAR Out, LONG v) { Store16(Out, SHORT(v)); }
    static constexpr ULONG kPerWord = 2;
};
struct Width24Packed {
    static constexpr ULONG kBytes = 3;
    static LongLanes Lanes(FloatLanes x) { return Round24Lanes(x); }
    static LONG One(float x) { return ConvertSample24(x); }
    static void Put(PUCHAR Out, LONG v) { Store24(Out, v); }
    static constexpr ULONG kPerWord = 0;  // no 32-bit words
};
struct Width32Left {
    static constexpr ULONG kBytes = 4;
    static LongLanes Lanes(FloatLanes x) { return Round24Lanes(x); }
    static LONG One(float x) { return ConvertSample24(x); }
    static void Put(PUCHAR Out, LONG v) { Store32(Out, ULONG(v) << 8); }
    static constexpr ULONG kPerWord = 1;
    static LongLanes Word(LongLanes v) { return v << 8; }
};
struct Width32Right {
    static constexpr ULONG kBytes = 4;
    static LongLanes Lanes(FloatLanes x) { return Round24Lanes(x); }
    static LONG One(float x) { return ConvertSample24(x); }
    static void Put(PUCHAR Out, LONG v) { Store32(Out, ULONG(v)); }
    static constexpr ULONG kPerWord = 1;
    static LongLanes Word(LongLanes v) { return v; }
};
struct WidthFloat {
    static constexpr ULONG kBytes = 4;
    static LongLanes Lanes(FloatLanes x) { return ScaleFloatLanes(x); }
    static LONG One(float x) {
        const float f = ConvertSampleFloat(x);
        LONG bits;
        __builtin_memcpy(&bits, &f, sizeof(bits));
        return bits;
    }
    static void Put(PUCHAR Out, LONG v) { Store32(Out, ULONG(v)); }
    static constexpr ULONG kPerWord = 1;
    static LongLanes Word(LongLanes v) { return v; }
};

// Rounding and interleaving in one pass over the frames, four at a time: every sample is stored
// once, straight into its frame. Up to eight channels of frames FrameBytes apart; Fixed is their
// count when the caller knows it, else 0.
template <class Width, ULONG Fixed>
void InterleaveFrames(const float *const *Planes, ULONG RuntimeChannels, ULONG FrameBytes, ULONG Count,
                      PUCHAR Destination) {
    const ULONG channels = Fixed ? Fixed : RuntimeChannels;
    const ULONG frameBytes = Fixed ? Fixed * Width::kBytes : FrameBytes;
    ULONG i = 0;
    for (; i + 4 <= Count; i += 4) {
        LongLanes rounded[8];
        for (ULONG j = 0; j < channels; ++j) rounded[j] = Width::Lanes(LoadLanes(Planes[j] + i));
        PUCHAR frame = Destination + i * frameBytes;
        for (ULONG k = 0; k < 4; ++k, frame += frameBytes)
            for (ULONG j = 0; j < channels; ++j) Width::Put(frame + j * Width::kBytes, rounded[j][k]);
    }
    for (PUCHAR frame = Destination + i * frameBytes; i < Count; ++i, frame += frameBytes)
        for (ULONG j = 0; j < channels; ++j) Width::Put(frame + j * Width::kBytes, Width::One(Planes[j][i]));
}

// Four frames of W 32-bit words each, given as W lanes of one word of each frame, stored in frame
// order from Out (the host is little-endian, as the device's samples are).
template <ULONG W>
inline void StoreFrameWords(LongLanes *w, PUCHAR Out) {
    const LongLanes low = {0, 4, 1, 5}, high = {2, 6, 3, 7};
    if constexpr (W == 1) {
        __builtin_memcpy(Out, &w[0], 16);
    } else if constexpr (W == 2) {
        const LongLanes a = __builtin_shuffle(w[0], w[1], low), b = __builtin_shuffle(w[0], w[1], high);
        __builtin_memcpy(Out, &a, 16);
        __builtin_memcpy(Out + 16, &b, 16);
    } else if constexpr (W == 3) {
        const LongLanes t = __builtin_shuffle(w[0], w[1], low), u = __builtin_shuffle(w[0], w[1], high);
        const LongLanes a = __builtin_shuffle(t, w[2], LongLanes{0, 1, 4, 2});
        const LongLanes b = __builtin_shuffle(__builtin_shuffle(t, w[2], LongLanes{3, 5, 3, 5}), u, LongLanes{0, 1, 4, 5});
        const LongLanes c = __builtin_shuffle(w[2], u, LongLanes{2, 6, 7, 3});
        __builtin_memcpy(Out, &a, 16);
        __builtin_memcpy(Out + 16, &b, 16);
        __builtin_memcpy(Out + 32, &c, 16);
    } else {
        // Whole fours of words become columns; a last pair is interleaved.
        constexpr ULONG quads = W / 4;
        LongLanes pairs[2] = {};
        if constexpr (W % 4 == 2) {
            pairs[0] = __builtin_shuffle(w[W - 2], w[W - 1], low);
            pairs[1] = __builtin_shuffle(w[W - 2], w[W - 1], high);
        }
        for (ULONG q = 0; q < quads; ++q) {
            FloatLanes c[4];
            __builtin_memcpy(c, &w[4 * q], sizeof(c));
            TransposeLanes(c[0], c[1], c[2], c[3]);
            for (ULONG k = 0; k < 4; ++k) __builtin_memcpy(Out + (k * W + 4 * q) * 4, &c[k], 16);
        }
        if constexpr (W % 4 == 2) {
            for (ULONG k = 0; k < 4; ++k)
                __builtin_memcpy(Out + (k * W + W - 2) * 4, reinterpret_cast<const LONG *>(&pairs[k / 2]) + 2 * (k % 2), 8);
        }
    }
}

// The same pass for a known channel count whose frames are whole 32-bit words: 16-bit samples
// of channel pairs packed into one word, or a 32-bit sample a word.
template <class Width, ULONG C>
void InterleaveWords(const float *const *Planes, ULONG Count, PUCHAR Destination) {
    constexpr ULONG W = Width::kPerWord == 2 ? C / 2 : C;
    constexpr ULONG frameBytes = C * Width::kBytes;
    ULONG i = 0;
    for (; i + 4 <= Count; i += 4) {
        LongLanes words[W];
        if constexpr (Width::kPerWord == 2) {
            for (ULONG p = 0; p < W; ++p) {
                const LongLanes a = Width::Lanes(LoadLanes(Planes[2 * p] + i));
                const LongLanes b = Width::Lanes(LoadLanes(Planes[2 * p + 1] + i));
                words[p] = (a & 0xFFFF) | (b << 16);
            }
        } else {
            for (ULONG j = 0; j < W; ++j) words[j] = Width::Word(Width::Lanes(LoadLanes(Planes[j] + i)));
        }
        StoreFrameWords<W>(words, Destination + i * frameBytes);
    }
    for (PUCHAR frame = Destination + i * frameBytes; i < Count; ++i, frame += frameBytes)
        for (ULONG j = 0; j < C; ++j) Width::Put(frame + j * Width::kBytes, Width::One(Planes[j][i]));
}

template <class Width, ULONG C>
void InterleaveKnown(const float *const *Planes, ULONG FrameBytes, ULONG Count, PUCHAR Destination) {
    if constexpr (Width::kPerWord != 0)
        InterleaveWords<Width, C>(Planes, Count, Destination);
    else
        InterleaveFrames<Width, C>(Planes, C, FrameBytes, Count, Destination);
}

template <class Width>
void ConvertWidth(const PFLOAT *Staging, const ULONG *ChannelMap, ULONG Channels, ULONG First, ULONG Count,
                  PUCHAR Destination) {
    const ULONG frameBytes = Channels * Width::kBytes;
    for (ULONG group = 0; group < Channels; group += 8) {
        const ULONG n = Channels - group < 8 ? Channels - group : 8;
        const float *planes[8];
        for (ULONG j = 0; j < n; ++j) planes[j] = Staging[ChannelMap[group + j]] + First;
        PUCHAR out = Destination + group * Width::kBytes;
        if (n == Channels && n == 2) {
            InterleaveKnown<Width, 2>(planes, frameBytes, Count, out);
        } else if (n == Channels && n == 4) {
            InterleaveKnown<Width, 4>(planes, frameBytes, Count, out);
        } else if (n == Channels && n == 6) {
            InterleaveKnown<Width, 6>(planes, frameBytes, Count, out);
        } else if (n == Channels && n == 8) {
            InterleaveKnown<Width, 8>(planes, frameBytes, Count, out);
        } else {
            InterleaveFrames<Width, 0>(planes, n, frameBytes, Count, out);
        }
    }
}

}  // namespace

// DISPATCH_LEVEL
void ConvertOutput(const PFLOAT *Staging, const ULONG *ChannelMap, ULONG Channels, ULONG WidthCode, ULONG First,
                   ULONG Count, PUCHAR Destination) {
    switch (WidthCode) {
        case kOutputWidth16:
            return ConvertWidth<Width16>(Staging, ChannelMap, Channels, First, Count, Destination);
        case kOutputWidth24Packed:
            return ConvertWidth<Width24Packed>(Staging, ChannelMap, Channels, First, Count, Destination);
        case kOutputWidth32Right:
            return ConvertWidth<Width32Right>(Staging, ChannelMap, Channels, First, Count, Destination);
        case kOutputWidthFloat:
            return ConvertWidth<WidthFloat>(Staging, ChannelMap, Channels, First, Count, Destination);
        default:
            return ConvertWidth<Width32Left>(Staging, ChannelMap, Channels, First, Count, Destination);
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
