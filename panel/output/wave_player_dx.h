// The wave player that plays through DirectSound on the card (before Vista): each sound is one
// play-once hardware buffer; a notification thread posts UsrMsg_StreamEnd when it has played.
#pragma once
#include <afxwin.h>
#include <windows.h>

#include "sound_play.h"
#include "spk_test_res.h"
#include "stream_messages.h"

class CWavePlayerDx : public CWinThread {
public:
    CWavePlayerDx();
    ~CWavePlayerDx() override;

    int PlayChannel(int slot, int channels, HWND window);
    int PlayFile(const char *path, HWND window);
    int Stop();

private:
    struct Sound {
        const BYTE *data;  // the samples (a data chunk)
        DWORD size;
        BOOL fromFile;  // the block is ours to free
    };

    BOOL LoadSounds();
    BOOL LoadOne(Sound *sound, const char *key, int resource);
    int PlaySlot(const Sound &sound, int slot, int channels, HWND window);
    void Fill(DWORD block);
    static DWORD WINAPI NotifyProc(LPVOID self);

    Sound m_sounds[kSpeakerSlots];
    Sound m_noise;
    BOOL m_bSoundsLoaded;
    BYTE *m_pSamples;
    DWORD m_dwSamplesSize;
    HANDLE m_hNotifyThread;
    HWND m_hNotifyWnd;
    int m_nSpeakerSlot;
    int m_nChannelSlot;
    int m_nChannels;
    DWORD m_dwSourcePos;
    const Sound *m_pCurrent;
    WAVEFORMATEXTENSIBLE m_format;
    CSoundPlay m_sound;
    HANDLE m_hEvents[1];
    BOOL m_bRunning;
    BOOL m_bStopRequested;
    BOOL m_bFileMode;
    CRITICAL_SECTION m_lock;
};
