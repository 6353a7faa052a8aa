// The worker that follows the kernel driver's events while the host streams: it copies what the
// hardware moved since the previous event between the rings and the host's halves and switches
// the host's buffers whenever a half is complete.
#include <timeapi.h>

#include "asio_drv.h"
#include "sample_transfer.h"

void CAsioDrv::StartThreads() {
    m_bDone = FALSE;
    m_SavedPriorityClass = GetPriorityClass(GetCurrentProcess());
    m_hThread = CreateThread(NULL, 0, BufferUpdateThread, this, 0, NULL);
    if (m_hThread) {
        SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
        SetThreadPriority(m_hThread, THREAD_PRIORITY_IDLE);
    }
}

void CAsioDrv::StopThreads() {
    m_bDone = TRUE;
    if (m_hThread) {
        // The kernel driver never signals the started and stopped kinds; setting the stopped one
        // here wakes the worker so that it sees done and ends by itself.
        if (m_hEvent[1]) SetEvent(m_hEvent[1]);
        SetThreadPriority(m_hThread, THREAD_PRIORITY_NORMAL);
        if (WaitForSingleObject(m_hThread, 200) != WAIT_OBJECT_0) TerminateThread(m_hThread, 0);
        CloseHandle(m_hThread);
        m_hThread = NULL;
    }
    SetPriorityClass(GetCurrentProcess(), m_SavedPriorityClass ? m_SavedPriorityClass : NORMAL_PRIORITY_CLASS);
}

DWORD WINAPI CAsioDrv::BufferUpdateThread(LPVOID param) {
    CAsioDrv *driver = static_cast<CAsioDrv *>(param);
    for (;;) {
        DWORD which = WaitForMultipleObjects(3, driver->m_hEvent, FALSE, INFINITE);
        // Without its events the worker has nothing to follow; it must not spin.
        if (which == WAIT_FAILED) return 1;
        if (which == WAIT_OBJECT_0)
            OutputDebugStringA("ASIO started.\n");
        else if (which == WAIT_OBJECT_0 + 1)
            OutputDebugStringA("ASIO stopped.\n");
        else if (which == WAIT_OBJECT_0 + 2)
            driver->UpdateBuffer();
        if (driver->m_bDone) {
            OutputDebugStringA("theDriver->done = true.\n");
            return 0;
        }
    }
}

bool CAsioDrv::StreamCopies(int i) const {
    if (!StreamOpen(i) || !m_pRing[i] || !m_RingBytes[i]) return false;
    return m_StreamCaps[i].direction == 1 ? m_NumInBufs > 0 : m_NumOutBufs > 0;
}

void CAsioDrv::UpdateBuffer() {
    if (!m_bRunning || !m_pCallbacks) return;

    DWORD hardware[2] = {0, 0};
    bool valid[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (!StreamOpen(i) || !m_pRing[i] || !m_RingBytes[i]) continue;
        // Read once: the kernel driver moves it while this runs. A position outside the data (the
        // header is writable by anyone in the process) brings nothing; a partial frame is not yet
        // there.
        const DWORD position = reinterpret_cast<volatile AsioRing *>(m_pRing[i])->hwPosition;
        if (position >= m_RingBytes[i]) continue;
        hardware[i] = position - position % m_StreamFormat[i].wf.nBlockAlign;
        valid[i] = true;
    }

    if (m_SkipCount != 0) {
        for (int i = 0; i < 2; ++i)
            if (valid[i]) m_RingPos[i] = hardware[i];
        m_SkipCount += m_SkipCount > 0 ? -1 : 1;
        return;
    }

    LONG remaining = -1;
    for (int i = 0; i < 2; ++i) {
        if (!StreamCopies(i)) continue;
        LONG available = 0;
        if (valid[i]) {
            const LONG block = m_StreamFormat[i].wf.nBlockAlign;
            available = (LONG(hardware[i]) - LONG(m_RingPos[i])) / block;
            if (available < 0) available += LONG(m_RingBytes[i]) / block;
        }
        if (remaining < 0 || available < remaining) remaining = available;
    }

    while (remaining > 0) {
        const LONG chunk = m_PosInHalf + remaining <= m_PrefBufferSize ? remaining : m_PrefBufferSize - m_PosInHalf;
        remaining -= chunk;
        for (int i = 0; i < 2; ++i) {
            if (!StreamCopies(i)) continue;
            if (m_StreamCaps[i].direction == 1)
                CopyRingToInput(i, chunk);
            else
                CopyOutputToRing(i, chunk);
        }
        m_PosInHalf = (m_PosInHalf + chunk) % m_PrefBufferSize;
        if (m_PosInHalf == 0) {
            m_HalfIndex = m_HalfIndex ? 0 : 1;
            BufferSwitch();
        }
    }
}

void CAsioDrv::BufferSwitch() {
    const LONG index = m_HalfIndex == 0 ? 1 : 0;
    m_LastSwitchTime = timeGetTime();
    m_SamplePosition += m_PrefBufferSize;
    const double ns = double(m_LastSwitchTime) * 1000000.0;
    const double twoTo32 = 4294967296.0;
    m_SysTimeHi = ULONG(ns * (1.0 / twoTo32));
    m_SysTimeLo = ULONG(ns - double(m_SysTimeHi) * twoTo32);
    if (m_bRunning && m_pCallbacks && m_pCallbacks->bufferSwitch) m_pCallbacks->bufferSwitch(index, ASIOTrue);
}

void CAsioDrv::CopyOutputToRing(int i, LONG frames) {
    const PCMWAVEFORMAT &format = m_StreamFormat[i];
    const DWORD block = format.wf.nBlockAlign;
    const DWORD size = m_RingBytes[i];
    DWORD ahead = DWORD(ULONGLONG(format.wf.nAvgBytesPerSec) * ULONGLONG(g_PlayWriteAheadMs) / 1000);
    ahead -= ahead % block;

    OutputFrames out;
    out.count = m_NumOutBufs;
    out.hostBytes = int(g_BitDepth / 8);
    for (LONG k = 0; k < m_NumOutBufs; ++k) {
        out.source[k] = m_OutBuf[k][m_HalfIndex] + m_PosInHalf * out.hostBytes;
        out.slot[k] = m_OutSlot[k];
    }
    out.data = m_pRing[i]->data;
    out.dataSize = size;
    out.blockAlign = block;
    out.ringBytes = format.wBitsPerSample / 8;
    out.ringChannels = format.wf.nChannels;
    WriteOutputFrames(out, DWORD((ULONGLONG(m_RingPos[i]) + ahead) % size), frames);

    m_RingPos[i] = DWORD((ULONGLONG(m_RingPos[i]) + ULONGLONG(frames) * block) % size);
}

void CAsioDrv::CopyRingToInput(int i, LONG frames) {
    const PCMWAVEFORMAT &format = m_StreamFormat[i];
    const DWORD block = format.wf.nBlockAlign;
    const DWORD size = m_RingBytes[i];

    InputFrames in;
    in.count = m_NumInBufs;
    in.hostBytes = int(g_BitDepth / 8);
    for (LONG k = 0; k < m_NumInBufs; ++k) in.target[k] = m_InBuf[k][m_HalfIndex] + m_PosInHalf * in.hostBytes;
    in.data = m_pRing[i]->data;
    in.dataSize = size;
    in.blockAlign = block;
    in.ringBytes = format.wBitsPerSample / 8;
    in.ringChannels = format.wf.nChannels;
    ReadInputFrames(in, m_RingPos[i], frames);

    m_RingPos[i] = DWORD((ULONGLONG(m_RingPos[i]) + ULONGLONG(frames) * block) % size);
}
