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

}  // namespace testnodes
