// Two-band crossover made of two all-pass branches (orders 2 and 3) from a half-band prototype:
// the bands are half the sum and half the difference of the branches, so low plus high is the
// second-order all-pass. The user allocates the record zero-filled; one caller at a time.
#pragma once
#include <wdm.h>

struct CAllpassCrossover {
    double Coefficients[6];
    double InputA[3];
    double InputB[4];
    double OutputA[2];
    double OutputB[3];
    LONG PositionInputA;
    LONG PositionInputB;
    LONG PositionOutputA;
    LONG PositionOutputB;

    // Any IRQL. SetCutoff, then clears the delay lines and positions; returns this crossover.
    CAllpassCrossover *Init(float Cutoff, float SampleRate);
    // Any IRQL. New coefficients; the delay lines keep their contents.
    void SetCutoff(float Cutoff, float SampleRate);
    // DISPATCH_LEVEL on the render paths. Count samples; High may be Input.
    void Process(const float *Input, PFLOAT High, PFLOAT Low, ULONG Count);
};
