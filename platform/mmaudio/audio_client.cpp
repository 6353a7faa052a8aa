// Audio clients over the audio stack: each initialised client is a stream on its endpoint's wave
// filter pin. A render client's buffer is a ring the stack empties as room appears in the driver's
// cyclic buffer, scaled by its session's volume; a capture client's ring fills with what the card
// records. Sessions (volume, mute, names) are kept per endpoint and session GUID.
#include <audioclient.h>
#include <audiopolicy.h>
#include <mmdeviceapi.h>

#include <ks.h>
#include <wdm.h>
#include <ksmedia.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_endpoint.h"
#include "machine/scheduler.h"
#include "wave_device.h"

namespace mmaudio {
namespace {

constexpr REFERENCE_TIME kDefaultPeriod = 100000;  // 10 ms
constexpr REFERENCE_TIME kMinimumPeriod = 30000;   // 3 ms
constexpr REFERENCE_TIME kLongestBuffer = 20000000;  // 2 s

struct Session {
    float Volume = 1.0f;
    BOOL Mute = FALSE;
    std::u16string DisplayName, IconPath;
    GUID Grouping{};
    int Running = 0;  // streams of the session that run
};

std::mutex g_sessionsLock;
std::map<std::pair<std::u16string, std::string>, std::shared_ptr<Session>> &Sessions() {
    static std::map<std::pair<std::u16string, std::string>, std::shared_ptr<Session>> sessions;
    return sessions;
}

std::shared_ptr<Session> SessionOf(const Endpoint &endpoint, LPCGUID guid) {
    static const GUID kNull = {};
    const GUID &g = guid ? *guid : kNull;
    std::lock_guard<std::mutex> lock(g_sessionsLock);
    auto &s = Sessions()[{endpoint.id, std::string(reinterpret_cast<const char *>(&g), sizeof g)}];
    if (!s) s = std::make_shared<Session>();
    return s;
}

LPWSTR TaskString(const std::u16string &text) {
    auto *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(WCHAR)));
    if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return out;
}

template <class T, class... Args>
T *Make(Args &&...args) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<T>> all;
    std::lock_guard<std::mutex> g(lock);
    all.push_back(std::make_unique<T>(std::forward<Args>(args)...));
    return all.back().get();
}

// Reference counts; an object whose last reference went stays a husk that answers
// RPC_E_DISCONNECTED.
class Counted {
protected:
    bool AddOne(ULONG *count) {
        std::lock_guard<std::mutex> g(m_CountLock);
        if (m_Dead) return false;
        *count = ULONG(++m_Refs);
        return true;
    }
    ULONG DropOne(bool *last) {
        std::lock_guard<std::mutex> g(m_CountLock);
        *last = false;
        if (m_Dead) return 0;
        if (--m_Refs == 0) m_Dead = *last = true;
        return ULONG(m_Refs);
    }
    bool Dead() {
        std::lock_guard<std::mutex> g(m_CountLock);
        return m_Dead;
    }

private:
    std::mutex m_CountLock;
    LONG m_Refs = 1;
    bool m_Dead = false;
};

#define COUNTED_QUERY(Interface, iid)                                                         \
    STDMETHODIMP QueryInterface(REFIID riid, void **out) override {                           \
        if (out == nullptr) return E_POINTER;                                                 \
        *out = nullptr;                                                                       \
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, iid)) return Dead() ? RPC_E_DISCONNECTED : E_NOINTERFACE; \
        ULONG n;                                                                              \
        if (!AddOne(&n)) return RPC_E_DISCONNECTED;                                           \
        *out = static_cast<Interface *>(this);                                                \
        return S_OK;                                                                          \
    }                                                                                         \
    STDMETHODIMP_(ULONG) AddRef() override {                                                  \
        ULONG n = 0;                                                                          \
        return AddOne(&n) ? n : 0;                                                            \
    }

class SimpleVolume final : public ISimpleAudioVolume, private Counted {
public:
    explicit SimpleVolume(std::shared_ptr<Session> session) : m_Session(std::move(session)) {}
    COUNTED_QUERY(ISimpleAudioVolume, IID_ISimpleAudioVolume)
    STDMETHODIMP_(ULONG) Release() override {
        bool last;
        return DropOne(&last);
    }
    STDMETHODIMP SetMasterVolume(float level, LPCGUID) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (!(level >= 0.0f && level <= 1.0f)) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        m_Session->Volume = level;
        return S_OK;
    }
    STDMETHODIMP GetMasterVolume(float *level) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (level == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        *level = m_Session->Volume;
        return S_OK;
    }
    STDMETHODIMP SetMute(const BOOL mute, LPCGUID) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        m_Session->Mute = mute ? TRUE : FALSE;
        return S_OK;
    }
    STDMETHODIMP GetMute(BOOL *mute) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (mute == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        *mute = m_Session->Mute;
        return S_OK;
    }

