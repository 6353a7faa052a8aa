// CWavePlayerDx.
#include "wave_player_dx.h"

#include <new>
#include <string.h>

#include "wave_file.h"

namespace {

const DWORD kHeaderBytes = 44;
const DWORD kTestRate = 8000;
const DWORD kFileRate = 48000;
const DWORD kSettleMs = 100;
// How long a notification thread may take to leave once its buffer stopped.
const DWORD kThreadExitMs = 5000;

}  // namespace

CWavePlayerDx::CWavePlayerDx()
    : m_noise(),
      m_bSoundsLoaded(FALSE),
      m_pSamples(NULL),
      m_dwSamplesSize(0),
      m_hNotifyThread(NULL),
      m_hNotifyWnd(NULL),
      m_nSpeakerSlot(0),
      m_nChannelSlot(0),
      m_nChannels(0),
      m_dwSourcePos(0),
      m_pCurrent(NULL),
      m_format(),
      m_bRunning(FALSE),
      m_bStopRequested(FALSE),
      m_bFileMode(FALSE) {
    for (Sound &s : m_sounds) s = Sound();
    m_hEvents[0] = NULL;
    InitializeCriticalSection(&m_lock);
}

CWavePlayerDx::~CWavePlayerDx() {
    Stop();
    for (Sound &s : m_sounds)
        if (s.fromFile) delete[] s.data;
    if (m_noise.fromFile) delete[] m_noise.data;
    DeleteCriticalSection(&m_lock);
}

BOOL CWavePlayerDx::LoadOne(Sound *sound, const char *key, int resource) {
    BYTE *data = NULL;
    DWORD size = 0;
    if (LoadSoundFromIni(key, &data, &size)) {
        *sound = Sound{data, size, TRUE};
        return TRUE;
    }
    const BYTE *image = NULL;
    if (!LoadWaveResource(resource, &image, &size)) return FALSE;
    *sound = Sound{image + kHeaderBytes, size, FALSE};
    return TRUE;
}

BOOL CWavePlayerDx::LoadSounds() {
    if (m_bSoundsLoaded) return TRUE;
    for (int i = 0; i < kSpeakerSlots; ++i)
        if (!LoadOne(&m_sounds[i], g_SpeakerSounds[i].iniKey, g_SpeakerSounds[i].resource)) return FALSE;
    if (m_noise.data == NULL && !LoadOne(&m_noise, "NOISESOUND", kNoiseSoundResource)) return FALSE;
    m_bSoundsLoaded = TRUE;
    return TRUE;
}

int CWavePlayerDx::PlayChannel(int slot, int channels, HWND window) {
    Stop();
    if (channels <= 0 || slot < 0 || slot >= kSpeakerSlots || !LoadSounds()) return 0;
    BuildTestSoundFormat(&m_format, channels, kTestRate);
    m_bFileMode = FALSE;
    return PlaySlot(m_sounds[slot], slot, channels, window);
}

int CWavePlayerDx::PlayFile(const char *path, HWND window) {
    Stop();
    if (!m_noise.fromFile) {
        BYTE *data = NULL;
        DWORD size = 0;
        if (LoadSoundFile(path, &data, &size)) {
            m_noise = Sound{data, size, TRUE};
        } else if (m_noise.data == NULL && !LoadOne(&m_noise, "NOISESOUND", kNoiseSoundResource)) {
            return 0;
        }
    }
    m_bFileMode = TRUE;
    BuildTestSoundFormat(&m_format, 2, kFileRate);
    return PlaySlot(m_noise, 0, 2, window);
}

int CWavePlayerDx::PlaySlot(const Sound &sound, int slot, int channels, HWND window) {
    if (m_sound.Create(window, &m_format) != 0) return 0;
    m_nSpeakerSlot = m_nChannelSlot = slot;
    m_nChannels = channels;
    const DWORD frames = sound.size / 2;
    if (m_sound.CreateBuffer(&m_format, m_hEvents, 1, 1, frames) != 0) {
        Stop();
        return 0;
    }
    m_dwSamplesSize = frames * m_format.Format.nBlockAlign;
    m_pSamples = new (std::nothrow) BYTE[m_dwSamplesSize ? m_dwSamplesSize : 1];
    if (m_pSamples == NULL) {
        Stop();
        return 0;
    }
    m_nChannelSlot = SpeakerSlotChannel(slot, channels);
    m_hNotifyWnd = window;
    m_pCurrent = &sound;
    m_dwSourcePos = 0;
    m_bRunning = TRUE;
    m_bStopRequested = FALSE;
    Fill(0);
    m_hNotifyThread = CreateThread(NULL, 0, NotifyProc, this, 0, NULL);
    if (m_hNotifyThread == NULL) {
        Stop();
        return 0;
    }
    m_sound.Play(0);
    return 1;
}

void CWavePlayerDx::Fill(DWORD block) {
    EnterCriticalSection(&m_lock);
    memset(m_pSamples, 0, m_dwSamplesSize);
    const DWORD frames = m_dwSamplesSize / m_format.Format.nBlockAlign;
    for (DWORD f = 0; f < frames; ++f) {
        for (int ch = 0; ch < m_nChannels; ++ch) {
            if (ch != m_nChannelSlot || m_dwSourcePos + 2 > m_pCurrent->size) continue;
            memcpy(m_pSamples + f * m_format.Format.nBlockAlign + ch * 2, m_pCurrent->data + m_dwSourcePos, 2);
        }
        m_dwSourcePos += 2;
    }
    m_sound.WriteBlocks(block, m_pSamples, 1);
    LeaveCriticalSection(&m_lock);
}

// The buffer plays once, so its one stop notice ends the thread: posted when it played to its
// end, silent when Stop asked for it.
DWORD WINAPI CWavePlayerDx::NotifyProc(LPVOID self) {
    CWavePlayerDx *player = static_cast<CWavePlayerDx *>(self);
    WaitForSingleObject(player->m_hEvents[0], INFINITE);
    EnterCriticalSection(&player->m_lock);
    if (!player->m_bStopRequested && player->m_bRunning && player->m_hNotifyWnd != NULL)
        PostMessageA(player->m_hNotifyWnd, UsrMsg_StreamEnd, 0, 0);
    player->m_bRunning = FALSE;
    LeaveCriticalSection(&player->m_lock);
    return 0;
}

int CWavePlayerDx::Stop() {
    EnterCriticalSection(&m_lock);
    const BOOL wasRunning = m_bRunning;
    if (m_bRunning) {
        m_bStopRequested = TRUE;
        m_sound.Stop();
        m_bRunning = FALSE;
    }
    LeaveCriticalSection(&m_lock);
    if (wasRunning) Sleep(kSettleMs);
    // The thread waits on the sound's event and takes the lock: it leaves before either goes.
    if (m_hNotifyThread != NULL) {
        if (m_hEvents[0] != NULL) SetEvent(m_hEvents[0]);
        if (WaitForSingleObject(m_hNotifyThread, kThreadExitMs) == WAIT_TIMEOUT) TerminateThread(m_hNotifyThread, 0);
        CloseHandle(m_hNotifyThread);
        m_hNotifyThread = NULL;
    }
    m_sound.Release();
    m_hEvents[0] = NULL;
    delete[] m_pSamples;
    m_pSamples = NULL;
    m_dwSamplesSize = 0;
    return 1;
}
