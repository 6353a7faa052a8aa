// CWavePlayerQUOR.
#include "wave_player_quor.h"

#include <string.h>
#include <strings.h>

#include "asio2_impl.h"
#include "my_asio_buffer.h"
#include "spk_test_res.h"

namespace {

const DWORD kCanonicalHeader = 44;
const DWORD kSkipPiece = 16;

BOOL ReadExactly(HANDLE file, void *buffer, DWORD bytes) {
    DWORD got = 0;
    return ReadFile(file, buffer, bytes, &got, NULL) && got == bytes;
}

BOOL SameId(const char *id, const char *expected) { return strncasecmp(id, expected, 4) == 0; }

}  // namespace

CWavePlayerQUOR::CWavePlayerQUOR() : m_pStream(NULL), m_pBuffer(new CMyAsioBuffer), m_pRes(new CSpkTestRes) {}

CWavePlayerQUOR::~CWavePlayerQUOR() {
    if (m_pStream != NULL) {
        m_pStream->Stop();
        m_pStream->Release();
        delete m_pStream;
        m_pStream = NULL;
    }
    delete m_pBuffer;
    delete m_pRes;
    CAsio2Impl::ReleaseQuorDevice();
}

int CWavePlayerQUOR::PlayChannel(int slot, int channels, HWND window) {
    m_pRes->BuildAndWrite(channels, slot);
    return PlayFile(m_pRes->GetTempFilePath(), window);
}

int CWavePlayerQUOR::PlayFile(const char *path, HWND window) {
    OpenFile(path);
    if (m_pStream != NULL) {
        m_pStream->SetNotifyWindow(window);
        m_pStream->Start();
    }
    return 1;
}

int CWavePlayerQUOR::Stop() {
    if (m_pStream != NULL) m_pStream->Stop();
    return 1;
}

void CWavePlayerQUOR::OpenFile(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    OpenStream(file);
    CloseHandle(file);
}

void CWavePlayerQUOR::OpenStream(HANDLE file) {
    const DWORD length = GetFileSize(file, NULL);
    BYTE header[kCanonicalHeader] = {};
    if (!ReadExactly(file, header, sizeof header)) return;
    WORD channels = 0, bits = 0;
    DWORD rate = 0;
    memcpy(&channels, header + 22, sizeof channels);
    memcpy(&rate, header + 24, sizeof rate);
    memcpy(&bits, header + 34, sizeof bits);
    // A format without whole sample bytes or channels gives no frame size to count in.
    if (channels == 0 || bits == 0 || bits % 8 != 0 || rate == 0) return;
    SetFilePointer(file, 0, NULL, FILE_BEGIN);

    char riff[12];
    if (!ReadExactly(file, riff, sizeof riff) || !SameId(riff, "RIFF") || !SameId(riff + 8, "WAVE")) return;
    DWORD offset = sizeof riff;
    DWORD dataSize = 0;
    for (;;) {
        char chunk[8];
        if (!ReadExactly(file, chunk, sizeof chunk)) return;
        offset += sizeof chunk;
        memcpy(&dataSize, chunk + 4, sizeof dataSize);
        if (SameId(chunk, "data")) break;
        for (DWORD left = dataSize; left > 0;) {
            BYTE piece[kSkipPiece];
            const DWORD n = left < kSkipPiece ? left : kSkipPiece;
            if (!ReadExactly(file, piece, n)) return;
            left -= n;
            offset += n;
        }
    }
    const DWORD remaining = length > offset ? length - offset : 0;
    if (dataSize > remaining) dataSize = remaining;

    m_pBuffer->SetBufferSize(dataSize, bits);
    PVOID first = NULL, second = NULL;
    ULONG firstLength = 0, secondLength = 0;
    if (m_pBuffer->Lock(0, m_pBuffer->GetSize(), &first, &firstLength, &second, &secondLength) == 0) {
        DWORD got = 0;
        ReadFile(file, first, dataSize < firstLength ? dataSize : firstLength, &got, NULL);
    }

    if (m_pStream != NULL) {
        m_pStream->Release();
        delete m_pStream;
    }
    m_pStream = new CAsio2Impl;
    m_pStream->SetDataSource(m_pBuffer, dataSize);
    if (FAILED(m_pStream->InitAsio(channels, bits, rate))) MessageBoxA(NULL, "Error", "", MB_OK);
    m_pStream->AcquireDma();
}
