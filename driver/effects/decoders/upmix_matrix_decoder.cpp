#include "upmix_matrix_decoder.h"

#include "engine_owner.h"
#include "engine_params.h"

namespace {

constexpr double kInputScale = 1.0 / 32768.0;
constexpr double kOutputScale = 32768.0;
constexpr double kOutputScaleBoost = 46286.0;  // +3 dB

using namespace MatrixLayout;

enum : ULONG {
    kLineSurroundLeft = 0,
    kLineBackLeft = 2,
    kLines = 4,
};

constexpr ULONG kOutputConfig71 = 9;

ULONG Clamp(ULONG Value, ULONG High) {
    return Value > High ? High : Value;
}

}  // namespace

void *CUpmixMatrixDecoder::operator new(size_t Size) noexcept {
    void *block = AlignedPoolAlloc(Size);
    if (block != NULL) RtlZeroMemory(block, Size);
    return block;
}

IUpmixMatrixDecoderStage *CUpmixMatrixDecoder::Create(IEngineOwner *Filter, ULONG OutputConfig, ULONG Multichannel,
                                                      ULONG Rate) {
    PAGED_CODE();
    CUpmixMatrixDecoder *decoder = new CUpmixMatrixDecoder(Filter);
    if (decoder == NULL) return NULL;
    if (!decoder->Init(OutputConfig, Multichannel, Rate)) {
        decoder->Destroy();
        return NULL;
    }
    return decoder;
}

CUpmixMatrixDecoder::CUpmixMatrixDecoder(IEngineOwner *Filter)
    : m_Filter(Filter), m_Params(Filter->EngineParams()), m_Crossovers{}, m_Scratch(NULL), m_Lines(NULL) {}

ULONG CUpmixMatrixDecoder::Init(ULONG OutputConfig, ULONG Multichannel, ULONG Rate) {
    PAGED_CODE();
    m_CommandRecord.Command = kMatrixCommandReset;
    CMatrixDecoder::Command(&m_Kernel, &m_CommandRecord);

    m_Settings.SetDefaults(Rate, OutputConfig);
    m_Multichannel = Multichannel ? 1 : 0;
    m_SampleRate = Rate;
    for (ULONG c = 0; c < kMatrixChannels; ++c) {
        m_PlanePointers[c] = m_Planes[c];
        m_PlaneStrides[c] = 1;
    }

    Free();
    if (!m_Multichannel) {
        // The longest delay plus one block of the highest rate.
        m_LineLength = ULONG(ULONGLONG(UPMIX_MATRIX_MAX_DELAY_MS) * Rate / 1000) + UPMIX_MATRIX_MAX_FRAMES;
        m_Lines = static_cast<double *>(AlignedPoolAlloc(SIZE_T(kLines) * m_LineLength * sizeof(double)));
        if (m_Lines == NULL) return 0;
    }
    ClearPlanesAndLines();
    if (m_Multichannel) return 1;

    m_Scratch = static_cast<PFLOAT>(AlignedPoolAlloc(UPMIX_MATRIX_MAX_FRAMES * sizeof(float)));
    if (m_Scratch == NULL) return 0;
    const ULONG count = DownmixPath() ? 2 : kMatrixCrossovers;
    for (ULONG i = 0; i < count; ++i) {
        auto *crossover = static_cast<CAllpassCrossover *>(AlignedPoolAlloc(sizeof(CAllpassCrossover)));
        if (crossover == NULL) return 0;
        RtlZeroMemory(crossover, sizeof(CAllpassCrossover));
        m_Crossovers[i] = crossover->Init(kMatrixCrossoverHz, float(Rate));
    }
    return 1;
}

void CUpmixMatrixDecoder::Free() {
    PAGED_CODE();
    for (ULONG i = 0; i < kMatrixCrossovers; ++i) {
        AlignedPoolFree(m_Crossovers[i]);
        m_Crossovers[i] = NULL;
    }
    AlignedPoolFree(m_Scratch);
    m_Scratch = NULL;
    AlignedPoolFree(m_Lines);
    m_Lines = NULL;
}

void CUpmixMatrixDecoder::Destroy() {
    Free();
    delete this;
}

