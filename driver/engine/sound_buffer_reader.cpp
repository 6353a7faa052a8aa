// The sound buffer's reading side: fetch source frames from the client stream into the work
// buffer, convert them to float32 on the 16-bit scale, resample by linear interpolation with the
// 16.16 step, place the channels on the engine's buses and keep what is left for the next block.
// Everything here runs on the render path at DISPATCH_LEVEL and allocates nothing.
#include <string.h>

#include "engine_records.h"
#include "sound_buffer.h"
#include "vector_lanes.h"
#include "voice_kernels.h"

namespace {

constexpr float kWideScale = 1.0f / 65536.0f;

// Per-width sample rules. Value: the copying-path value; Lerp: the interpolation of the native
// and stereo readers; RemapLerp: the remapped readers'; Half: what a channel split onto both
// rear channels gets.
struct Pcm8 {
    typedef UCHAR Sample;
    typedef LONG Value;
    static LONG Copy(UCHAR S) { return (LONG(S) - 128) * 256; }
    static LONG Lerp(UCHAR A, UCHAR B, ULONG F) {
        return ((LONG(A) - 128) * LONG(65536 - F) + LONG(F) * (LONG(B) - 128)) * 256 / 65536;
    }
    static LONG RemapLerp(UCHAR A, UCHAR B, ULONG F) { return Lerp(A, B, F); }
    static float Half(LONG V) { return float(V) * 0.5f; }
};

struct Pcm16 {
    typedef SHORT Sample;
    typedef LONG Value;
    static LONG Copy(SHORT S) { return S; }
    // Truncates toward zero.
    static LONG Lerp(SHORT A, SHORT B, ULONG F) { return (LONG(F) * B + LONG(65536 - F) * A) / 65536; }
    // Rounds toward minus infinity.
    static LONG RemapLerp(SHORT A, SHORT B, ULONG F) { return (LONG(F) * B + LONG(65536 - F) * A) >> 16; }
    static float Half(LONG V) { return float(V >> 1); }
};

struct Wide {
    typedef float Sample;
    typedef float Value;
    static float Copy(float S) { return S; }
    static float Lerp(float A, float B, ULONG F) { return (float(F) * B + float(65536 - F) * A) * kWideScale; }
    static float RemapLerp(float A, float B, ULONG F) { return Lerp(A, B, F); }
    static float Half(float V) { return V * 0.5f; }
};

template <class Policy>
typename Policy::Value ValueOf(const typename Policy::Sample *A, const typename Policy::Sample *B, ULONG F,
                               ULONG Channel) {
    return B != NULL ? Policy::Lerp(A[Channel], B[Channel], F) : Policy::Copy(A[Channel]);
}

// Engine channel o takes source channel Place[o].
const UCHAR kPlaceQuad[4] = {0, 1, 2, 3};
const UCHAR kPlace51[6] = {0, 1, 4, 5, 2, 3};
const UCHAR kPlace71[8] = {0, 1, 6, 7, 2, 3, 4, 5};
const UCHAR kPlace7[8] = {0, 1, 4, 5, 2, 3, 6, 6};

}  // namespace

// ---- Fetch and the common procedure -----------------------------------------------------------------

void CSoundBuffer::Fetch(ULONG Frames) {
    const ULONG needed = ((m_Step * Frames + m_Fraction) >> 16) + SOUND_BUFFER_GUARD_FRAMES;
    if (m_FramesHeld >= needed) return;
    const ULONG channels = m_Format.Format.nChannels;
    const ULONG bits = m_Format.Format.wBitsPerSample;
    const ULONG count = needed - m_FramesHeld;
    PUCHAR target = m_WorkBuffer + m_FramesHeld * BytesPerHeldFrame();
    if (m_Source != NULL) {
        m_Source->ReadFrames(target, count);
    } else {
        RtlZeroMemory(target, count * channels * (bits / 8));
    }
    const ULONG samples = count * channels;
    if (bits == 24) {
        // From the last sample back, so that no 3-byte sample is overwritten before it is read.
        // The last sample's word takes one byte beyond the fetch, still inside the work buffer.
        for (ULONG j = samples; j-- > 0;) {
            LONG word;
            memcpy(&word, target + j * 3, sizeof(word));
            const float value = float(LONG(ULONG(word) << 8)) * kWideScale;
            memcpy(target + j * 4, &value, sizeof(value));
        }
    } else if (bits == 32) {
        for (ULONG j = 0; j < samples; ++j) {
            LONG sample;
            memcpy(&sample, target + j * 4, sizeof(sample));
            const float value = float(sample) * kWideScale;
            memcpy(target + j * 4, &value, sizeof(value));
        }
    }
    m_FramesHeld = needed;
}

