// The converter device's effects chain for 16-bit stereo: an input trim, the matrix surround
// decoder (stereo to up to six channels), the headphone or two-speaker room virtualiser (back to
// two) and an eight-channel level processor. It works in steps of 128 frames, so its output trails
// its input by exactly 128 frames, and has no link to the effects filter's engine: it keeps its
// own copies of the parameters, its own effects data set and its own filter state.
//
// Made and configured at PASSIVE_LEVEL by the converter stream's filter; Process runs in that
// filter's data path and neither allocates nor locks. The chain takes no lock of its own.
#pragma once
#include <wdm.h>

#include <mmreg.h>

#include "engine_records.h"
#include "filter_data.h"

struct CMatrixDecoder;
class CConvVirtualizer;
class CConvLevelProcessor;

constexpr ULONG kConvEffectsPoolTag = 0x64527643;  // "CvRd": the chain object
constexpr ULONG kConvStepFrames = 128;
constexpr ULONG kConvChannels = 8;
constexpr ULONG kConvChannelFloats = 512;

static_assert(sizeof(WAVEFORMATEX) == 18, "the chain keeps 18-byte format records");

// "DolbyHeadphone": the headphone form and its room (0..3).
struct DolbyHeadphone {
    UCHAR Enable;
    UCHAR Reserved[3];
    ULONG Room;
};
static_assert(sizeof(DolbyHeadphone) == 8, "8-byte record");

// "DolbyVirtualSpeaker": the two-speaker form and its mode.
struct DolbyVirtualSpeaker {
    UCHAR Enable;
    UCHAR Reserved[3];
    ULONG Mode;
};
static_assert(sizeof(DolbyVirtualSpeaker) == 8, "8-byte record");

// Selector 0: the level processor's per-channel levels; selector 1: the input trim (values and
// mutes 0 and 1, left and right).
struct ChannelLevelRecord {
    ULONG Selector;
    float Value[kConvChannels];
    ULONG Mute[kConvChannels];
};
static_assert(sizeof(ChannelLevelRecord) == 68, "68-byte record");

class CConvEffects {
public:
    // PASSIVE_LEVEL. The defaults, and the data set of "VtlFltr.dll" (none when it cannot be
    // loaded). Allocate with new (NonPagedPool, kConvEffectsPoolTag), which zero-fills.
    CConvEffects();
    // PASSIVE_LEVEL. Releases the buffers, then the data set.
    virtual ~CConvEffects();
    CConvEffects(const CConvEffects &) = delete;
    CConvEffects &operator=(const CConvEffects &) = delete;

    // PASSIVE_LEVEL. Configures the chain for a stream; Frames must be non-zero, Boost is
    // "DolbyBoost3dB". 0 on success (ready), 1 on failure (everything released, not ready).
    ULONG SetFormats(const WAVEFORMATEX *Input, const WAVEFORMATEX *Output, ULONG Frames, ULONG Boost);
    // PASSIVE_LEVEL. Not ready; frees the channel buffers, decoder, virtualiser and level
    // processor. The parameter records and the data set stay.
    void ReleaseBuffers();
    // Interleaved 16-bit stereo, Input and Output may be the same buffer; whole frames of Bytes.
    // Nothing happens while not ready.
    void Process(const void *Input, void *Output, ULONG Bytes);

    // Parameter operations: Get copies the stored record out, else the caller's record is stored
    // and applied. 0 on success, 1 on failure (a null record, or as noted).
    // Fails without a data set.
    ULONG HeadphoneParam(DolbyHeadphone *Record, BOOLEAN Get);
    // Fails without a data set.
    ULONG VirtualSpeakerParam(DolbyVirtualSpeaker *Record, BOOLEAN Get);
    ULONG MatrixDecoderParam(Pl2xParam *Record, BOOLEAN Get);
    ULONG CalviraParam(ULONG *Value, BOOLEAN Get);
    // Fails for a selector other than 0 or 1.
    ULONG ChannelLevelParam(ChannelLevelRecord *Record, BOOLEAN Get);

    BOOLEAN IsReady() const { return m_Ready != 0; }
    BOOLEAN HasDataSet() const { return m_Data != NULL; }
    // The virtualiser form the chain plays: headphones (TRUE) or two loudspeakers.
    BOOLEAN IsHeadphoneSelected() const { return m_HeadphoneSelected != 0; }
    const CConvVirtualizer *Virtualizer() const { return m_Virtualizer; }
    const CConvLevelProcessor *LevelProcessor() const { return m_LevelProcessor; }
    const CMatrixDecoder *MatrixDecoder() const { return m_Decoder; }

private:
    // DISPATCH_LEVEL. One step on the staging blocks.
    void Step();

    UCHAR m_Configuring;
    UCHAR m_Ready;
    UCHAR m_HeadphoneSelected;
    WAVEFORMATEX m_InputFormat;
    WAVEFORMATEX m_OutputFormat;
    Pl2xParam m_Pl2x;
    DolbyHeadphone m_Headphone;
    DolbyVirtualSpeaker m_VirtualSpeaker;
    ULONG m_Calvira;
    ChannelLevelRecord m_Levels[2];
    CFilterData *m_Data;
    CMatrixDecoder *m_Decoder;
    CConvVirtualizer *m_Virtualizer;
    CConvLevelProcessor *m_LevelProcessor;
    SHORT m_InputStaging[kConvStepFrames * 2];
    SHORT m_OutputStaging[kConvStepFrames * 2];
    PFLOAT m_Channels[kConvChannels];
    LONG m_Fill;
};
