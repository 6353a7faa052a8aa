// Wave records: the lists, open, prepare, unprepare, close and the workers' lifetime.
#include "wave_record.h"

#include <mutex>
#include <new>
#include <stdint.h>
#include <string.h>

#include "device_discovery.h"
#include "hook_log.h"
#include "process_policy.h"
#include "request_packets.h"

namespace {

const ULONG kHookConnectionType = 1;
const ULONG kBaseRingFrames = 2048;
const ULONG kBaseRingRate = 48000;
// Wave handles announce themselves as primary streams of a measurement program.
const ULONG kWaveInitFlags = kHookInitPrimary | kHookInitMeasurement;
const ULONG kDmaKindCapture = 0;
const ULONG kDmaKindRender = 1;
const WORD kExtensibleTag = 0xFFFE;
const WORD kExtensibleExtra = 22;
const WORD kPcmSubFormat = 1;

#pragma pack(push, 1)
struct WaveInitMessage {
    ULONG id;
    ULONG op;
    ULONG length;
    ULONG flags;
    ULONG version;
    ULONG token[2];
};
#pragma pack(pop)
static_assert(sizeof(WaveInitMessage) == 28, "wire format");

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

// The lock needs no setting up and nothing to free: detach may be a list's first use. Recursive,
// as a close runs inside the detach's walk.
struct ListState {
    std::recursive_mutex lock;
    WaveRecord *head = NULL;
};

ListState &List(bool isOut) {
    static ListState out;
    static ListState in;
    return isOut ? out : in;
}

void Post(const WaveRecord *r, UINT message, LPARAM param) {
    PostMessageA(r->window, message, reinterpret_cast<WPARAM>(r->handle), param);
}

ULONG RingFramesFor(DWORD rate) {
    if (rate <= kBaseRingRate) return kBaseRingFrames;
    return (rate / kBaseRingRate) * kBaseRingFrames;
}

// What the open asks for that the hook serves.
bool Servable(bool isOut, LPCWAVEFORMATEX format, DWORD flags) {
    if (format == NULL || (flags & WAVE_FORMAT_QUERY) != 0) return false;
    if (flags != CALLBACK_WINDOW) return false;
    if (isOut && format->wBitsPerSample < 16) return false;
    if (format->wFormatTag == kExtensibleTag) {
        // The sub-format's first word follows the valid-bits word and the channel mask.
        if (format->cbSize < kExtensibleExtra) return false;
        WORD subFormat = 0;
        memcpy(&subFormat, reinterpret_cast<const BYTE *>(format) + sizeof(WAVEFORMATEX) + 6, sizeof(subFormat));
        if (subFormat != kPcmSubFormat) return false;
    }
    return true;
}

void LogCaps(bool isOut, UINT deviceId) {
    if (isOut) {
        WAVEOUTCAPSA caps = {};
        const MMRESULT result = waveOutGetDevCapsA(deviceId, &caps, sizeof(caps));
        HookLogPrint("[WAV] waveOutGetCaps() returns 0x%X", unsigned(result));
        HookLogPrint("[WAV] [%s] Formats=0x%X Channels=%d Support=0x%X", caps.szPname, unsigned(caps.dwFormats),
                     int(caps.wChannels), unsigned(caps.dwSupport));
    } else {
        WAVEINCAPSA caps = {};
        const MMRESULT result = waveInGetDevCapsA(deviceId, &caps, sizeof(caps));
        HookLogPrint("[WAV] waveInGetCaps() returns 0x%X", unsigned(result));
        HookLogPrint("[WAV] [%s] Formats=0x%X Channels=%d", caps.szPname, unsigned(caps.dwFormats),
                     int(caps.wChannels));
    }
}

void FreeRecord(WaveRecord *r) {
    EndWaveWorker(r);
    if (r->wakeEvent != NULL) {
        CloseHandle(r->wakeEvent);
        r->wakeEvent = NULL;
    }
    if (r->dma != NULL) {
        if (r->started) r->dma->Stop();
        r->started = false;
        r->dma->Release();
        r->dma = NULL;
    }
    if (r->connection != NULL) r->connection->Release();
    if (r->quorDevice != NULL) r->quorDevice->Release();
    delete[] r->silence;
    delete[] r->bounce;
    delete r;
}

// The DMA of the record: buffer-init message, then the ring.
void AcquireWaveDma(WaveRecord *r) {
    QuorDmaFormat format = {r->format.nChannels, r->format.nSamplesPerSec, FrameBytes(r), r->format.wBitsPerSample,
                            1};
    r->dmaFrames = RingFramesFor(r->format.nSamplesPerSec);
    WaveInitMessage init = {kHookInit, kHookOpWrite, 16, kWaveInitFlags, 0, {0, 0}};
    r->connection->SendRequest(&init, sizeof(init));
    IQuorDma *dma = NULL;
    const HRESULT hr =
        r->connection->AcquireDma(r->isOut ? kDmaKindRender : kDmaKindCapture, &format, r->dmaFrames, &dma, NULL, NULL);
    if (FAILED(hr) || dma == NULL) {
        HookLogPrint(r->isOut ? "[WAV] Quor AcquireDma() failed!" : "[WAV] Quor AcquireDma() for recording failed!");
        return;
    }
    r->dma = dma;
    if (!r->isOut) {
        HookLogPrint("[WAV] hookedWaveInPrepareHeader() DMA (size=%d) acquired.", int(RingBytes(r)));
        return;
    }
    delete[] r->silence;
    delete[] r->bounce;
    r->silence = new (std::nothrow) BYTE[RingBytes(r)];
    r->bounce = new (std::nothrow) BYTE[RingBytes(r)];
    if (r->silence == NULL || r->bounce == NULL) {
        delete[] r->silence;
        delete[] r->bounce;
        r->silence = r->bounce = NULL;
        r->dma->Release();
        r->dma = NULL;
        return;
    }
    memset(r->silence, r->format.wBitsPerSample == 8 ? 0x80 : 0, RingBytes(r));
}

// Another record holds the header the application prepares now: it is taken away from that one.
void TakeAwayShared(WaveRecord *other, const WAVEHDR *header) {
    other->lock.lock();
    const bool holds = Queued(other, header);
    bool only = false;
    if (holds) {
        only = other->queue == header && header->lpNext == NULL;
        if (other->isOut) {
            HookLogPrint("[WAV] WARINING!!!(out) 0x%X QuorDmaStarted=%d StopThread=%d (Thread=0x%X) (0x%X reserved=0x%X) "
                         "flag=0x%X",
                         Low32(other), int(other->started), int(other->stopFlag), Low32(other->worker), Low32(header),
                         unsigned(header->reserved), unsigned(header->dwFlags));
        } else {
            HookLogPrint("[WAV] WARNING::: 0x%X QuorDmaStarted=%d StopThread=%d (Thread=0x%X) Recorded=%d (0x%X "
                         "reserved=0x%X) flag=0x%X",
                         Low32(other), int(other->started), int(other->stopFlag), Low32(other->worker),
                         int(header->dwBytesRecorded), Low32(header), unsigned(header->reserved),
                         unsigned(header->dwFlags));
        }
        if (other->started) {
            other->stopFlag = 1;
            other->dma->Stop();
            other->started = false;
            if (other->isOut) HookLogPrint("[WAV] \t(out) QuorDMA(0x%X) stopped.", Low32(other->dma));
        }
    }
    other->lock.unlock();
    if (holds && only && !other->isOut) {
        EndWaveWorker(other);
        if (other->dma != NULL) other->dma->Release();
        if (other->connection != NULL) other->connection->Release();
        if (other->quorDevice != NULL) other->quorDevice->Release();
        other->dma = NULL;
        other->connection = NULL;
        other->quorDevice = NULL;
    }
}

}  // namespace