void CSoundBuffer::Consume(ULONG Consumed) {
    const ULONG frameBytes = BytesPerHeldFrame();
    m_FramesHeld -= Consumed;
    if (m_FramesHeld != 0 && Consumed != 0)
        memmove(m_WorkBuffer, m_WorkBuffer + Consumed * frameBytes, m_FramesHeld * frameBytes);
}

template <class Sample, class Emit>
void CSoundBuffer::Resample(ULONG Frames, Emit Fn) {
    Fetch(Frames);
    const ULONG channels = m_Format.Format.nChannels;
    const Sample *held = reinterpret_cast<const Sample *>(m_WorkBuffer);
    ULONG consumed;
    if (m_Fraction == 0 && m_Step == SOUND_BUFFER_STEP_UNITY) {
        for (ULONG i = 0; i < Frames; ++i) Fn(i, held + i * channels, static_cast<const Sample *>(NULL), 0UL);
        consumed = Frames;
    } else {
        ULONG position = m_Fraction;
        for (ULONG i = 0; i < Frames; ++i) {
            const ULONG k = position >> 16;
            Fn(i, held + k * channels, held + (k + 1) * channels, position & 0xFFFF);
            position += m_Step;
        }
        m_Fraction = position & 0xFFFF;
        consumed = position >> 16;
    }
    Consume(consumed);
}

// ---- Mono and stereo readers ------------------------------------------------------------------------

// One template per reader shape; the format's policy gives the sample width and its rules.
template <class Policy>
void CSoundBuffer::ReadMonoAs(PFLOAT Output, ULONG Frames) {
    typedef typename Policy::Sample Sample;
    Resample<Sample>(Frames, [&](ULONG i, const Sample *a, const Sample *b, ULONG f) {
        Output[i] = float(ValueOf<Policy>(a, b, f, 0));
    });
}

template <class Policy>
void CSoundBuffer::ReadStereoToMono16As(PSHORT Output, ULONG Frames) {
    typedef typename Policy::Sample Sample;
    Resample<Sample>(Frames, [&](ULONG i, const Sample *a, const Sample *b, ULONG f) {
        Output[i] = SHORT((ValueOf<Policy>(a, b, f, 0) + ValueOf<Policy>(a, b, f, 1)) / 2);
    });
}

template <class Policy>
void CSoundBuffer::ReadStereoAs(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    typedef typename Policy::Sample Sample;
    Resample<Sample>(Frames, [&](ULONG i, const Sample *a, const Sample *b, ULONG f) {
        const float left = float(ValueOf<Policy>(a, b, f, 0));
        const float right = float(ValueOf<Policy>(a, b, f, 1));
        Left[i] = left;
        Right[i] = right;
        Mid[i] = (left + right) * 0.5f;
    });
}

void CSoundBuffer::ReadMono8(PFLOAT Output, ULONG Frames) {
    ReadMonoAs<Pcm8>(Output, Frames);
}

// The common procedure with the interpolation in lanes (voice_kernels.h), the same values. The
// work buffer holds the guard and the spare frames past the last output's frame.
static_assert(SOUND_BUFFER_GUARD_FRAMES + SOUND_BUFFER_SPARE_FRAMES >= kLerpMono16ReadAhead,
              "the interpolation's window stays in the work buffer");
void CSoundBuffer::ReadMono16(PFLOAT Output, ULONG Frames) {
    if (m_Fraction == 0 && m_Step == SOUND_BUFFER_STEP_UNITY) {
        ReadMonoAs<Pcm16>(Output, Frames);
        return;
    }
    Fetch(Frames);
    const ULONG position = LerpMono16(WideLanesAvailable() ? 8 : 4, reinterpret_cast<const SHORT *>(m_WorkBuffer),
                                      m_Fraction, m_Step, Frames, Output);
    m_Fraction = position & 0xFFFF;
    Consume(position >> 16);
}

void CSoundBuffer::ReadMonoWide(PFLOAT Output, ULONG Frames, BOOLEAN) {
    ReadMonoAs<Wide>(Output, Frames);
}

void CSoundBuffer::ReadStereo8ToMono16(PSHORT Output, ULONG Frames) {
    ReadStereoToMono16As<Pcm8>(Output, Frames);
}

void CSoundBuffer::ReadStereo16ToMono16(PSHORT Output, ULONG Frames) {
    ReadStereoToMono16As<Pcm16>(Output, Frames);
}

void CSoundBuffer::ReadStereo8(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    ReadStereoAs<Pcm8>(Mid, Left, Right, Frames);
}

void CSoundBuffer::ReadStereo16(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    ReadStereoAs<Pcm16>(Mid, Left, Right, Frames);
}

void CSoundBuffer::ReadStereoWide(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames, BOOLEAN) {
    ReadStereoAs<Wide>(Mid, Left, Right, Frames);
}

