// DirectSound capture over the audio stack: a capture buffer is a stream on the device's
// recording pin, and what the card records lands in the buffer at the capture cursor. A buffer
// started without looping stops once full. Full duplex pairs a capture object with a sound object.
#include <dsound.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "intercept/interceptable.h"
#include "machine/scheduler.h"
#include "dsound_private.h"
#include "wave_device.h"
#include "win32/user_mode.h"

namespace mmaudio {
namespace {

bool IsDefaultCapture(LPCGUID guid) {
    static const GUID kNull = {};
    return guid == nullptr || IsEqualGUID(*guid, kNull) || IsEqualGUID(*guid, DSDEVID_DefaultCapture) ||
           IsEqualGUID(*guid, DSDEVID_DefaultVoiceCapture);
}

bool FindCaptureDevice(LPCGUID guid, WaveDevice *out) {
    const std::vector<WaveDevice> devices = WaveDevices(false);
    for (const WaveDevice &d : devices) {
        if (IsDefaultCapture(guid) || IsEqualGUID(DeviceGuid(d.path, false), *guid)) {
            *out = d;
            return true;
        }
    }
    return false;
}

std::recursive_mutex &CaptureLock() {
    static std::recursive_mutex lock;
    return lock;
}

class CaptureDevice;

class CaptureBuffer final : public IDirectSoundCaptureBuffer8, public IDirectSoundNotify {
public:
    explicit CaptureBuffer(CaptureDevice *device) : m_Device(device) {}