WaveListLock::WaveListLock(bool isOut) : out(isOut) { List(out).lock.lock(); }
WaveListLock::~WaveListLock() { List(out).lock.unlock(); }

WaveRecord *&WaveListHead(bool isOut) { return List(isOut).head; }

WaveRecord *FindWaveRecord(bool isOut, const void *handle) {
    if (handle == NULL) return NULL;
    for (WaveRecord *r = List(isOut).head; r != NULL; r = r->next) {
        if (r == handle) return r;
    }
    return NULL;
}

bool Queued(WaveRecord *record, const WAVEHDR *header) {
    for (const WAVEHDR *h = record->queue; h != NULL; h = h->lpNext) {
        if (h == header) return true;
    }
    return false;
}

namespace {

void MoveToTail(WaveRecord *r, LPWAVEHDR header) {
    LPWAVEHDR *link = &r->queue;
    while (*link != NULL && *link != header) link = &(*link)->lpNext;
    if (*link == NULL) return;
    *link = header->lpNext;
    header->lpNext = NULL;
    while (*link != NULL) link = &(*link)->lpNext;
    *link = header;
}

}  // namespace

MMRESULT RequeueHeader(WaveRecord *r, LPWAVEHDR header) {
    if (r->connection == NULL) return MMSYSERR_NODRIVER;
    if (r->dma == NULL) return MMSYSERR_NOMEM;
    std::lock_guard<std::mutex> hold(r->lock);
    if (header == NULL || !Queued(r, header) || !Prepared(header)) return WAVERR_UNPREPARED;
    MoveToTail(r, header);
    header->dwFlags &= ~DWORD(WHDR_DONE);
    header->reserved = reinterpret_cast<DWORD_PTR>(header->lpData);
    header->dwBytesRecorded = 0;
    return MMSYSERR_NOERROR;
}