// ---- Multichannel readers ---------------------------------------------------------------------------

template <class Policy>
void CSoundBuffer::ReadNative(PFLOAT *Channels, ULONG Frames) {
    const ULONG channels = m_Format.Format.nChannels;
    const UCHAR *place = channels == 4 ? kPlaceQuad : channels == 6 ? kPlace51 : channels == 7 ? kPlace7 : kPlace71;
    const ULONG outputs = channels == 4 ? 4 : channels == 6 ? 6 : 8;
    typedef typename Policy::Sample Sample;
    Resample<Sample>(Frames, [&](ULONG i, const Sample *a, const Sample *b, ULONG f) {
        for (ULONG o = 0; o < outputs; ++o) Channels[o][i] = float(ValueOf<Policy>(a, b, f, place[o]));
    });
}

template <class Policy>
void CSoundBuffer::ReadRemapped(PFLOAT *Channels, ULONG Frames) {
    // The map has an entry for six source channels; any further channel has no place.
    const ULONG channels =
        m_Format.Format.nChannels < SOUND_BUFFER_MAP_ENTRIES ? m_Format.Format.nChannels : SOUND_BUFFER_MAP_ENTRIES;
    typedef typename Policy::Sample Sample;
    Resample<Sample>(Frames, [&](ULONG i, const Sample *a, const Sample *b, ULONG f) {
        for (ULONG c = 0; c < channels; ++c) {
            const typename Policy::Value v = b != NULL ? Policy::RemapLerp(a[c], b[c], f) : Policy::Copy(a[c]);
            const LONG m = m_ChannelMap[c];
            if (m >= 0) {
                Channels[m][i] = float(v);
            } else {
                const float half = Policy::Half(v);
                Channels[2][i] = half;
                Channels[3][i] = half;
            }
        }
    });
}

void CSoundBuffer::ReadQuad16(PFLOAT *Channels, ULONG Frames) {
    ReadNative<Pcm16>(Channels, Frames);
}
void CSoundBuffer::Read51_16(PFLOAT *Channels, ULONG Frames) {
    ReadNative<Pcm16>(Channels, Frames);
}
void CSoundBuffer::Read71_16(PFLOAT *Channels, ULONG Frames) {
    ReadNative<Pcm16>(Channels, Frames);
}
void CSoundBuffer::ReadRemapped16(PFLOAT *Channels, ULONG Frames) {
    ReadRemapped<Pcm16>(Channels, Frames);
}
void CSoundBuffer::ReadQuadWide(PFLOAT *Channels, ULONG Frames, BOOLEAN) {
    ReadNative<Wide>(Channels, Frames);
}
void CSoundBuffer::Read51Wide(PFLOAT *Channels, ULONG Frames, BOOLEAN) {
    ReadNative<Wide>(Channels, Frames);
}
void CSoundBuffer::Read71Wide(PFLOAT *Channels, ULONG Frames, BOOLEAN) {
    ReadNative<Wide>(Channels, Frames);
}
void CSoundBuffer::ReadRemappedWide(PFLOAT *Channels, ULONG Frames, BOOLEAN) {
    ReadRemapped<Wide>(Channels, Frames);
}

void CSoundBuffer::ClearChannel(PFLOAT Array, ULONG Index, ULONG Count) {
    for (ULONG i = 0; i < Count; ++i) Array[Index + i] = 0.0f;
}

void CSoundBuffer::SplitStereoPairs(const SHORT *Pairs, ULONG Stride, PFLOAT Left, PFLOAT Right, ULONG Count,
                                    ULONG Index) {
    const ULONG wordStride = Stride / 2;
    for (ULONG i = 0; i < Count; ++i) {
        ULONG word;
        memcpy(&word, Pairs + SIZE_T(i) * wordStride * 2, sizeof(word));
        Left[Index + i] = float(SHORT(word & 0xFFFF));
        Right[Index + i] = float(LONG(word) >> 16);
    }
}

// ---- Channel map ------------------------------------------------------------------------------------

void CSoundBuffer::BuildChannelMap() {
    const ULONG channels = m_Format.Format.nChannels;
    if (channels >= SOUND_BUFFER_MAP_ENTRIES) return;
    const ULONG mask = m_Format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? m_Format.dwChannelMask : 0;
    if (mask == 0) {
        static const LONG kByCount[6][5] = {
            {0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 1, 4, 0, 0}, {0, 1, 2, 3, 0}, {0, 1, 4, 2, 3},
        };
        // Three channels without a mask: front left, front right, centre, as the mask would say.
        for (ULONG c = 0; c < channels; ++c) m_ChannelMap[c] = kByCount[channels][c];
        return;
    }
    ULONG c = 0;
    for (ULONG bit = 0; bit < 18 && c < channels; ++bit) {
        if (!(mask & (1UL << bit))) continue;
        LONG engine;
        switch (1UL << bit) {
            case SPEAKER_FRONT_LEFT:
                engine = 0;
                break;
            case SPEAKER_FRONT_RIGHT:
                engine = 1;
                break;
            case SPEAKER_FRONT_CENTER:
                engine = 4;
                break;
            case SPEAKER_LOW_FREQUENCY:
                engine = 5;
                break;
            case SPEAKER_BACK_LEFT:
                engine = 2;
                break;
            case SPEAKER_BACK_RIGHT:
                engine = 3;
                break;
            case SPEAKER_SIDE_LEFT:
                engine = 2;
                break;
            case SPEAKER_SIDE_RIGHT:
                engine = 3;
                break;
            default:
                engine = -1;
                break;
        }
        m_ChannelMap[c++] = engine;
    }
}

