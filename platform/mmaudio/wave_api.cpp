// waveOut and waveIn over the audio stack: each open handle is a stream on a wave filter's pin.
// Headers queue in order; a played header is done once the card has played its last byte, a
// recorded one once it is full (or recording stops). Completions reach the client from the
// machine's scheduler at passive level, as the system's callback thread would deliver them.
#include "mmsystem.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "intercept/interceptable.h"
#include "machine/scheduler.h"
#include "win32/user_mode.h"
#include "wave_device.h"

namespace mmaudio {
namespace {

struct Queued {
    LPWAVEHDR header;
    DWORD offset = 0;           // bytes of it handed to the stream (render) or filled (capture)
    uint64_t end = UINT64_MAX;  // stream position just past its last byte, once all of it is handed over
};

struct WaveHandle : std::enable_shared_from_this<WaveHandle> {
    bool render = true;
    UINT deviceId = 0;
    WAVEFORMATEX format{};
    DWORD callbackType = CALLBACK_NULL;
    DWORD_PTR callback = 0;
    DWORD_PTR instance = 0;
    std::unique_ptr<WaveStream> stream;
    std::recursive_mutex lock;
    std::deque<Queued> queue;
    std::vector<LPWAVEHDR> finished;  // done, not yet reported
    bool deliveryPending = false;
    bool paused = false;   // waveOutPause
    bool started = false;  // render: running since the first write; capture: waveInStart
    uint64_t asked = 0;    // stream bytes the pin asked for (render)
    uint64_t dataDone = 0; // client bytes played or recorded by finished headers
    DWORD volume = 0xFFFFFFFF;

    HANDLE Handle() { return reinterpret_cast<HANDLE>(this); }

    void Notify(UINT message, DWORD_PTR param1) {
        switch (callbackType) {
        case CALLBACK_WINDOW:
            PostMessageA(reinterpret_cast<HWND>(callback), message, reinterpret_cast<WPARAM>(Handle()), LPARAM(param1));
            break;
        case CALLBACK_FUNCTION:
            reinterpret_cast<LPWAVECALLBACK>(callback)(Handle(), message, instance, param1, 0);
            break;
        case CALLBACK_EVENT:
            SetEvent(reinterpret_cast<HANDLE>(callback));
            break;
        default:
            break;
        }
    }

    // Deferred-call path: the headers are marked done now, reported from the scheduler.
    void Finish(LPWAVEHDR header) {
        header->dwFlags = (header->dwFlags & ~DWORD(WHDR_INQUEUE)) | WHDR_DONE;
        dataDone += render ? header->dwBufferLength : header->dwBytesRecorded;
        finished.push_back(header);
        if (deliveryPending) return;
        deliveryPending = true;
        std::weak_ptr<WaveHandle> weak = shared_from_this();
        machine::Scheduler::Current().After(0, [weak] {
            if (auto h = weak.lock()) h->Deliver();
        });
    }

    void Deliver() {
        std::vector<LPWAVEHDR> done;
        {
            std::lock_guard<std::recursive_mutex> g(lock);
            done.swap(finished);
            deliveryPending = false;
        }
        for (LPWAVEHDR h : done) Notify(render ? MM_WOM_DONE : MM_WIM_DATA, reinterpret_cast<DWORD_PTR>(h));
    }

    void RetirePlayed() {
        const uint64_t played = stream->BytesMoved();
        while (!queue.empty() && queue.front().end <= played) {
            LPWAVEHDR h = queue.front().header;
            queue.pop_front();
            Finish(h);
        }
    }

    ULONG Fill(BYTE *data, ULONG bytes) {
        std::lock_guard<std::recursive_mutex> g(lock);
        RetirePlayed();
        // After an underrun the pin writes on from where the card is.
        asked = std::max<uint64_t>(asked, stream->BytesMoved());
        ULONG given = 0;
        for (Queued &q : queue) {
            if (given == bytes) break;
            if (q.offset == q.header->dwBufferLength) continue;
            const ULONG n = std::min<ULONG>(bytes - given, q.header->dwBufferLength - q.offset);
            std::memcpy(data + given, q.header->lpData + q.offset, n);
            ApplyVolume(data + given, n);
            q.offset += n;
            given += n;
            if (q.offset == q.header->dwBufferLength) q.end = asked + given;
        }
        asked += bytes;
        return given;
    }

