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

constexpr ULONG kChannelSlots = 6;          // A/52 order L, C, R, Ls, Rs, then LFE
constexpr ULONG kLfeSlot = 5;
constexpr ULONG kBlocksPerFrame = 6;
constexpr ULONG kBurstBytes = 6144;         // 1536 stereo 16-bit frames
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
    const double* channel[kChannelSlots];  // first sample of each channel, A/52 order
    SHORT stride[kChannelSlots];           // samples between frames; 0: channel absent (silence)
    USHORT configuration;                  // bits 12-13 fscod, bit 3 lfeon, bits 0-2 acmod
    USHORT* frame;                         // where the frame's first word goes
    USHORT wordsSoFar;                     // frame words written before this block
    USHORT information;                    // bits 7-10 bandwidth index, 5-6 dsurmod, 0-4 dialnorm
};

struct Ac3Result {
    USHORT blockWords;   // words completed by this block
    USHORT frameWords;   // words of the frame completed so far
};

class CAc3Encoder {
public:
    // PASSIVE_LEVEL. Allocates and prepares the state block.
    static NTSTATUS Create(CAc3Encoder** encoder);
    // PASSIVE_LEVEL. Frees the state block; null is ignored.
    static void Destroy(CAc3Encoder* encoder);

    // DISPATCH_LEVEL. Codes one block of 256 interleaved frames of 2, 4 or 6 channels (others:
    // STATUS_INVALID_PARAMETER, nothing done) into the current burst; completes the burst after
    // the frame's sixth block. Coding problems show in Status(), not in the result.
    NTSTATUS EncodeBlock(const SHORT* samples, ULONG channels);

    // DISPATCH_LEVEL. Codes the state's next audio block (and the frame header at block 0) from
    // the request's channels and advances the block index.
    static void CodeFrameBlock(CAc3Encoder* state, const Ac3Request* request, Ac3Result* result);

    // The two adjacent bursts (kOutputAreaBytes), filled alternately starting with the second.
    const UCHAR* OutputArea() const { return reinterpret_cast<const UCHAR*>(bursts_); }
    USHORT BlockIndex() const { return blockIndex_; }
    USHORT Status() const { return status_; }

private:
    struct Channel {
        double dcState;
        double history[kBlockSamples];   // last block's filtered samples (first half of the window)
        BiquadState filter[4];           // LFE low-pass, or the transient detector's high-pass
        double lastPeak[3];              // newest segment peak of each detector level
        double lastEnergy;
        UCHAR blockSwitch;
        UCHAR lastBlockSwitch;
        UCHAR dither;
        UCHAR exponentHint;
        UCHAR strategy;                  // 1 D15, 2 D25, 3 D45
        UCHAR groups;                    // exponent differences sent
        UCHAR firstExponent;
        UCHAR differences[90];           // limited differences + 2
        double coefficients[kBlockSamples];
        UCHAR exponents[kBlockSamples];  // as the decoder rebuilds them
        UCHAR bap[kBlockSamples];
        USHORT codes[kBlockSamples];     // quantiser index or two's-complement code per bin
        MaskingCurve curve;
    };

    void ResetStreamState();
    USHORT DecodeRequest(const Ac3Request* request);
    void FrontEnd(ULONG slot, const Ac3Request* request, ULONG block);
    void DetectTransient(Channel& c, const double* samples, ULONG block);
    void CodeExponents(Channel& c, ULONG end);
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

    Ac3Request request_;
    double input_[kBlockSamples * kChannelSlots];
    USHORT bursts_[2][kBurstWords];
    USHORT currentBurst_;
    USHORT blockIndex_;

    // Parameters of the current frame.
    ULONG acmod_;
    ULONG dsurmod_;
    ULONG lfeon_;
    ULONG dialnorm_;
    ULONG fscod_;
    ULONG bandwidth_;
    ULONG endMantissa_;
    ULONG slots_[kChannelSlots];          // coded channels in stream order; LFE last
    ULONG fullBandwidthChannels_;
    ULONG codedChannels_;
    ULONG frameWords_;
    ULONG frameWords58_;
    ULONG frameBits_;
    ULONG frameBits38_;

    // Bit budget.
    LONG share_[kBlocksPerFrame];
    ULONG headerBits_;
    LONG carry_;
    ULONG mantissaBits_;
    UCHAR skipFlag_;
    USHORT skipLength_;
    ULONG auxBits_;
    LONG snrOffset_;                      // 16 (csnroffst - 15) + fsnroffst

    // Bit writer.
    ULONG accumulator_;
    ULONG accumulatorBits_;
    USHORT* out_;
    USHORT* frameStart_;

    USHORT status_;
    UCHAR firstFrameDone_;
    UCHAR frameAccepted_;
    Channel channels_[kChannelSlots];
    AllocationParameters allocation_;
    TransformTables tables_;
};

}  // namespace ac3
