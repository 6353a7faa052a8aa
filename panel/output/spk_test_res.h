// The speaker test's built-in sounds (the program's WAVE resources) and the one-speaker
// multichannel wave file the DMA player plays.
#pragma once
#include <afx.h>
#include <windows.h>
#include <mmreg.h>

const int kSpeakerSlots = 8;
// The noise sound played for files.
const int kNoiseSoundResource = 6026;

struct SpeakerSound {
    int resource;
    const char *iniKey;
};
// Slots 0-7: front left, front right, centre, low-frequency, back left, back right, side left,
// side right.
extern const SpeakerSound g_SpeakerSounds[kSpeakerSlots];

// The RIFF image of a WAVE resource of the program and its data size (u32 at byte 40); FALSE
// when the resource is missing or shorter than its header.
BOOL LoadWaveResource(int id, const BYTE **image, DWORD *dataSize);
// The channel that carries a slot in a stream of that width: the side pair folds onto the
// back pair of four- and six-channel streams.
int SpeakerSlotChannel(int slot, int channels);
// The extensible format of the test sounds: 16-bit at 8000 Hz with the width's channel mask.
void BuildTestSoundFormat(WAVEFORMATEXTENSIBLE *format, int channels, DWORD samplesPerSec);

class CSpkTestRes {
public:
    CSpkTestRes();
    virtual ~CSpkTestRes();

    void BuildAndWrite(int channels, int slot);
    void BuildChannelBuffer();
    void WriteWaveFile(const WAVEFORMATEXTENSIBLE &format, const BYTE *data, DWORD bytes);
    CString GetTempFilePath();

private:
    void LoadSounds();

    int m_nChannels;
    int m_nSlot;
    const BYTE *m_pSound[kSpeakerSlots];
    DWORD m_dwSoundSize[kSpeakerSlots];
    BYTE *m_pSamples;
    DWORD m_dwSamplesSize;
    int m_nTargetChannel;
    CString m_strTempFile;
};
