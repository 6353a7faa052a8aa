// The monitor's model of the card's mixer: the mixer handle, its playback lines and which of them
// is the Wave line, and the Wave line's levels as channel values.
#pragma once
#include <windows.h>

#include <mmsystem.h>

class CMixerSupport {
public:
    static const int kMaxLines = 30;

    // Made on first use: opens the card's mixer (the name the device server gave) without a
    // window and reads its lines. Deleted at process exit, which closes the mixer.
    static CMixerSupport *GetInstance();
    virtual ~CMixerSupport();

    // Closes the mixer and opens it again, its change messages going to the window when one is
    // given, then reads its playback lines again; FALSE when no mixer opens.
    BOOL OpenMixer(HWND window);
    // The Wave line's left and right volume in the mixer control's units and its mute (0 for a
    // line without a mute switch); FALSE, with nothing written, when there is no Wave line or a
    // read fails.
    BOOL GetWaveLineVolume(int *left, int *right, int *mute);

    // The index of the first playback line of type Wave out; -1 until one is found.
    int m_nWaveLine;

private:
    CMixerSupport();
    void ReadPlaybackLines();

    HMIXER m_hMixer;
    int m_nPlaybackCount;
    DWORD m_dwPlaybackIds[kMaxLines];
};