private:
    std::shared_ptr<Session> m_Session;
};

class SessionControl final : public IAudioSessionControl, private Counted {
public:
    explicit SessionControl(std::shared_ptr<Session> session) : m_Session(std::move(session)) {}
    COUNTED_QUERY(IAudioSessionControl, IID_IAudioSessionControl)
    STDMETHODIMP_(ULONG) Release() override {
        bool last;
        return DropOne(&last);
    }
    STDMETHODIMP GetState(AudioSessionState *state) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (state == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        *state = m_Session->Running > 0 ? AudioSessionStateActive : AudioSessionStateInactive;
        return S_OK;
    }
    STDMETHODIMP GetDisplayName(LPWSTR *name) override { return GetText(name, &Session::DisplayName); }
    STDMETHODIMP SetDisplayName(LPCWSTR name, LPCGUID) override { return SetText(name, &Session::DisplayName); }
    STDMETHODIMP GetIconPath(LPWSTR *path) override { return GetText(path, &Session::IconPath); }
    STDMETHODIMP SetIconPath(LPCWSTR path, LPCGUID) override { return SetText(path, &Session::IconPath); }
    STDMETHODIMP GetGroupingParam(GUID *grouping) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (grouping == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        *grouping = m_Session->Grouping;
        return S_OK;
    }
    STDMETHODIMP SetGroupingParam(LPCGUID grouping, LPCGUID) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (grouping == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        m_Session->Grouping = *grouping;
        return S_OK;
    }
    // The machine's sessions change only through their own programs' calls: nothing to report.
    STDMETHODIMP RegisterAudioSessionNotification(IAudioSessionEvents *events) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        return events ? S_OK : E_POINTER;
    }
    STDMETHODIMP UnregisterAudioSessionNotification(IAudioSessionEvents *events) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        return events ? S_OK : E_POINTER;
    }

