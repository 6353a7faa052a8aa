// A silent DirectSound buffer kept playing on the card while the digital output encodes
// multichannel sound in real time.
#pragma once
#include <windows.h>
#include <dsound.h>

class CSilencePlayerDx {
public:
    CSilencePlayerDx();
    virtual ~CSilencePlayerDx();

    // 1 when the buffer is ready; 0 otherwise (at once for a null window).
    int Create(HWND owner);
    int Play();
    int Stop();
    // 0 only when a buffer exists and its status cannot be read.
    int IsBufferAlive();
    void Release();

private:
    LPDIRECTSOUND m_pDS;
    HWND m_hOwner;
    HMODULE m_hLibrary;
    LPDIRECTSOUNDBUFFER m_pBuffer;
    DWORD m_dwBufferBytes;
};
