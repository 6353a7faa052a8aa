// Matrix surround decoder: a steered 2-in, up to 8-out matrix. The kernel works on planes of
// doubles in 8-sample sub-blocks; once per sub-block it measures the steering of the stereo image
// (left/right and front/back, in a closed loop on the residuals) and ramps the matrix
// coefficients towards new targets over the next eight samples.
//
// CMatrixDecoder is the converter chain's wrapper: 128-frame blocks of float channels at 16-bit
// scale in, the decoded channels out, the surround pair optionally delayed and high-passed at
// 80 Hz. The kernel (Command and its steps) works on a MatrixKernelState alone, so other owners
// of a decoder record drive the same kernel through CMatrixDecoder::Command.
#pragma once
#include <wdm.h>

#include "allpass_crossover.h"
#include "matrix_decoder_tables.h"

constexpr ULONG kMatrixDecoderPoolTag = 0x50707344;  // "DspP"

constexpr ULONG kMatrixChannels = 8;
constexpr ULONG kMatrixBlockFrames = 128;
constexpr ULONG kMatrixSubBlock = 8;
constexpr ULONG kMatrixPlaneLength = 512;
constexpr ULONG kMatrixLookaheadLength = 2048;  // interleaved left/right entries
constexpr ULONG kMatrixCrossovers = 4;
constexpr ULONG kMatrixScratchBytes = 2048;
// 10 ms of surround delay plus one block at the highest rate of the rate table (192 kHz).
constexpr ULONG kMatrixSurroundDelayLength = 2048;
constexpr ULONG kMatrixSurroundDelayMs = 10;
constexpr float kMatrixCrossoverHz = 80.0f;

constexpr SHORT kMatrixInitialised = 2097;

namespace MatrixLayout {

// The channel order of a decoder's float channels, in and out.
enum : ULONG {
    kChannelLeft = 0,
    kChannelRight = 1,
    kChannelLeftSurround = 2,
    kChannelRightSurround = 3,
    kChannelCentre = 4,
    kChannelLfe = 5,
    kChannelLeftBack = 6,
    kChannelRightBack = 7,
};

// The kernel's planes.
enum : ULONG {
    kPlaneLeft = 0,
    kPlaneCentre = 1,
    kPlaneRight = 2,
    kPlaneLeftSurround = 3,
    kPlaneRightSurround = 4,
    kPlaneLeftBack = 6,
    kPlaneRightBack = 7,
};

}  // namespace MatrixLayout

enum : SHORT {
    kMatrixCommandReset = 0,
    kMatrixCommandProcess = 10,
};

// Command results (first value of the command record's result).
constexpr LONG kMatrixStatusReset = 1;
constexpr LONG kMatrixStatusProcessed = 0x200;
constexpr LONG kMatrixStatusUnknown = -1;

// Configuration word 1: output configuration (bits 0..3), mode (5..8), rate index (12..14).
// Configuration word 2: trim off (bit 0), surround filter (1), inverted right-surround polarity
// (2), panorama (3), centre width (4..6), dimension (8..11), inverted matrix (12).
typedef SHORT MatrixConfigWord;

inline MatrixConfigWord MatrixConfigWord1(ULONG RateIndex, ULONG Mode, ULONG OutputConfig) {
    return MatrixConfigWord(((RateIndex & 7) << 12) | ((Mode & 15) << 5) | (OutputConfig & 15));
}

inline MatrixConfigWord MatrixConfigWord2(ULONG InvertedMatrix, ULONG Dimension, ULONG CentreWidth, ULONG Panorama,
                                          ULONG Polarity, ULONG SurroundFilter, ULONG TrimOff) {
    return MatrixConfigWord(((InvertedMatrix & 1) << 12) | ((Dimension & 15) << 8) | ((CentreWidth & 7) << 4) |
                            ((Panorama & 1) << 3) | ((Polarity & 1) << 2) | ((SurroundFilter & 1) << 1) |
                            (TrimOff & 1));
}

// Input slots: 0 left, 2 right. Output slots: 0 left, 1 centre, 2 right, 3 left surround (the
// mono surround in configurations 4 and 5), 4 right surround, 5 never produced, 6 left back (the
// single back in configuration 8), 7 right back. Strides are in samples.
struct MatrixProcessBlock {
    double *Inputs[kMatrixChannels];
    SHORT InputStrides[kMatrixChannels];
    double *Outputs[kMatrixChannels];
    SHORT OutputStrides[kMatrixChannels];
    MatrixConfigWord Word1;
    MatrixConfigWord Word2;
    SHORT SubBlocks;
    double OutputGain;
};

struct MatrixCommandRecord {
    SHORT Command;
    MatrixProcessBlock *Block;
    LONG Result[4];
};

// The kernel's state; a zero-filled one is reset by the first process command.
struct MatrixKernelState {
    SHORT Initialised;

    // Configuration decoded by Configure.
    SHORT RateIndex;
    SHORT TrimOff;
    SHORT Mode;
    SHORT OutputConfig;
    SHORT CentreWidth;
    SHORT DimensionIndex;  // 0..6; 3 is neutral
    SHORT Dimension;
    SHORT Panorama;
    SHORT SurroundFilter;  // 0 none, 1 shelf, 2 low-pass
    SHORT Polarity;
    SHORT CoefficientSet;
    double OutputGain;
    SHORT InvertedMatrix;
    SHORT OutputKind;  // 6, 7 or 8
    USHORT OutputMask;

