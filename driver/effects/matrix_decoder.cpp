// The converter chain's use of the kernel: 128-frame blocks, outputs at 16-bit scale, the
// surround pair delayed in modes 3 and 7 and high-passed at 80 Hz so that the bass stays in the
// fronts.
#include "matrix_decoder.h"

namespace {

constexpr double INPUT_SCALE = 1.0 / 32768.0;
constexpr float OUTPUT_SCALE = 32768.0f;
constexpr float OUTPUT_SCALE_BOOST = 46286.0f;  // +3 dB

enum : ULONG {
    CHANNEL_LEFT = 0,
    CHANNEL_RIGHT = 1,
    CHANNEL_LEFT_SURROUND = 2,
    CHANNEL_RIGHT_SURROUND = 3,
    CHANNEL_CENTRE = 4,
    CHANNEL_LFE = 5,
    CHANNEL_LEFT_BACK = 6,
    CHANNEL_RIGHT_BACK = 7,
};

enum : ULONG {
    PLANE_LEFT = 0,
    PLANE_CENTRE = 1,
    PLANE_RIGHT = 2,
    PLANE_LEFT_SURROUND = 3,
    PLANE_RIGHT_SURROUND = 4,
};

}  // namespace

ULONG CMatrixDecoder::Init(ULONG Rate, ULONG BoostFlag) {
    PAGED_CODE();

    CommandRecord.Command = MATRIX_COMMAND_RESET;
    Command(&Kernel, &CommandRecord);

    SampleRate = Rate;
    Boost = BoostFlag;
    TrimOff = 0;
    OutputConfig = 9;
    Dimension = 7;
    SurroundFilter = 0;
    Mode = 3;
    Panorama = 0;
    OutputGain = 1.0;
    Polarity = 0;
    RateIndex = Rate == 44100 ? 1 : 2;
    CentreWidth = 3;
    InvertedMatrix = 0;

    for (ULONG c = 0; c < MATRIX_CHANNELS; ++c) {
        PlanePointers[c] = Planes[c];
        PlaneStrides[c] = 1;
    }
    ClearPlanesAndDelays();

    FreeBuffers();
    Scratch = static_cast<PFLOAT>(ExAllocatePoolWithTag(NonPagedPool, MATRIX_SCRATCH_BYTES, MATRIX_DECODER_POOL_TAG));
    if (!Scratch) return 0;
    RtlZeroMemory(Scratch, MATRIX_SCRATCH_BYTES);

    const ULONG count = TwoCrossovers ? 2 : MATRIX_CROSSOVERS;
    for (ULONG i = 0; i < count; ++i) {
        auto *crossover = static_cast<CAllpassCrossover *>(
            ExAllocatePoolWithTag(NonPagedPool, sizeof(CAllpassCrossover), MATRIX_DECODER_POOL_TAG));
        if (!crossover) return 0;
        RtlZeroMemory(crossover, sizeof(CAllpassCrossover));
        Crossovers[i] = crossover->Init(MATRIX_CROSSOVER_HZ, float(Rate));
    }
    return 1;
}

void CMatrixDecoder::FreeBuffers() {
    PAGED_CODE();

    for (ULONG i = 0; i < MATRIX_CROSSOVERS; ++i) {
        if (Crossovers[i]) ExFreePoolWithTag(Crossovers[i], MATRIX_DECODER_POOL_TAG);
        Crossovers[i] = NULL;
    }
    if (Scratch) ExFreePoolWithTag(Scratch, MATRIX_DECODER_POOL_TAG);
    Scratch = NULL;
}

void CMatrixDecoder::ClearPlanesAndDelays() {
    RtlZeroMemory(Planes, sizeof(Planes));
    RtlZeroMemory(SurroundDelay, sizeof(SurroundDelay));
}

