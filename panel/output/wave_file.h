// Reading PCM wave files through the multimedia file functions, and the replacement sounds the
// shared driver INI file may name.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#pragma pack(push, 1)
// The first 20 bytes of a "fmt " chunk.
struct WaveFormatRecord {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
    WORD wReserved;
};
#pragma pack(pop)

class CWaveFile {
public:
    CWaveFile();
    virtual ~CWaveFile();

    // Opens the file and checks its header; on success the file stands at the first data byte.
    int Open(const char *path);
    // The data chunk's size, the file closed again.
    int ReadFormat(const char *path, DWORD *dataSize);
    // Bytes read into the cleared buffer; 0 without a file, a buffer or anything read.
    LONG Read(BYTE *buffer, DWORD bytes);
    void Close();

    const WaveFormatRecord &Format() const { return m_format; }
    DWORD DataSize() const { return m_dwDataSize; }

private:
    int ReadHeader();

    HMMIO m_hmmio;
    WaveFormatRecord m_format;
    DWORD m_dwDataSize;
};

// The data chunk of a PCM wave file in a new[] block; FALSE (nothing allocated) on any failure.
BOOL LoadSoundFile(const char *path, BYTE **data, DWORD *size);
// The file named by `key` of section "WAVE" of the shared driver INI, relative to the Windows
// folder.
BOOL LoadSoundFromIni(const char *key, BYTE **data, DWORD *size);
