#include "conv_effects.h"

#include "conv_level_processor.h"
#include "conv_virtualizer.h"
#include "matrix_decoder.h"
#include "pool_tags.h"

namespace {

constexpr ULONG kDspTag = KlevraPoolTag("Dsp_");
constexpr ULONG kStereoFrameBytes = 4;
constexpr ULONG kMaxMode = 10;
constexpr ULONG kMaxDimension = 14;
constexpr ULONG kMaxCentreWidth = 7;

SHORT ToSample(float Value) {
    if (Value >= 32767.0f) return 32767;
    if (Value <= -32768.0f) return -32768;
    return SHORT(Value);
}

}  // namespace

CConvEffects::CConvEffects()
    : m_Configuring(0),
      m_Ready(0),
      m_HeadphoneSelected(1),
      m_InputFormat(),
      m_OutputFormat(),
      m_Pl2x{0, 2, 7, 3, 0},
      m_Headphone{0, {0, 0, 0}, 3},
      m_VirtualSpeaker{0, {0, 0, 0}, 6},
      m_Calvira(0),
      m_Levels(),
      m_Data(NULL),
      m_Decoder(NULL),
      m_Virtualizer(NULL),
      m_LevelProcessor(NULL),
      m_InputStaging(),
      m_OutputStaging(),
      m_Channels(),
      m_Fill(0) {
    PAGED_CODE();
    m_InputFormat.wFormatTag = WAVE_FORMAT_PCM;
    m_InputFormat.nChannels = 2;
    m_InputFormat.nSamplesPerSec = 48000;
    m_InputFormat.wBitsPerSample = 16;
    m_InputFormat.nBlockAlign = 4;
    m_InputFormat.nAvgBytesPerSec = 48000 * 4;
    m_OutputFormat = m_InputFormat;
    for (ULONG r = 0; r < 2; ++r) {
        m_Levels[r].Selector = r;
        for (ULONG c = 0; c < kConvChannels; ++c) m_Levels[r].Value[c] = 1.0f;
    }

    m_Data = new (NonPagedPool, kDspTag) CFilterData;
    if (m_Data != NULL && !m_Data->Load("VtlFltr.dll")) {
        m_Data->Free();
        delete m_Data;
        m_Data = NULL;
    }
}

CConvEffects::~CConvEffects() {
    PAGED_CODE();
    ReleaseBuffers();
    if (m_Data != NULL) {
        m_Data->Free();
        delete m_Data;
        m_Data = NULL;
    }
}

void CConvEffects::ReleaseBuffers() {
    PAGED_CODE();
    m_Ready = 0;
    for (ULONG c = 0; c < kConvChannels; ++c) {
        if (m_Channels[c] != NULL) ExFreePoolWithTag(m_Channels[c], kDspTag);
        m_Channels[c] = NULL;
    }
    if (m_Decoder != NULL) {
        m_Decoder->FreeBuffers();
        ExFreePoolWithTag(m_Decoder, kDspTag);
        m_Decoder = NULL;
    }
    if (m_Virtualizer != NULL) {
        m_Virtualizer->Destroy();
        m_Virtualizer = NULL;
    }
    if (m_LevelProcessor != NULL) {
        m_LevelProcessor->Destroy();
        m_LevelProcessor = NULL;
    }
}

