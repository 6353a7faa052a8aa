// The output stream's last steps: float planes (16-bit scale) into interleaved device samples,
// and the output-tap input added into the converted frames. Any IRQL; no allocation.
#pragma once
#include <wdm.h>

// Output width codes of the engine.
enum : ULONG {
    kOutputWidth16 = 0,           // 16-bit little-endian
    kOutputWidth24Packed = 1,     // 3 bytes little-endian
    kOutputWidth32Left = 2,       // 32-bit container, 24-bit value in the upper three bytes
    kOutputWidth32Right = 3,      // 32-bit container, 24-bit value in the lower three bytes
    kOutputWidth32Container = 4,  // a 32-bit container the format set-up accepts; converted as code 2
    kOutputWidthFloat = 5,        // 32-bit float, full scale 1.0
};

// Bytes of one sample in the width.
ULONG OutputSampleBytes(ULONG WidthCode);

// The single-sample rules.
SHORT ConvertSample16(float Value);
LONG ConvertSample24(float Value);  // the 24-bit value, -8388608..8388607
float ConvertSampleFloat(float Value);

// Output channel j of frame First + i comes from Staging[ChannelMap[j]][First + i]; Count frames
// of Channels samples each are written interleaved from Destination on.
void ConvertOutput(const PFLOAT *Staging, const ULONG *ChannelMap, ULONG Channels, ULONG WidthCode, ULONG First,
                   ULONG Count, PUCHAR Destination);

// Adds Left[j] and Right[j] into output channels 0 and 1 of frame j of the Count frames at
// Destination, saturating: 16-bit values (SHORT arrays) for width code 0, 32-bit values (LONG
// arrays) otherwise. Sums are limited to the 16-bit range, to the 24-bit range for the packed
// form, else to -2147483647..2147483647.
void AddOutputTap(PUCHAR Destination, ULONG Channels, ULONG WidthCode, const void *Left, const void *Right,
                  ULONG Count);
