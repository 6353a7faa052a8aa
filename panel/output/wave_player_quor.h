// The wave player that streams through the driver's DMA (Vista and later).
#pragma once
#include <windows.h>

class CAsio2Impl;
class CMyAsioBuffer;
class CSpkTestRes;

class CWavePlayerQUOR {
public:
    CWavePlayerQUOR();
    virtual ~CWavePlayerQUOR();

    int PlayChannel(int slot, int channels, HWND window);
    int PlayFile(const char *path, HWND window);
    int Stop();

private:
    void OpenFile(const char *path);
    void OpenStream(HANDLE file);

    CAsio2Impl *m_pStream;
    CMyAsioBuffer *m_pBuffer;
    CSpkTestRes *m_pRes;
};
