#include "polyphase_kernels.h"

#include "mixer_rate_tables.h"
#include "vector_lanes.h"

namespace {

// Where a converter stands: the newest input frame of the next output and that output's phase.
struct Cursor {
    LONG Position;
    ULONG Phase;
};

template <unsigned Phases, unsigned Step>
inline void Advance(Cursor &At, ULONG Outputs) {
    const ULONG next = At.Phase + Outputs * Step;
    At.Position += LONG(next / Phases);
    At.Phase = next % Phases;
}

template <unsigned Step, unsigned Phases, unsigned Taps>
void OneLane(const float (&Rows)[Phases][Taps], const float *Left, const float *Right, Cursor &At, ULONG Count,
             PFLOAT OutLeft, PFLOAT OutRight) {
    for (ULONG j = 0; j < Count; ++j) {
        const float *h = Rows[At.Phase];
        const float *left = Left + At.Position - LONG(Taps - 1);
        const float *right = Right + At.Position - LONG(Taps - 1);
        float sumLeft = 0.0f;
        float sumRight = 0.0f;
        for (ULONG t = 0; t < Taps; ++t) {
            sumLeft += h[t] * left[t];
            sumRight += h[t] * right[t];
        }
        OutLeft[j] = sumLeft;
        OutRight[j] = sumRight;
        Advance<Phases, Step>(At, 1);
    }
}

// Whole groups of Lanes outputs: each input frame of the group's window, broadcast, meets one
// coefficient per lane. Two groups go side by side, so that their sums, each a chain of
// dependent additions, overlap. V is the lane vector; it stays inside this body (see
// vector_lanes.h).
template <class V, unsigned Lanes, unsigned Phases, unsigned Step, unsigned Taps>
__attribute__((always_inline)) inline ULONG Groups(const PolyphaseGroups<Phases, Step, Taps, Lanes> &Table,
                                                   const float *Left, const float *Right, Cursor &At, ULONG Count,
                                                   PFLOAT OutLeft, PFLOAT OutRight) {
    constexpr unsigned kSpan = PolyphaseGroups<Phases, Step, Taps, Lanes>::kSpan;
    ULONG j = 0;
    for (; j + 2 * Lanes <= Count; j += 2 * Lanes) {
        Cursor second = At;
        Advance<Phases, Step>(second, Lanes);
        const float(*h0)[Lanes] = Table.Coef[At.Phase];
        const float(*h1)[Lanes] = Table.Coef[second.Phase];
        const float *left0 = Left + At.Position - LONG(Taps - 1), *left1 = Left + second.Position - LONG(Taps - 1);
        const float *right0 = Right + At.Position - LONG(Taps - 1), *right1 = Right + second.Position - LONG(Taps - 1);
        V sumLeft0 = {}, sumRight0 = {}, sumLeft1 = {}, sumRight1 = {};
        for (unsigned u = 0; u < kSpan; ++u) {
            V c0, c1;
            __builtin_memcpy(&c0, h0[u], sizeof(c0));
            __builtin_memcpy(&c1, h1[u], sizeof(c1));
            sumLeft0 += c0 * left0[u];
            sumRight0 += c0 * right0[u];
            sumLeft1 += c1 * left1[u];
            sumRight1 += c1 * right1[u];
        }
        __builtin_memcpy(OutLeft + j, &sumLeft0, sizeof(sumLeft0));
        __builtin_memcpy(OutRight + j, &sumRight0, sizeof(sumRight0));
        __builtin_memcpy(OutLeft + j + Lanes, &sumLeft1, sizeof(sumLeft1));
        __builtin_memcpy(OutRight + j + Lanes, &sumRight1, sizeof(sumRight1));
        Advance<Phases, Step>(At, 2 * Lanes);
    }
    for (; j + Lanes <= Count; j += Lanes) {
        const float(*h)[Lanes] = Table.Coef[At.Phase];
        const float *left = Left + At.Position - LONG(Taps - 1);
        const float *right = Right + At.Position - LONG(Taps - 1);
        V sumLeft = {}, sumRight = {};
        for (unsigned u = 0; u < kSpan; ++u) {
            V c;
            __builtin_memcpy(&c, h[u], sizeof(c));
            sumLeft += c * left[u];
            sumRight += c * right[u];
        }
        __builtin_memcpy(OutLeft + j, &sumLeft, sizeof(sumLeft));
        __builtin_memcpy(OutRight + j, &sumRight, sizeof(sumRight));
        Advance<Phases, Step>(At, Lanes);
    }
    return j;
}

template <unsigned Phases, unsigned Step, unsigned Taps>
void FourLanes(const PolyphaseGroups<Phases, Step, Taps, 4> &Table, const float (&Rows)[Phases][Taps],
               const float *Left, const float *Right, Cursor &At, ULONG Count, PFLOAT OutLeft, PFLOAT OutRight) {
    const ULONG done = Groups<FloatLanes, 4>(Table, Left, Right, At, Count, OutLeft, OutRight);
    OneLane<Step>(Rows, Left, Right, At, Count - done, OutLeft + done, OutRight + done);
}

WIDE_LANES_TARGET void EightLanesUp(const float *Left, const float *Right, Cursor &At, ULONG Count, PFLOAT OutLeft,
                                    PFLOAT OutRight) {
    const ULONG done = Groups<WideFloatLanes, 8>(kUpTo48kGroups8, Left, Right, At, Count, OutLeft, OutRight);
    LeaveWideLanes();
    FourLanes(kUpTo48kGroups4, kUpTo48kTable, Left, Right, At, Count - done, OutLeft + done, OutRight + done);
}

WIDE_LANES_TARGET void EightLanesDown(const float *Left, const float *Right, Cursor &At, ULONG Count, PFLOAT OutLeft,
                                      PFLOAT OutRight) {
    const ULONG done = Groups<WideFloatLanes, 8>(kDownTo441kGroups8, Left, Right, At, Count, OutLeft, OutRight);
    LeaveWideLanes();
    FourLanes(kDownTo441kGroups4, kDownTo441kTable, Left, Right, At, Count - done, OutLeft + done, OutRight + done);
}

}  // namespace

void PolyphaseUpTo48k(ULONG Lanes, const float *Left, const float *Right, LONG Position, ULONG Phase, ULONG Count,
                      PFLOAT OutLeft, PFLOAT OutRight) {
    Cursor at = {Position, Phase};
    if (Lanes >= 8) {
        EightLanesUp(Left, Right, at, Count, OutLeft, OutRight);
    } else if (Lanes >= 4) {
        FourLanes(kUpTo48kGroups4, kUpTo48kTable, Left, Right, at, Count, OutLeft, OutRight);
    } else {
        OneLane<UP_TO_48K_STEP>(kUpTo48kTable, Left, Right, at, Count, OutLeft, OutRight);
    }
}

void PolyphaseDownTo441k(ULONG Lanes, const float *Left, const float *Right, LONG Position, ULONG Phase, ULONG Count,
                         PFLOAT OutLeft, PFLOAT OutRight) {
    Cursor at = {Position, Phase};
    if (Lanes >= 8) {
        EightLanesDown(Left, Right, at, Count, OutLeft, OutRight);
    } else if (Lanes >= 4) {
        FourLanes(kDownTo441kGroups4, kDownTo441kTable, Left, Right, at, Count, OutLeft, OutRight);
    } else {
        OneLane<DOWN_TO_441K_STEP>(kDownTo441kTable, Left, Right, at, Count, OutLeft, OutRight);
    }
}
