// CRC of the AC-3 syncframe: generator x^16 + x^15 + x^2 + 1, zero start, words most
// significant bit first. Both tables are built from the generator at compile time.
#pragma once

#include <ntdef.h>

namespace ac3 {

constexpr USHORT kCrcGenerator = 0x8005;

struct CrcTables {
    USHORT forward[256];  // remainder of (byte x^16) for each byte value
    UCHAR inverse[256];   // byte value whose forward entry has this low byte
};

constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i << 8;
        for (int b = 0; b < 8; ++b) {
            r = ((r & 0x8000) ? ((r << 1) ^ kCrcGenerator) : (r << 1)) & 0xFFFF;
        }
        t.forward[i] = static_cast<USHORT>(r);
    }
    for (unsigned i = 0; i < 256; ++i) {
        t.inverse[t.forward[i] & 0xFF] = static_cast<UCHAR>(i);
    }
    return t;
}

inline constexpr CrcTables kCrc = MakeCrcTables();

// The backward pass needs the low byte of the forward entries to name the entry uniquely.
constexpr bool CrcLowBytesUnique() {
    for (unsigned i = 0; i < 256; ++i) {
        if (kCrc.inverse[kCrc.forward[i] & 0xFF] != i) {
            return false;
        }
    }
    return true;
}
static_assert(CrcLowBytesUnique(), "CRC generator does not allow a backward table");

// Forward CRC over count 16-bit words, starting from state crc.
inline USHORT CrcForward(USHORT crc, const USHORT *words, ULONG count) {
    for (ULONG i = 0; i < count; ++i) {
        const UCHAR bytes[2] = {static_cast<UCHAR>(words[i] >> 8), static_cast<UCHAR>(words[i])};
        for (UCHAR byte : bytes) {
            crc = static_cast<USHORT>((crc << 8) ^ kCrc.forward[(crc >> 8) ^ byte]);
        }
    }
    return crc;
}

// Runs the CRC backwards over count words ending at words[count - 1]: returns the state that,
// run forward over the same words, ends in crc.
inline USHORT CrcBackward(USHORT crc, const USHORT *words, ULONG count) {
    for (ULONG i = count; i-- > 0;) {
        const UCHAR bytes[2] = {static_cast<UCHAR>(words[i]), static_cast<UCHAR>(words[i] >> 8)};
        for (UCHAR byte : bytes) {
            const UCHAR index = kCrc.inverse[crc & 0xFF];
            crc = static_cast<USHORT>((((index ^ byte) & 0xFF) << 8) | ((crc ^ kCrc.forward[index]) >> 8));
        }
    }
    return crc;
}

}  // namespace ac3
