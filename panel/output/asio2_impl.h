// The control panel's own playback stream through the driver's DMA: one DMA stream acquired over
// the private request channel, kept filled from an IAsioBuffer by a time-critical feeder thread;
// it stops by itself at the end of the data and posts UsrMsg_StreamEnd.
#pragma once
#include <windows.h>

#include "quor_client.h"
#include "stream_messages.h"

struct IAsioBuffer;

class CAsio2Impl {
public:
    CAsio2Impl();
    ~CAsio2Impl();

    void SetNotifyWindow(HWND window) { m_hNotifyWnd = window; }
    void SetDataSource(IAsioBuffer *source, ULONG totalLength);
    HRESULT InitAsio(ULONG channels, ULONG bitsPerSample, ULONG samplesPerSec);
    void SetFormat(ULONG channels, ULONG bitsPerSample, ULONG samplesPerSec);
    void AcquireDma();
    int Start();
    int Stop();
    void Release();
    static void ReleaseQuorDevice();

    // The format as the driver accepted it (the block align every size uses).
    const QuorDmaFormat &Format() const { return m_format; }
    BOOL HasDma() const { return m_pDma != NULL; }

private:
    static DWORD WINAPI PutDataProc(LPVOID self);
    void StartThread();
    void StopThread();
    int CallGetData();
    void ReleaseDma();

    IQuorConnection *m_pQuor;
    HWND m_hNotifyWnd;
    IQuorDma *m_pDma;
    volatile BOOL m_bStarted;
    IAsioBuffer *m_pSource;
    ULONG m_nTotalLength;
    ULONG m_nReadPos;
    BYTE *m_pStaging;
    ULONG m_nStagingSize;
    QuorDmaFormat m_format;
    volatile BYTE m_bStopFlag;
    HANDLE m_hThread;
    HANDLE m_hStopEvent;
    HANDLE m_hDoneEvent;
    DWORD m_dwThreadId;
    BOOL m_bDmaStarted;
};
