// The upmix node's matrix decoder: the steering kernel of CMatrixDecoder driven for the node's
// blocks. The stereo node's decoder spreads a stereo mix over up to eight channels, its surround
// pair and backs delayed by mode and high-passed at 80 Hz; the multichannel node's decoder (7.1)
// decodes a surround pair into side and back pairs.
//
// Made, initialised and destroyed at PASSIVE_LEVEL; the setters and Process run on the render path
// at DISPATCH_LEVEL and neither allocate nor wait.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"
#include "matrix_decoder.h"
#include "upmix_decoder_stages.h"

class IEngineOwner;
class CEngineParams;

// The most frames one call may bring: the node's block at 192 kHz.
constexpr ULONG UPMIX_MATRIX_MAX_FRAMES = 512;
// The longest delay of a surround or back pair.
constexpr ULONG UPMIX_MATRIX_MAX_DELAY_MS = 20;

class CUpmixMatrixDecoder final : public IUpmixMatrixDecoderStage {
public:
    // The record starts zero-filled.
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // PASSIVE_LEVEL. An initialised decoder, or null when an allocation fails.
    // OutputConfig: 6 (a surround pair), 7 (5.1) or 9 (7.1).
    static IUpmixMatrixDecoderStage *Create(IEngineOwner *Filter, ULONG OutputConfig, ULONG Multichannel, ULONG Rate);

    explicit CUpmixMatrixDecoder(IEngineOwner *Filter);
    // PASSIVE_LEVEL. 1, or 0 when an allocation fails (what was made stays for Free).
    ULONG Init(ULONG OutputConfig, ULONG Multichannel, ULONG Rate);
    // PASSIVE_LEVEL. Frees the delay lines, the crossovers and the scratch buffer.
    void Free();

    void Destroy() override;
    void SetEnable(ULONG Value) override;
    void SetMode(ULONG Value) override;
    void SetDimension(ULONG Value) override;
    void SetCentreWidth(ULONG Value) override;
    void SetPanorama(ULONG Value) override;
    void SetModeFlags(const LONG *Flags) override;
    void Process(PFLOAT *Inputs, PFLOAT *Outputs, ULONG Frames, ULONG Multichannel) override;

    // The decoded planes of the last Process into Outputs: fronts and centre directly, the
    // surround pair and (7.1) the back pair late by their delays.
    void WriteOutputs(PFLOAT *Outputs, ULONG Frames, ULONG SurroundDelayMs, ULONG BackDelayMs);

    ULONG CrossoverCount() const;
    ULONG Mode() const { return m_Settings.Mode; }
    ULONG Dimension() const { return m_Settings.Dimension; }
    ULONG CentreWidth() const { return m_Settings.CentreWidth; }
    ULONG Panorama() const { return m_Settings.Panorama; }
    ULONG TrimOff() const { return m_Settings.TrimOff; }
    ULONG InvertedMatrix() const { return m_Settings.InvertedMatrix; }
    ULONG SurroundFilter() const { return m_Settings.SurroundFilter; }
    ULONG Polarity() const { return m_Settings.Polarity; }

private:
    // The engine's downmix option with a layout that folds the surrounds (or a filter-file
    // virtualiser on its layout): the backs keep their bass.
    BOOLEAN DownmixPath() const;
    void ClearPlanesAndLines();
    // One pair through its FIFO of Delay samples (0: straight), times Scale.
    void DelayPair(ULONG FirstLine, const double *Left, const double *Right, PFLOAT OutLeft, PFLOAT OutRight,
                   ULONG Frames, ULONG DelayMs, double Scale);

    IEngineOwner *m_Filter;
    CEngineParams *m_Params;
    CAllpassCrossover *m_Crossovers[kMatrixCrossovers];
    PFLOAT m_Scratch;  // the crossovers' low band, dropped
    ULONG m_Multichannel;
    ULONG m_SampleRate;
    LONG m_PreviousEnable;

    MatrixCommandRecord m_CommandRecord;
    MatrixProcessBlock m_Block;
    double m_Planes[kMatrixChannels][UPMIX_MATRIX_MAX_FRAMES];
    double *m_PlanePointers[kMatrixChannels];
    SHORT m_PlaneStrides[kMatrixChannels];
    // Surround left, surround right, back left, back right; each m_LineLength samples.
    double *m_Lines;
    ULONG m_LineLength;
    MatrixKernelState m_Kernel;

    MatrixKernelParams m_Settings;
};
