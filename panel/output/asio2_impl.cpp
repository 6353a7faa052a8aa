// CAsio2Impl.
#include "asio2_impl.h"

#include <new>
#include <string.h>

#include "driver_instance2.h"
#include "my_asio_buffer.h"

namespace {

const ULONG kConnectionType = 1;
const ULONG kPlaybackDma = 1;
const ULONG kRingFrames = 2048;
const DWORD kFeedIntervalMs = 10;
const DWORD kDrainMs = 200;
const DWORD kFeederExitMs = 5000;
const DWORD kThreadCloseMs = 1000;

// Made by the first InitAsio of the process and shared by its streams.
IQuorDevice *g_pQuorDevice = NULL;

}  // namespace

CAsio2Impl::CAsio2Impl()
    : m_pQuor(NULL),
      m_hNotifyWnd(NULL),
      m_pDma(NULL),
      m_bStarted(FALSE),
      m_pSource(NULL),
      m_nTotalLength(0),
      m_nReadPos(0),
      m_pStaging(NULL),
      m_nStagingSize(0),
      m_format{2, 48000, 4, 16, 1},
      m_bStopFlag(0),
      m_hThread(NULL),
      m_hStopEvent(NULL),
      m_hDoneEvent(NULL),
      m_dwThreadId(0),
      m_bDmaStarted(FALSE) {}

CAsio2Impl::~CAsio2Impl() { Release(); }

void CAsio2Impl::SetDataSource(IAsioBuffer *source, ULONG totalLength) {
    m_pSource = source;
    m_nTotalLength = totalLength;
    m_nReadPos = 0;
}

HRESULT CAsio2Impl::InitAsio(ULONG channels, ULONG bitsPerSample, ULONG samplesPerSec) {
    if (g_pQuorDevice == NULL) {
        VT_DEVICE_PATH_RECORD record = {};
        if (!CDriverInstance2::GetInstance()->GetDevicePathRecord(&record)) return E_FAIL;
        QuorDevicePathRecord path = {};
        path.size = record.size;
        memcpy(path.path, record.path, sizeof path.path);
        path.path[sizeof path.path - 1] = 0;
        if (FAILED(CreateQUORDevice(&g_pQuorDevice, &path)) || g_pQuorDevice == NULL) {
            g_pQuorDevice = NULL;
            return E_FAIL;
        }
    }
    if (m_pQuor == NULL && FAILED(g_pQuorDevice->AcquireQuorConnection(&m_pQuor, kConnectionType))) {
        m_pQuor = NULL;
        return E_FAIL;
    }
    SetFormat(channels, bitsPerSample, samplesPerSec);
    return S_OK;
}

void CAsio2Impl::SetFormat(ULONG channels, ULONG bitsPerSample, ULONG samplesPerSec) {
    m_format.channels = channels;
    m_format.bitsPerSample = bitsPerSample;
    m_format.sampleRate = samplesPerSec;
    m_format.bytesPerFrame = channels * bitsPerSample / 8;
    m_format.kind = 1;
}

void CAsio2Impl::AcquireDma() {
    if (m_pQuor == NULL || m_pDma != NULL) return;
    IQuorDma *dma = NULL;
    if (FAILED(m_pQuor->AcquireDma(kPlaybackDma, &m_format, kRingFrames, &dma, NULL, NULL)) || dma == NULL) return;
    m_pDma = dma;
    m_nStagingSize = kRingFrames * m_format.bytesPerFrame;
    delete[] m_pStaging;
    m_pStaging = new (std::nothrow) BYTE[m_nStagingSize]();
    if (m_pStaging == NULL) m_nStagingSize = 0;
}

int CAsio2Impl::Start() {
    if (m_bStarted) return 0;
    StartThread();
    m_bStarted = TRUE;
    return 0;
}

void CAsio2Impl::StartThread() {
    AcquireDma();
    m_bStopFlag = 0;
    if (m_hStopEvent == NULL) m_hStopEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (m_hDoneEvent == NULL) m_hDoneEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (m_hThread == NULL) {
        m_hThread = CreateThread(NULL, 0, PutDataProc, this, 0, &m_dwThreadId);
        if (m_hThread != NULL) SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
    }
}