    HRESULT Init(const WaveDevice &wave, const DSCBUFFERDESC1 &desc) {
        const WAVEFORMATEX *format = desc.lpwfxFormat;
        std::memcpy(&m_Format, format,
                    format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
        if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) m_Format.Format.cbSize = 0;
        switch (WaveStream::Open(wave, &m_Format.Format, &m_Stream)) {
        case WaveStream::OpenResult::kOk: break;
        case WaveStream::OpenResult::kBadFormat: return DSERR_BADFORMAT;
        case WaveStream::OpenResult::kBusy: return DSERR_ALLOCATED;
        case WaveStream::OpenResult::kNoDevice: return DSERR_NODRIVER;
        }
        const DWORD block = m_Format.Format.nBlockAlign;
        m_Data.assign(desc.dwBufferBytes - desc.dwBufferBytes % block, 0);
        m_Flags = desc.dwFlags;
        m_Stream->SetCaptureSink([this](const BYTE *data, ULONG bytes) { Record(data, bytes); });
        return DS_OK;
    }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectSoundCaptureBuffer) ||
            IsEqualIID(riid, IID_IDirectSoundCaptureBuffer8))
            *out = static_cast<IDirectSoundCaptureBuffer8 *>(this);
        else if (IsEqualIID(riid, IID_IDirectSoundNotify))
            *out = static_cast<IDirectSoundNotify *>(this);
        else
            return E_NOINTERFACE;
        ++m_Refs;
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? 0 : ULONG(++m_Refs);
    }
    STDMETHODIMP_(ULONG) Release() override;

    // IDirectSoundCaptureBuffer
    STDMETHODIMP GetCaps(LPDSCBCAPS caps) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (caps == nullptr || caps->dwSize != sizeof(DSCBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = m_Flags;
        caps->dwBufferBytes = Size();
        caps->dwReserved = 0;
        return DS_OK;
    }
    STDMETHODIMP GetCurrentPosition(LPDWORD capture, LPDWORD read) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (capture == nullptr && read == nullptr) return DSERR_INVALIDPARAM;
        // What the card recorded is in the buffer as soon as the stack hands it over: both
        // cursors stand where the next byte goes.
        if (capture) *capture = m_Write;
        if (read) *read = m_Write;
        return DS_OK;
    }
    STDMETHODIMP GetFormat(LPWAVEFORMATEX format, DWORD allocated, LPDWORD written) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        const DWORD size = DWORD(sizeof(WAVEFORMATEX) + m_Format.Format.cbSize);
        if (format == nullptr) {
            if (written == nullptr) return DSERR_INVALIDPARAM;
            *written = size;
            return DS_OK;
        }
        if (allocated < size) return DSERR_INVALIDPARAM;
        std::memcpy(format, &m_Format, size);
        if (written) *written = size;
        return DS_OK;
    }
    STDMETHODIMP GetStatus(LPDWORD status) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (status == nullptr) return DSERR_INVALIDPARAM;
        *status = m_Capturing ? DSCBSTATUS_CAPTURING | (m_Looping ? DSCBSTATUS_LOOPING : 0) : 0;
        return DS_OK;
    }
    STDMETHODIMP Initialize(LPDIRECTSOUNDCAPTURE, LPCDSCBUFFERDESC) override {
        return Alive(DSERR_ALREADYINITIALIZED);
    }
    STDMETHODIMP Lock(DWORD offset, DWORD bytes, LPVOID *p1, LPDWORD b1, LPVOID *p2, LPDWORD b2, DWORD flags) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (p1 == nullptr || b1 == nullptr) return DSERR_INVALIDPARAM;
        if (flags & DSCBLOCK_ENTIREBUFFER) bytes = Size();
        if (offset >= Size() || bytes == 0 || bytes > Size()) return DSERR_INVALIDPARAM;
        const DWORD first = std::min(bytes, Size() - offset), second = bytes - first;
        if (second > 0 && (p2 == nullptr || b2 == nullptr)) return DSERR_INVALIDPARAM;
        *p1 = m_Data.data() + offset;
        *b1 = first;
        if (p2) *p2 = second > 0 ? m_Data.data() : nullptr;
        if (b2) *b2 = second;
        m_Locked.push_back({m_Data.data() + offset, first});
        if (second > 0) m_Locked.push_back({m_Data.data(), second});
        return DS_OK;
    }
    STDMETHODIMP Start(DWORD flags) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (flags & ~DWORD(DSCBSTART_LOOPING)) return DSERR_INVALIDPARAM;
        m_Looping = (flags & DSCBSTART_LOOPING) != 0;
        if (m_Capturing) return DS_OK;
        ++m_Run;
        if (!m_Stream->Run()) return DSERR_GENERIC;
        m_Capturing = true;
        return DS_OK;
    }
    STDMETHODIMP Stop() override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (!m_Capturing) return DS_OK;
        Halt();
        return DS_OK;
    }
    STDMETHODIMP Unlock(LPVOID p1, DWORD b1, LPVOID p2, DWORD b2) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        // Only regions a Lock handed out, no longer than they were.
        auto find = [this](LPVOID p, DWORD n) {
            return std::find_if(m_Locked.begin(), m_Locked.end(),
                                [p, n](const std::pair<BYTE *, DWORD> &r) { return r.first == p && n <= r.second; });
        };
        if (p1 == nullptr || find(p1, b1) == m_Locked.end()) return DSERR_INVALIDPARAM;
        if (p2 != nullptr && find(p2, b2) == m_Locked.end()) return DSERR_INVALIDPARAM;
        m_Locked.erase(find(p1, b1));
        if (p2 != nullptr && find(p2, b2) != m_Locked.end()) m_Locked.erase(find(p2, b2));
        return DS_OK;
    }

    // IDirectSoundCaptureBuffer8
    STDMETHODIMP GetObjectInPath(REFGUID, DWORD, REFGUID, LPVOID *object) override {
        if (object) *object = nullptr;
        return Alive(DSERR_CONTROLUNAVAIL);
    }
    STDMETHODIMP GetFXStatus(DWORD, LPDWORD) override { return Alive(DSERR_CONTROLUNAVAIL); }

    // IDirectSoundNotify
    STDMETHODIMP SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (m_Capturing) return DSERR_INVALIDCALL;
        if (count > 0 && positions == nullptr) return DSERR_INVALIDPARAM;
        for (DWORD i = 0; i < count; ++i) {
            const DSBPOSITIONNOTIFY &p = positions[i];
            if ((p.dwOffset != DSBPN_OFFSETSTOP && p.dwOffset >= Size()) || p.hEventNotify == nullptr)
                return DSERR_INVALIDPARAM;
        }
        m_Notifies.assign(positions, positions + count);
        return DS_OK;
    }

