// Taken-over waveIn handles: a worker moves what the card recorded from the DMA ring into the
// added headers every 5 ms, one header at a time, and hands each back when it is full.
#include <stdint.h>

#include "hook_log.h"
#include "wave_hooks.h"
#include "wave_record.h"

namespace {

const DWORD kWorkerStepMs = 5;
const ULONG kReturnBatch = 64;

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

bool Waiting(const WAVEHDR *h) { return Prepared(h) && !Done(h) && Given(h); }
// A header whose room is less than a frame counts as full.
bool Full(const WaveRecord *r, const WAVEHDR *h) { return h->dwBufferLength - h->dwBytesRecorded < FrameBytes(r); }

bool WorkerRunning(WaveRecord *r) {
    return r->worker != NULL && !r->stopFlag && WaitForSingleObject(r->worker, 0) == WAIT_TIMEOUT;
}

void InStep(WaveRecord *r) {
    if (!r->started || r->stopFlag) return;
    LPWAVEHDR full = NULL;
    r->lock.lock();
    LPWAVEHDR h = r->queue;
    while (h != NULL && (!Waiting(h) || Full(r, h))) h = h->lpNext;
    if (h == NULL) {
        r->stopFlag = 1;
        r->lock.unlock();
        return;
    }
    const ULONG frame = FrameBytes(r);
    ULONG n = r->dma->GetAvailableFrames() * frame;
    const ULONG room = h->dwBufferLength - h->dwBytesRecorded;
    if (n > room) n = room;
    n -= n % frame;
    if (n > 0) {
        HookLogPrint("[WAV]\tWaveIn DataSize=%d (BytesRecorded=%d) (%d)", int(n), int(h->dwBytesRecorded),
                     int(h->dwBufferLength));
        r->dma->CopyFrames(h->lpData + h->dwBytesRecorded, n / frame);
        h->dwBytesRecorded += n;
    }
    if (Full(r, h)) {
        h->dwFlags |= WHDR_DONE;
        full = h;
    }
    r->lock.unlock();
    if (full != NULL) {
        PostMessageA(r->window, MM_WIM_DATA, reinterpret_cast<WPARAM>(r->handle), reinterpret_cast<LPARAM>(full));
    }
}

// Every added header not yet done goes back, with what it holds.
void ReturnAdded(WaveRecord *r) {
    LPWAVEHDR returned[kReturnBatch];
    for (;;) {
        ULONG count = 0;
        r->lock.lock();
        for (LPWAVEHDR h = r->queue; h != NULL && count < kReturnBatch; h = h->lpNext) {
            if (!Waiting(h)) continue;
            h->dwFlags |= WHDR_DONE;
            returned[count++] = h;
        }
        r->lock.unlock();
        for (ULONG i = 0; i < count; ++i) {
            PostMessageA(r->window, MM_WIM_DATA, reinterpret_cast<WPARAM>(r->handle),
                         reinterpret_cast<LPARAM>(returned[i]));
        }
        if (count < kReturnBatch) break;
    }
}

// A worker for a started record, replacing one that ended; a fresh worker must not see the wake
// of a reset it did not serve.
void StartWorker(WaveRecord *r) {
    if (WorkerRunning(r)) return;
    ResetEvent(r->wakeEvent);
    EnsureWaveWorker(r, WaveInThreadProc);
}

}  // namespace

DWORD WINAPI WaveInThreadProc(LPVOID context) {
    WaveRecord *r = static_cast<WaveRecord *>(context);
    while (!r->stopFlag) {
        InStep(r);
        if (WaitForSingleObject(r->wakeEvent, kWorkerStepMs) == WAIT_OBJECT_0) {
            ReturnAdded(r);
            break;
        }
    }
    HookLogPrint("[WAV] waveInThreadProc() terminated for 0x%X.", Low32(r));
    return 0;
}

bool hookedWaveInOpen(LPHWAVEIN handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                      DWORD_PTR instance, DWORD flags) {
    if (handle == NULL) return false;
    WaveRecord *r = OpenWaveRecord(false, deviceId, format, callback, instance, flags);
    if (r == NULL) return false;
    *handle = reinterpret_cast<HWAVEIN>(r->handle);
    return true;
}

