// CQuorControl: the driver side of one hooked DirectSound buffer. It opens the buffer's own
// connection, announces the buffer to the driver's engine, acquires a DMA ring for it and keeps
// that ring fed from the buffer's sample store on a pump thread of its own, one step every 10 ms.
// It also keeps the buffer's play and write cursors and sets the application's position events.
//
// The controller lives inside its buffer wrapper (no heap object of its own, no virtual
// functions); the wrapper is its owner, whose IDirectSoundBuffer::Stop the pump calls when a
// one-shot buffer has been played out.
#pragma once
#include <windows.h>
#include <dsound.h>
#include <stdio.h>

#include <atomic>

#include "data_buffer.h"
#include "quor_client.h"

// The stream's format as the driver-client library takes it: channels, rate, bytes per frame,
// bits per sample, format tag.
typedef QuorDmaFormat QuorFormatRecord;

class CQuorControl {
public:
    CQuorControl();
    ~CQuorControl();
    CQuorControl(const CQuorControl &) = delete;
    CQuorControl &operator=(const CQuorControl &) = delete;

    // Opens the buffer's connection and announces the buffer (is3D, isPrimary, whether the process
    // is a measurement program). value: the device's 8-byte token, sent by a secondary buffer,
    // received into it by a primary one. E_INVALIDARG without a device; on failure no connection
    // is kept and the failure is returned.
    HRESULT Init(IQuorDevice *device, const WAVEFORMATEX *format, bool is3D, bool isPrimary, ULONG value[2]);
    // Acquires the DMA ring when there is a connection and no ring yet; a failure is logged and the
    // next call tries again.
    void EnsureDma();
    // Plays: the DMA, a first 30 ms of sound for a one-shot play, the pump and the stream.
    void Start(DWORD playFlags, DWORD bufferFlags);
    // Stops the stream; the pump thread and the ring stay for the next Start.
    void Stop();
    // The play cursor and the write cursor (the frame boundary after 30 ms ahead of it); either
    // pointer may be null.
    void GetPosition(DWORD *play, DWORD *write);
    // Replaces the position events; an offset of 0 stands for the store's end, so that it fires
    // when the cursor wraps.
    void SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY entries);
    // Sets the events registered for DSBPN_OFFSETSTOP.
    void CheckNotificationPositionAtStop();
    // Ends the pump thread and gives the ring back.
    void ReleaseDma();
    // A ring for one request of a buffer that has none: true when one was acquired for it, which
    // ReleaseRequestDma then gives back unless a Start took it over meanwhile.
    bool AcquireRequestDma();
    void ReleaseRequestDma();
    // Makes the DMA, the pump thread and its events when missing.
    void StartPump();
    // One pump step: what the ring can take, from the store at the play cursor.
    void Pump();

    // The owner's side: who is stopped at the end of a one-shot play, the store (the controller
    // takes over the caller's reference) with its size, the play cursor, the playback rate.
    void SetOwner(IDirectSoundBuffer *buffer) { owner = buffer; }
    void SetSource(IDataTransfer *store, DWORD bytes);
    void SetPosition(DWORD offset) { position = offset; }
    void SetRate(DWORD hz) { rate = hz; }
    // The buffer's connection, null when Init failed; the owner sends its buffer's requests on it.
    IQuorConnection *Connection() const { return connection; }
    bool IsStarted() const { return started != 0; }
    bool HasDma() const { return dma != NULL; }

private:
    struct NotifyEntry {
        DWORD offset;
        HANDLE event;
    };

    static DWORD WINAPI PumpThread(LPVOID context);
    // The pre-send of Start.
    void PreSend();
    // Sets the events of the entries the cursor passed in a step that moved it from `from` by `got`.
    void SignalPassedEntries(DWORD from, DWORD got);
    // Writes the step's bytes to the PCM dump, opening it first when the setting asks for one.
    void Dump(DWORD got);
    // The bounce memory, `bytes` of silence; false (and none) when it cannot be had.
    bool ReplaceBounce(DWORD bytes);
    BYTE Silence() const { return SilenceByte(WORD(format.bitsPerSample)); }

    IDirectSoundBuffer *owner;
    IQuorConnection *connection;
    IQuorDma *dma;
    QuorFormatRecord format;
    IDataTransfer *source;
    std::atomic<BYTE> started;
    DWORD sourceBytes;
    std::atomic<DWORD> position;
    BYTE *bounce;
    DWORD bounceBytes;
    std::atomic<BYTE> stopFlag;
    HANDLE thread;
    HANDLE wakeEvent;
    HANDLE endEvent;
    std::atomic<DWORD> playFlags;
    std::atomic<DWORD> bufferFlags;
    DWORD notifyCount;
    DWORD rate;
    NotifyEntry *notify;
    FILE *dumpFile;
    // The application replaces the entries while the pump thread walks them.
    CRITICAL_SECTION notifyLock;
    // Acquiring the ring, starting it and giving a request's ring back happen on any of the
    // application's threads; the pump never takes it.
    CRITICAL_SECTION dmaLock;
};