WaveRecord *OpenWaveRecord(bool isOut, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                           DWORD_PTR instance, DWORD flags) {
    if (!Servable(isOut, format, flags)) return NULL;
    const UINT id = deviceId == WAVE_MAPPER ? 0 : deviceId;
    HookLogPrint(isOut ? "[WAV] hookedWaveOutOpen() DeviceId=%d" : "[WAV] hookedWaveInOpen() DeviceId=%d", int(id));
    LogCaps(isOut, id);
    IQuorDevice *device = GetQuorDeviceForWave(id, isOut);
    if (device == NULL) {
        HookLogPrint(isOut ? "[WAV] hookedWaveOutOpen() get Quor device failed!"
                           : "[WAV] hookedWaveInOpen() get Quor device failed!");
        return NULL;
    }
    WaveRecord *r = new (std::nothrow) WaveRecord();
    if (r == NULL) {
        device->Release();
        return NULL;
    }
    r->handle = r;
    r->isOut = isOut;
    r->deviceId = id;
    memcpy(&r->format, format, sizeof(WAVEFORMATEX));
    r->window = reinterpret_cast<HWND>(callback);
    r->instance = instance;
    r->openFlags = flags;
    r->quorDevice = device;
    r->dmaFrames = RingFramesFor(format->nSamplesPerSec);
    IQuorConnection *connection = NULL;
    if (FAILED(device->AcquireQuorConnection(&connection, kHookConnectionType)) || connection == NULL) {
        FreeRecord(r);
        return NULL;
    }
    r->connection = connection;
    {
        WaveListLock lock(isOut);
        r->next = List(isOut).head;
        List(isOut).head = r;
    }
    Post(r, isOut ? MM_WOM_OPEN : MM_WIM_OPEN, 0);
    HookLogPrint(isOut ? "[WAV] hookedWaveOutOpen(%d %d %d) returns %d" : "[WAV] hookedWaveInOpen(%d %d %d) returns %d",
                 int(format->nSamplesPerSec), int(format->nChannels), int(format->wBitsPerSample), 1);
    return r;
}

