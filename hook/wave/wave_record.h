// The record behind a taken-over wave handle and the two process-wide lists of them. A record is
// found by searching its list under the list's lock; the application's handle is never followed.
// Every hooked call holds its list's lock for its whole run, so a record cannot be closed under it;
// the workers take only their record's own lock.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <mutex>

#include "quor_client.h"

struct WaveRecord {
    WaveRecord *handle;  // the handle value the application holds
    bool isOut;
    UINT deviceId;
    WAVEFORMATEX format;  // cbSize is not looked at
    HWND window;
    DWORD_PTR instance;
    DWORD openFlags;
    IQuorDevice *quorDevice;
    IQuorConnection *connection;
    IQuorDma *dma;
    ULONG dmaFrames;
    BYTE *silence;  // wave-out: one ring of silence
    BYTE *bounce;   // wave-out: one ring, what the worker hands the DMA
    ULONG preSent;  // wave-out: bytes the first write sent before the worker started
    // Wave-out: application bytes in the DMA beyond the first unfinished header's cursor. It starts
    // at preSent and shrinks only where silence stood in for data that was not queued yet.
    ULONG lead;
    // Wave-out: finished headers whose done message is still due, oldest first (the worker's).
    LPWAVEHDR doneHeaders[16];
    DWORD doneDue[16];
    ULONG doneCount;
    bool started;
    LPWAVEHDR queue;
    HANDLE worker;
    volatile LONG stopFlag;
    HANDLE wakeEvent;  // wave-in
    std::mutex lock;  // over the queue; nothing to free when a process ends abruptly
    WaveRecord *next;
};

// Where a header stands: WHDR_PREPARED marks it as in a record's queue, WHDR_DONE as finished;
// reserved is its cursor (0 not yet given to the device).
inline bool Prepared(const WAVEHDR *h) { return (h->dwFlags & WHDR_PREPARED) != 0; }
inline bool Done(const WAVEHDR *h) { return (h->dwFlags & WHDR_DONE) != 0; }
inline bool Given(const WAVEHDR *h) { return h->reserved != 0; }

inline ULONG FrameBytes(const WaveRecord *r) {
    const ULONG bytes = ULONG(r->format.nChannels) * r->format.wBitsPerSample / 8;
    return bytes != 0 ? bytes : 1;
}
inline ULONG RingBytes(const WaveRecord *r) { return r->dmaFrames * FrameBytes(r); }

// The lists' locks, held by each hooked call (recursive).
class WaveListLock {
public:
    explicit WaveListLock(bool isOut);
    ~WaveListLock();
    WaveListLock(const WaveListLock &) = delete;
    WaveListLock &operator=(const WaveListLock &) = delete;

private:
    bool out;
};

// With the list's lock held: the list's head, and the record the handle names (null when none).
WaveRecord *&WaveListHead(bool isOut);
WaveRecord *FindWaveRecord(bool isOut, const void *handle);

// The opening shared by both kinds: the checks that leave the open to Windows, the device, the
// record with its connection put on the list, and the open message. Null when not taken.
WaveRecord *OpenWaveRecord(bool isOut, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                           DWORD_PTR instance, DWORD flags);
MMRESULT PrepareWaveHeader(bool isOut, const void *handle, LPWAVEHDR header);
MMRESULT UnprepareWaveHeader(bool isOut, const void *handle, LPWAVEHDR header);
// The header is in the record's queue (under its lock).
bool Queued(WaveRecord *record, const WAVEHDR *header);
// A written or added header goes to the back of the queue, not done, to be played or filled from
// its start (a header given again is not left done nor out of order). Under the list's lock.
MMRESULT RequeueHeader(WaveRecord *record, LPWAVEHDR header);
// Ends the worker: stop flag, up to 1000 ms, handle closed.
void EndWaveWorker(WaveRecord *record);
// A worker for the record unless one runs; one that ended (or is ending) is replaced. False when
// the thread could not be made.
bool EnsureWaveWorker(WaveRecord *record, LPTHREAD_START_ROUTINE procedure);
// Takes the record off its list and frees it with all it holds; posts the close message when asked.
bool CloseWaveRecord(bool isOut, const void *handle, bool post);

// The workers.
DWORD WINAPI WaveOutThreadProc(LPVOID record);
DWORD WINAPI WaveInThreadProc(LPVOID record);

const DWORD kWaveWorkerEndWaitMs = 1000;
