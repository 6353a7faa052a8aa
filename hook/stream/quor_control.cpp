// CQuorControl.
#include "quor_control.h"

#include <errno.h>
#include <new>
#include <stdint.h>
#include <string.h>

#include "hook_log.h"
#include "process_policy.h"
#include "request_packets.h"

namespace {

const ULONG kHookConnectionType = 1;
const ULONG kPlaybackDma = 1;
const ULONG kRingFramesPer48k = 2048;
const ULONG kBaseRate = 48000;
const DWORD kPreSendMs = 30;
const DWORD kPumpPeriodMs = 10;
const DWORD kPumpEndWaitMs = 5000;
const DWORD kThreadEndWaitMs = 1000;

#pragma pack(push, 1)
// The buffer-init message: what the buffer is, and the device token.
struct HookInitMessage {
    ULONG id;
    ULONG op;
    ULONG length;
    ULONG flags;
    ULONG zero;
    ULONG token[2];
};
#pragma pack(pop)
static_assert(sizeof(HookInitMessage) == 28, "wire format");

// Pointers go into the log as their low 32 bits.
unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

}  // namespace

CQuorControl::CQuorControl()
    : owner(NULL),
      connection(NULL),
      dma(NULL),
      format{2, 48000, 4, 16, WAVE_FORMAT_PCM},
      source(NULL),
      started(0),
      sourceBytes(0),
      position(0),
      bounce(NULL),
      bounceBytes(0),
      stopFlag(0),
      thread(NULL),
      wakeEvent(NULL),
      endEvent(NULL),
      playFlags(0),
      bufferFlags(0),
      notifyCount(0),
      rate(48000),
      notify(NULL),
      dumpFile(NULL) {
    InitializeCriticalSection(&notifyLock);
    InitializeCriticalSection(&dmaLock);
}

CQuorControl::~CQuorControl() {
    ReleaseDma();
    if (connection != NULL) connection->Release();
    delete[] bounce;
    if (source != NULL) source->Release();
    delete[] notify;
    if (dumpFile != NULL) fclose(dumpFile);
    DeleteCriticalSection(&notifyLock);
    DeleteCriticalSection(&dmaLock);
}

void CQuorControl::SetSource(IDataTransfer *store, DWORD bytes) {
    if (source != NULL) source->Release();
    source = store;
    sourceBytes = bytes;
}

HRESULT CQuorControl::Init(IQuorDevice *device, const WAVEFORMATEX *wfx, bool is3D, bool isPrimary,
                           ULONG value[2]) {
    if (device == NULL) return E_INVALIDARG;
    if (connection != NULL) {
        connection->Release();
        connection = NULL;
    }
    HRESULT hr = device->AcquireQuorConnection(&connection, kHookConnectionType);
    if (FAILED(hr)) {
        connection = NULL;
        return hr;
    }
    HookInitMessage message = {kHookInit, kHookOpWrite, 16, 0, 0, {0, 0}};
    if (is3D) message.flags |= kHookInit3D;
    if (isPrimary) message.flags |= kHookInitPrimary;
    if (g_ProcessPolicy.isMeasurementProgram) message.flags |= kHookInitMeasurement;
    if (!isPrimary && value != NULL) {
        message.token[0] = value[0];
        message.token[1] = value[1];
    }
    if (wfx != NULL) {
        HookLogPrint("[OSC] CQuorControl::Init() [0x%X %d %d %d] Is3D=%d IsPrimary=%d", wfx->wFormatTag,
                     int(wfx->nSamplesPerSec), wfx->nChannels, wfx->wBitsPerSample, is3D, isPrimary);
    }
    hr = connection->SendRequest(&message, sizeof(message));
    if (FAILED(hr)) {
        connection->Release();
        connection = NULL;
        return hr;
    }
    if (isPrimary && value != NULL) {
        value[0] = message.token[0];
        value[1] = message.token[1];
    }
    if (wfx != NULL) {
        format.kind = wfx->wFormatTag;
        format.sampleRate = wfx->nSamplesPerSec;
        format.channels = wfx->nChannels;
        format.bitsPerSample = wfx->wBitsPerSample;
        format.bytesPerFrame = ULONG(wfx->nChannels) * wfx->wBitsPerSample / 8;
        rate = wfx->nSamplesPerSec;
    }
    return S_OK;
}

bool CQuorControl::ReplaceBounce(DWORD bytes) {
    delete[] bounce;
    bounce = new (std::nothrow) BYTE[bytes];
    bounceBytes = bounce != NULL ? bytes : 0;
    if (bounce != NULL) memset(bounce, Silence(), bytes);
    return bounce != NULL;
}