MMRESULT PrepareWaveHeader(bool isOut, const void *handle, LPWAVEHDR header) {
    WaveListLock lock(isOut);
    WaveRecord *r = FindWaveRecord(isOut, handle);
    if (r == NULL) return MMSYSERR_INVALHANDLE;
    if (header == NULL) return MMSYSERR_INVALPARAM;
    for (WaveRecord *other = List(isOut).head; other != NULL; other = other->next) {
        if (other != r) TakeAwayShared(other, header);
    }
    if (Prepared(header)) return MMSYSERR_NOERROR;
    if (r->connection == NULL) return MMSYSERR_NODRIVER;
    if (r->dma == NULL) AcquireWaveDma(r);
    if (r->dma == NULL) return MMSYSERR_NOMEM;
    r->lock.lock();
    header->lpNext = NULL;
    header->reserved = 0;
    if (!isOut) header->dwBytesRecorded = 0;
    LPWAVEHDR *tail = &r->queue;
    while (*tail != NULL) tail = &(*tail)->lpNext;
    *tail = header;
    header->dwFlags |= WHDR_PREPARED;
    r->lock.unlock();
    return MMSYSERR_NOERROR;
}

MMRESULT UnprepareWaveHeader(bool isOut, const void *handle, LPWAVEHDR header) {
    WaveListLock lock(isOut);
    WaveRecord *r = FindWaveRecord(isOut, handle);
    if (r == NULL) return MMSYSERR_INVALHANDLE;
    if (header == NULL) return MMSYSERR_INVALPARAM;
    if (!Done(header)) return WAVERR_STILLPLAYING;
    if (!Prepared(header)) return MMSYSERR_NOERROR;
    r->lock.lock();
    for (LPWAVEHDR *link = &r->queue; *link != NULL; link = &(*link)->lpNext) {
        if (*link == header) {
            *link = header->lpNext;
            break;
        }
    }
    header->lpNext = NULL;
    header->dwFlags = 0;
    const bool empty = r->queue == NULL;
    r->lock.unlock();
    if (empty) {
        // Nothing is queued any more: the worker is asked to end (a wave-in one may have ended by
        // itself), so that no thread outlives its handle.
        EndWaveWorker(r);
        if (r->wakeEvent != NULL) {
            CloseHandle(r->wakeEvent);
            r->wakeEvent = NULL;
        }
        if (r->started && r->dma != NULL) r->dma->Stop();
        r->started = false;
        r->lead = 0;
    }
    if (!isOut) HookLogPrint("[WAV] hookedWaveInUnprepareHeader() returns with no error.");
    return MMSYSERR_NOERROR;
}

void EndWaveWorker(WaveRecord *r) {
    if (r->worker == NULL) return;
    r->stopFlag = 1;
    WaitForSingleObject(r->worker, kWaveWorkerEndWaitMs);
    CloseHandle(r->worker);
    r->worker = NULL;
}

bool EnsureWaveWorker(WaveRecord *r, LPTHREAD_START_ROUTINE procedure) {
    if (r->worker != NULL) {
        if (r->stopFlag == 0 && WaitForSingleObject(r->worker, 0) == WAIT_TIMEOUT) return true;
        // Ended, or on its way out: let it finish and start another.
        EndWaveWorker(r);
    }
    r->stopFlag = 0;
    r->worker = CreateThread(NULL, 0, procedure, r, 0, NULL);
    return r->worker != NULL;
}

bool CloseWaveRecord(bool isOut, const void *handle, bool post) {
    WaveListLock lock(isOut);
    WaveRecord *r = FindWaveRecord(isOut, handle);
    if (r == NULL) return false;
    for (WaveRecord **link = &List(isOut).head; *link != NULL; link = &(*link)->next) {
        if (*link == r) {
            *link = r->next;
            break;
        }
    }
    const HWND window = r->window;
    const WPARAM value = reinterpret_cast<WPARAM>(r->handle);
    FreeRecord(r);
    if (post) PostMessageA(window, isOut ? MM_WOM_CLOSE : MM_WIM_CLOSE, value, 0);
    return true;
}

void ReleaseAllWaveRecords() {
    const bool kinds[2] = {true, false};
    for (bool isOut : kinds) {
        WaveListLock lock(isOut);
        while (List(isOut).head != NULL) CloseWaveRecord(isOut, List(isOut).head, false);
    }
}
