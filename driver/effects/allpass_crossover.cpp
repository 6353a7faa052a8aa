// Frequency-transformed half-band all-pass pair. The two prototype all-pass coefficients (0.12 and
// 0.5545) become the branch polynomials once the centre frequency is moved from a quarter of the
// rate to the cutoff by the factor d.
#include "allpass_crossover.h"

#include <ipps.h>
#include <math.h>

namespace {

constexpr double kCrossoverDenormalOffset = 1e-5;
constexpr float kPiF = 3.14159265358979f;

}  // namespace

CAllpassCrossover *CAllpassCrossover::Init(float Cutoff, float SampleRate) {
    SetCutoff(Cutoff, SampleRate);
    RtlZeroMemory(InputA, sizeof(InputA));
    RtlZeroMemory(InputB, sizeof(InputB));
    RtlZeroMemory(OutputA, sizeof(OutputA));
    RtlZeroMemory(OutputB, sizeof(OutputB));
    PositionInputA = 0;
    PositionInputB = 0;
    PositionOutputA = 0;
    PositionOutputB = 0;
    return this;
}

void CAllpassCrossover::SetCutoff(float Cutoff, float SampleRate) {
    // The sines are taken in single precision, as the coefficients have always been made.
    float r = Cutoff / SampleRate;
    float arguments[2] = {kPiF * (0.25f - r), kPiF * (0.25f + r)};
    float sines[2] = {0.0f, 0.0f};
    ippsSin_32f_A24(&arguments[0], &sines[0], 1);
    ippsSin_32f_A24(&arguments[1], &sines[1], 1);
    float ratio = sines[0] / sines[1];

    double d = ratio;
    double d2 = d * d;
    Coefficients[0] = d;
    Coefficients[1] = (d2 + 0.12) / (0.12 * d2 + 1.0);
    Coefficients[2] = -2.0 * 1.12 * d / (0.12 * d2 + 1.0);
    Coefficients[3] = -d * (d2 + 0.5545) / (0.5545 * d2 + 1.0);
    Coefficients[4] = (4.109 * d2 + 0.5545) / (0.5545 * d2 + 1.0);
    Coefficients[5] = -d * (0.5545 * d2 + 4.109) / (0.5545 * d2 + 1.0);
}

// DISPATCH_LEVEL on the render paths.
void CAllpassCrossover::Process(const float *Input, PFLOAT High, PFLOAT Low, ULONG Count) {
    const double c1 = Coefficients[1];
    const double c2 = Coefficients[2];
    const double c3 = Coefficients[3];
    const double c4 = Coefficients[4];
    const double c5 = Coefficients[5];
    LONG ia = PositionInputA;
    LONG ib = PositionInputB;
    LONG oa = PositionOutputA;
    LONG ob = PositionOutputB;

    for (ULONG i = 0; i < Count; ++i) {
        double x = double(Input[i]) + kCrossoverDenormalOffset;

        // Each line holds its newest value at its position and older ones after it.
        InputA[ia] = x;
        InputB[ib] = x;
        double yA =
            c1 * x + c2 * InputA[(ia + 1) % 3] + InputA[(ia + 2) % 3] - c2 * OutputA[oa] - c1 * OutputA[(oa + 1) % 2];
        double yB = c3 * x + c4 * InputB[(ib + 1) % 4] + c5 * InputB[(ib + 2) % 4] + InputB[(ib + 3) % 4] -
                    c5 * OutputB[ob] - c4 * OutputB[(ob + 1) % 3] - c3 * OutputB[(ob + 2) % 3];

        ia = (ia + 2) % 3;
        ib = (ib + 3) % 4;
        oa = (oa + 1) % 2;
        ob = (ob + 2) % 3;
        OutputA[oa] = yA;
        OutputB[ob] = yB;

        High[i] = float((yA - yB) * 0.5);
        Low[i] = float((yA + yB) * 0.5);
    }

    PositionInputA = ia;
    PositionInputB = ib;
    PositionOutputA = oa;
    PositionOutputB = ob;
}
