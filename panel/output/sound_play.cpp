// CSoundPlay.
#include "sound_play.h"

#include <ctype.h>
#include <new>
#include <stdio.h>
#include <string.h>

#include "driver_instance2.h"
#include "platform_probes.h"

namespace {

typedef HRESULT(WINAPI *DirectSoundCreateProc)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);
typedef HRESULT(WINAPI *DirectSoundEnumerateProc)(LPDSENUMCALLBACKA, LPVOID);

// The secondary buffer: mixed by the card, frequency and volume controls, stop notification,
// heard without focus, exact play cursor.
const DWORD kSecondaryFlags = DSBCAPS_LOCHARDWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME |
                              DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

GUID g_cardDevice = {};
BOOL g_cardDeviceFound = FALSE;

struct Search {
    char expected[MAX_PATH];
    GUID *store;
    BOOL found;
};

void Lower(char *text) {
    for (; *text; ++text) *text = char(tolower(static_cast<unsigned char>(*text)));
}

BOOL CALLBACK MatchModule(LPGUID guid, LPCSTR, LPCSTR module, LPVOID context) {
    Search *search = static_cast<Search *>(context);
    if (guid == NULL || module == NULL) return TRUE;
    char name[MAX_PATH] = {};
    snprintf(name, sizeof name, "%s", module);
    Lower(name);
    if (strcmp(name, search->expected) != 0) return TRUE;
    *search->store = *guid;
    search->found = TRUE;
    return FALSE;
}

void CloseEvents(DSBPOSITIONNOTIFY *positions, DWORD count) {
    for (DWORD i = 0; positions != NULL && i < count; ++i) {
        if (positions[i].hEventNotify != NULL) CloseHandle(positions[i].hEventNotify);
        positions[i].hEventNotify = NULL;
    }
}

}  // namespace

CSoundPlay::CSoundPlay()
    : m_hLibrary(NULL),
      m_dwWriteOffset(0),
      m_dwBlockBytes(0),
      m_dwBufferBytes(0),
      m_dwNotifications(0),
      m_dwBlocksPerNotification(0),
      m_dwFramesPerBlock(0),
      m_pDS(NULL),
      m_pPrimary(NULL),
      m_pSecondary(NULL),
      m_pNotify(NULL),
      m_pPositions(NULL),
      m_desc(),
      m_format(),
      m_hOwner(NULL),
      m_hrLast(S_OK),
      m_bPlaying(FALSE) {}

CSoundPlay::~CSoundPlay() { Release(); }

GUID *CSoundPlay::CardDeviceGuid() { return &g_cardDevice; }
BOOL CSoundPlay::CardDeviceFound() { return g_cardDeviceFound; }

void CSoundPlay::FindCardDevice(HMODULE dsound, GUID *store) {
    DirectSoundEnumerateProc enumerate =
        reinterpret_cast<DirectSoundEnumerateProc>(GetProcAddress(dsound, "DirectSoundEnumerateA"));
    if (enumerate == NULL) return;
    Search search = {};
    char driver[MAX_PATH] = {};
    if (CDriverInstance2::GetInstance()->GetDriverName(driver) && driver[0] != 0)
        snprintf(search.expected, sizeof search.expected, "%s", driver);
    else
        snprintf(search.expected, sizeof search.expected, "klevra%s", IsWow64() ? "64.sys" : ".sys");
    Lower(search.expected);
    search.store = store;
    enumerate(MatchModule, &search);
    if (search.found && store == &g_cardDevice) g_cardDeviceFound = TRUE;
}

int CSoundPlay::Create(HWND owner, const WAVEFORMATEXTENSIBLE *format) {
    // What a previous sound left goes first, so that nothing is held twice.
    Release();
    m_bPlaying = FALSE;
    m_hOwner = owner;
    if (m_hLibrary == NULL) m_hLibrary = LoadLibraryA("dsound.dll");
    DirectSoundCreateProc create =
        m_hLibrary ? reinterpret_cast<DirectSoundCreateProc>(GetProcAddress(m_hLibrary, "DirectSoundCreate")) : NULL;
    if (create == NULL || format == NULL) {
        Release();
        return 1;
    }
    memcpy(&m_format, format, sizeof m_format);
    FindCardDevice(m_hLibrary, &g_cardDevice);
    m_hrLast = create(g_cardDeviceFound ? &g_cardDevice : NULL, &m_pDS, NULL);
    if (FAILED(m_hrLast) || m_pDS == NULL || SetupPrimaryBuffer() != 0) {
        Release();
        return 1;
    }
    return 0;
}

int CSoundPlay::SetupPrimaryBuffer() {
    DWORD speakers = DSSPEAKER_STEREO;
    switch (m_format.Format.nChannels) {
    case 4: speakers = DSSPEAKER_QUAD; break;
    case 6: speakers = DSSPEAKER_5POINT1; break;
    case 8: speakers = DSSPEAKER_7POINT1; break;
    }
    if (FAILED(m_hrLast = m_pDS->SetSpeakerConfig(speakers))) return 1;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    if (FAILED(m_hrLast = m_pDS->CreateSoundBuffer(&desc, &m_pPrimary, NULL))) return 1;
    if (FAILED(m_hrLast = m_pDS->SetCooperativeLevel(m_hOwner, DSSCL_PRIORITY))) return 1;
    if (FAILED(m_hrLast = m_pPrimary->SetFormat(&m_format.Format))) return 1;
    if (FAILED(m_hrLast = m_pDS->SetCooperativeLevel(m_hOwner, DSSCL_NORMAL))) return 1;
    return 0;
}