ULONG CUpmixMatrixDecoder::CrossoverCount() const {
    ULONG count = 0;
    for (CAllpassCrossover *crossover : m_Crossovers) count += crossover != NULL;
    return count;
}

BOOLEAN CUpmixMatrixDecoder::DownmixPath() const {
    if (!m_Params->IsMatrixFoldOnly()) return FALSE;
    switch (m_Filter->ActiveSpeakerConfig() & 0xFF) {
        case kSpeakerModeQuad:
        case kSpeakerModeLcrs:
        case kSpeakerMode51:
            return TRUE;
        case kSpeakerModeStereo:
            return m_Params->DVSEnable != 0;
        case kSpeakerModeHeadphones:
            return m_Params->DHEnable != 0;
        default:
            return FALSE;
    }
}

void CUpmixMatrixDecoder::ClearPlanesAndLines() {
    RtlZeroMemory(m_Planes, sizeof(m_Planes));
    if (m_Lines != NULL) RtlZeroMemory(m_Lines, SIZE_T(kLines) * m_LineLength * sizeof(double));
}

// ---- Setters (DISPATCH_LEVEL) ------------------------------------------------------------------------

void CUpmixMatrixDecoder::SetEnable(ULONG Value) {
    // No stale surround tail from before the switch.
    if (m_PreviousEnable == 0 && Value != 0) ClearPlanesAndLines();
    m_PreviousEnable = LONG(Value);
}

void CUpmixMatrixDecoder::SetMode(ULONG Value) {
    m_Settings.Mode = Clamp(Value, 10);
}

void CUpmixMatrixDecoder::SetDimension(ULONG Value) {
    m_Settings.Dimension = Clamp(Value, 14);
    if (m_Settings.Dimension == 14) {
        RtlZeroMemory(m_Kernel.ShelfState, sizeof(m_Kernel.ShelfState));
        RtlZeroMemory(m_Kernel.Lookahead, sizeof(m_Kernel.Lookahead));
    }
}

void CUpmixMatrixDecoder::SetCentreWidth(ULONG Value) {
    m_Settings.CentreWidth = Clamp(Value, 7);
}

void CUpmixMatrixDecoder::SetPanorama(ULONG Value) {
    m_Settings.Panorama = Value != 0;
}

void CUpmixMatrixDecoder::SetModeFlags(const LONG *Flags) {
    m_Settings.InvertedMatrix = Flags[0] != 0;
    m_Settings.SurroundFilter = Flags[1] != 0;
    m_Settings.Polarity = Flags[2] != 0;
    m_Settings.TrimOff = Flags[3] == 0;
}

// ---- Processing (DISPATCH_LEVEL) ---------------------------------------------------------------------

