// The wave formats tests ask streams and channels for.
#pragma once
#include <ks.h>
#include <ksmedia.h>
#include <mmreg.h>

namespace testnodes {

// Integer PCM (or tag) of channels at rate, bits a sample, frames packed.
inline WAVEFORMATEX Pcm(ULONG rate, USHORT bits, USHORT channels, USHORT tag = WAVE_FORMAT_PCM) {
    WAVEFORMATEX f = {};
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = USHORT(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// The same as a stream's plain KS format (82 bytes, PCM sub-format, WAVEFORMATEX specifier).
inline KSDATAFORMAT_WAVEFORMATEX KsPcm(ULONG rate, USHORT bits, USHORT channels, USHORT tag = WAVE_FORMAT_PCM) {
    KSDATAFORMAT_WAVEFORMATEX f = {};
    f.DataFormat.FormatSize = sizeof(f);
    f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    f.WaveFormatEx = Pcm(rate, bits, channels, tag);
    return f;
}

// The extensible KS format (the whole record's size) of a sub-format, its valid bits and speakers.
inline KSDATAFORMAT_WAVEFORMATEXTENSIBLE KsExtensible(ULONG rate, USHORT bits, USHORT channels, ULONG channelMask,
                                                      USHORT validBits, const GUID &sub = KSDATAFORMAT_SUBTYPE_PCM) {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = {};
    f.DataFormat.FormatSize = sizeof(f);
    f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    f.DataFormat.SubFormat = sub;
    f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    f.WaveFormatExt.Format = Pcm(rate, bits, channels, WAVE_FORMAT_EXTENSIBLE);
    f.WaveFormatExt.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.WaveFormatExt.Samples.wValidBitsPerSample = validBits;
    f.WaveFormatExt.dwChannelMask = channelMask;
    f.WaveFormatExt.SubFormat = sub;
    return f;
}

// What a client opens a render pin with, in the extensible record's room: the plain format up to
// two channels, the extensible one beyond.
inline KSDATAFORMAT_WAVEFORMATEXTENSIBLE KsStreamFormat(ULONG rate, USHORT bits, USHORT channels, ULONG channelMask,
                                                        USHORT validBits) {
    if (channels > 2) return KsExtensible(rate, bits, channels, channelMask, validBits);
    const KSDATAFORMAT_WAVEFORMATEX plain = KsPcm(rate, bits, channels);
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = {};
    f.DataFormat = plain.DataFormat;
    f.WaveFormatExt.Format = plain.WaveFormatEx;
    return f;
}

}  // namespace testnodes