ULONG CConvEffects::SetFormats(const WAVEFORMATEX *Input, const WAVEFORMATEX *Output, ULONG Frames, ULONG Boost) {
    PAGED_CODE();
    ULONG result = 1;
    m_Configuring = 1;
    if (Input == NULL || Output == NULL || Frames == 0) goto Done;

    ReleaseBuffers();
    RtlCopyMemory(&m_InputFormat, Input, sizeof(WAVEFORMATEX));
    RtlCopyMemory(&m_OutputFormat, Output, sizeof(WAVEFORMATEX));
    m_InputFormat.wBitsPerSample = 16;
    m_InputFormat.nBlockAlign = USHORT(m_InputFormat.nChannels * 2);

    // Without a usable data set the chain works on without its virtualiser.
    if (m_Data != NULL) m_Virtualizer = CConvVirtualizer::Create(m_Data, Boost);
    if (m_HeadphoneSelected) {
        DolbyHeadphone stored = m_Headphone;
        HeadphoneParam(&stored, FALSE);
    } else {
        DolbyVirtualSpeaker stored = m_VirtualSpeaker;
        VirtualSpeakerParam(&stored, FALSE);
    }

    m_Decoder = static_cast<CMatrixDecoder *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CMatrixDecoder), kDspTag));
    if (m_Decoder == NULL) goto Done;
    RtlZeroMemory(m_Decoder, sizeof(CMatrixDecoder));
    m_Decoder->TwoCrossovers = 1;
    if (!m_Decoder->Init(m_InputFormat.nSamplesPerSec, Boost)) goto Done;
    m_Decoder->TrimOff = 1;
    m_Decoder->SurroundFilter = 1;
    m_Decoder->Polarity = 1;
    m_Decoder->InvertedMatrix = 0;
    {
        Pl2xParam stored = m_Pl2x;
        MatrixDecoderParam(&stored, FALSE);
    }

    m_LevelProcessor = CConvLevelProcessor::Create(m_OutputFormat.nChannels);
    if (m_LevelProcessor == NULL || !m_LevelProcessor->Init(m_InputFormat.nSamplesPerSec)) goto Done;
    {
        ULONG calvira = m_Calvira;
        CalviraParam(&calvira, FALSE);
        ChannelLevelRecord levels = m_Levels[0];
        ChannelLevelParam(&levels, FALSE);
    }

    for (ULONG c = 0; c < kConvChannels; ++c) {
        m_Channels[c] =
            static_cast<PFLOAT>(ExAllocatePoolWithTag(NonPagedPool, kConvChannelFloats * sizeof(float), kDspTag));
        if (m_Channels[c] == NULL) goto Done;
        RtlZeroMemory(m_Channels[c], kConvChannelFloats * sizeof(float));
    }
    RtlZeroMemory(m_InputStaging, sizeof(m_InputStaging));
    RtlZeroMemory(m_OutputStaging, sizeof(m_OutputStaging));
    m_Fill = 0;
    m_Ready = 1;
    result = 0;

Done:
    if (result != 0) ReleaseBuffers();
    m_Configuring = 0;
    return result;
}

ULONG CConvEffects::HeadphoneParam(DolbyHeadphone *Record, BOOLEAN Get) {
    if (Record == NULL || m_Data == NULL) return 1;
    if (Get) {
        *Record = m_Headphone;
        return 0;
    }
    m_Headphone.Enable = Record->Enable;
    m_Headphone.Room = Record->Room;
    if (m_Virtualizer != NULL && m_Headphone.Enable)
        m_Virtualizer->SetRoomAndMode(m_Headphone.Room, m_InputFormat.nSamplesPerSec);
    if (m_Headphone.Enable) {
        m_HeadphoneSelected = 1;
    } else if (m_VirtualSpeaker.Enable) {
        m_HeadphoneSelected = 0;
    }
    return 0;
}

ULONG CConvEffects::VirtualSpeakerParam(DolbyVirtualSpeaker *Record, BOOLEAN Get) {
    if (Record == NULL || m_Data == NULL) return 1;
    if (Get) {
        *Record = m_VirtualSpeaker;
        return 0;
    }
    m_VirtualSpeaker.Enable = Record->Enable;
    m_VirtualSpeaker.Mode = Record->Mode;
    if (m_Virtualizer != NULL && m_VirtualSpeaker.Enable)
        m_Virtualizer->SetRoomAndMode(m_VirtualSpeaker.Mode, m_InputFormat.nSamplesPerSec);
    if (m_VirtualSpeaker.Enable) {
        m_HeadphoneSelected = 0;
    } else if (m_Headphone.Enable) {
        m_HeadphoneSelected = 1;
    }
    return 0;
}

ULONG CConvEffects::MatrixDecoderParam(Pl2xParam *Record, BOOLEAN Get) {
    if (Record == NULL) return 1;
    if (Get) {
        *Record = m_Pl2x;
        return 0;
    }
    m_Pl2x = *Record;
    if (m_Decoder != NULL) {
        m_Decoder->Mode = m_Pl2x.Mode > kMaxMode ? kMaxMode : m_Pl2x.Mode;
        m_Decoder->Dimension = m_Pl2x.Dimension > kMaxDimension ? kMaxDimension : m_Pl2x.Dimension;
        m_Decoder->CentreWidth = m_Pl2x.CentreWidth > kMaxCentreWidth ? kMaxCentreWidth : m_Pl2x.CentreWidth;
        m_Decoder->Panorama = m_Pl2x.Panorama != 0 ? 1 : 0;
        // A fresh enable starts from silence rather than the decoder's last block.
        if (m_Decoder->PreviousEnable == 0 && m_Pl2x.Enable != 0) m_Decoder->ClearPlanesAndDelays();
        m_Decoder->PreviousEnable = LONG(m_Pl2x.Enable);
    }
    return 0;
}