void CQuorControl::EnsureDma() {
    EnterCriticalSection(&dmaLock);
    if (dma != NULL || connection == NULL) {
        LeaveCriticalSection(&dmaLock);
        return;
    }
    const ULONG frames =
        format.sampleRate <= kBaseRate ? kRingFramesPer48k : (format.sampleRate / kBaseRate) * kRingFramesPer48k;
    IQuorDma *made = NULL;
    const HRESULT hr = connection->AcquireDma(kPlaybackDma, &format, frames, &made, NULL, NULL);
    if (FAILED(hr) || made == NULL) {
        HookLogPrint("[OSC] Acquire DMA failed! (0x%X)", unsigned(hr));
        LeaveCriticalSection(&dmaLock);
        return;
    }
    HookLogPrint("[OSC] QUOR DMA acquired! (DMA=0x%X This=0x%X)", Low32(made), Low32(this));
    ReplaceBounce(made->GetDmaSize() * format.bytesPerFrame);
    dma = made;
    LeaveCriticalSection(&dmaLock);
}

bool CQuorControl::AcquireRequestDma() {
    EnterCriticalSection(&dmaLock);
    const bool had = dma != NULL;
    if (!had) EnsureDma();
    const bool made = !had && dma != NULL;
    LeaveCriticalSection(&dmaLock);
    return made;
}

// A Play on another thread may have started the ring since the request acquired it; it is then
// the stream's.
void CQuorControl::ReleaseRequestDma() {
    EnterCriticalSection(&dmaLock);
    if (!started) ReleaseDma();
    LeaveCriticalSection(&dmaLock);
}

void CQuorControl::PreSend() {
    const DWORD frameBytes = format.bytesPerFrame;
    if (frameBytes == 0) return;
    DWORD want = DWORD(uint64_t(rate) * frameBytes * kPreSendMs / 1000);
    if (want >= bounceBytes) want = bounceBytes / 2;
    want -= want % frameBytes;
    if (source == NULL || want == 0 || sourceBytes == 0) return;
    const DWORD from = position;
    const DWORD got = source->CopyOut(bounce, want, from);
    HookLogPrint("[OSC] CQuorControl:: Got presend data length %d. (%d wanted, SrcBufferSize=%d) [%d %d]", int(got),
                 int(want), int(sourceBytes), int(format.sampleRate), int(rate));
    position = DWORD((uint64_t(from) + got) % sourceBytes);
    if (got > 0 && dma != NULL) dma->CopyFrames(bounce, got / frameBytes);
}

void CQuorControl::Start(DWORD play, DWORD buffer) {
    HookLogPrint("[OSC] CQuorControl::Start()... QuorDma=0x%X", Low32(dma));
    EnterCriticalSection(&dmaLock);
    if (started || connection == NULL) {
        LeaveCriticalSection(&dmaLock);
        return;
    }
    EnsureDma();
    playFlags = play;
    bufferFlags = buffer;
    if (!(play & DSBPLAY_LOOPING) || g_ProcessPolicy.isMeasurementProgram) PreSend();
    StartPump();
    if (dma != NULL) dma->Start();
    started = 1;
    LeaveCriticalSection(&dmaLock);
}

void CQuorControl::Stop() {
    if (started && dma != NULL) {
        HookLogPrint("[OSC] CQuorControl::Stop()...");
        dma->Stop();
    }
    started = 0;
    playFlags = 0;
    bufferFlags = 0;
}

void CQuorControl::GetPosition(DWORD *play, DWORD *write) {
    const DWORD at = position;
    if (play != NULL) *play = at;
    const DWORD frameBytes = format.bytesPerFrame;
    if (write == NULL || sourceBytes == 0 || frameBytes == 0) return;
    const uint64_t ahead = uint64_t(at) + uint64_t(rate) * frameBytes * kPreSendMs / 1000;
    *write = DWORD((ahead - ahead % frameBytes + frameBytes) % sourceBytes);
}

void CQuorControl::SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY entries) {
    if (entries == NULL) count = 0;
    NotifyEntry *copy = count != 0 ? new (std::nothrow) NotifyEntry[count] : NULL;
    if (copy == NULL) count = 0;
    for (DWORD i = 0; i < count; ++i) {
        HookLogPrint("[OSC] %d %d (0x%X)", int(i), int(entries[i].dwOffset), unsigned(entries[i].dwOffset));
        copy[i].offset = entries[i].dwOffset != 0 ? entries[i].dwOffset : sourceBytes;
        copy[i].event = entries[i].hEventNotify;
    }
    EnterCriticalSection(&notifyLock);
    NotifyEntry *old = notify;
    notify = copy;
    notifyCount = count;
    LeaveCriticalSection(&notifyLock);
    delete[] old;
}

void CQuorControl::CheckNotificationPositionAtStop() {
    EnterCriticalSection(&notifyLock);
    for (DWORD i = 0; i < notifyCount; ++i) {
        if (notify[i].offset != DSBPN_OFFSETSTOP) continue;
        HookLogPrint("[OSC] SetEvent() for Notification (in CheckNotificationPositionAtStop())...");
        SetEvent(notify[i].event);
    }
    LeaveCriticalSection(&notifyLock);
}

