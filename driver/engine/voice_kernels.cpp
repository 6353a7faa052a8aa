#include "voice_kernels.h"

#include "vector_lanes.h"

namespace {

LONG LerpOne(const SHORT *Held, ULONG Position) {
    const ULONG k = Position >> 16;
    const LONG f = LONG(Position & 0xFFFF);
    return (f * Held[k + 1] + (65536 - f) * Held[k]) / 65536;
}

// Whole groups of N outputs; V holds N LONGs, F N floats (see vector_lanes.h: they stay inside).
template <class V, class F, unsigned N>
__attribute__((always_inline)) inline ULONG LerpGroups(const SHORT *Held, ULONG &Position, ULONG Step, ULONG Count,
                                                       PFLOAT Out) {
    ULONG i = 0;
    for (; i + N <= Count; i += N) {
        V a, b, f;
        for (unsigned l = 0; l < N; ++l) {
            const ULONG p = Position + l * Step;
            const ULONG k = p >> 16;
            a[l] = Held[k];
            b[l] = Held[k + 1];
            f[l] = LONG(p & 0xFFFF);
        }
        const V sum = f * b + (65536 - f) * a;
        // Division toward zero: a negative sum first takes 65535 so the shift does not floor it.
        const V quotient = (sum + ((sum >> 31) & 0xFFFF)) >> 16;
        const F value = __builtin_convertvector(quotient, F);
        __builtin_memcpy(Out + i, &value, sizeof(value));
        Position += N * Step;
    }
    return i;
}

ULONG LerpFour(const SHORT *Held, ULONG Position, ULONG Step, ULONG Count, PFLOAT Out) {
    ULONG i = LerpGroups<LongLanes, FloatLanes, 4>(Held, Position, Step, Count, Out);
    for (; i < Count; ++i, Position += Step) Out[i] = float(LerpOne(Held, Position));
    return Position;
}

// Eight outputs a step. Up to two frames a step, the samples of a step lie among the 16 that
// start at its first: both halves of those are widened and each output's pair picked from them;
// a longer step gathers one 32-bit word per output, which holds both of its samples.
WIDE_LANES_TARGET ULONG LerpEight(const SHORT *Held, ULONG Position, ULONG Step, ULONG Count, PFLOAT Out) {
    typedef ULONG WideUlongLanes __attribute__((vector_size(32)));
    typedef SHORT ShortLanes __attribute__((vector_size(16)));
    const WideLongLanes lane = {0, 1, 2, 3, 4, 5, 6, 7};
    const WideUlongLanes offsets = WideUlongLanes(lane) * Step;
    const bool window = Step <= 2 * 65536;
    ULONG i = 0;
    for (; i + 8 <= Count; i += 8, Position += 8 * Step) {
        const WideUlongLanes p = offsets + (Position & 0xFFFF);
        const WideLongLanes f = WideLongLanes(p & 0xFFFF);
        WideLongLanes a, b;
        if (window) {
            // The first output's frame is the window's first; the last one's pair ends within 16.
            const SHORT *first = Held + (Position >> 16);
            ShortLanes low, high;
            __builtin_memcpy(&low, first, sizeof(low));
            __builtin_memcpy(&high, first + 8, sizeof(high));
            const WideLongLanes lo = __builtin_convertvector(low, WideLongLanes);
            const WideLongLanes hi = __builtin_convertvector(high, WideLongLanes);
            const WideLongLanes d = WideLongLanes(p >> 16), e = d + 1;
            a = d > 7 ? __builtin_ia32_permvarsi256(hi, d & 7) : __builtin_ia32_permvarsi256(lo, d & 7);
            b = e > 7 ? __builtin_ia32_permvarsi256(hi, e & 7) : __builtin_ia32_permvarsi256(lo, e & 7);
        } else {
            const WideLongLanes k = WideLongLanes((p >> 16) + (Position >> 16));
            const WideLongLanes words = WideLongLanes(__builtin_ia32_gathersiv8si(
                WideLongLanes{}, reinterpret_cast<const int *>(Held), k, WideLongLanes{} - 1, 2));
            a = (words << 16) >> 16;  // Held[k]
            b = words >> 16;          // Held[k + 1]
        }
        const WideLongLanes sum = f * b + (65536 - f) * a;
        const WideLongLanes quotient = (sum + ((sum >> 31) & 0xFFFF)) >> 16;
        const WideFloatLanes value = __builtin_convertvector(quotient, WideFloatLanes);
        __builtin_memcpy(Out + i, &value, sizeof(value));
    }
    LeaveWideLanes();
    return LerpFour(Held, Position, Step, Count - i, Out + i);
}

template <class F, unsigned N>
__attribute__((always_inline)) inline ULONG MixGroups(const float *Source, float Gain, ULONG First, ULONG End,
                                                      PFLOAT Bus, BOOLEAN Add) {
    ULONG i = First;
    if (!Bus) return End;
    for (; i + N <= End; i += N) {
        F s, y;
        __builtin_memcpy(&s, Source + i, sizeof(s));
        if (Add) {
            __builtin_memcpy(&y, Bus + i, sizeof(y));
            y += Gain * s;
        } else {
            y = Gain * s;
        }
        __builtin_memcpy(Bus + i, &y, sizeof(y));
    }
    return i;
}

void MixTail(const float *Source, float Gain, ULONG From, ULONG End, PFLOAT Bus, BOOLEAN Add) {
    if (!Bus) return;
    for (ULONG i = From; i < End; ++i) {
        if (Add)
            Bus[i] += Gain * Source[i];
        else
            Bus[i] = Gain * Source[i];
    }
}

void MixFour(const float *Source, float FrontGain, float RearGain, ULONG First, ULONG End, PFLOAT Front,
             BOOLEAN AddFront, PFLOAT Rear, BOOLEAN AddRear) {
    MixTail(Source, FrontGain, MixGroups<FloatLanes, 4>(Source, FrontGain, First, End, Front, AddFront), End, Front,
            AddFront);
    MixTail(Source, RearGain, MixGroups<FloatLanes, 4>(Source, RearGain, First, End, Rear, AddRear), End, Rear,
            AddRear);
}

WIDE_LANES_TARGET void MixEight(const float *Source, float FrontGain, float RearGain, ULONG First, ULONG End,
                                PFLOAT Front, BOOLEAN AddFront, PFLOAT Rear, BOOLEAN AddRear) {
    const ULONG front = MixGroups<WideFloatLanes, 8>(Source, FrontGain, First, End, Front, AddFront);
    const ULONG rear = MixGroups<WideFloatLanes, 8>(Source, RearGain, First, End, Rear, AddRear);
    LeaveWideLanes();
    MixTail(Source, FrontGain, front, End, Front, AddFront);
    MixTail(Source, RearGain, rear, End, Rear, AddRear);
}

}  // namespace

ULONG LerpMono16(ULONG Lanes, const SHORT *Held, ULONG Position, ULONG Step, ULONG Count, PFLOAT Out) {
    return Lanes >= 8 ? LerpEight(Held, Position, Step, Count, Out) : LerpFour(Held, Position, Step, Count, Out);
}

void MixToBusPair(ULONG Lanes, const float *Source, float FrontGain, float RearGain, ULONG First, ULONG Count,
                  PFLOAT Front, BOOLEAN AddFront, PFLOAT Rear, BOOLEAN AddRear) {
    if (Lanes >= 8)
        MixEight(Source, FrontGain, RearGain, First, First + Count, Front, AddFront, Rear, AddRear);
    else
        MixFour(Source, FrontGain, RearGain, First, First + Count, Front, AddFront, Rear, AddRear);
}