private:
    HRESULT GetText(LPWSTR *out, std::u16string Session::*field) {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (out == nullptr) return E_POINTER;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        *out = TaskString((*m_Session).*field);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT SetText(LPCWSTR text, std::u16string Session::*field) {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (text == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        (*m_Session).*field = reinterpret_cast<const char16_t *>(text);
        return S_OK;
    }
    std::shared_ptr<Session> m_Session;
};

class SessionManager final : public IAudioSessionManager, private Counted {
public:
    explicit SessionManager(const Endpoint &endpoint) : m_Endpoint(endpoint) {}
    COUNTED_QUERY(IAudioSessionManager, IID_IAudioSessionManager)
    STDMETHODIMP_(ULONG) Release() override {
        bool last;
        return DropOne(&last);
    }
    STDMETHODIMP GetAudioSessionControl(LPCGUID guid, DWORD, IAudioSessionControl **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        *out = Make<SessionControl>(SessionOf(m_Endpoint, guid));
        return S_OK;
    }
    STDMETHODIMP GetSimpleAudioVolume(LPCGUID guid, DWORD, ISimpleAudioVolume **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        *out = Make<SimpleVolume>(SessionOf(m_Endpoint, guid));
        return S_OK;
    }

private:
    Endpoint m_Endpoint;
};

class AudioClient;

// The render and capture services of a client hold a reference to it.
class RenderService final : public IAudioRenderClient, private Counted {
public:
    explicit RenderService(AudioClient *client) : m_Client(client) {}
    COUNTED_QUERY(IAudioRenderClient, IID_IAudioRenderClient)
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetBuffer(UINT32 frames, BYTE **data) override;
    STDMETHODIMP ReleaseBuffer(UINT32 frames, DWORD flags) override;

private:
    AudioClient *m_Client;
};

class CaptureService final : public IAudioCaptureClient, private Counted {
public:
    explicit CaptureService(AudioClient *client) : m_Client(client) {}
    COUNTED_QUERY(IAudioCaptureClient, IID_IAudioCaptureClient)
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetBuffer(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *devicePosition,
                           UINT64 *qpcPosition) override;
    STDMETHODIMP ReleaseBuffer(UINT32 frames) override;
    STDMETHODIMP GetNextPacketSize(UINT32 *frames) override;

private:
    AudioClient *m_Client;
};

bool SameFormat(const WAVEFORMATEX &a, const WAVEFORMATEX &b) {
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample &&
           a.nBlockAlign == b.nBlockAlign;
}

WAVEFORMATEX *TaskFormat(const WAVEFORMATEXTENSIBLE &format) {
    auto *out = static_cast<WAVEFORMATEXTENSIBLE *>(CoTaskMemAlloc(sizeof format));
    if (out) *out = format;
    return out ? &out->Format : nullptr;
}

class AudioClient final : public IAudioClient, private Counted {
public:
    explicit AudioClient(const Endpoint &endpoint) : m_Endpoint(endpoint) {
        // What the stack's mixing stage works in: the card's own 48 kHz, 16-bit stereo.
        m_Mix.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        m_Mix.Format.nChannels = 2;
        m_Mix.Format.nSamplesPerSec = 48000;
        m_Mix.Format.wBitsPerSample = 16;
        m_Mix.Format.nBlockAlign = 4;
        m_Mix.Format.nAvgBytesPerSec = 48000 * 4;
        m_Mix.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        m_Mix.Samples.wValidBitsPerSample = 16;
        m_Mix.dwChannelMask = 0x3;  // front left, front right
        m_Mix.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }

    COUNTED_QUERY(IAudioClient, IID_IAudioClient)
    STDMETHODIMP_(ULONG) Release() override {
        bool last;
        const ULONG left = DropOne(&last);
        if (last) {
            std::lock_guard<std::recursive_mutex> g(m_Lock);
            if (m_Running) SetRunning(false);
            m_Stream.reset();
        }
        return left;
    }

    STDMETHODIMP Initialize(AUDCLNT_SHAREMODE mode, DWORD flags, REFERENCE_TIME duration, REFERENCE_TIME periodicity,
                            const WAVEFORMATEX *format, LPCGUID session) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Stream) return AUDCLNT_E_ALREADY_INITIALIZED;
        if (format == nullptr) return E_POINTER;
        if (mode != AUDCLNT_SHAREMODE_SHARED && mode != AUDCLNT_SHAREMODE_EXCLUSIVE) return E_INVALIDARG;
        if (flags & ~DWORD(AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST)) return E_INVALIDARG;
        if (duration < 0 || periodicity < 0) return E_INVALIDARG;
        if (!WellFormed(format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if (mode == AUDCLNT_SHAREMODE_SHARED && !SameFormat(*format, m_Mix.Format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        if (duration > kLongestBuffer) return AUDCLNT_E_BUFFER_SIZE_ERROR;
        const WaveDevice *wave = nullptr;
        const std::vector<WaveDevice> devices = WaveDevices(m_Endpoint.render);
        for (const WaveDevice &d : devices)
            if (d.path == m_Endpoint.filterPath) wave = &d;
        if (wave == nullptr) return AUDCLNT_E_DEVICE_INVALIDATED;
        std::unique_ptr<WaveStream> stream;
        switch (WaveStream::Open(*wave, format, &stream)) {
        case WaveStream::OpenResult::kOk: break;
        case WaveStream::OpenResult::kBadFormat: return AUDCLNT_E_UNSUPPORTED_FORMAT;
        case WaveStream::OpenResult::kBusy: return AUDCLNT_E_DEVICE_IN_USE;
        case WaveStream::OpenResult::kNoDevice: return AUDCLNT_E_DEVICE_INVALIDATED;
        }
        std::memset(&m_Format, 0, sizeof m_Format);
        std::memcpy(&m_Format, format,
                    format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
        const REFERENCE_TIME length = std::max(duration, kDefaultPeriod);
        m_Frames = UINT32(length * format->nSamplesPerSec / 10000000);
        m_Block = format->nBlockAlign;
        m_Ring.assign(size_t(m_Frames) * m_Block, 0);
        m_Staging.assign(m_Ring.size(), 0);
        m_Flags = flags;
        m_Session = SessionOf(m_Endpoint, session);
        m_Stream = std::move(stream);
        if (m_Endpoint.render)
            m_Stream->SetRenderSource([this](BYTE *data, ULONG bytes) { return Fill(data, bytes); });
        else
            m_Stream->SetCaptureSink([this](const BYTE *data, ULONG bytes) { Record(data, bytes); });
        return S_OK;
    }
    STDMETHODIMP GetBufferSize(UINT32 *frames) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (frames == nullptr) return E_POINTER;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = m_Frames;
        return S_OK;
    }
    STDMETHODIMP GetStreamLatency(REFERENCE_TIME *latency) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (latency == nullptr) return E_POINTER;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        // The driver's cyclic buffer runs ahead of the card by its length.
        *latency = REFERENCE_TIME(m_Stream->BufferBytes()) * 10000000 / m_Format.Format.nAvgBytesPerSec;
        return S_OK;
    }
    STDMETHODIMP GetCurrentPadding(UINT32 *frames) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (frames == nullptr) return E_POINTER;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        *frames = UINT32(m_Queued / m_Block);
        return S_OK;
    }
    STDMETHODIMP IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX *format, WAVEFORMATEX **closest) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (closest) *closest = nullptr;
        if (format == nullptr) return E_POINTER;
        if (mode == AUDCLNT_SHAREMODE_SHARED) {
            if (closest == nullptr) return E_POINTER;
            if (!WellFormed(format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
            if (SameFormat(*format, m_Mix.Format)) return S_OK;
            *closest = TaskFormat(m_Mix);
            return S_FALSE;
        }
        if (mode != AUDCLNT_SHAREMODE_EXCLUSIVE) return E_INVALIDARG;
        if (!WellFormed(format)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
        const std::vector<WaveDevice> devices = WaveDevices(m_Endpoint.render);
        for (const WaveDevice &d : devices) {
            if (d.path != m_Endpoint.filterPath) continue;
            std::unique_ptr<WaveStream> probe;
            const WaveStream::OpenResult r = WaveStream::Open(d, format, &probe);
            return r == WaveStream::OpenResult::kOk      ? S_OK
                   : r == WaveStream::OpenResult::kBusy ? AUDCLNT_E_DEVICE_IN_USE
                                                        : AUDCLNT_E_UNSUPPORTED_FORMAT;
        }
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    STDMETHODIMP GetMixFormat(WAVEFORMATEX **format) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (format == nullptr) return E_POINTER;
        *format = TaskFormat(m_Mix);
        return *format ? S_OK : E_OUTOFMEMORY;
    }
    STDMETHODIMP GetDevicePeriod(REFERENCE_TIME *period, REFERENCE_TIME *minimum) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        if (period == nullptr && minimum == nullptr) return E_POINTER;
        if (period) *period = kDefaultPeriod;
        if (minimum) *minimum = kMinimumPeriod;
        return S_OK;
    }
    STDMETHODIMP Start() override {
        if (Dead()) return RPC_E_DISCONNECTED;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (m_Running) return AUDCLNT_E_NOT_STOPPED;
        if ((m_Flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK) && m_Event == nullptr) return AUDCLNT_E_EVENTHANDLE_NOT_SET;
        if (!m_Stream->Run()) return AUDCLNT_E_DEVICE_INVALIDATED;
        SetRunning(true);
        return S_OK;
    }
    STDMETHODIMP Stop() override {
        if (Dead()) return RPC_E_DISCONNECTED;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (!m_Running) return S_FALSE;
        m_Stream->Pause();
        SetRunning(false);
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        if (Dead()) return RPC_E_DISCONNECTED;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (m_Running) return AUDCLNT_E_NOT_STOPPED;
        if (m_Pending > 0) return AUDCLNT_E_BUFFER_OPERATION_PENDING;
        m_Stream->Stop();
        m_Queued = 0;
        m_Read = 0;
        m_Position = 0;
        return S_OK;
    }
    STDMETHODIMP SetEventHandle(HANDLE event) override {
        if (Dead()) return RPC_E_DISCONNECTED;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (event == nullptr) return E_INVALIDARG;
        if (!(m_Flags & AUDCLNT_STREAMFLAGS_EVENTCALLBACK)) return AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED;
        m_Event = event;
        return S_OK;
    }
    STDMETHODIMP GetService(REFIID iid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (Dead()) return RPC_E_DISCONNECTED;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Stream) return AUDCLNT_E_NOT_INITIALIZED;
        if (IsEqualIID(iid, IID_ISimpleAudioVolume)) {
            *out = static_cast<ISimpleAudioVolume *>(Make<SimpleVolume>(m_Session));
            return S_OK;
        }
        const bool render = IsEqualIID(iid, IID_IAudioRenderClient), capture = IsEqualIID(iid, IID_IAudioCaptureClient);
        if (!render && !capture) return E_NOINTERFACE;
        if (render != m_Endpoint.render) return AUDCLNT_E_WRONG_ENDPOINT_TYPE;
        AddRef();
        if (render)
            *out = static_cast<IAudioRenderClient *>(Make<RenderService>(this));
        else
            *out = static_cast<IAudioCaptureClient *>(Make<CaptureService>(this));
        return S_OK;
    }

    // IAudioRenderClient, through its service object.
    HRESULT RenderGetBuffer(UINT32 frames, BYTE **data) {
        if (data == nullptr) return E_POINTER;
        *data = nullptr;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Pending > 0) return AUDCLNT_E_OUT_OF_ORDER;
        if (frames > m_Frames - m_Queued / m_Block) return AUDCLNT_E_BUFFER_TOO_LARGE;
        if (frames == 0) return S_OK;
        m_Pending = frames;
        *data = m_Staging.data();
        return S_OK;
    }
    HRESULT RenderReleaseBuffer(UINT32 frames, DWORD flags) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Pending == 0 && frames > 0) return AUDCLNT_E_OUT_OF_ORDER;
        if (frames > m_Pending) return AUDCLNT_E_INVALID_SIZE;
        const size_t bytes = size_t(frames) * m_Block;
        size_t at = (m_Read + m_Queued) % m_Ring.size();
        for (size_t done = 0; done < bytes;) {
            const size_t n = std::min(bytes - done, m_Ring.size() - at);
            if (flags & AUDCLNT_BUFFERFLAGS_SILENT)
                std::memset(m_Ring.data() + at, 0, n);
            else
                std::memcpy(m_Ring.data() + at, m_Staging.data() + done, n);
            done += n;
            at = (at + n) % m_Ring.size();
        }
        m_Queued += bytes;
        m_Pending = 0;
        return S_OK;
    }

    // IAudioCaptureClient: one packet is everything recorded up to the ring's end.
    HRESULT CaptureGetBuffer(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *devicePosition, UINT64 *qpc) {
        if (data == nullptr || frames == nullptr || flags == nullptr) return E_POINTER;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        *data = nullptr;
        *frames = 0;
        *flags = 0;
        if (m_Pending > 0) return AUDCLNT_E_OUT_OF_ORDER;
        const UINT32 packet = Packet();
        if (devicePosition) *devicePosition = m_Position / m_Block;
        if (qpc) *qpc = 0;
        if (packet == 0) return AUDCLNT_S_BUFFER_EMPTY;
        *data = m_Ring.data() + m_Read;
        *frames = packet;
        if (m_Overrun) *flags |= AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
        m_Overrun = false;
        m_Pending = packet;
        return S_OK;
    }
    HRESULT CaptureReleaseBuffer(UINT32 frames) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Pending == 0) return AUDCLNT_E_OUT_OF_ORDER;
        if (frames != 0 && frames != m_Pending) return AUDCLNT_E_INVALID_SIZE;
        const size_t bytes = size_t(frames) * m_Block;
        m_Read = (m_Read + bytes) % m_Ring.size();
        m_Queued -= bytes;
        m_Position += bytes;
        m_Pending = 0;
        return S_OK;
    }
    HRESULT CaptureNextPacketSize(UINT32 *frames) {
        if (frames == nullptr) return E_POINTER;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        *frames = Packet();
        return S_OK;
    }