// ---- Entry points -----------------------------------------------------------------------------------

void CSoundBuffer::DispatchBlock(PVOID Output, ULONG Offset, ULONG Frames) {
    const ULONG channels = m_Format.Format.nChannels;
    const ULONG bits = m_Format.Format.wBitsPerSample;
    const BOOLEAN wide = bits == 24 || bits == 32;
    if (channels == 1) {
        PFLOAT mono = static_cast<PFLOAT>(Output) + Offset;
        if (bits == 8) {
            ReadMono8(mono, Frames);
        } else if (bits == 16) {
            ReadMono16(mono, Frames);
        } else if (wide) {
            ReadMonoWide(mono, Frames, bits == 24);
        }
        return;
    }
    if (m_LayoutNative && channels == 2) return;  // read through ReadStereo

    PFLOAT outputs[kEngineChannels];
    const ULONG mixChannels =
        m_MixFormat.Format.nChannels < kEngineChannels ? m_MixFormat.Format.nChannels : kEngineChannels;
    PFLOAT *given = static_cast<PFLOAT *>(Output);
    for (ULONG c = 0; c < mixChannels; ++c) outputs[c] = given[c] + Offset;

    if (m_LayoutNative) {
        if (bits == 16) {
            if (channels == 4) {
                ReadQuad16(outputs, Frames);
            } else if (channels == 6) {
                Read51_16(outputs, Frames);
            } else {
                Read71_16(outputs, Frames);
            }
        } else if (wide) {
            if (channels == 4) {
                ReadQuadWide(outputs, Frames, bits == 24);
            } else if (channels == 6) {
                Read51Wide(outputs, Frames, bits == 24);
            } else {
                Read71Wide(outputs, Frames, bits == 24);
            }
        } else if (bits == 8) {
            // No reader of its own: the same placement with the 8-bit scale, so the stream is
            // still consumed and heard.
            ReadNative<Pcm8>(outputs, Frames);
        }
    } else if (bits == 16) {
        ReadRemapped16(outputs, Frames);
    } else if (wide) {
        ReadRemappedWide(outputs, Frames, bits == 24);
    } else if (bits == 8) {
        ReadRemapped<Pcm8>(outputs, Frames);
    }
}

void CSoundBuffer::DispatchStereo(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    const ULONG bits = m_Format.Format.wBitsPerSample;
    if (bits == 8) {
        ReadStereo8(Mid, Left, Right, Frames);
    } else if (bits == 16) {
        ReadStereo16(Mid, Left, Right, Frames);
    } else if (bits == 24 || bits == 32) {
        ReadStereoWide(Mid, Left, Right, Frames, bits == 24);
    }
}

// DISPATCH_LEVEL. A read longer than one block goes in blocks: the work buffer holds what one
// block can need.
NTSTATUS CSoundBuffer::ReadBlock(PVOID Output, ULONG Frames) {
    m_FramesRequested = Frames;
    if (m_StepDirty) UpdateStep();
    if (m_WorkBuffer == NULL || Output == NULL) return STATUS_SUCCESS;
    for (ULONG done = 0; done < Frames;) {
        const ULONG chunk = Frames - done < m_BlockFrames ? Frames - done : m_BlockFrames;
        DispatchBlock(Output, done, chunk);
        done += chunk;
    }
    if (m_ReverbSend != NULL) FeedReverbSend(Output);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL.
NTSTATUS CSoundBuffer::ReadStereo(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    m_FramesRequested = Frames;
    if (m_StepDirty) UpdateStep();
    if (m_WorkBuffer == NULL) return STATUS_SUCCESS;
    for (ULONG done = 0; done < Frames;) {
        const ULONG chunk = Frames - done < m_BlockFrames ? Frames - done : m_BlockFrames;
        DispatchStereo(Mid + done, Left + done, Right + done, chunk);
        done += chunk;
    }
    if (m_ReverbSend != NULL) FeedReverbSend(Mid);
    return STATUS_SUCCESS;
}