private:
    friend class CaptureDevice;
    HRESULT Alive(HRESULT answer) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? DSERR_INVALIDCALL : answer;
    }
    DWORD Size() const { return DWORD(m_Data.size()); }
    static void Signal(HANDLE event) {
        machine::Scheduler::Current().After(0, [event] { SetEvent(event); });
    }
    void Halt() {
        m_Stream->Pause();
        m_Capturing = false;
        ++m_Run;
        for (const DSBPOSITIONNOTIFY &p : m_Notifies)
            if (p.dwOffset == DSBPN_OFFSETSTOP) Signal(p.hEventNotify);
    }

    // Deferred-call path: the recorded bytes go in at the capture cursor; the events of the
    // offsets the cursor passes are set.
    void Record(const BYTE *data, ULONG bytes) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Capturing || m_Full || Size() == 0) return;
        while (bytes > 0) {
            const DWORD from = m_Write;
            const DWORD n = std::min<DWORD>(bytes, Size() - from);
            std::memcpy(m_Data.data() + from, data, n);
            data += n;
            bytes -= n;
            for (const DSBPOSITIONNOTIFY &p : m_Notifies)
                if (p.dwOffset != DSBPN_OFFSETSTOP && p.dwOffset >= from && p.dwOffset < from + n)
                    Signal(p.hEventNotify);
            m_Write = (from + n) % Size();
            if (m_Write == 0 && !m_Looping) {
                // Full: the stream stops from the scheduler, not inside its own callback.
                m_Full = true;
                const uint64_t run = m_Run;
                machine::Scheduler::Current().After(0, [this, run] {
                    std::lock_guard<std::recursive_mutex> lg(m_Lock);
                    m_Full = false;
                    if (!m_Dead && m_Capturing && run == m_Run) Halt();
                });
                return;
            }
        }
    }

    void Retire() {
        if (m_Capturing) m_Stream->Pause();
        m_Capturing = false;
        ++m_Run;
        m_Stream.reset();
        m_Data.clear();
        m_Notifies.clear();
        m_Locked.clear();
        m_Dead = true;
    }

    CaptureDevice *m_Device;
    std::recursive_mutex &m_Lock = CaptureLock();
    WAVEFORMATEXTENSIBLE m_Format{};
    std::unique_ptr<WaveStream> m_Stream;
    std::vector<BYTE> m_Data;
    DWORD m_Flags = 0;
    DWORD m_Write = 0;  // capture cursor
    LONG m_Refs = 1;
    bool m_Dead = false;
    bool m_Capturing = false;
    bool m_Looping = false;
    bool m_Full = false;
    uint64_t m_Run = 0;
    std::vector<DSBPOSITIONNOTIFY> m_Notifies;
    std::vector<std::pair<BYTE *, DWORD>> m_Locked;
};

// Objects whose last reference went keep their memory (and nothing else) for the process's life,
// so that a released pointer used again answers an error instead of touching freed memory.
template <class T>
T *Keep(std::unique_ptr<T> object) {
    static std::mutex lock;
    static std::vector<std::unique_ptr<T>> all;
    std::lock_guard<std::mutex> g(lock);
    all.push_back(std::move(object));
    return all.back().get();
}