private:
    UINT32 Packet() const { return UINT32(std::min(m_Queued, m_Ring.size() - m_Read) / m_Block); }

    void SetRunning(bool running) {
        m_Running = running;
        std::lock_guard<std::mutex> g(g_sessionsLock);
        m_Session->Running += running ? 1 : -1;
    }
    void Signal() {
        if (m_Event == nullptr) return;
        HANDLE event = m_Event;
        machine::Scheduler::Current().After(0, [event] { SetEvent(event); });
    }

    // Deferred-call path: queued frames out of the ring, at the session's volume.
    ULONG Fill(BYTE *out, ULONG bytes) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Running) return 0;
        const size_t take = std::min<size_t>(bytes - bytes % m_Block, m_Queued);
        for (size_t done = 0; done < take;) {
            const size_t n = std::min(take - done, m_Ring.size() - m_Read);
            std::memcpy(out + done, m_Ring.data() + m_Read, n);
            done += n;
            m_Read = (m_Read + n) % m_Ring.size();
        }
        m_Queued -= take;
        m_Position += take;
        float volume;
        BOOL mute;
        {
            std::lock_guard<std::mutex> sg(g_sessionsLock);
            volume = m_Session->Volume;
            mute = m_Session->Mute;
        }
        if (mute) volume = 0.0f;
        if (volume != 1.0f && m_Format.Format.wBitsPerSample == 16) {
            auto *s = reinterpret_cast<int16_t *>(out);
            for (size_t i = 0; i < take / 2; ++i) s[i] = int16_t(std::lround(s[i] * volume));
        }
        Signal();
        return ULONG(take);
    }

    // Deferred-call path: what the card recorded into the ring; what finds no room is lost and
    // the next packet says so.
    void Record(const BYTE *data, ULONG bytes) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Running) return;
        const size_t room = m_Ring.size() - m_Queued;
        const size_t keep = std::min<size_t>(bytes, room);
        if (keep < bytes) m_Overrun = true;
        size_t at = (m_Read + m_Queued) % m_Ring.size();
        for (size_t done = 0; done < keep;) {
            const size_t n = std::min(keep - done, m_Ring.size() - at);
            std::memcpy(m_Ring.data() + at, data + done, n);
            done += n;
            at = (at + n) % m_Ring.size();
        }
        m_Queued += keep;
        Signal();
    }

    Endpoint m_Endpoint;
    std::recursive_mutex m_Lock;
    WAVEFORMATEXTENSIBLE m_Mix{};
    WAVEFORMATEXTENSIBLE m_Format{};
    std::unique_ptr<WaveStream> m_Stream;
    std::shared_ptr<Session> m_Session;
    std::vector<BYTE> m_Ring, m_Staging;
    UINT32 m_Frames = 0;
    UINT32 m_Block = 1;
    UINT32 m_Pending = 0;   // frames a GetBuffer handed out, not yet released
    size_t m_Read = 0;      // ring offset of the oldest queued byte
    size_t m_Queued = 0;    // bytes in the ring: to play (render) or to read (capture)
    uint64_t m_Position = 0;
    bool m_Overrun = false;
    DWORD m_Flags = 0;
    HANDLE m_Event = nullptr;
    bool m_Running = false;
};