int CSoundPlay::CreateBuffer(const WAVEFORMATEXTENSIBLE *format, HANDLE *events, DWORD notifications,
                             DWORD blocksPerNotification, DWORD framesPerBlock) {
    if (m_pDS == NULL || format == NULL || events == NULL || notifications == 0) return 1;
    m_dwNotifications = notifications;
    m_dwBlocksPerNotification = blocksPerNotification;
    m_dwFramesPerBlock = framesPerBlock;
    delete[] m_pPositions;
    m_pPositions = new (std::nothrow) DSBPOSITIONNOTIFY[notifications]();
    if (m_pPositions == NULL) return 1;
    memcpy(&m_format, format, sizeof m_format);
    m_dwBlockBytes = m_format.Format.nBlockAlign * framesPerBlock;
    m_dwBufferBytes = notifications * blocksPerNotification * framesPerBlock * m_format.Format.nBlockAlign;

    m_desc = DSBUFFERDESC();
    m_desc.dwSize = sizeof m_desc;
    m_desc.dwFlags = kSecondaryFlags;
    m_desc.dwBufferBytes = m_dwBufferBytes;
    m_desc.lpwfxFormat = &m_format.Format;
    m_hrLast = m_pDS->CreateSoundBuffer(&m_desc, &m_pSecondary, NULL);
    if (SUCCEEDED(m_hrLast)) {
        for (DWORD i = 0; i < notifications; ++i) {
            // Unnamed: a name would let every buffer of every process share the stop notices.
            events[i] = CreateEventA(NULL, FALSE, FALSE, NULL);
            if (events[i] == NULL) {
                m_hrLast = E_FAIL;
                break;
            }
            m_pPositions[i].dwOffset = DSBPN_OFFSETSTOP;
            m_pPositions[i].hEventNotify = events[i];
        }
    }
    if (SUCCEEDED(m_hrLast))
        m_hrLast = m_pSecondary->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void **>(&m_pNotify));
    if (SUCCEEDED(m_hrLast)) m_hrLast = m_pNotify->SetNotificationPositions(notifications, m_pPositions);
    if (FAILED(m_hrLast)) {
        CloseEvents(m_pPositions, notifications);
        for (DWORD i = 0; i < notifications; ++i) events[i] = NULL;
        delete[] m_pPositions;
        m_pPositions = NULL;
        if (m_pNotify != NULL) m_pNotify->Release();
        m_pNotify = NULL;
        if (m_pSecondary != NULL) m_pSecondary->Release();
        m_pSecondary = NULL;
        return 1;
    }
    return 0;
}

int CSoundPlay::WriteBlocks(DWORD firstBlock, const BYTE *data, DWORD blocks) {
    if (m_pSecondary == NULL || data == NULL) return 1;
    m_dwWriteOffset = firstBlock * m_dwBlockBytes;
    const DWORD bytes = blocks * m_dwBlockBytes;
    LPVOID first = NULL, second = NULL;
    DWORD firstBytes = 0, secondBytes = 0;
    m_hrLast = m_pSecondary->Lock(m_dwWriteOffset, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (FAILED(m_hrLast)) {
        Stop();
        return 1;
    }
    memcpy(first, data, firstBytes);
    if (second != NULL && secondBytes != 0) memcpy(second, data + firstBytes, secondBytes);
    m_hrLast = m_pSecondary->Unlock(first, firstBytes, second, secondBytes);
    if (FAILED(m_hrLast)) {
        Stop();
        return 1;
    }
    return 0;
}

int CSoundPlay::ProbeBuffer() {
    m_dwWriteOffset = 0;
    LPVOID first = NULL, second = NULL;
    DWORD firstBytes = 0, secondBytes = 0;
    m_hrLast = m_pSecondary->Lock(0, m_dwBufferBytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (FAILED(m_hrLast)) return 1;
    m_hrLast = m_pSecondary->Unlock(first, firstBytes, second, secondBytes);
    return FAILED(m_hrLast) ? 1 : 0;
}

int CSoundPlay::Play(DWORD startPosition) {
    if (m_bPlaying) return 0;
    if (m_pSecondary == NULL || ProbeBuffer() != 0) return 1;
    if (FAILED(m_hrLast = m_pSecondary->SetCurrentPosition(startPosition))) return 1;
    if (FAILED(m_hrLast = m_pSecondary->Play(0, 0, 0))) return 1;
    m_bPlaying = TRUE;
    return 0;
}

HRESULT CSoundPlay::Stop() {
    if (!m_bPlaying) return 0;
    m_bPlaying = FALSE;
    if (m_pSecondary == NULL) return 0;
    m_hrLast = m_pSecondary->Stop();
    if (SUCCEEDED(m_hrLast)) m_dwWriteOffset = 0;
    return m_hrLast;
}

void CSoundPlay::Release() {
    Stop();
    if (m_pNotify != NULL) m_pNotify->Release();
    m_pNotify = NULL;
    CloseEvents(m_pPositions, m_dwNotifications);
    delete[] m_pPositions;
    m_pPositions = NULL;
    if (m_pSecondary != NULL) m_pSecondary->Release();
    if (m_pPrimary != NULL) m_pPrimary->Release();
    if (m_pDS != NULL) m_pDS->Release();
    m_pSecondary = m_pPrimary = NULL;
    m_pDS = NULL;
    if (m_hLibrary != NULL) FreeLibrary(m_hLibrary);
    m_hLibrary = NULL;
}
