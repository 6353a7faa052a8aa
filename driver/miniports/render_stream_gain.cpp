// The level-to-gain conversions and the text helper; any IRQL, no allocation.
#include "render_stream_gain.h"

namespace {
const LONG kSilenceLevel = -0x640000;  // -100 dB
}

// min(0xFFFFFF, round(2^24 x 10^(-i/20))).
const ULONG DbGainTable[101] = {
    16777215, 14952709, 13326616, 11877359, 10585708, 9434522, 8408526, 7494107, 6679130, 5952781, 5305422, 4728462,
    4214246,  3755951,  3347495,  2983458,  2659010,  2369845, 2112126, 1882435, 1677722, 1495271, 1332662, 1187736,
    1058571,  943452,   840853,   749411,   667913,   595278,  530542,  472846,  421425,  375595,  334749,  298346,
    265901,   236984,   211213,   188243,   167772,   149527,  133266,  118774,  105857,  94345,   84085,   74941,
    66791,    59528,    53054,    47285,    42142,    37560,   33475,   29835,   26590,   23698,   21121,   18824,
    16777,    14953,    13327,    11877,    10586,    9435,    8409,    7494,    6679,    5953,    5305,    4728,
    4214,     3756,     3347,     2983,     2659,     2370,    2112,    1882,    1678,    1495,    1333,    1188,
    1059,     943,      841,      749,      668,      595,     531,     473,     421,     376,     335,     298,
    266,      237,      211,      188,      0,
};

namespace {

// The interpolated table gain of an attenuation S (16.16 dB, 0 < S < 100 dB), limited to 0xFFFF.
ULONG AttenuationGain(ULONG S) {
    const ULONG index = S >> 16;
    const ULONG fraction = (S - (index << 16)) >> 8;
    const ULONG gain = (DbGainTable[index] * (256 - fraction) + DbGainTable[index + 1] * fraction) >> 16;
    return gain > 0xFFFF ? 0xFFFF : gain;
}

}  // namespace

ULONG DbToLinearGain16(LONG LevelA, LONG LevelB) {
    const LONGLONG sum = LONGLONG(LevelA) + LevelB;
    if (LevelA <= kSilenceLevel || LevelB <= kSilenceLevel || sum <= kSilenceLevel) return 0;
    if (sum >= 0) return 0xFFFF;
    return AttenuationGain(ULONG(-sum));
}

float DbToLinearFloat(LONG Level) {
    if (Level >= 0) return 1.0f;
    if (Level <= kSilenceLevel) return 0.0f;
    return float(AttenuationGain(ULONG(-Level))) * 65536.0f / 4294967040.0f;
}

NTSTATUS WidenAnsiString(PCSTR Text, PWSTR Buffer, ULONG BufferBytes) {
    if (Text == NULL || Buffer == NULL) return STATUS_UNSUCCESSFUL;
    ULONG length = 0;
    while (Text[length] != 0) ++length;
    if (ULONGLONG(BufferBytes) < 2 * (ULONGLONG(length) + 1)) return STATUS_UNSUCCESSFUL;
    RtlZeroMemory(Buffer, BufferBytes);
    for (ULONG i = 0; i < length; ++i) Buffer[i] = WCHAR(UCHAR(Text[i]));
    return STATUS_SUCCESS;
}