    void ApplyVolume(BYTE *data, ULONG bytes) {
        if (volume == 0xFFFFFFFF || format.wBitsPerSample != 16) return;
        const int32_t gain[2] = {int32_t(volume & 0xFFFF), int32_t(format.nChannels > 1 ? volume >> 16 : volume & 0xFFFF)};
        auto *s = reinterpret_cast<int16_t *>(data);
        for (ULONG i = 0; i < bytes / 2; ++i) s[i] = int16_t(int32_t(s[i]) * gain[i % format.nChannels % 2] / 0xFFFF);
    }

    void Record(const BYTE *data, ULONG bytes) {
        std::lock_guard<std::recursive_mutex> g(lock);
        while (bytes > 0 && !queue.empty()) {
            Queued &q = queue.front();
            const ULONG n = std::min<ULONG>(bytes, q.header->dwBufferLength - q.offset);
            std::memcpy(q.header->lpData + q.offset, data, n);
            q.offset += n;
            q.header->dwBytesRecorded = q.offset;
            data += n;
            bytes -= n;
            if (q.offset == q.header->dwBufferLength) {
                LPWAVEHDR h = q.header;
                queue.pop_front();
                Finish(h);
            }
        }
    }
};

std::mutex g_handlesLock;
std::set<WaveHandle *> &Live() {
    static std::set<WaveHandle *> live;
    return live;
}
std::vector<std::shared_ptr<WaveHandle>> &Owned() {
    static std::vector<std::shared_ptr<WaveHandle>> owned;
    return owned;
}

std::shared_ptr<WaveHandle> Find(HANDLE handle, bool render) {
    std::lock_guard<std::mutex> g(g_handlesLock);
    auto *h = reinterpret_cast<WaveHandle *>(handle);
    if (!Live().count(h) || h->render != render) return nullptr;
    return h->shared_from_this();
}

MMRESULT Open(HANDLE *out, bool render, UINT id, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,
              DWORD flags) {
    const bool query = (flags & WAVE_FORMAT_QUERY) != 0;
    if (!query && out == nullptr) return MMSYSERR_INVALPARAM;
    if (format == nullptr) return MMSYSERR_INVALPARAM;
    const DWORD type = flags & CALLBACK_TYPEMASK;
    if (type != CALLBACK_NULL && type != CALLBACK_WINDOW && type != CALLBACK_FUNCTION && type != CALLBACK_EVENT)
        return MMSYSERR_INVALFLAG;
    const std::vector<WaveDevice> devices = WaveDevices(render);
    if (devices.empty()) return MMSYSERR_NODRIVER;
    const UINT index = id == WAVE_MAPPER ? 0 : id;
    if (index >= devices.size()) return MMSYSERR_BADDEVICEID;
    std::unique_ptr<WaveStream> stream;
    switch (WaveStream::Open(devices[index], format, &stream)) {
    case WaveStream::OpenResult::kOk: break;
    case WaveStream::OpenResult::kBadFormat: return WAVERR_BADFORMAT;
    case WaveStream::OpenResult::kBusy: return MMSYSERR_ALLOCATED;
    case WaveStream::OpenResult::kNoDevice: return MMSYSERR_NODRIVER;
    }
    if (query) return MMSYSERR_NOERROR;
    auto h = std::make_shared<WaveHandle>();
    h->render = render;
    h->deviceId = index;
    h->format = *format;
    h->format.cbSize = 0;
    h->callbackType = type;
    h->callback = callback;
    h->instance = instance;
    h->stream = std::move(stream);
    WaveHandle *raw = h.get();
    if (render)
        raw->stream->SetRenderSource([raw](BYTE *data, ULONG bytes) { return raw->Fill(data, bytes); });
    else
        raw->stream->SetCaptureSink([raw](const BYTE *data, ULONG bytes) { raw->Record(data, bytes); });
    {
        std::lock_guard<std::mutex> g(g_handlesLock);
        Live().insert(raw);
        Owned().push_back(h);
    }
    *out = raw->Handle();
    raw->Notify(render ? MM_WOM_OPEN : MM_WIM_OPEN, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT Close(HANDLE handle, bool render) {
    std::shared_ptr<WaveHandle> h = Find(handle, render);
    if (!h) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::recursive_mutex> g(h->lock);
        if (!h->queue.empty()) return WAVERR_STILLPLAYING;
        h->stream.reset();
    }
    h->Deliver();
    {
        std::lock_guard<std::mutex> g(g_handlesLock);
        Live().erase(h.get());
        auto &owned = Owned();
        owned.erase(std::remove(owned.begin(), owned.end(), h), owned.end());
    }
    h->Notify(render ? MM_WOM_CLOSE : MM_WIM_CLOSE, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT Prepare(HANDLE handle, bool render, LPWAVEHDR header, UINT size) {
    if (!Find(handle, render)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR) || header->lpData == nullptr) return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT Unprepare(HANDLE handle, bool render, LPWAVEHDR header, UINT size) {
    if (!Find(handle, render)) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    header->dwFlags &= ~DWORD(WHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

MMRESULT Queue(HANDLE handle, bool render, LPWAVEHDR header, UINT size) {
    std::shared_ptr<WaveHandle> h = Find(handle, render);
    if (!h) return MMSYSERR_INVALHANDLE;
    if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    header->dwFlags = (header->dwFlags & ~DWORD(WHDR_DONE)) | WHDR_INQUEUE;
    header->dwBytesRecorded = 0;
    h->queue.push_back(Queued{header});
    if (render && !h->started && !h->paused) {
        h->started = true;
        h->stream->Run();
    }
    return MMSYSERR_NOERROR;
}

// Every queued header back to the client, done; the stream stopped with its positions at zero.
MMRESULT Reset(HANDLE handle, bool render) {
    std::shared_ptr<WaveHandle> h = Find(handle, render);
    if (!h) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::recursive_mutex> g(h->lock);
        h->stream->Stop();
        h->started = false;
        while (!h->queue.empty()) {
            Queued q = h->queue.front();
            h->queue.pop_front();
            if (!render) q.header->dwBytesRecorded = q.offset;
            h->Finish(q.header);
        }
        h->asked = 0;
        h->dataDone = 0;
    }
    h->Deliver();
    return MMSYSERR_NOERROR;
}

MMRESULT Position(HANDLE handle, bool render, LPMMTIME time, UINT size) {
    std::shared_ptr<WaveHandle> h = Find(handle, render);
    if (!h) return MMSYSERR_INVALHANDLE;
    if (time == nullptr || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    uint64_t bytes = h->dataDone;
    if (!h->queue.empty()) {
        const Queued &q = h->queue.front();
        if (render) {
            // The head header's bytes the card has played: those before the stream position.
            const uint64_t played = h->stream->BytesMoved();
            const uint64_t start = q.end != UINT64_MAX ? q.end - q.header->dwBufferLength : h->asked - q.offset;
            if (played > start) bytes += std::min<uint64_t>(played - start, q.offset);
        } else {
            bytes += q.offset;
        }
    }
    const DWORD block = std::max<DWORD>(h->format.nBlockAlign, 1);
    switch (time->wType) {
    case TIME_SAMPLES: time->u.sample = DWORD(bytes / block); break;
    case TIME_MS: time->u.ms = DWORD(bytes / block * 1000 / h->format.nSamplesPerSec); break;
    default:
        time->wType = TIME_BYTES;
        time->u.cb = DWORD(bytes);
        break;
    }
    return MMSYSERR_NOERROR;
}

// Device-interface queries: the handle argument carries a device number.
MMRESULT DeviceMessage(bool render, UINT_PTR id, UINT message, DWORD_PTR p1, DWORD_PTR p2) {
    const std::vector<WaveDevice> devices = WaveDevices(render);
    if (id >= devices.size()) return MMSYSERR_BADDEVICEID;
    const std::u16string &path = devices[id].path;
    const ULONG bytes = ULONG((path.size() + 1) * sizeof(WCHAR));
    if (message == DRV_QUERYDEVICEINTERFACESIZE) {
        if (p1 == 0) return MMSYSERR_INVALPARAM;
        *reinterpret_cast<ULONG *>(p1) = bytes;
        return MMSYSERR_NOERROR;
    }
    if (message == DRV_QUERYDEVICEINTERFACE) {
        if (p1 == 0 || p2 < bytes) return MMSYSERR_INVALPARAM;
        auto *out = reinterpret_cast<WCHAR *>(p1);
        for (size_t i = 0; i < path.size(); ++i) out[i] = WCHAR(path[i]);
        out[path.size()] = 0;
        return MMSYSERR_NOERROR;
    }
    return MMSYSERR_NOTSUPPORTED;
}

template <class Caps>
MMRESULT GetCaps(bool render, UINT_PTR id, Caps *caps, UINT size) {
    if (caps == nullptr || size < sizeof(Caps)) return MMSYSERR_INVALPARAM;
    const std::vector<WaveDevice> devices = WaveDevices(render);
    if (devices.empty()) return MMSYSERR_NODRIVER;
    const UINT_PTR index = id == WAVE_MAPPER ? 0 : id;
    if (index >= devices.size()) return MMSYSERR_BADDEVICEID;
    std::memset(caps, 0, sizeof(Caps));
    caps->wMid = 1;
    caps->vDriverVersion = 0x0100;
    std::strncpy(caps->szPname, devices[index].name.c_str(), MAXPNAMELEN - 1);
    caps->dwFormats = WAVE_FORMAT_48S16;
    caps->wChannels = 2;
    return MMSYSERR_NOERROR;
}

}  // namespace
}  // namespace mmaudio

using mmaudio::WaveHandle;

UINT waveOutGetNumDevs(void) { return UINT(mmaudio::WaveDevices(true).size()); }
UINT waveInGetNumDevs(void) { return UINT(mmaudio::WaveDevices(false).size()); }

MMRESULT waveOutGetDevCapsA(UINT_PTR uDeviceID, LPWAVEOUTCAPSA pwoc, UINT cbwoc) {
    MMRESULT r = mmaudio::GetCaps(true, uDeviceID, pwoc, cbwoc);
    if (r == MMSYSERR_NOERROR) pwoc->dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME | WAVECAPS_SAMPLEACCURATE;
    return r;
}
MMRESULT waveInGetDevCapsA(UINT_PTR uDeviceID, LPWAVEINCAPSA pwic, UINT cbwic) {
    return mmaudio::GetCaps(false, uDeviceID, pwic, cbwic);
}

MMRESULT waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                     DWORD fdwOpen) {
    INTERCEPTABLE_ENTRY(waveOutOpen, phwo, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
    HANDLE h = nullptr;
    MMRESULT r = mmaudio::Open(&h, true, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
    if (r == MMSYSERR_NOERROR && phwo && !(fdwOpen & WAVE_FORMAT_QUERY)) *phwo = reinterpret_cast<HWAVEOUT>(h);
    return r;
}
MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                    DWORD fdwOpen) {
    INTERCEPTABLE_ENTRY(waveInOpen, phwi, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
    HANDLE h = nullptr;
    MMRESULT r = mmaudio::Open(&h, false, uDeviceID, pwfx, dwCallback, dwInstance, fdwOpen);
    if (r == MMSYSERR_NOERROR && phwi && !(fdwOpen & WAVE_FORMAT_QUERY)) *phwi = reinterpret_cast<HWAVEIN>(h);
    return r;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    INTERCEPTABLE_ENTRY(waveOutClose, hwo);
    return mmaudio::Close(hwo, true);
}
MMRESULT waveInClose(HWAVEIN hwi) {
    INTERCEPTABLE_ENTRY(waveInClose, hwi);
    return mmaudio::Close(hwi, false);
}
MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    INTERCEPTABLE_ENTRY(waveOutPrepareHeader, hwo, pwh, cbwh);
    return mmaudio::Prepare(hwo, true, pwh, cbwh);
}
MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    INTERCEPTABLE_ENTRY(waveInPrepareHeader, hwi, pwh, cbwh);
    return mmaudio::Prepare(hwi, false, pwh, cbwh);
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    INTERCEPTABLE_ENTRY(waveOutUnprepareHeader, hwo, pwh, cbwh);
    return mmaudio::Unprepare(hwo, true, pwh, cbwh);
}
MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    INTERCEPTABLE_ENTRY(waveInUnprepareHeader, hwi, pwh, cbwh);
    return mmaudio::Unprepare(hwi, false, pwh, cbwh);
}
MMRESULT waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    INTERCEPTABLE_ENTRY(waveOutWrite, hwo, pwh, cbwh);
    return mmaudio::Queue(hwo, true, pwh, cbwh);
}
MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
    INTERCEPTABLE_ENTRY(waveInAddBuffer, hwi, pwh, cbwh);
    return mmaudio::Queue(hwi, false, pwh, cbwh);
}
MMRESULT waveOutReset(HWAVEOUT hwo) {
    INTERCEPTABLE_ENTRY(waveOutReset, hwo);
    return mmaudio::Reset(hwo, true);
}
MMRESULT waveInReset(HWAVEIN hwi) {
    INTERCEPTABLE_ENTRY(waveInReset, hwi);
    return mmaudio::Reset(hwi, false);
}
MMRESULT waveOutGetPosition(HWAVEOUT hwo, LPMMTIME pmmt, UINT cbmmt) { return mmaudio::Position(hwo, true, pmmt, cbmmt); }
MMRESULT waveInGetPosition(HWAVEIN hwi, LPMMTIME pmmt, UINT cbmmt) {
    INTERCEPTABLE_ENTRY(waveInGetPosition, hwi, pmmt, cbmmt);
    return mmaudio::Position(hwi, false, pmmt, cbmmt);
}

MMRESULT waveOutPause(HWAVEOUT hwo) {
    auto h = mmaudio::Find(hwo, true);
    if (!h) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    h->paused = true;
    if (h->started) h->stream->Pause();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutRestart(HWAVEOUT hwo) {
    auto h = mmaudio::Find(hwo, true);
    if (!h) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    h->paused = false;
    if (h->started || !h->queue.empty()) {
        h->started = true;
        h->stream->Run();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN hwi) {
    INTERCEPTABLE_ENTRY(waveInStart, hwi);
    auto h = mmaudio::Find(hwi, false);
    if (!h) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    if (!h->started) h->started = h->stream->Run();
    return h->started ? MMSYSERR_NOERROR : MMSYSERR_ERROR;
}

// Recording stops; the header being filled goes back with what it holds.
MMRESULT waveInStop(HWAVEIN hwi) {
    INTERCEPTABLE_ENTRY(waveInStop, hwi);
    auto h = mmaudio::Find(hwi, false);
    if (!h) return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard<std::recursive_mutex> g(h->lock);
        if (h->started) h->stream->Pause();
        h->started = false;
        if (!h->queue.empty() && h->queue.front().offset > 0) {
            LPWAVEHDR head = h->queue.front().header;
            h->queue.pop_front();
            h->Finish(head);
        }
    }
    h->Deliver();
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetVolume(HWAVEOUT hwo, LPDWORD pdwVolume) {
    INTERCEPTABLE_ENTRY(waveOutGetVolume, hwo, pdwVolume);
    if (pdwVolume == nullptr) return MMSYSERR_INVALPARAM;
    auto h = mmaudio::Find(hwo, true);
    if (!h) return MMSYSERR_INVALHANDLE;
    *pdwVolume = h->volume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume) {
    INTERCEPTABLE_ENTRY(waveOutSetVolume, hwo, dwVolume);
    auto h = mmaudio::Find(hwo, true);
    if (!h) return MMSYSERR_INVALHANDLE;
    std::lock_guard<std::recursive_mutex> g(h->lock);
    h->volume = dwVolume;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetID(HWAVEOUT hwo, UINT *puDeviceID) {
    if (puDeviceID == nullptr) return MMSYSERR_INVALPARAM;
    auto h = mmaudio::Find(hwo, true);
    if (!h) return MMSYSERR_INVALHANDLE;
    *puDeviceID = h->deviceId;
    return MMSYSERR_NOERROR;
}

MMRESULT waveOutMessage(HWAVEOUT hwo, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) {
    INTERCEPTABLE_ENTRY(waveOutMessage, hwo, uMsg, dw1, dw2);
    return mmaudio::DeviceMessage(true, reinterpret_cast<UINT_PTR>(hwo), uMsg, dw1, dw2);
}
MMRESULT waveInMessage(HWAVEIN hwi, UINT uMsg, DWORD_PTR dw1, DWORD_PTR dw2) {
    INTERCEPTABLE_ENTRY(waveInMessage, hwi, uMsg, dw1, dw2);
    return mmaudio::DeviceMessage(false, reinterpret_cast<UINT_PTR>(hwi), uMsg, dw1, dw2);
}

namespace mmaudio {
namespace {

#define EXPORT(name) {#name, reinterpret_cast<void *>(&name)}
// "winmm.dll" loads by name in programs that bind it at run time.
const bool g_winmmExports = [] {
    win32::RegisterSystemExports(
        "winmm.dll",
        {EXPORT(waveOutGetNumDevs), EXPORT(waveOutGetDevCapsA), EXPORT(waveOutOpen), EXPORT(waveOutClose),
         EXPORT(waveOutPrepareHeader), EXPORT(waveOutUnprepareHeader), EXPORT(waveOutWrite), EXPORT(waveOutPause),
         EXPORT(waveOutRestart), EXPORT(waveOutReset), EXPORT(waveOutGetPosition), EXPORT(waveOutGetVolume),
         EXPORT(waveOutSetVolume), EXPORT(waveOutGetID), EXPORT(waveOutMessage), EXPORT(waveInGetNumDevs),
         EXPORT(waveInGetDevCapsA), EXPORT(waveInOpen), EXPORT(waveInClose), EXPORT(waveInPrepareHeader),
         EXPORT(waveInUnprepareHeader), EXPORT(waveInAddBuffer), EXPORT(waveInStart), EXPORT(waveInStop),
         EXPORT(waveInReset), EXPORT(waveInGetPosition), EXPORT(waveInMessage), EXPORT(mixerGetNumDevs),
         EXPORT(mixerGetDevCapsA), EXPORT(mixerOpen), EXPORT(mixerClose), EXPORT(mixerGetLineInfoA),
         EXPORT(mixerGetLineControlsA), EXPORT(mixerGetControlDetailsA), EXPORT(mixerSetControlDetails),
         EXPORT(timeGetTime), EXPORT(timeBeginPeriod), EXPORT(timeEndPeriod), EXPORT(timeSetEvent),
         EXPORT(timeKillEvent)});
    return true;
}();
#undef EXPORT

}  // namespace
}  // namespace mmaudio

namespace mmaudio {
namespace {
// winmm's entry points a process may detour.
const bool g_interceptable = intercept::RegisterTargets<
    &waveOutOpen, &waveOutClose, &waveOutWrite, &waveOutPrepareHeader, &waveOutUnprepareHeader, &waveOutReset,
    &waveOutGetVolume, &waveOutSetVolume, &waveInOpen, &waveInClose, &waveInStart, &waveInStop, &waveInReset,
    &waveInPrepareHeader, &waveInUnprepareHeader, &waveInAddBuffer, &waveInGetPosition, &waveOutMessage,
    &waveInMessage>();
}  // namespace
}  // namespace mmaudio