MMRESULT hookedWaveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header) { return PrepareWaveHeader(false, handle, header); }

MMRESULT hookedWaveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header) {
    return UnprepareWaveHeader(false, handle, header);
}

MMRESULT hookedWaveInAddBuffer(HWAVEIN handle, LPWAVEHDR header) {
    WaveListLock lock(false);
    WaveRecord *r = FindWaveRecord(false, handle);
    if (r == NULL) return MMSYSERR_INVALHANDLE;
    const MMRESULT queued = RequeueHeader(r, header);
    if (queued != MMSYSERR_NOERROR) return queued;
    // A worker that ended for want of headers while recording runs again for this one.
    if (r->started) StartWorker(r);
    return MMSYSERR_NOERROR;
}

MMRESULT hookedWaveInStart(HWAVEIN handle) {
    WaveListLock lock(false);
    WaveRecord *r = FindWaveRecord(false, handle);
    if (r == NULL) return MMSYSERR_INVALHANDLE;
    if (r->connection == NULL) return MMSYSERR_NODRIVER;
    if (r->dma == NULL) return MMSYSERR_NOMEM;
    if (r->started) return MMSYSERR_NOERROR;
    if (r->wakeEvent == NULL) r->wakeEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (r->wakeEvent == NULL) return MMSYSERR_NOMEM;
    StartWorker(r);
    r->dma->Start();
    r->started = true;
    return MMSYSERR_NOERROR;
}

MMRESULT hookedWaveInStop(HWAVEIN handle) {
    WaveListLock lock(false);
    WaveRecord *r = FindWaveRecord(false, handle);
    if (r == NULL) return MMSYSERR_INVALHANDLE;
    if (r->connection == NULL) return MMSYSERR_NODRIVER;
    if (r->dma == NULL) return MMSYSERR_NOMEM;
    if (r->started) r->dma->Stop();
    r->started = false;
    return MMSYSERR_NOERROR;
}

bool hookedWaveInReset(HWAVEIN handle) {
    WaveListLock lock(false);
    WaveRecord *r = FindWaveRecord(false, handle);
    HookLogPrint("[WAV] hookedWaveInReset(0x%X) called... (0x%X)", Low32(handle), Low32(r));
    if (r == NULL) return false;
    if (r->worker != NULL && r->wakeEvent != NULL) {
        SetEvent(r->wakeEvent);
        WaitForSingleObject(r->worker, kWaveWorkerEndWaitMs);
    }
    EndWaveWorker(r);
    // Without a worker to serve the wake, the headers go back from here.
    ReturnAdded(r);
    if (r->started && r->dma != NULL) r->dma->Stop();
    r->started = false;
    HookLogPrint("[WAV] hookedWaveInReset() returned TRUE.");
    return true;
}

MMRESULT hookedWaveInGetPosition(HWAVEIN handle, LPMMTIME time) {
    if (time != NULL) {
        time->wType = TIME_BYTES;
        time->u.cb = 0;
    }
    WaveListLock lock(false);
    WaveRecord *r = FindWaveRecord(false, handle);
    if (time == NULL || r == NULL) return MMSYSERR_INVALHANDLE;
    if (r->connection == NULL) return MMSYSERR_NODRIVER;
    if (r->dma == NULL) return MMSYSERR_NOMEM;
    if (!r->started) return MMSYSERR_NOERROR;
    DWORD bytes = 0;
    r->lock.lock();
    for (const WAVEHDR *h = r->queue; h != NULL; h = h->lpNext) {
        if (!Prepared(h) || !Given(h)) continue;
        bytes += h->dwBytesRecorded;
        if (!Full(r, h)) break;
    }
    r->lock.unlock();
    time->u.cb = bytes + r->dma->GetAvailableFrames() * FrameBytes(r);
    return MMSYSERR_NOERROR;
}

bool hookedWaveInClose(HWAVEIN handle) {
    bool closed;
    WaveRecord *head;
    {
        WaveListLock lock(false);
        closed = CloseWaveRecord(false, handle, true);
        head = WaveListHead(false);
    }
    HookLogPrint("[WAV] hookedWaveInClose() returning %d (g_waveInList=0x%X)", int(closed), Low32(head));
    return closed;
}