void CUpmixMatrixDecoder::Process(PFLOAT *Inputs, PFLOAT *Outputs, ULONG Frames, ULONG Multichannel) {
    if (Frames > UPMIX_MATRIX_MAX_FRAMES) Frames = UPMIX_MATRIX_MAX_FRAMES;
    Frames &= ~(kMatrixSubBlock - 1);
    const double x = m_Params->DolbyBoost3dB ? kOutputScaleBoost : kOutputScale;

    for (ULONG i = 0; i < Frames; ++i) {
        m_Planes[kPlaneLeft][i] = Inputs[kChannelLeft][i] * kInputScale;
        m_Planes[kPlaneRight][i] = Inputs[kChannelRight][i] * kInputScale;
    }
    m_Settings.FillBlock(&m_Block, m_PlanePointers, m_PlaneStrides, SHORT(Frames / kMatrixSubBlock));
    m_CommandRecord.Command = kMatrixCommandProcess;
    m_CommandRecord.Block = &m_Block;
    CMatrixDecoder::Command(&m_Kernel, &m_CommandRecord);

    if (Multichannel) {
        // The input was a surround pair: its decoded fronts are the sides, its surrounds the backs.
        for (ULONG i = 0; i < Frames; ++i) {
            Outputs[kChannelLeftSurround][i] = float(x * m_Planes[kPlaneLeft][i]);
            Outputs[kChannelRightSurround][i] = float(x * m_Planes[kPlaneRight][i]);
            Outputs[kChannelLeftBack][i] += float(x * m_Planes[kPlaneLeftSurround][i]);
            Outputs[kChannelRightBack][i] += float(x * m_Planes[kPlaneRightSurround][i]);
        }
        return;
    }

    switch (m_Settings.Mode) {
        case 2:
            WriteOutputs(Outputs, Frames, 0, 10);
            break;
        case 3:
            WriteOutputs(Outputs, Frames, 10, 20);
            break;
        case 7:
            WriteOutputs(Outputs, Frames, 10, 0);
            break;
        default:
            // A mode without outputs of its own: the stereo stays as it came, and nothing of an
            // earlier block is left in the other channels to be heard again.
            for (ULONG c = kChannelLeftSurround; c < kMatrixChannels; ++c)
                RtlZeroMemory(Outputs[c], Frames * sizeof(float));
            break;
    }

    const BOOLEAN backs =
        m_Settings.OutputConfig == kOutputConfig71 && m_Filter->MaxOutputChannels() == 8 && !DownmixPath();
    static const ULONG kCrossoverChannel[kMatrixCrossovers] = {kChannelLeftSurround, kChannelRightSurround,
                                                               kChannelLeftBack, kChannelRightBack};
    if (m_Scratch == NULL) return;
    for (ULONG i = 0; i < (backs ? kMatrixCrossovers : 2); ++i) {
        if (m_Crossovers[i] == NULL) continue;
        PFLOAT channel = Outputs[kCrossoverChannel[i]];
        m_Crossovers[i]->Process(channel, channel, m_Scratch, Frames);
    }
}

void CUpmixMatrixDecoder::WriteOutputs(PFLOAT *Outputs, ULONG Frames, ULONG SurroundDelayMs, ULONG BackDelayMs) {
    const double x = m_Params->DolbyBoost3dB ? kOutputScaleBoost : kOutputScale;
    for (ULONG i = 0; i < Frames; ++i) {
        Outputs[kChannelLeft][i] = float(x * m_Planes[kPlaneLeft][i]);
        Outputs[kChannelRight][i] = float(x * m_Planes[kPlaneRight][i]);
        Outputs[kChannelCentre][i] = float(x * m_Planes[kPlaneCentre][i]);
        Outputs[kChannelLfe][i] = 0.0f;
    }
    DelayPair(kLineSurroundLeft, m_Planes[kPlaneLeftSurround], m_Planes[kPlaneRightSurround],
              Outputs[kChannelLeftSurround], Outputs[kChannelRightSurround], Frames, SurroundDelayMs, x);
    if (m_Settings.OutputConfig == kOutputConfig71 && m_Filter->MaxOutputChannels() == 8) {
        DelayPair(kLineBackLeft, m_Planes[kPlaneLeftBack], m_Planes[kPlaneRightBack], Outputs[kChannelLeftBack],
                  Outputs[kChannelRightBack], Frames, BackDelayMs, x);
    }
}

void CUpmixMatrixDecoder::DelayPair(ULONG FirstLine, const double *Left, const double *Right, PFLOAT OutLeft,
                                    PFLOAT OutRight, ULONG Frames, ULONG DelayMs, double Scale) {
    const double *planes[2] = {Left, Right};
    PFLOAT outputs[2] = {OutLeft, OutRight};
    ULONG delay = ULONG(ULONGLONG(DelayMs) * m_SampleRate / 1000);
    if (m_Lines == NULL) delay = 0;
    // A line holds the longest delay and one block; nothing is written past its end.
    if (delay > m_LineLength - Frames) delay = m_LineLength - Frames;
    for (ULONG s = 0; s < 2; ++s) {
        if (delay == 0) {
            for (ULONG i = 0; i < Frames; ++i) outputs[s][i] = float(Scale * planes[s][i]);
            continue;
        }
        double *line = m_Lines + SIZE_T(FirstLine + s) * m_LineLength;
        RtlCopyMemory(&line[delay], planes[s], Frames * sizeof(double));
        for (ULONG i = 0; i < Frames; ++i) outputs[s][i] = float(Scale * line[i]);
        RtlMoveMemory(line, &line[Frames], delay * sizeof(double));
    }
}
