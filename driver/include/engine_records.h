// The records the effects filter's interfaces carry into the engine parameter block, and the
// channel, band and meter counts they are sized by.
#pragma once
#include <ntdef.h>

constexpr ULONG kEngineChannels = 8;
constexpr ULONG kEngineEqBands = 10;
constexpr ULONG kEngineMeters = 10;
constexpr LONG kEngineMeterFloor = -96 * 65536;  // -96 dB in 16.16

// The matrix decoder's record.
struct Pl2xParam {
    ULONG Enable;
    ULONG Mode;
    ULONG Dimension;
    ULONG CentreWidth;
    ULONG Panorama;
};

// The Neo decoder's record.
struct NeoParam {
    ULONG Switch;
    ULONG Mode;
    float CentreGain;
    ULONG Dimension;
};

// The upmix nodes' record.
struct UpmixParam {
    ULONG Enable;  // the "Dual2D" switch
    ULONG Dimension;
    ULONG CentreWidth;
};

// Copied out whole by the engine-version query: NUL-terminated texts.
struct EngineVersionRecord {
    char EngineVersion[20];
    char Notice[40];
    char Platform[20];
    char ComponentVersion[4][12];
};
static_assert(sizeof(EngineVersionRecord) == 128, "engine version record is 128 bytes");