class CaptureDevice final : public IDirectSoundCapture {
public:
    explicit CaptureDevice(const WaveDevice &wave) : m_Wave(wave) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDirectSoundCapture)) return E_NOINTERFACE;
        ++m_Refs;
        *out = static_cast<IDirectSoundCapture *>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? 0 : ULONG(++m_Refs);
    }
    STDMETHODIMP_(ULONG) Release() override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return 0;
        if (--m_Refs > 0) return ULONG(m_Refs);
        m_Dead = true;
        return 0;
    }

    STDMETHODIMP CreateCaptureBuffer(LPCDSCBUFFERDESC desc, LPDIRECTSOUNDCAPTUREBUFFER *out,
                                     IUnknown *outer) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (out == nullptr || desc == nullptr) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer != nullptr) return DSERR_NOAGGREGATION;
        if (desc->dwSize != sizeof(DSCBUFFERDESC) && desc->dwSize != sizeof(DSCBUFFERDESC1)) return DSERR_INVALIDPARAM;
        if (desc->dwSize == sizeof(DSCBUFFERDESC) && desc->dwFXCount != 0) return DSERR_INVALIDPARAM;
        if (desc->lpwfxFormat == nullptr || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        if (!WellFormed(desc->lpwfxFormat)) return DSERR_BADFORMAT;
        if (desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign) return DSERR_INVALIDPARAM;
        DSCBUFFERDESC1 plain{};
        std::memcpy(&plain, desc, sizeof plain);
        auto buffer = std::make_unique<CaptureBuffer>(this);
        const HRESULT hr = buffer->Init(m_Wave, plain);
        if (FAILED(hr)) return hr;
        ++m_Refs;
        *out = static_cast<IDirectSoundCaptureBuffer8 *>(Keep(std::move(buffer)));
        return DS_OK;
    }
    STDMETHODIMP GetCaps(LPDSCCAPS caps) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (caps == nullptr || caps->dwSize != sizeof(DSCCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = 0;
        caps->dwFormats = 0x00008000;  // 48 kHz, stereo, 16-bit
        caps->dwChannels = 2;
        return DS_OK;
    }
    STDMETHODIMP Initialize(LPCGUID) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? DSERR_INVALIDCALL : DSERR_ALREADYINITIALIZED;
    }

private:
    WaveDevice m_Wave;
    std::recursive_mutex &m_Lock = CaptureLock();
    LONG m_Refs = 1;
    bool m_Dead = false;
};

ULONG CaptureBuffer::Release() {
    CaptureDevice *device = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return 0;
        if (--m_Refs > 0) return ULONG(m_Refs);
        Retire();
        device = m_Device;
        m_Device = nullptr;
    }
    if (device) device->Release();
    return 0;
}

// A capture object and a sound object opened together; each stays reachable through
// QueryInterface and holds its own references.
class FullDuplex final : public IDirectSoundFullDuplex {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectSoundFullDuplex)) {
            ++m_Refs;
            *out = static_cast<IDirectSoundFullDuplex *>(this);
            return S_OK;
        }
        if (IsEqualIID(riid, IID_IDirectSoundCapture) && m_Capture) return m_Capture->QueryInterface(riid, out);
        if ((IsEqualIID(riid, IID_IDirectSound) || IsEqualIID(riid, IID_IDirectSound8)) && m_Render)
            return m_Render->QueryInterface(riid, out);
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? 0 : ULONG(++m_Refs);
    }
    STDMETHODIMP_(ULONG) Release() override {
        LPDIRECTSOUNDCAPTURE capture = nullptr;
        LPDIRECTSOUND8 render = nullptr;
        {
            std::lock_guard<std::recursive_mutex> g(m_Lock);
            if (m_Dead) return 0;
            if (--m_Refs > 0) return ULONG(m_Refs);
            m_Dead = true;
            std::swap(capture, m_Capture);
            std::swap(render, m_Render);
        }
        if (capture) capture->Release();
        if (render) render->Release();
        return 0;
    }

    STDMETHODIMP Initialize(LPCGUID captureGuid, LPCGUID renderGuid, LPCDSCBUFFERDESC captureDesc,
                            LPCDSBUFFERDESC renderDesc, HWND window, DWORD level,
                            LPDIRECTSOUNDCAPTUREBUFFER8 *captureBuffer, LPDIRECTSOUNDBUFFER8 *renderBuffer) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (m_Capture || m_Render) return DSERR_ALREADYINITIALIZED;
        if (captureDesc == nullptr || renderDesc == nullptr || captureBuffer == nullptr || renderBuffer == nullptr)
            return DSERR_INVALIDPARAM;
        *captureBuffer = nullptr;
        *renderBuffer = nullptr;
        LPDIRECTSOUNDCAPTURE capture = nullptr;
        LPDIRECTSOUND8 render = nullptr;
        LPDIRECTSOUNDCAPTUREBUFFER cb = nullptr;
        LPDIRECTSOUNDBUFFER rb = nullptr;
        HRESULT hr = CreateCapture8(captureGuid, &capture, nullptr);
        if (SUCCEEDED(hr)) hr = CreateSound8(renderGuid, &render, nullptr);
        if (SUCCEEDED(hr)) hr = render->SetCooperativeLevel(window, level);
        if (SUCCEEDED(hr)) hr = capture->CreateCaptureBuffer(captureDesc, &cb, nullptr);
        if (SUCCEEDED(hr)) hr = render->CreateSoundBuffer(renderDesc, &rb, nullptr);
        if (FAILED(hr)) {
            // Nothing half-made stays open: the card's pins are free again.
            if (rb) rb->Release();
            if (cb) cb->Release();
            if (render) render->Release();
            if (capture) capture->Release();
            return hr;
        }
        m_Capture = capture;
        m_Render = render;
        *captureBuffer = static_cast<LPDIRECTSOUNDCAPTUREBUFFER8>(cb);
        *renderBuffer = static_cast<LPDIRECTSOUNDBUFFER8>(rb);
        return DS_OK;
    }

