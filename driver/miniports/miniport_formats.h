// What the four wave miniports (analog, digital, wave-in, converter) share when they check a
// stream's format or build the one PortCls proposes: the sizes of the KS format forms and the
// device's rates and widths.
#pragma once
#include <ks.h>
#include <ksmedia.h>
#include <portcls.h>

const ULONG kWaveFormatOffset = sizeof(KSDATAFORMAT);
const ULONG kPlainFormatSize = sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX);     // 82
const ULONG kExtensibleFormatSize = sizeof(KSDATAFORMAT_WAVEFORMATEXTENSIBLE);  // 104
const ULONG kDsoundFormatSize = sizeof(KSDATAFORMAT_DSOUND);                    // 90
const ULONG kDsoundExtensibleSize = KSDATAFORMAT_DSOUND_EXTENSIBLE_SIZE;        // 112
const USHORT kWaveFormatAc3Spdif = 0x92;

inline bool IsCompressed(const GUID &SubFormat) {
    return IsEqualGUIDAligned(SubFormat, KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF) ||
           IsEqualGUIDAligned(SubFormat, KSDATAFORMAT_SUBTYPE_WMA_SPDIF);
}
inline bool IsDeviceRate(ULONG Rate) {
    return Rate == 44100 || Rate == 48000 || Rate == 96000 || Rate == 192000;
}
inline bool IsWideSample(ULONG Bits) {
    return Bits == 16 || Bits == 24 || Bits == 32;
}
// The device's own stereo (a device rate, 16 to 32 bits, two channels): every capture's format and
// every compressed stream's.
inline bool IsDeviceStereo(const WAVEFORMATEX *Format) {
    return IsDeviceRate(Format->nSamplesPerSec) && IsWideSample(Format->wBitsPerSample) && Format->nChannels == 2;
}
// The PCM a multichannel wave miniport opens a stream with: a capture only in the device's stereo;
// a playback at 100 Hz to 192 kHz in one to eight channels, 8-bit only in the layouts of 1, 2, 3, 5
// and 7 channels.
inline bool IsAcceptedPcm(BOOLEAN Capture, const WAVEFORMATEX *Format) {
    if (Capture) return IsDeviceStereo(Format);
    const ULONG rate = Format->nSamplesPerSec;
    const ULONG bits = Format->wBitsPerSample;
    const ULONG channels = Format->nChannels;
    const bool eightBitLayout = channels == 1 || channels == 2 || channels == 3 || channels == 5 || channels == 7;
    return rate >= 100 && rate <= 192000 && channels >= 1 && channels <= 8 &&
           (IsWideSample(bits) || (bits == 8 && eightBitLayout));
}
template <typename T>
T Smaller(T A, T B) {
    return A < B ? A : B;
}

// The WAVEFORMATEX inside a stream's KS format, found by the format's size (plain, extensible or
// the DirectSound form); NULL for any other size.
inline PWAVEFORMATEX LocateWaveFormat(PKSDATAFORMAT Format) {
    const ULONG size = Format->FormatSize;
    if (size == kPlainFormatSize || size == kExtensibleFormatSize)
        return reinterpret_cast<PWAVEFORMATEX>(reinterpret_cast<PUCHAR>(Format) + kWaveFormatOffset);
    if (size == kDsoundFormatSize) return &reinterpret_cast<PKSDATAFORMAT_DSOUND>(Format)->BufferDesc.WaveFormatEx;
    return NULL;
}

// The format the stereo PCM devices (wave-in, converter) propose for a client's audio range: the
// smaller of the two ranges' highest rate and width, extensible, or the DirectSound form (90
// bytes with a plain WAVEFORMATEX before Vista). OutputBufferLength 0 asks for the size only.
NTSTATUS IntersectStereoPcm(PKSDATARANGE ClientRange, PKSDATARANGE MyRange, ULONG OutputBufferLength,
                            PVOID ResultantFormat, PULONG ResultantFormatLength, BOOLEAN Vista);

// What the multichannel devices (analog, digital) accept of a client's range against their own:
// PCM, a wildcard or a compressed S/PDIF sub-format, an audio or wildcard major format, the
// WAVEFORMATEX, wildcard or DirectSound specifier. Only an audio range of ours carries the limits: a
// bridge's plain range never meets a client's. STATUS_NO_MATCH for anything else.
NTSTATUS MatchClientRange(PKSDATARANGE ClientRange, PKSDATARANGE MyRange, bool *Compressed, bool *Dsound);

// The format the multichannel devices propose for a client's range.
struct MultichannelProposal {
    bool Dsound;  // behind a DirectSound header, else behind the client's KS header
    const GUID *SubFormat;
    ULONG Channels;
    ULONG ChannelMask;
    ULONG Bits;       // of the format
    ULONG BlockBits;  // what the block and sample size are sized by: the width the stream will have
};
// The speakers a multichannel proposal names for its channel count: stereo, quad, 5.1 or 7.1 with
// side speakers; none for compressed data.
inline ULONG ProposalChannelMask(bool Compressed, ULONG Channels) {
    if (Compressed) return 0;
    if (Channels == 4) return KSAUDIO_SPEAKER_QUAD;
    if (Channels == 6) return KSAUDIO_SPEAKER_5POINT1;
    if (Channels == 8) return KSAUDIO_SPEAKER_7POINT1_SURROUND;
    return KSAUDIO_SPEAKER_STEREO;
}
// The smaller of the two ranges' highest rate, channels and width; a client range without audio
// limits (a plain KSDATARANGE) takes ours. MyRange is an audio range (MatchClientRange).
void SharedRangeLimits(PKSDATARANGE ClientRange, PKSDATARANGE MyRange, ULONG *Rate, ULONG *Channels, ULONG *Width);
// Writes the proposal at Rate into Result, which holds its form (kDsoundExtensibleSize or
// kExtensibleFormatSize bytes); returns its KS header.
PKSDATAFORMAT WriteMultichannelProposal(PVOID Result, PKSDATARANGE ClientRange, ULONG Rate,
                                        const MultichannelProposal &Proposal);

// A stream's byte position in Format, turned into 100-ns units.
inline NTSTATUS BytePositionToTime(const WAVEFORMATEX &Format, PLONGLONG Position) {
    const ULONG frameBytes = ULONG(Format.wBitsPerSample / 8) * Format.nChannels;
    if (Position == NULL || frameBytes == 0 || Format.nSamplesPerSec == 0) return STATUS_INVALID_PARAMETER;
    const LONGLONG unitsPerByte = LONGLONG(ULONG(10000000) / frameBytes);
    *Position = unitsPerByte * *Position / LONGLONG(Format.nSamplesPerSec);
    return STATUS_SUCCESS;
}

// The bytes of Ms milliseconds of whole frames in Format: a stream's framing size.
inline ULONG FramingBytes(const WAVEFORMATEX &Format, ULONG Ms) {
    return ULONG(Format.wBitsPerSample / 8) * (Format.nSamplesPerSec * Ms / 1000) * Format.nChannels;
}

// The byte that fills silence in Format: unsigned 8-bit samples rest at 0x80.
inline UCHAR SilenceByte(const WAVEFORMATEX &Format) {
    return Format.wBitsPerSample == 8 ? 0x80 : 0;
}

// Whether Bytes at Pointer lie inside the Size bytes at Base (Base NULL: nothing does).
inline bool InsideBlock(const UCHAR *Base, ULONG Size, const UCHAR *Pointer, ULONG Bytes) {
    return Base != NULL && Pointer >= Base && Pointer <= Base + Size && Bytes <= ULONG(Base + Size - Pointer);
}
