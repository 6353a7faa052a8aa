// The converter chain's use of the kernel: 128-frame blocks, outputs at 16-bit scale, the
// surround pair delayed in modes 3 and 7 and high-passed at 80 Hz so that the bass stays in the
// fronts.
#include "matrix_decoder.h"

namespace {

constexpr double kInputScale = 1.0 / 32768.0;
constexpr float kOutputScale = 32768.0f;
constexpr float kOutputScaleBoost = 46286.0f;  // +3 dB

using namespace MatrixLayout;

}  // namespace

void MatrixKernelParams::SetDefaults(ULONG Rate, ULONG Config) {
    TrimOff = 0;
    OutputConfig = Config;
    Dimension = 7;
    SurroundFilter = 0;
    Mode = 3;
    Panorama = 0;
    OutputGain = 1.0;
    Polarity = 0;
    RateIndex = Rate == 44100 ? 1 : 2;
    CentreWidth = 3;
    InvertedMatrix = 0;
}

void MatrixKernelParams::FillBlock(MatrixProcessBlock *Block, double *const *Planes, const SHORT *Strides,
                                   SHORT SubBlocks) const {
    for (ULONG c = 0; c < kMatrixChannels; ++c) {
        Block->Inputs[c] = Planes[c];
        Block->InputStrides[c] = Strides[c];
        Block->Outputs[c] = Planes[c];
        Block->OutputStrides[c] = Strides[c];
    }
    Block->Word1 = MatrixConfigWord1(RateIndex, Mode, OutputConfig);
    Block->Word2 =
        MatrixConfigWord2(InvertedMatrix, Dimension, CentreWidth, Panorama, Polarity, SurroundFilter, TrimOff);
    Block->SubBlocks = SubBlocks;
    Block->OutputGain = OutputGain;
}

ULONG CMatrixDecoder::Init(ULONG Rate, ULONG BoostFlag) {
    PAGED_CODE();

    CommandRecord.Command = kMatrixCommandReset;
    Command(&Kernel, &CommandRecord);

    SampleRate = Rate;
    Boost = BoostFlag;
    SetDefaults(Rate, 9);

    for (ULONG c = 0; c < kMatrixChannels; ++c) {
        PlanePointers[c] = Planes[c];
        PlaneStrides[c] = 1;
    }
    ClearPlanesAndDelays();

    FreeBuffers();
    Scratch = static_cast<PFLOAT>(ExAllocatePoolWithTag(NonPagedPool, kMatrixScratchBytes, kMatrixDecoderPoolTag));
    if (!Scratch) return 0;
    RtlZeroMemory(Scratch, kMatrixScratchBytes);

    const ULONG count = TwoCrossovers ? 2 : kMatrixCrossovers;
    for (ULONG i = 0; i < count; ++i) {
        auto *crossover = static_cast<CAllpassCrossover *>(
            ExAllocatePoolWithTag(NonPagedPool, sizeof(CAllpassCrossover), kMatrixDecoderPoolTag));
        if (!crossover) return 0;
        RtlZeroMemory(crossover, sizeof(CAllpassCrossover));
        Crossovers[i] = crossover->Init(kMatrixCrossoverHz, float(Rate));
    }
    return 1;
}

void CMatrixDecoder::FreeBuffers() {
    PAGED_CODE();

    for (ULONG i = 0; i < kMatrixCrossovers; ++i) {
        if (Crossovers[i]) ExFreePoolWithTag(Crossovers[i], kMatrixDecoderPoolTag);
        Crossovers[i] = NULL;
    }
    if (Scratch) ExFreePoolWithTag(Scratch, kMatrixDecoderPoolTag);
    Scratch = NULL;
}

void CMatrixDecoder::ClearPlanesAndDelays() {
    RtlZeroMemory(Planes, sizeof(Planes));
    RtlZeroMemory(SurroundDelay, sizeof(SurroundDelay));
}

// DISPATCH_LEVEL: the converter chain's block processing.
ULONG CMatrixDecoder::Process(PFLOAT *Inputs, PFLOAT *Outputs) {
    for (ULONG i = 0; i < kMatrixBlockFrames; ++i) {
        Planes[kPlaneLeft][i] = Inputs[kChannelLeft][i] * kInputScale;
        Planes[kPlaneRight][i] = Inputs[kChannelRight][i] * kInputScale;
    }

    for (ULONG c = 0; c < kMatrixChannels; ++c) PlanePointers[c] = Planes[c];
    FillBlock(&Block, PlanePointers, PlaneStrides, kMatrixBlockFrames / kMatrixSubBlock);

    CommandRecord.Command = kMatrixCommandProcess;
    CommandRecord.Block = &Block;
    Command(&Kernel, &CommandRecord);

    if (Mode == 2) {
        WriteOutputs(Outputs, 0);
    } else if (Mode == 3 || Mode == 7) {
        WriteOutputs(Outputs, kMatrixSurroundDelayMs);
    }

    static const ULONG kCrossoverChannels[kMatrixCrossovers] = {kChannelLeftSurround, kChannelRightSurround,
                                                                kChannelLeftBack, kChannelRightBack};
    const ULONG count = TwoCrossovers ? 2 : kMatrixCrossovers;
    for (ULONG i = 0; i < count; ++i) {
        if (!Crossovers[i] || !Scratch) continue;
        PFLOAT channel = Outputs[kCrossoverChannels[i]];
        Crossovers[i]->Process(channel, channel, Scratch, kMatrixBlockFrames);
    }
    return 1;
}

// DISPATCH_LEVEL.
void CMatrixDecoder::WriteOutputs(PFLOAT *Channels, ULONG DelayMs) {
    const double x = Boost ? kOutputScaleBoost : kOutputScale;
    for (ULONG i = 0; i < kMatrixBlockFrames; ++i) {
        Channels[kChannelLeft][i] = float(x * Planes[kPlaneLeft][i]);
        Channels[kChannelRight][i] = float(x * Planes[kPlaneRight][i]);
        Channels[kChannelCentre][i] = float(x * Planes[kPlaneCentre][i]);
        Channels[kChannelLfe][i] = 0.0f;
    }

    if (DelayMs == 0) {
        for (ULONG i = 0; i < kMatrixBlockFrames; ++i) {
            Channels[kChannelLeftSurround][i] = float(x * Planes[kPlaneLeftSurround][i]);
            Channels[kChannelRightSurround][i] = float(x * Planes[kPlaneRightSurround][i]);
        }
        return;
    }

    // A line holds the delay plus one block; a rate beyond the line's design is held to it rather
    // than written past the line's end.
    ULONGLONG delay = ULONGLONG(DelayMs) * SampleRate / 1000;
    if (delay > kMatrixSurroundDelayLength - kMatrixBlockFrames)
        delay = kMatrixSurroundDelayLength - kMatrixBlockFrames;
    const ULONG n = ULONG(delay);

    double *lines[2] = {SurroundDelay[0], SurroundDelay[1]};
    const double *planes[2] = {Planes[kPlaneLeftSurround], Planes[kPlaneRightSurround]};
    const ULONG channels[2] = {kChannelLeftSurround, kChannelRightSurround};
    for (ULONG s = 0; s < 2; ++s) {
        RtlCopyMemory(&lines[s][n], planes[s], kMatrixBlockFrames * sizeof(double));
        for (ULONG i = 0; i < kMatrixBlockFrames; ++i) Channels[channels[s]][i] = float(x * lines[s][i]);
        RtlMoveMemory(lines[s], &lines[s][kMatrixBlockFrames], n * sizeof(double));
    }
}
