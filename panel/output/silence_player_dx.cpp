// CSilencePlayerDx.
#include "silence_player_dx.h"

#include <string.h>

#include "sound_play.h"

namespace {

typedef HRESULT(WINAPI *DirectSoundCreateProc)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);

const DWORD kRate = 8000;
const WORD kChannels = 2;
const WORD kBits = 16;
const DWORD kSeconds = 3;
const DWORD kRestoreRetryMs = 10;

WAVEFORMATEX SilenceFormat() {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kChannels;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = kBits;
    format.nBlockAlign = WORD(kChannels * kBits / 8);
    format.nAvgBytesPerSec = kRate * format.nBlockAlign;
    return format;
}

}  // namespace

CSilencePlayerDx::CSilencePlayerDx()
    : m_pDS(NULL), m_hOwner(NULL), m_hLibrary(NULL), m_pBuffer(NULL), m_dwBufferBytes(0) {}

CSilencePlayerDx::~CSilencePlayerDx() {
    Stop();
    Release();
}

int CSilencePlayerDx::Create(HWND owner) {
    if (owner == NULL) return 0;
    m_hOwner = owner;
    Release();
    if (m_hLibrary == NULL) m_hLibrary = LoadLibraryA("dsound.dll");
    DirectSoundCreateProc create =
        m_hLibrary ? reinterpret_cast<DirectSoundCreateProc>(GetProcAddress(m_hLibrary, "DirectSoundCreate")) : NULL;
    if (create == NULL) return 0;
    if (!CSoundPlay::CardDeviceFound()) CSoundPlay::FindCardDevice(m_hLibrary, CSoundPlay::CardDeviceGuid());

    WAVEFORMATEX format = SilenceFormat();
    LPDIRECTSOUNDBUFFER primary = NULL;
    DSBUFFERDESC desc = {};
    DWORD status = 0;
    LPVOID first = NULL, second = NULL;
    DWORD firstBytes = 0, secondBytes = 0;
    HRESULT hr = create(CSoundPlay::CardDeviceFound() ? CSoundPlay::CardDeviceGuid() : NULL, &m_pDS, NULL);
    if (FAILED(hr)) goto Failed;
    if (FAILED(m_pDS->SetCooperativeLevel(owner, DSSCL_PRIORITY))) goto Failed;
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(m_pDS->CreateSoundBuffer(&desc, &primary, NULL))) goto Failed;
    hr = primary->SetFormat(&format);
    primary->Release();
    primary = NULL;
    if (FAILED(hr)) goto Failed;
    if (FAILED(m_pDS->SetCooperativeLevel(owner, DSSCL_NORMAL))) goto Failed;

    m_dwBufferBytes = kSeconds * format.nAvgBytesPerSec;
    desc = DSBUFFERDESC();
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = m_dwBufferBytes;
    desc.lpwfxFormat = &format;
    if (FAILED(m_pDS->CreateSoundBuffer(&desc, &m_pBuffer, NULL))) goto Failed;

    if (FAILED(m_pBuffer->GetStatus(&status))) goto Failed;
    if (status & DSBSTATUS_BUFFERLOST) {
        while ((hr = m_pBuffer->Restore()) == DSERR_BUFFERLOST) Sleep(kRestoreRetryMs);
        if (FAILED(hr)) goto Failed;
    }
    if (FAILED(m_pBuffer->Lock(0, m_dwBufferBytes, &first, &firstBytes, &second, &secondBytes, 0))) goto Failed;
    memset(first, 0, firstBytes);
    if (second != NULL) memset(second, 0, secondBytes);
    if (FAILED(m_pBuffer->Unlock(first, firstBytes, second, secondBytes))) goto Failed;
    return 1;

Failed:
    Release();
    return 0;
}

int CSilencePlayerDx::Play() {
    if (m_pBuffer == NULL) return 0;
    DWORD status = 0;
    if (SUCCEEDED(m_pBuffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING)) return 1;
    return SUCCEEDED(m_pBuffer->Play(0, 0, DSBPLAY_LOOPING)) ? 1 : 0;
}

int CSilencePlayerDx::Stop() {
    if (m_pBuffer == NULL) return 0;
    DWORD status = 0;
    if (SUCCEEDED(m_pBuffer->GetStatus(&status)) && !(status & DSBSTATUS_PLAYING)) return 1;
    return SUCCEEDED(m_pBuffer->Stop()) ? 1 : 0;
}

int CSilencePlayerDx::IsBufferAlive() {
    if (m_pBuffer == NULL) return 1;
    DWORD status = 0;
    return SUCCEEDED(m_pBuffer->GetStatus(&status)) ? 1 : 0;
}

void CSilencePlayerDx::Release() {
    if (m_pBuffer != NULL) m_pBuffer->Release();
    m_pBuffer = NULL;
    if (m_pDS != NULL) m_pDS->Release();
    m_pDS = NULL;
    if (m_hLibrary != NULL) FreeLibrary(m_hLibrary);
    m_hLibrary = NULL;
}