// An entry fires when the step's span (from, from + got] passes its offset, the part of a looping
// step that went on from the store's start included.
void CQuorControl::SignalPassedEntries(DWORD from, DWORD got) {
    const uint64_t end = uint64_t(from) + got;
    const uint64_t wrappedEnd = end > sourceBytes ? end - sourceBytes : 0;
    EnterCriticalSection(&notifyLock);
    for (DWORD i = 0; i < notifyCount; ++i) {
        const DWORD offset = notify[i].offset;
        if (offset == DSBPN_OFFSETSTOP) continue;
        const bool passed = (from < offset && offset <= end) || offset <= wrappedEnd;
        if (!passed) continue;
        HookLogPrint("[OSC] SetEvent() for Notification...");
        SetEvent(notify[i].event);
    }
    LeaveCriticalSection(&notifyLock);
}

void CQuorControl::Dump(DWORD got) {
    if (g_ProcessPolicy.dumpOscPcm && dumpFile == NULL) {
        char name[MAX_PATH + 256];
        snprintf(name, sizeof(name), "%s\\DumpOSC_%p_%d_%d_%d.pcm", g_ProcessPolicy.logFilePrefix,
                 static_cast<void *>(this), int(format.sampleRate), int(format.channels), int(format.bitsPerSample));
        dumpFile = fopen(name, "wb");
        HookLogPrint("[OSC] Dump file [%s] opened with return code 0x%X", name, dumpFile != NULL ? 0u : unsigned(errno));
    }
    if (dumpFile != NULL) fwrite(bounce, 1, got, dumpFile);
}

void CQuorControl::Pump() {
    if (!started || dma == NULL) return;
    bool mute = false;
    if (!(bufferFlags & DSBCAPS_GLOBALFOCUS)) {
        DWORD owning = 0;
        HWND front = GetForegroundWindow();
        if (front != NULL) GetWindowThreadProcessId(front, &owning);
        mute = owning != GetCurrentProcessId();
    }
    const DWORD frameBytes = format.bytesPerFrame;
    DWORD bytes = dma->GetAvailableFrames() * frameBytes;
    if (bytes == 0) return;
    if (bytes > bounceBytes && !ReplaceBounce(bytes)) return;
    if (source == NULL || sourceBytes == 0) return;
    const bool looping = (playFlags & DSBPLAY_LOOPING) != 0;
    const DWORD from = position;
    if (!looping && uint64_t(from) + bytes >= sourceBytes) bytes = sourceBytes - from;
    const DWORD got = source->CopyOut(bounce, bytes, from);
    if (got == 0) return;
    Dump(got);
    if (mute) memset(bounce, Silence(), got);
    dma->CopyFrames(bounce, got / frameBytes);
    SignalPassedEntries(from, got);
    const uint64_t end = uint64_t(from) + got;
    if (end >= sourceBytes && !looping) {
        if (g_ProcessPolicy.isMeasurementProgram) {
            // Lets the ring drain before the stop: its length in milliseconds, plus one, rounded
            // up to whole steps, plus a step.
            DWORD perMs = format.sampleRate * frameBytes / 1000;
            if (perMs == 0) perMs = 1;
            const DWORD ringMs = bounceBytes / perMs + 1;
            Sleep(kPumpPeriodMs * ((ringMs + kPumpPeriodMs - 1) / kPumpPeriodMs + 1));
        }
        if (owner != NULL) {
            owner->Stop();
        } else {
            Stop();
        }
    }
    position = DWORD(end % sourceBytes);
}

DWORD WINAPI CQuorControl::PumpThread(LPVOID context) {
    CQuorControl *self = static_cast<CQuorControl *>(context);
    while (!self->stopFlag) {
        self->Pump();
        if (WaitForSingleObject(self->wakeEvent, kPumpPeriodMs) != WAIT_TIMEOUT) break;
    }
    SetEvent(self->endEvent);
    return 0;
}

void CQuorControl::StartPump() {
    EnsureDma();
    stopFlag = 0;
    if (wakeEvent == NULL) wakeEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (endEvent == NULL) endEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
    if (thread != NULL || wakeEvent == NULL || endEvent == NULL) return;
    ResetEvent(endEvent);
    thread = CreateThread(NULL, 0, PumpThread, this, 0, NULL);
    if (thread != NULL) SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
}

void CQuorControl::ReleaseDma() {
    stopFlag = 1;
    if (wakeEvent != NULL) {
        SetEvent(wakeEvent);
        if (thread != NULL && WaitForSingleObject(endEvent, kPumpEndWaitMs) == WAIT_TIMEOUT) {
            TerminateThread(thread, 0);
        }
    }
    if (thread != NULL) {
        WaitForSingleObject(thread, kThreadEndWaitMs);
        CloseHandle(thread);
        thread = NULL;
    }
    if (wakeEvent != NULL) CloseHandle(wakeEvent);
    if (endEvent != NULL) CloseHandle(endEvent);
    wakeEvent = NULL;
    endEvent = NULL;
    if (dma != NULL) {
        if (started) {
            dma->Stop();
            started = 0;
        }
        HookLogPrint("[OSC] Releasing QUOR DMA 0x%X...", Low32(dma));
        dma->Release();
        dma = NULL;
    }
}