// DISPATCH_LEVEL: the converter chain's block processing.
ULONG CMatrixDecoder::Process(PFLOAT *Inputs, PFLOAT *Outputs) {
    for (ULONG i = 0; i < MATRIX_BLOCK_FRAMES; ++i) {
        Planes[PLANE_LEFT][i] = Inputs[CHANNEL_LEFT][i] * INPUT_SCALE;
        Planes[PLANE_RIGHT][i] = Inputs[CHANNEL_RIGHT][i] * INPUT_SCALE;
    }

    for (ULONG c = 0; c < MATRIX_CHANNELS; ++c) {
        PlanePointers[c] = Planes[c];
        Block.Inputs[c] = PlanePointers[c];
        Block.InputStrides[c] = PlaneStrides[c];
        Block.Outputs[c] = PlanePointers[c];
        Block.OutputStrides[c] = PlaneStrides[c];
    }
    Block.Word1 = MatrixConfigWord1(RateIndex, Mode, OutputConfig);
    Block.Word2 =
        MatrixConfigWord2(InvertedMatrix, Dimension, CentreWidth, Panorama, Polarity, SurroundFilter, TrimOff);
    Block.SubBlocks = MATRIX_BLOCK_FRAMES / MATRIX_SUB_BLOCK;
    Block.OutputGain = OutputGain;

    CommandRecord.Command = MATRIX_COMMAND_PROCESS;
    CommandRecord.Block = &Block;
    Command(&Kernel, &CommandRecord);

    if (Mode == 2) {
        WriteOutputs(Outputs, 0);
    } else if (Mode == 3 || Mode == 7) {
        WriteOutputs(Outputs, MATRIX_SURROUND_DELAY_MS);
    }

    static const ULONG crossoverChannels[MATRIX_CROSSOVERS] = {CHANNEL_LEFT_SURROUND, CHANNEL_RIGHT_SURROUND,
                                                               CHANNEL_LEFT_BACK, CHANNEL_RIGHT_BACK};
    const ULONG count = TwoCrossovers ? 2 : MATRIX_CROSSOVERS;
    for (ULONG i = 0; i < count; ++i) {
        if (!Crossovers[i] || !Scratch) continue;
        PFLOAT channel = Outputs[crossoverChannels[i]];
        Crossovers[i]->Process(channel, channel, Scratch, MATRIX_BLOCK_FRAMES);
    }
    return 1;
}

// DISPATCH_LEVEL.
void CMatrixDecoder::WriteOutputs(PFLOAT *Channels, ULONG DelayMs) {
    const double x = Boost ? OUTPUT_SCALE_BOOST : OUTPUT_SCALE;
    for (ULONG i = 0; i < MATRIX_BLOCK_FRAMES; ++i) {
        Channels[CHANNEL_LEFT][i] = float(x * Planes[PLANE_LEFT][i]);
        Channels[CHANNEL_RIGHT][i] = float(x * Planes[PLANE_RIGHT][i]);
        Channels[CHANNEL_CENTRE][i] = float(x * Planes[PLANE_CENTRE][i]);
        Channels[CHANNEL_LFE][i] = 0.0f;
    }

    if (DelayMs == 0) {
        for (ULONG i = 0; i < MATRIX_BLOCK_FRAMES; ++i) {
            Channels[CHANNEL_LEFT_SURROUND][i] = float(x * Planes[PLANE_LEFT_SURROUND][i]);
            Channels[CHANNEL_RIGHT_SURROUND][i] = float(x * Planes[PLANE_RIGHT_SURROUND][i]);
        }
        return;
    }

    // A line holds the delay plus one block; a rate beyond the line's design is held to it rather
    // than written past the line's end.
    ULONGLONG delay = ULONGLONG(DelayMs) * SampleRate / 1000;
    if (delay > MATRIX_SURROUND_DELAY_LENGTH - MATRIX_BLOCK_FRAMES)
        delay = MATRIX_SURROUND_DELAY_LENGTH - MATRIX_BLOCK_FRAMES;
    const ULONG n = ULONG(delay);

    double *lines[2] = {SurroundDelay[0], SurroundDelay[1]};
    const double *planes[2] = {Planes[PLANE_LEFT_SURROUND], Planes[PLANE_RIGHT_SURROUND]};
    const ULONG channels[2] = {CHANNEL_LEFT_SURROUND, CHANNEL_RIGHT_SURROUND};
    for (ULONG s = 0; s < 2; ++s) {
        RtlCopyMemory(&lines[s][n], planes[s], MATRIX_BLOCK_FRAMES * sizeof(double));
        for (ULONG i = 0; i < MATRIX_BLOCK_FRAMES; ++i) Channels[channels[s]][i] = float(x * lines[s][i]);
        RtlMoveMemory(lines[s], &lines[s][MATRIX_BLOCK_FRAMES], n * sizeof(double));
    }
}
