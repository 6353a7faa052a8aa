// The channel stages the output stream runs itself on its eight float planes (16-bit scale):
// karaoke vocal cancel, the fold-downs onto the speaker layout, the rear-to-back copy and the
// 48000 -> 96000 Hz interpolator. Plane indexes are the engine's channel order (OUT_* below).
// Every operation works in place on frames 0 to Frames - 1, at any IRQL, without allocation.
#pragma once
#include <wdm.h>

enum : ULONG {
    kOutFrontLeft = 0,
    kOutFrontRight = 1,
    kOutRearLeft = 2,
    kOutRearRight = 3,
    kOutCentre = 4,
    kOutLfe = 5,
    kOutBackLeft = 6,
    kOutBackRight = 7,
    kOutPlanes = 8,
};

// Floats of history in front of every channel plane (the interpolator's reach).
constexpr ULONG kOutputPlaneHistory = 36;

// Cancels what is equal in both channels of each pair of the layout (front, rear with 4 or more
// output channels, back with 8) by LevelPercent, and the centre by the same share.
void VocalCancel(PFLOAT *Planes, ULONG Frames, ULONG OutputChannels, LONG LevelPercent);

// The fold-downs onto the speaker configuration, from an input of InputChannels (6 or 8).
// VirtualizerActive: a headphone or speaker virtualiser takes the surround planes itself.
void FoldDown(PFLOAT *Planes, ULONG Frames, ULONG SpeakerConfig, ULONG InputChannels, BOOLEAN VirtualizerActive);
void FoldDownWeighted(PFLOAT *Planes, ULONG Frames, ULONG SpeakerConfig, ULONG InputChannels,
                      BOOLEAN VirtualizerActive);
void MatrixFoldDown(PFLOAT *Planes, ULONG Frames, ULONG SpeakerConfig, BOOLEAN VirtualizerActive);
// Configurations 1, 4 and 20: the back pair into the side pair for a virtualiser, or without one
// the whole layout mixed onto the front pair.
void FoldSidesForVirtualizer(PFLOAT *Planes, ULONG Frames, ULONG SpeakerConfig, ULONG InputChannels,
                             BOOLEAN VirtualizerActive);

// Six inputs on eight outputs: each rear channel at -3 dB on its side and its back speaker.
void RearToBackCopy(PFLOAT *Planes, ULONG Frames);

// Twice the rate of Plane (which carries kOutputPlaneHistory floats of history in front of it)
// into Output (2 x Frames floats), then the plane's last 36 samples become its history. The
// output is the input delayed by 17.5 input frames. Frames must be at least 36.
void Upsample2x(PFLOAT Plane, PFLOAT Output, ULONG Frames);
