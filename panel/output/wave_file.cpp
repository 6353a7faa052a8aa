// CWaveFile and the sound loaders.
#include "wave_file.h"

#include <new>
#include <stdio.h>
#include <string.h>

#include "platform_probes.h"

namespace {

const size_t kMaxPathChars = 259;

}  // namespace

CWaveFile::CWaveFile() : m_hmmio(NULL), m_format(), m_dwDataSize(0) {}

CWaveFile::~CWaveFile() { Close(); }

void CWaveFile::Close() {
    if (m_hmmio != NULL) mmioClose(m_hmmio, 0);
    m_hmmio = NULL;
}

int CWaveFile::Open(const char *path) {
    Close();
    if (path == NULL) return 0;
    m_hmmio = mmioOpenA(const_cast<char *>(path), NULL, MMIO_ALLOCBUF | MMIO_READ);
    if (m_hmmio == NULL) return 0;
    if (!ReadHeader()) {
        Close();
        return 0;
    }
    return 1;
}

int CWaveFile::ReadHeader() {
    MMCKINFO riff = {};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(m_hmmio, &riff, NULL, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return 0;
    MMCKINFO chunk = {};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(m_hmmio, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 0;
    // The record holds 20 bytes; a longer chunk's rest is skipped by the ascent.
    m_format = WaveFormatRecord();
    const LONG want = chunk.cksize < sizeof m_format ? LONG(chunk.cksize) : LONG(sizeof m_format);
    if (want < 16 || mmioRead(m_hmmio, reinterpret_cast<char *>(&m_format), want) != want) return 0;
    if (m_format.wFormatTag != WAVE_FORMAT_PCM) return 0;
    if (mmioAscend(m_hmmio, &chunk, 0) != MMSYSERR_NOERROR) return 0;
    chunk = MMCKINFO();
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(m_hmmio, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 0;
    if (chunk.cksize == 0) return 0;
    m_dwDataSize = chunk.cksize;
    return 1;
}

int CWaveFile::ReadFormat(const char *path, DWORD *dataSize) {
    const int ok = Open(path);
    if (ok && dataSize != NULL) *dataSize = m_dwDataSize;
    Close();
    return ok;
}

LONG CWaveFile::Read(BYTE *buffer, DWORD bytes) {
    if (m_hmmio == NULL || buffer == NULL) return 0;
    memset(buffer, 0, bytes);
    const LONG got = mmioRead(m_hmmio, reinterpret_cast<char *>(buffer), LONG(bytes));
    return got > 0 ? got : 0;
}

BOOL LoadSoundFile(const char *path, BYTE **data, DWORD *size) {
    *data = NULL;
    *size = 0;
    if (path == NULL || strlen(path) > kMaxPathChars) return FALSE;
    CWaveFile file;
    DWORD bytes = 0;
    if (!file.ReadFormat(path, &bytes)) return FALSE;
    BYTE *block = new (std::nothrow) BYTE[bytes];
    if (block == NULL) return FALSE;
    if (!file.Open(path) || file.Read(block, bytes) <= 0) {
        delete[] block;
        return FALSE;
    }
    file.Close();
    *data = block;
    *size = bytes;
    return TRUE;
}

BOOL LoadSoundFromIni(const char *key, BYTE **data, DWORD *size) {
    *data = NULL;
    *size = 0;
    char ini[MAX_PATH] = {};
    if (GetDriverIniPath(ini) <= 0) return FALSE;
    char name[MAX_PATH] = {};
    GetPrivateProfileStringA("WAVE", key, "", name, sizeof name, ini);
    if (name[0] == 0) return FALSE;
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    char path[2 * MAX_PATH] = {};
    snprintf(path, sizeof path, "%s\\%s", windows, name);
    return LoadSoundFile(path, data, size);
}