private:
    std::recursive_mutex &m_Lock = CaptureLock();
    LONG m_Refs = 1;
    bool m_Dead = false;
    LPDIRECTSOUNDCAPTURE m_Capture = nullptr;
    LPDIRECTSOUND8 m_Render = nullptr;
};

}  // namespace
}  // namespace mmaudio

HRESULT WINAPI DirectSoundCaptureEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (callback == nullptr) return DSERR_INVALIDPARAM;
    const std::vector<mmaudio::WaveDevice> devices = mmaudio::WaveDevices(false);
    if (devices.empty()) return DS_OK;
    if (!callback(nullptr, "Primary Sound Capture Driver", "", context)) return DS_OK;
    for (const mmaudio::WaveDevice &d : devices) {
        GUID guid = mmaudio::DeviceGuid(d.path, false);
        if (!callback(&guid, d.name.c_str(), d.module.c_str(), context)) break;
    }
    return DS_OK;
}

HRESULT WINAPI DirectSoundCaptureCreate8(LPCGUID device, LPDIRECTSOUNDCAPTURE8 *out, LPUNKNOWN outer) {
    INTERCEPTABLE_ENTRY(DirectSoundCaptureCreate8, device, out, outer);
    return mmaudio::CreateCapture8(device, out, outer);
}

HRESULT mmaudio::CreateCapture8(LPCGUID device, LPDIRECTSOUNDCAPTURE8 *out, LPUNKNOWN outer) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    mmaudio::WaveDevice wave;
    if (!mmaudio::FindCaptureDevice(device, &wave)) return DSERR_NODRIVER;
    *out = mmaudio::Keep(std::make_unique<mmaudio::CaptureDevice>(wave));
    return DS_OK;
}

HRESULT WINAPI DirectSoundCaptureCreate(LPCGUID device, LPDIRECTSOUNDCAPTURE *out, LPUNKNOWN outer) {
    INTERCEPTABLE_ENTRY(DirectSoundCaptureCreate, device, out, outer);
    return mmaudio::CreateCapture8(device, out, outer);
}

HRESULT WINAPI DirectSoundFullDuplexCreate(LPCGUID captureDevice, LPCGUID renderDevice, LPCDSCBUFFERDESC captureDesc,
                                           LPCDSBUFFERDESC renderDesc, HWND window, DWORD level,
                                           LPDIRECTSOUNDFULLDUPLEX *out, LPDIRECTSOUNDCAPTUREBUFFER8 *captureBuffer,
                                           LPDIRECTSOUNDBUFFER8 *renderBuffer, LPUNKNOWN outer) {
    INTERCEPTABLE_ENTRY(DirectSoundFullDuplexCreate, captureDevice, renderDevice, captureDesc, renderDesc, window, level,
                        out, captureBuffer, renderBuffer, outer);
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    mmaudio::FullDuplex *duplex = mmaudio::Keep(std::make_unique<mmaudio::FullDuplex>());
    const HRESULT hr = duplex->Initialize(captureDevice, renderDevice, captureDesc, renderDesc, window, level,
                                          captureBuffer, renderBuffer);
    if (FAILED(hr)) {
        duplex->Release();
        return hr;
    }
    *out = duplex;
    return DS_OK;
}

// dsound's entry points a process may detour.
static const bool g_interceptable =
    intercept::RegisterTargets<&DirectSoundCaptureCreate, &DirectSoundCaptureCreate8, &DirectSoundFullDuplexCreate>();