ULONG CConvEffects::CalviraParam(ULONG *Value, BOOLEAN Get) {
    if (Value == NULL) return 1;
    if (Get) {
        *Value = m_Calvira;
        return 0;
    }
    if (m_Configuring || *Value != m_Calvira) {
        m_Calvira = *Value;
        if (m_LevelProcessor != NULL) m_LevelProcessor->SetAutomatic(m_Calvira);
    }
    return 0;
}

ULONG CConvEffects::ChannelLevelParam(ChannelLevelRecord *Record, BOOLEAN Get) {
    if (Record == NULL || Record->Selector > 1) return 1;
    ChannelLevelRecord &stored = m_Levels[Record->Selector];
    if (Get) {
        *Record = stored;
        return 0;
    }
    stored = *Record;
    if (Record->Selector == 0 && m_LevelProcessor != NULL) {
        for (ULONG c = 0; c < m_LevelProcessor->ChannelCount(); ++c)
            m_LevelProcessor->SetLevel(c, stored.Mute[c] ? 0.0f : stored.Value[c]);
        m_LevelProcessor->SetReference(m_LevelProcessor->Level(0));
    }
    return 0;
}

// The filter's data path.
void CConvEffects::Process(const void *Input, void *Output, ULONG Bytes) {
    if (Input == NULL || Output == NULL || Bytes == 0 || !m_Ready) return;
    // Staging moves 4 bytes a frame: a narrower format must not take more frames than the buffer holds.
    ULONG frameBytes = m_InputFormat.nBlockAlign;
    if (frameBytes < kStereoFrameBytes) frameBytes = kStereoFrameBytes;
    ULONG frames = Bytes / frameBytes;
    const UCHAR *in = static_cast<const UCHAR *>(Input);
    UCHAR *out = static_cast<UCHAR *>(Output);
    while (frames > 0) {
        ULONG m = kConvStepFrames - ULONG(m_Fill);
        if (m > frames) m = frames;
        // Input first: the two may be one buffer.
        RtlCopyMemory(&m_InputStaging[m_Fill * 2], in, m * kStereoFrameBytes);
        RtlCopyMemory(out, &m_OutputStaging[m_Fill * 2], m * kStereoFrameBytes);
        if (ULONG(m_Fill) + m == kConvStepFrames) Step();
        m_Fill = LONG((ULONG(m_Fill) + m) % kConvStepFrames);
        in += m * kStereoFrameBytes;
        out += m * kStereoFrameBytes;
        frames -= m;
    }
}

// DISPATCH_LEVEL.
void CConvEffects::Step() {
    const ChannelLevelRecord &trim = m_Levels[1];
    const float trimLeft = trim.Mute[0] ? 0.0f : trim.Value[0];
    const float trimRight = trim.Mute[1] ? 0.0f : trim.Value[1];
    for (ULONG i = 0; i < kConvStepFrames; ++i) {
        m_Channels[0][i] = float(m_InputStaging[2 * i]) * trimLeft;
        m_Channels[1][i] = float(m_InputStaging[2 * i + 1]) * trimRight;
    }
    for (ULONG c = 2; c < kConvChannels; ++c) RtlZeroMemory(m_Channels[c], kConvStepFrames * sizeof(float));

    if (m_Pl2x.Enable && m_Decoder != NULL) m_Decoder->Process(m_Channels, m_Channels);
    const UCHAR formOn = m_HeadphoneSelected ? m_Headphone.Enable : m_VirtualSpeaker.Enable;
    if (formOn && m_Virtualizer != NULL) m_Virtualizer->Process(m_Channels, kConvStepFrames, m_HeadphoneSelected != 0);
    if (m_LevelProcessor != NULL) m_LevelProcessor->Process(m_Channels, kConvStepFrames);

    for (ULONG i = 0; i < kConvStepFrames; ++i) {
        m_OutputStaging[2 * i] = ToSample(m_Channels[0][i]);
        m_OutputStaging[2 * i + 1] = ToSample(m_Channels[1][i]);
    }
}
