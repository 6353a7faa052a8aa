#include "gain_conversions.h"

namespace {

constexpr LONG kMinDecibel = -100;
constexpr LONG kMaxDecibel = 23;
constexpr USHORT kMaxDecibelGain = 14464;

// round(2^18 x 10^(d / 20)) for every whole decibel d from -100 to +23; -100 dB is silence.
constexpr ULONG kDecibelTable[kMaxDecibel - kMinDecibel + 1] = {
    0,       3,       3,       4,       4,       5,       5,       6,      7,       7,       8,       9,       10,
    12,      13,      15,      17,      19,      21,      23,      26,     29,      33,      37,      42,      47,
    52,      59,      66,      74,      83,      93,      104,     117,    131,     147,     165,     186,     208,
    234,     262,     294,     330,     370,     415,     466,     523,    587,     658,     739,     829,     930,
    1044,    1171,    1314,    1474,    1654,    1856,    2082,    2336,   2621,    2941,    3300,    3703,    4155,
    4662,    5230,    5869,    6585,    7388,    8290,    9301,    10436,  11710,   13138,   14741,   16540,   18558,
    20823,   23364,   26214,   29413,   33002,   37029,   41547,   46617,  52305,   58687,   65848,   73882,   82897,
    93012,   104361,  117095,  131383,  147414,  165402,  185584,  208228, 233636,  262144,  294130,  330020,  370288,
    415470,  466165,  523046,  586867,  658476,  738822,  828972,  930122, 1043614, 1170954, 1313832, 1474144, 1654017,
    1855837, 2082284, 2336361, 2621440, 2941304, 3300197, 3702882,
};

}  // namespace

USHORT DecibelToGain(LONG Decibels) {
    if (Decibels <= kMinDecibel * 65536) return 0;
    if (Decibels >= kMaxDecibel * 65536) return kMaxDecibelGain;
    const LONG whole = Decibels >> 16;                            // rounds towards minus infinity
    const ULONG fraction = ULONG(Decibels - whole * 65536) >> 8;  // 0 to 255 steps of 1/256 dB
    const ULONG *entry = &kDecibelTable[whole - kMinDecibel];
    const ULONG gain = (entry[0] * (256 - fraction) + entry[1] * fraction) >> 16;
    return USHORT(gain > 32767 ? 32767 : gain);
}

SHORT FloatToSample16(float Value) {
    if (Value >= 32767.0f) return 32767;
    if (Value <= -32768.0f) return -32768;
    // In double: v + 0.5 is exact there, so values just below one half do not round up.
    const double v = Value;
    return SHORT(v >= 0.0 ? LONG(v + 0.5) : LONG(v - 0.5));
}