ULONG RenderService::Release() {
    bool last;
    const ULONG left = DropOne(&last);
    if (last) m_Client->Release();
    return left;
}
HRESULT RenderService::GetBuffer(UINT32 frames, BYTE **data) {
    if (Dead()) return RPC_E_DISCONNECTED;
    return m_Client->RenderGetBuffer(frames, data);
}
HRESULT RenderService::ReleaseBuffer(UINT32 frames, DWORD flags) {
    if (Dead()) return RPC_E_DISCONNECTED;
    return m_Client->RenderReleaseBuffer(frames, flags);
}

ULONG CaptureService::Release() {
    bool last;
    const ULONG left = DropOne(&last);
    if (last) m_Client->Release();
    return left;
}
HRESULT CaptureService::GetBuffer(BYTE **data, UINT32 *frames, DWORD *flags, UINT64 *devicePosition,
                                  UINT64 *qpcPosition) {
    if (Dead()) return RPC_E_DISCONNECTED;
    return m_Client->CaptureGetBuffer(data, frames, flags, devicePosition, qpcPosition);
}
HRESULT CaptureService::ReleaseBuffer(UINT32 frames) {
    if (Dead()) return RPC_E_DISCONNECTED;
    return m_Client->CaptureReleaseBuffer(frames);
}
HRESULT CaptureService::GetNextPacketSize(UINT32 *frames) {
    if (Dead()) return RPC_E_DISCONNECTED;
    return m_Client->CaptureNextPacketSize(frames);
}

}  // namespace

HRESULT NewAudioClient(const Endpoint &endpoint, void **out) {
    *out = static_cast<IAudioClient *>(Make<AudioClient>(endpoint));
    return S_OK;
}

HRESULT NewSessionManager(const Endpoint &endpoint, void **out) {
    *out = static_cast<IAudioSessionManager *>(Make<SessionManager>(endpoint));
    return S_OK;
}

void ResetSessions() {
    std::lock_guard<std::mutex> g(g_sessionsLock);
    Sessions().clear();
}

}  // namespace mmaudio
