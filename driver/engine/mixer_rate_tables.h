// Coefficients of the mixer's rate converters.
//
// The factor-2 steps use one symmetric half-band filter of 36 taps (18 coefficient pairs, nearest
// pair last, summing to 0.5 per side): it interpolates the sample half-way between two inputs.
// The 44.1 <-> 48 kHz steps use polyphase tables made by mixer_rate_tables.py (see there for the
// design); each row sums to 1.
#pragma once

constexpr unsigned HALF_BAND_PAIRS = 18;
inline constexpr float kHalfBandTaps[HALF_BAND_PAIRS] = {
    -6.4598603e-6f, 4.392199e-5f,  -1.445552e-4f,  3.639992e-4f,   -7.8494835e-4f, 1.5226745e-3f,
    -2.7301414e-3f, 4.6033408e-3f, -7.3888344e-3f, 1.1398043e-2f,  -1.703794e-2f,  2.48793e-2f,
    -3.5813034e-2f, 5.1432632e-2f, -7.509215e-2f,  1.15522794e-1f, -2.0492686e-1f, 6.3415915e-1f,
};

// 44100 -> 48000 Hz: output k lies 147 / 160 input frames after output k - 1.
constexpr unsigned UP_TO_48K_PHASES = 160;
constexpr unsigned UP_TO_48K_STEP = 147;
constexpr unsigned UP_TO_48K_TAPS = 20;
extern const float kUpTo48kTable[UP_TO_48K_PHASES][UP_TO_48K_TAPS];

// 48000 -> 44100 Hz: output k lies 160 / 147 input frames after output k - 1.
constexpr unsigned DOWN_TO_441K_PHASES = 147;
constexpr unsigned DOWN_TO_441K_STEP = 160;
constexpr unsigned DOWN_TO_441K_TAPS = 24;
extern const float kDownTo441kTable[DOWN_TO_441K_PHASES][DOWN_TO_441K_TAPS];

// The polyphase tables in phase groups, for Lanes consecutive outputs at once: group p holds, for
// the outputs that start at phase p, each lane's row placed at the input frame its output is
// ahead of the first lane's, with zeros around it, so that one window of kSpan input frames
// serves every lane. A lane then sums its row's taps in the row's order, with zero terms around.
template <unsigned Phases, unsigned Step, unsigned Taps, unsigned Lanes>
struct PolyphaseGroups {
    static constexpr unsigned kStep = Step;
    static constexpr unsigned kLanes = Lanes;
    static constexpr unsigned kSpan = Taps + (Phases - 1 + (Lanes - 1) * Step) / Phases;
    float Coef[Phases][kSpan][Lanes];
};

template <class Groups, unsigned Phases, unsigned Taps>
constexpr Groups MakePolyphaseGroups(const float (&Rows)[Phases][Taps]) {
    constexpr unsigned Step = Groups::kStep;
    Groups groups{};
    for (unsigned first = 0; first < Phases; ++first) {
        for (unsigned lane = 0; lane < Groups::kLanes; ++lane) {
            const unsigned phase = (first + lane * Step) % Phases;
            const unsigned ahead = (first + lane * Step) / Phases;
            for (unsigned t = 0; t < Taps; ++t) groups.Coef[first][ahead + t][lane] = Rows[phase][t];
        }
    }
    return groups;
}

typedef PolyphaseGroups<UP_TO_48K_PHASES, UP_TO_48K_STEP, UP_TO_48K_TAPS, 4> UpTo48kGroups4;
typedef PolyphaseGroups<UP_TO_48K_PHASES, UP_TO_48K_STEP, UP_TO_48K_TAPS, 8> UpTo48kGroups8;
typedef PolyphaseGroups<DOWN_TO_441K_PHASES, DOWN_TO_441K_STEP, DOWN_TO_441K_TAPS, 4> DownTo441kGroups4;
typedef PolyphaseGroups<DOWN_TO_441K_PHASES, DOWN_TO_441K_STEP, DOWN_TO_441K_TAPS, 8> DownTo441kGroups8;
extern const UpTo48kGroups4 kUpTo48kGroups4;
extern const UpTo48kGroups8 kUpTo48kGroups8;
extern const DownTo441kGroups4 kDownTo441kGroups4;
extern const DownTo441kGroups8 kDownTo441kGroups8;
