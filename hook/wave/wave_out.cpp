// Taken-over waveOut handles: the first write pre-sends 30 ms, then a worker keeps the DMA ring
// filled from the queued headers every 5 ms and reports each finished header.
#include <stdint.h>
#include <string.h>

#include "hook_log.h"
#include "wave_hooks.h"
#include "wave_record.h"

namespace {

const ULONG kPreSendMs = 30;
const DWORD kWorkerStepMs = 5;
// The sound of a header's end is still in the ring when the header is marked done.
const DWORD kDoneMessageDelayMs = 30;
// Silence stands in for sound not yet written only once the ring holds less than two steps.
const DWORD kSilenceGuardMs = 2 * kWorkerStepMs;

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

ULONG SilenceGuardBytes(const WaveRecord *r) {
    ULONG guard = r->format.nAvgBytesPerSec * kSilenceGuardMs / 1000;
    if (guard > RingBytes(r) / 2) guard = RingBytes(r) / 2;
    return guard;
}

BYTE *Cursor(const WAVEHDR *h) { return reinterpret_cast<BYTE *>(h->reserved); }
BYTE *End(const WAVEHDR *h) { return reinterpret_cast<BYTE *>(h->lpData) + h->dwBufferLength; }
bool Playing(const WAVEHDR *h) { return Prepared(h) && !Done(h) && Given(h); }

// Copies up to `bytes` application bytes of the stream from `offset` past the start of `from`,
// across the written headers that follow it; how many there were.
ULONG Gather(const WAVEHDR *from, ULONG offset, BYTE *to, ULONG bytes) {
    ULONG got = 0;
    for (const WAVEHDR *h = from; h != NULL && got < bytes; h = h->lpNext) {
        if (!Playing(h)) continue;
        if (offset >= h->dwBufferLength) {
            offset -= h->dwBufferLength;
            continue;
        }
        const ULONG n = h->dwBufferLength - offset < bytes - got ? h->dwBufferLength - offset : bytes - got;
        memcpy(to + got, h->lpData + offset, n);
        got += n;
        offset = 0;
    }
    return got;
}

void PreSend(WaveRecord *r, const WAVEHDR *header) {
    const ULONG frame = FrameBytes(r);
    ULONG pre = r->format.nAvgBytesPerSec * kPreSendMs / 1000;
    if (pre >= RingBytes(r)) pre = RingBytes(r) * 2 / 3;
    if (pre > header->dwBufferLength) pre = header->dwBufferLength;
    pre -= pre % frame;
    if (pre != 0) r->dma->CopyFrames(header->lpData, pre / frame);
    r->preSent = pre;
    r->lead = pre;
}

void PostDone(WaveRecord *r, LPWAVEHDR header) {
    PostMessageA(r->window, MM_WOM_DONE, reinterpret_cast<WPARAM>(r->handle), reinterpret_cast<LPARAM>(header));
}

// Posts the done messages that are due, oldest first; with `all`, waits for the rest as well.
void PostDueDone(WaveRecord *r, bool all) {
    ULONG posted = 0;
    while (posted < r->doneCount) {
        const LONG wait = LONG(r->doneDue[posted] - GetTickCount());
        if (wait > 0) {
            if (!all) break;
            Sleep(DWORD(wait));
        }
        PostDone(r, r->doneHeaders[posted++]);
    }
    for (ULONG i = posted; i < r->doneCount; ++i) {
        r->doneHeaders[i - posted] = r->doneHeaders[i];
        r->doneDue[i - posted] = r->doneDue[i];
    }
    r->doneCount -= posted;
}

// A finished header is reported 30 ms later; the worker goes on feeding the ring meanwhile, so
// that a chain of headers shorter than that does not starve it.
void QueueDone(WaveRecord *r, LPWAVEHDR header) {
    const ULONG capacity = sizeof(r->doneHeaders) / sizeof(r->doneHeaders[0]);
    if (r->doneCount == capacity) {
        const LONG wait = LONG(r->doneDue[0] - GetTickCount());
        if (wait > 0) Sleep(DWORD(wait));
        PostDueDone(r, false);
    }
    r->doneHeaders[r->doneCount] = header;
    r->doneDue[r->doneCount] = GetTickCount() + kDoneMessageDelayMs;
    ++r->doneCount;
}

// One step: the DMA's free room from the first unfinished header on. The DMA runs `lead` bytes
// ahead of that header's cursor, so what it gets comes from further on in the stream, silence
// standing in only where nothing is queued yet. A header finished within the room hands the rest
// of it to the next one, so that headers shorter than a step keep the ring filled. The worker
// runs until it is stopped.
void OutStep(WaveRecord *r) {
    if (!r->started || r->stopFlag) return;
    LPWAVEHDR finished[16];
    ULONG finishedCount = 0;
    r->lock.lock();
    const ULONG frame = FrameBytes(r);
    ULONG room = r->dma->GetAvailableFrames() * frame;
    bool any = false;
    while (finishedCount < sizeof(finished) / sizeof(finished[0])) {
        LPWAVEHDR h = r->queue;
        while (h != NULL && !Playing(h)) h = h->lpNext;
        if (h == NULL) break;
        any = true;
        const ULONG remaining = ULONG(End(h) - Cursor(h));
        ULONG free = room < remaining ? room : remaining;
        free -= free % frame;
        if (free > 0) {
            const ULONG offset = ULONG(Cursor(h) - reinterpret_cast<BYTE *>(h->lpData)) + r->lead;
            ULONG got = Gather(h, offset, r->bounce, free);
            ULONG sent = free;
            // The program may still be writing the headers that follow: while the ring holds
            // enough to play through the next steps, it waits for them instead of taking silence.
            const ULONG whole = got - got % frame;
            if (got < free && RingBytes(r) - room + whole >= SilenceGuardBytes(r)) sent = got = whole;
            if (got < sent) memcpy(r->bounce + got, r->silence, sent - got);
            if (sent != 0) r->dma->CopyFrames(r->bounce, sent / frame);
            r->lead = r->lead + got - sent;
            h->reserved = reinterpret_cast<DWORD_PTR>(Cursor(h) + sent);
            room -= sent;
        }
        // A trailing part of a frame is never played.
        if (ULONG(End(h) - Cursor(h)) >= frame) break;
        h->reserved = reinterpret_cast<DWORD_PTR>(End(h));
        h->dwFlags |= WHDR_DONE;
        finished[finishedCount++] = h;
    }
    // Nothing queued: the running ring is kept silent, or the card would go round its old contents.
    if (!any && room >= frame) r->dma->CopyFrames(r->silence, room / frame);
    r->lock.unlock();
    for (ULONG i = 0; i < finishedCount; ++i) QueueDone(r, finished[i]);
}

}  // namespace

