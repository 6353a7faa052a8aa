// What the four wave miniports (analog, digital, wave-in, converter) share when they check a
// stream's format or build the one PortCls proposes: the sizes of the KS format forms and the
// device's rates and widths.
#pragma once
#include <ks.h>
#include <ksmedia.h>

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
template <typename T>
T Smaller(T A, T B) {
    return A < B ? A : B;
}