    double *Inputs[kMatrixChannels];
    SHORT InputStrides[kMatrixChannels];
    double *Outputs[kMatrixChannels];
    SHORT OutputStrides[kMatrixChannels];

    double Work[2 * kMatrixSubBlock];  // left and right of eight samples, interleaved
    double DetectLeft[kMatrixSubBlock];
    double DetectRight[kMatrixSubBlock];
    double Frames[kMatrixSubBlock * kMatrixChannels];  // eight output frames of eight slots

    double Lookahead[kMatrixLookaheadLength];
    SHORT LookaheadPosition;

    double InputGainLeft;
    double InputGainRight;
    double GainL;
    double GainR;
    double GainC;
    double GainS;
    double GainE;
    double GainG;
    double BackSteering;
    double SideGain;
    double BackGain;

    double K[10];
    double Steps[10];

    double DetectState[4][4];  // left low-pass, left weighting, right low-pass, right weighting
    double SurroundState[4];
    double ShelfState[4][2];  // slots 3, 4, 6, 7

    double EnvelopeL;
    double EnvelopeR;
    double EnvelopeC;
    double EnvelopeS;
    double LeftRight;       // lr
    double CentreSurround;  // cs

    double Fade;  // f
    double WidthW1;
    double WidthW2;

    MatrixRateRow Rate;
    LONG TrimHold;

    const double *Rows[kMatrixCoefficientRows];
};

// The kernel parameters a decoder's owner keeps and may change between blocks: what the process
// block's configuration words and output gain are made of.
struct MatrixKernelParams {
    ULONG TrimOff;
    ULONG OutputConfig;
    ULONG Dimension;
    ULONG SurroundFilter;
    ULONG Mode;
    ULONG Panorama;
    double OutputGain;
    ULONG Polarity;
    ULONG RateIndex;
    ULONG CentreWidth;
    ULONG InvertedMatrix;

    // A fresh decoder's parameters at Rate for output configuration Config.
    void SetDefaults(ULONG Rate, ULONG Config);
    // Block from these parameters: SubBlocks sub-blocks decoded in place in Planes (with their
    // strides).
    void FillBlock(MatrixProcessBlock *Block, double *const *Planes, const SHORT *Strides, SHORT SubBlocks) const;
};

// The converter chain's decoder record: allocated zero-filled by its owner (non-paged), which
// sets TwoCrossovers before Init and writes the kernel parameters between blocks.
struct CMatrixDecoder : MatrixKernelParams {
    CAllpassCrossover *Crossovers[kMatrixCrossovers];
    PFLOAT Scratch;  // the crossovers' low band, dropped
    ULONG SampleRate;
    ULONG Boost;          // outputs scaled by 46286 instead of 32768
    ULONG TwoCrossovers;  // 1: crossovers on channels 2 and 3 only; 0: also on 6 and 7
    LONG PreviousEnable;  // the owner's

    MatrixCommandRecord CommandRecord;
    MatrixProcessBlock Block;

    double Planes[kMatrixChannels][kMatrixPlaneLength];
    double *PlanePointers[kMatrixChannels];
    SHORT PlaneStrides[kMatrixChannels];

    double SurroundDelay[2][kMatrixSurroundDelayLength];

    MatrixKernelState Kernel;

    // PASSIVE_LEVEL. Resets the kernel at the next block, sets the defaults for the rate, clears
    // the planes and delay lines and makes the scratch buffer and crossovers (80 Hz) anew. 1 on
    // success; 0 at the first failed allocation (what was made stays for FreeBuffers).
    ULONG Init(ULONG Rate, ULONG BoostFlag);
    // PASSIVE_LEVEL. Frees the crossovers and the scratch buffer; the record stays the owner's.
    void FreeBuffers();
    // Any IRQL. Silence in the planes and the surround delay lines (a fresh enable).
    void ClearPlanesAndDelays();

    // DISPATCH_LEVEL. One block of 128 frames: Inputs[0] left and Inputs[1] right in; the decoded
    // channels (0 L, 1 R, 2 Ls, 3 Rs, 4 centre, 5 LFE) to Outputs, which may be Inputs. Returns 1.
    ULONG Process(PFLOAT *Inputs, PFLOAT *Outputs);
    // DISPATCH_LEVEL. The decoded planes of the last block into Channels, the surround pair
    // delayed by DelayMs.
    void WriteOutputs(PFLOAT *Channels, ULONG DelayMs);

    // The kernel entry: command 0 resets at the next process command, command 10 configures and
    // decodes the process block's sub-blocks. Any IRQL; no allocation.
    static void Command(MatrixKernelState *Kernel, MatrixCommandRecord *Record);
    static void Configure(MatrixKernelState *Kernel, const MatrixProcessBlock *Block);
    static void DecodeSubBlock(MatrixKernelState *Kernel);
    static void UpdateSteering(MatrixKernelState *Kernel);
};

// Approximately log2(x) / 16, saturating at 0 (x >= 0.999969) and -1 (x <= 2^-16).
double MatrixLog(double X);
// Approximately 2^(16 y), saturating at 2^-16 (y <= -1) and 0.999969 (y >= 0).
double MatrixExp(double Y);
// Eight doubles in place at Stride; Coefficients a1, a2, b0, b1, b2; State x1, x2, y1, y2.
void MatrixBiquad(double *Samples, ULONG Stride, const double *Coefficients, double *State);
// Eight doubles in place at a stride of eight; Coefficients a1, b0, b1; State x1, y1.
void MatrixShelf(double *Samples, const double *Coefficients, double *State);