DWORD WINAPI WaveOutThreadProc(LPVOID context) {
    WaveRecord *r = static_cast<WaveRecord *>(context);
    while (!r->stopFlag) {
        OutStep(r);
        PostDueDone(r, false);
        Sleep(kWorkerStepMs);
    }
    PostDueDone(r, true);
    return 0;
}

bool hookedWaveOutOpen(LPHWAVEOUT handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                       DWORD_PTR instance, DWORD flags) {
    if (handle == NULL) return false;
    WaveRecord *r = OpenWaveRecord(true, deviceId, format, callback, instance, flags);
    if (r == NULL) return false;
    *handle = reinterpret_cast<HWAVEOUT>(r->handle);
    return true;
}

MMRESULT hookedWaveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header) { return PrepareWaveHeader(true, handle, header); }

MMRESULT hookedWaveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header) {
    return UnprepareWaveHeader(true, handle, header);
}

MMRESULT hookedWaveOutWrite(HWAVEOUT handle, LPWAVEHDR header) {
    WaveListLock lock(true);
    WaveRecord *r = FindWaveRecord(true, handle);
    if (r == NULL) return MMSYSERR_INVALHANDLE;
    const MMRESULT queued = RequeueHeader(r, header);
    if (queued != MMSYSERR_NOERROR) return queued;
    if (!r->started) {
        EndWaveWorker(r);
        r->doneCount = 0;
        PreSend(r, header);
        EnsureWaveWorker(r, WaveOutThreadProc);
        r->dma->Start();
        r->started = true;
    } else {
        // The running DMA is fed only while its worker runs.
        EnsureWaveWorker(r, WaveOutThreadProc);
    }
    return MMSYSERR_NOERROR;
}

bool hookedWaveOutReset(HWAVEOUT handle) {
    HookLogPrint("[WAV] hookedWaveOutReset(0x%X) called...", Low32(handle));
    WaveListLock lock(true);
    WaveRecord *r = FindWaveRecord(true, handle);
    if (r == NULL) return false;
    EndWaveWorker(r);
    LPWAVEHDR returned[64];
    for (;;) {
        ULONG count = 0;
        r->lock.lock();
        for (LPWAVEHDR h = r->queue; h != NULL && count < 64; h = h->lpNext) {
            if (!Prepared(h) || Done(h)) continue;
            h->dwFlags |= WHDR_DONE;
            returned[count++] = h;
        }
        r->lead = 0;
        r->lock.unlock();
        for (ULONG i = 0; i < count; ++i) {
            PostMessageA(r->window, MM_WOM_DONE, reinterpret_cast<WPARAM>(r->handle),
                         reinterpret_cast<LPARAM>(returned[i]));
        }
        if (count < 64) break;
    }
    // A reset ends the playing: the running ring would otherwise go round its last contents with
    // nobody feeding it. The next write sends ahead and starts it again.
    if (r->started && r->dma != NULL) r->dma->Stop();
    r->started = false;
    return true;
}

bool hookedWaveOutClose(HWAVEOUT handle) {
    if (!CloseWaveRecord(true, handle, true)) {
        HookLogPrint("[WAV] hookedWaveOutClose() failed!");
        return false;
    }
    return true;
}
