// Four-lane vectors of the engine's render-path kernels. Every lane does the arithmetic a scalar
// loop would do on its own element, so a kernel written with them gives the scalar result bit for
// bit unless it changes the order of a sum. Loads and stores take any alignment.
#pragma once
#include <wdm.h>

typedef float FloatLanes __attribute__((vector_size(16)));
typedef LONG LongLanes __attribute__((vector_size(16)));

// Eight lanes, for kernels built a second time for processors with 256-bit vectors
// (WIDE_LANES_TARGET) and chosen at run time by WideLanesAvailable(). Such a kernel keeps these
// types inside its body: they never cross a call into code built for the baseline processor.
typedef float WideFloatLanes __attribute__((vector_size(32)));
typedef LONG WideLongLanes __attribute__((vector_size(32)));
#define WIDE_LANES_TARGET __attribute__((target("avx2")))

// The last step of a wide kernel before code built for the baseline processor runs: clears the
// upper halves of the vector registers, without which every later 128-bit instruction waits on
// them. The compiler does not always do it at a call or return of a target-attributed function.
#define LeaveWideLanes() __builtin_ia32_vzeroupper()

inline BOOLEAN WideLanesAvailable() {
    return __builtin_cpu_supports("avx2") ? TRUE : FALSE;
}

inline FloatLanes LoadLanes(const float *Source) {
    FloatLanes v;
    __builtin_memcpy(&v, Source, sizeof(v));
    return v;
}

inline void StoreLanes(float *Destination, FloatLanes Value) {
    __builtin_memcpy(Destination, &Value, sizeof(Value));
}

inline FloatLanes BroadcastLanes(float Value) {
    return FloatLanes{Value, Value, Value, Value};
}

// A < B ? A : B in each lane, as the processor's minimum gives it (B where either is NaN, B for
// -0 against +0); the compiler does not turn the comparison into that one instruction itself.
inline FloatLanes MinLanes(FloatLanes A, FloatLanes B) {
    return __builtin_ia32_minps(A, B);
}

// A > B ? A : B in each lane, likewise.
inline FloatLanes MaxLanes(FloatLanes A, FloatLanes B) {
    return __builtin_ia32_maxps(A, B);
}

// Toward zero, as a LONG(float) cast does.
inline LongLanes TruncateLanes(FloatLanes Value) {
    return __builtin_convertvector(Value, LongLanes);
}

inline FloatLanes FloatOfLanes(LongLanes Value) {
    return __builtin_convertvector(Value, FloatLanes);
}

inline FloatLanes ShuffleLanes(FloatLanes A, FloatLanes B, LongLanes Mask) {
    return __builtin_shuffle(A, B, Mask);
}

// Rows A, B, C, D become columns: on return A holds {A0, B0, C0, D0}, B {A1, B1, C1, D1} and so on.
inline void TransposeLanes(FloatLanes &A, FloatLanes &B, FloatLanes &C, FloatLanes &D) {
    const LongLanes low = {0, 4, 1, 5}, high = {2, 6, 3, 7};
    const LongLanes first = {0, 1, 4, 5}, second = {2, 3, 6, 7};
    const FloatLanes ab0 = ShuffleLanes(A, B, low), ab1 = ShuffleLanes(A, B, high);
    const FloatLanes cd0 = ShuffleLanes(C, D, low), cd1 = ShuffleLanes(C, D, high);
    A = ShuffleLanes(ab0, cd0, first);
    B = ShuffleLanes(ab0, cd0, second);
    C = ShuffleLanes(ab1, cd1, first);
    D = ShuffleLanes(ab1, cd1, second);
}

// {A0, A2, B0, B2}: the even elements of the eight that start at A.
inline FloatLanes EvenLanes(FloatLanes A, FloatLanes B) {
    const LongLanes even = {0, 2, 4, 6};
    return ShuffleLanes(A, B, even);
}