DWORD WINAPI CAsio2Impl::PutDataProc(LPVOID self) {
    CAsio2Impl *stream = static_cast<CAsio2Impl *>(self);
    BOOL dmaStarted = FALSE;
    while (!stream->m_bStopFlag) {
        stream->CallGetData();
        // The ring holds the first data before the card reads it.
        if (!dmaStarted) {
            dmaStarted = TRUE;
            if (stream->m_pDma != NULL && !stream->m_bStopFlag) {
                stream->m_pDma->Start();
                stream->m_bDmaStarted = TRUE;
            }
        }
        if (WaitForSingleObject(stream->m_hStopEvent, kFeedIntervalMs) != WAIT_TIMEOUT) break;
    }
    SetEvent(stream->m_hDoneEvent);
    return 0;
}

int CAsio2Impl::CallGetData() {
    if (!m_bStarted || m_pDma == NULL) return 0;
    const ULONG blockAlign = m_format.bytesPerFrame;
    const LONG bytes = LONG(m_pDma->GetAvailableFrames() * blockAlign);
    if (bytes <= 0) return 0;
    if (ULONG(bytes) >= m_nStagingSize) {
        BYTE *staging = new (std::nothrow) BYTE[bytes]();
        if (staging == NULL) return 0;
        delete[] m_pStaging;
        m_pStaging = staging;
        m_nStagingSize = ULONG(bytes);
    }
    if (m_pSource == NULL) return 1;
    const LONG n = LONG(m_pSource->GetData(m_pStaging, ULONG(bytes), m_nReadPos));
    if (n <= 0) return 1;
    if (blockAlign != 0 && ULONG(n) / blockAlign != 0) m_pDma->CopyFrames(m_pStaging, ULONG(n) / blockAlign);
    m_nReadPos += ULONG(n);
    if (m_nReadPos >= m_nTotalLength) Stop();
    return 1;
}

int CAsio2Impl::Stop() {
    if (m_bStarted) {
        m_bStopFlag = 1;
        const BOOL onFeeder = GetCurrentThreadId() == m_dwThreadId;
        // The feeder leaves its loop before its DMA object goes.
        if (!onFeeder && m_hThread != NULL && m_hStopEvent != NULL) {
            SetEvent(m_hStopEvent);
            if (WaitForSingleObject(m_hDoneEvent, kFeederExitMs) == WAIT_TIMEOUT) TerminateThread(m_hThread, 0);
            // The feeder reached the end of the data meanwhile and stopped the stream itself.
            if (!m_bStarted) return 0;
        }
        if (m_pDma != NULL) {
            // What the ring still holds plays out.
            Sleep(kDrainMs);
            ReleaseDma();
        }
        if (m_hNotifyWnd != NULL) PostMessageA(m_hNotifyWnd, UsrMsg_StreamEnd, 0, 0);
    }
    m_bStarted = FALSE;
    return 0;
}

void CAsio2Impl::ReleaseDma() {
    if (m_pDma == NULL) return;
    m_pDma->Stop();
    m_pDma->Release();
    m_pDma = NULL;
    m_bDmaStarted = FALSE;
}

void CAsio2Impl::StopThread() {
    m_bStopFlag = 1;
    if (m_hStopEvent != NULL) {
        SetEvent(m_hStopEvent);
        if (m_hThread != NULL) {
            if (WaitForSingleObject(m_hDoneEvent, kFeederExitMs) == WAIT_TIMEOUT) TerminateThread(m_hThread, 0);
            WaitForSingleObject(m_hThread, kThreadCloseMs);
        }
    }
    if (m_hThread != NULL) CloseHandle(m_hThread);
    if (m_hStopEvent != NULL) CloseHandle(m_hStopEvent);
    if (m_hDoneEvent != NULL) CloseHandle(m_hDoneEvent);
    m_hThread = m_hStopEvent = m_hDoneEvent = NULL;
    m_dwThreadId = 0;
    ReleaseDma();
}

void CAsio2Impl::Release() {
    StopThread();
    if (m_pQuor != NULL) m_pQuor->Release();
    m_pQuor = NULL;
    delete[] m_pStaging;
    m_pStaging = NULL;
    m_nStagingSize = 0;
}

void CAsio2Impl::ReleaseQuorDevice() {
    if (g_pQuorDevice != NULL) g_pQuorDevice->Release();
    g_pQuorDevice = NULL;
}
