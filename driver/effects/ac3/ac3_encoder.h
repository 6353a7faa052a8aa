// Real-time AC-3 encoder of the S/PDIF output: codes blocks of 256 frames of 16-bit PCM
// (2, 4 or 6 channels at 48 kHz) as 3/2 + LFE frames at 640 kbit/s and wraps each frame in
// an IEC 61937 burst. Runs at DISPATCH_LEVEL; everything it needs is in one state block made
// by Create.
#pragma once

#include <ntdef.h>
#include <ntstatus.h>

#include "ac3_bit_allocation.h"
#include "ac3_transform.h"

namespace ac3 {

constexpr ULONG kChannelSlots = 6;  // A/52 order L, C, R, Ls, Rs, then LFE
constexpr ULONG kLfeSlot = 5;
constexpr ULONG kBlocksPerFrame = 6;
constexpr ULONG kBurstBytes = 6144;  // 1536 stereo 16-bit frames
constexpr ULONG kOutputAreaBytes = 2 * kBurstBytes;
constexpr ULONG kBurstWords = kBurstBytes / 2;
constexpr ULONG kPreambleWords = 4;
constexpr USHORT kStageConfiguration = 0x000F;  // fscod 0, lfeon, acmod 7
constexpr USHORT kStageInformation = 0x049F;    // bandwidth index 9, dsurmod 0, dialnorm 31

// Frame status codes (0: normal).
enum : USHORT {
    kStatusOk = 0,
    kStatusBadAcmod = 1,
    kStatusBadFscod = 2,
    kStatusShareTooSmall = 3,
    kStatusBadDsurmod = 4,
    kStatusBadDialnorm = 5,
    kStatusBadBandwidth = 6,
};

// What the caller fills before each block.
struct Ac3Request {
    const double *Channels[kChannelSlots];  // first sample of each channel, A/52 order
    SHORT Strides[kChannelSlots];           // samples between frames; 0: channel absent (silence)
    USHORT Configuration;                   // bits 12-13 fscod, bit 3 lfeon, bits 0-2 acmod
    USHORT *Frame;                          // where the frame's first word goes
    USHORT WordsSoFar;                      // frame words written before this block
    USHORT Information;                     // bits 7-10 bandwidth index, 5-6 dsurmod, 0-4 dialnorm
};

struct Ac3Result {
    USHORT BlockWords;  // words completed by this block
    USHORT FrameWords;  // words of the frame completed so far
};

class CAc3Encoder {
public:
    // PASSIVE_LEVEL. Allocates and prepares the state block.
    static NTSTATUS Create(CAc3Encoder **encoder);
    // PASSIVE_LEVEL. Frees the state block; null is ignored.
    static void Destroy(CAc3Encoder *encoder);

    // DISPATCH_LEVEL. Codes one block of 256 interleaved frames of 2, 4 or 6 channels (others:
    // STATUS_INVALID_PARAMETER, nothing done) into the current burst; completes the burst after
    // the frame's sixth block. Coding problems show in Status(), not in the result.
    NTSTATUS EncodeBlock(const SHORT *samples, ULONG channels);

    // DISPATCH_LEVEL. Codes the state's next audio block (and the frame header at block 0) from
    // the request's channels and advances the block index.
    static void CodeFrameBlock(CAc3Encoder *state, const Ac3Request *request, Ac3Result *result);

    // The two adjacent bursts (kOutputAreaBytes), filled alternately starting with the second.
    const UCHAR *OutputArea() const { return reinterpret_cast<const UCHAR *>(m_Bursts); }
    USHORT BlockIndex() const { return m_BlockIndex; }
    USHORT Status() const { return m_Status; }

private:
    struct Channel {
        double DcState;
        double History[kBlockSamples];  // last block's filtered samples (first half of the window)
        BiquadState Filter[4];          // LFE low-pass, or the transient detector's high-pass
        double LastPeak[3];             // newest segment peak of each detector level
        double LastEnergy;
        UCHAR BlockSwitch;
        UCHAR LastBlockSwitch;
        UCHAR Dither;
        UCHAR ExponentHint;
        UCHAR Strategy;  // 1 D15, 2 D25, 3 D45
        UCHAR Groups;    // exponent differences sent
        UCHAR FirstExponent;
        UCHAR Differences[90];  // limited differences + 2
        double Coefficients[kBlockSamples];
        UCHAR Exponents[kBlockSamples];  // as the decoder rebuilds them
        UCHAR Bap[kBlockSamples];
        USHORT Codes[kBlockSamples];  // quantiser index or two's-complement code per bin
        MaskingCurve Curve;
    };

    void ResetStreamState();
    USHORT DecodeRequest(const Ac3Request *request);
    void FrontEnd(const Ac3Request *request, ULONG block);
    void DetectTransient(Channel &c, const double *samples, const double *high, ULONG block);
    void CodeExponents(Channel &c, ULONG end);
    ULONG SideInfoBits(ULONG block) const;
    ULONG MantissaBits(LONG snrOffset);
    bool Fits(ULONG bits, LONG budget, ULONG block) const;
    void SearchSnrOffset(LONG budget, ULONG block);
    void Quantise();
    void WriteHeader();
    void WriteBlock(ULONG block);
    void WriteMantissas();
    void Put(ULONG value, ULONG bits);
    void PutZeros(ULONG bits);
    ULONG BitsWritten() const;

    Ac3Request m_Request;
    double m_Input[kBlockSamples * kChannelSlots];
    USHORT m_Bursts[2][kBurstWords];
    USHORT m_CurrentBurst;
    USHORT m_BlockIndex;

    // Parameters of the current frame.
    ULONG m_Acmod;
    ULONG m_Dsurmod;
    ULONG m_Lfeon;
    ULONG m_Dialnorm;
    ULONG m_Fscod;
    ULONG m_Bandwidth;
    ULONG m_EndMantissa;
    ULONG m_Slots[kChannelSlots];  // coded channels in stream order; LFE last
    ULONG m_FullBandwidthChannels;
    ULONG m_CodedChannels;
    ULONG m_FrameWords;
    ULONG m_FrameWords58;
    ULONG m_FrameBits;
    ULONG m_FrameBits38;

    // Bit budget.
    LONG m_Share[kBlocksPerFrame];
    ULONG m_HeaderBits;
    LONG m_Carry;
    ULONG m_MantissaBits;
    UCHAR m_SkipFlag;
    USHORT m_SkipLength;
    ULONG m_AuxBits;
    LONG m_SnrOffset;  // 16 (csnroffst - 15) + fsnroffst

    // Bit writer.
    ULONG m_Accumulator;
    ULONG m_AccumulatorBits;
    USHORT *m_Out;
    USHORT *m_FrameStart;

    USHORT m_Status;
    UCHAR m_FirstFrameDone;
    UCHAR m_FrameAccepted;
    Channel m_Channels[kChannelSlots];
    double m_Work[kChannelSlots][kBlockSamples];  // this block's filtered samples
    double m_High[kChannelSlots][kBlockSamples];  // and their high-passed copy
    AllocationParameters m_Allocation;
    TransformTables m_Tables;
};

}  // namespace ac3
