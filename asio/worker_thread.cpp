// The worker that follows the kernel driver's events while the host streams.
#include "asio_drv.h"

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
        // Wakes a worker that waits on the events.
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

void CAsioDrv::UpdateBuffer() {
    if (!m_bRunning || !m_pCallbacks) return;
}
