// The working parameters of the environment reverb and the EAX environment presets.
#pragma once
#include <wdm.h>

// 17 words; bit i of a dirty mask marks word i.
struct ReverbParamBlock {
    LONG Room;                // millibels
    LONG RoomHF;              // millibels
    float RoomRolloffFactor;  //
    float DecayTime;          // seconds
    float DecayHFRatio;       //
    float DecayHFLimit;       // 20.0 after a reset; 2.0 in the presets
    LONG Reflections;         // millibels
    float ReflectionsDelay;   // seconds
    LONG Reverb;              // millibels
    float ReverbDelay;        // seconds
    float EnvironmentSize;    // metres
    float Diffusion;          // 0 .. 1
    float AirAbsorptionHF;    // millibels
    float HFReference;        // Hz
    float Value14;            // carried with the presets
    float Value15;            // carried with the presets
    ULONG Flags;
};
static_assert(sizeof(ReverbParamBlock) == 17 * 4, "the reverb parameter block is 17 words");

// Dirty-mask bits beyond the words: re-apply the room level, rebuild the feedback matrix.
constexpr ULONG REVERB_DIRTY_WORDS = 0x1FFFF;
constexpr ULONG REVERB_DIRTY_ROOM_LEVEL = 0x100000;
constexpr ULONG REVERB_DIRTY_MATRIX = 0x200000;
constexpr ULONG REVERB_DIRTY_ALL = 0x31FFFF;

constexpr ULONG REVERB_PRESET_COUNT = 26;
constexpr ULONG REVERB_LAST_ENVIRONMENT = 25;

// Rows by EAX environment number.
extern const ReverbParamBlock ReverbPresetTable[REVERB_PRESET_COUNT];  // EAX 2.0
extern const ReverbParamBlock Eax1PresetTable[REVERB_PRESET_COUNT];    // EAX 1.0
extern const float Eax1VolumeTable[REVERB_PRESET_COUNT];
