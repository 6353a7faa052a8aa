// DirectSound output on the card itself: DirectSound loaded at run time, opened on the card's
// device (found by the driver's module name), the primary buffer and speaker configuration set
// to the sound's format, and one hardware secondary buffer played once, with a stop notification.
#pragma once
#include <windows.h>
#include <mmreg.h>
#include <dsound.h>

class CSoundPlay {
public:
    CSoundPlay();
    virtual ~CSoundPlay();

    // 0 on success, 1 on failure (with everything released).
    int Create(HWND owner, const WAVEFORMATEXTENSIBLE *format);
    // Makes `notifications` events (written into `events`), each set when the buffer stops.
    int CreateBuffer(const WAVEFORMATEXTENSIBLE *format, HANDLE *events, DWORD notifications,
                     DWORD blocksPerNotification, DWORD framesPerBlock);
    int WriteBlocks(DWORD firstBlock, const BYTE *data, DWORD blocks);
    int Play(DWORD startPosition);
    HRESULT Stop();
    void Release();

    // The card's DirectSound device: its GUID into `store` when the driver's module is found.
    static void FindCardDevice(HMODULE dsound, GUID *store);
    // The card's device GUID found so far in this process (null GUID before).
    static GUID *CardDeviceGuid();
    static BOOL CardDeviceFound();

    HRESULT LastResult() const { return m_hrLast; }

private:
    int SetupPrimaryBuffer();
    int ProbeBuffer();

    HMODULE m_hLibrary;
    DWORD m_dwWriteOffset;
    DWORD m_dwBlockBytes;
    DWORD m_dwBufferBytes;
    DWORD m_dwNotifications;
    DWORD m_dwBlocksPerNotification;
    DWORD m_dwFramesPerBlock;
    LPDIRECTSOUND m_pDS;
    LPDIRECTSOUNDBUFFER m_pPrimary;
    LPDIRECTSOUNDBUFFER m_pSecondary;
    LPDIRECTSOUNDNOTIFY m_pNotify;
    DSBPOSITIONNOTIFY *m_pPositions;
    DSBUFFERDESC m_desc;
    WAVEFORMATEXTENSIBLE m_format;
    HWND m_hOwner;
    HRESULT m_hrLast;
    BOOL m_bPlaying;
};
