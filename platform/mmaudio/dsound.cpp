// DirectSound over the audio stack: each secondary buffer is a stream of its own on the device's
// PCM pin, so the driver mixes them as hardware buffers. The stack takes data from the buffer at
// the write cursor as room appears in the driver's cyclic buffer; the play cursor is what the
// card has played. Notices (positions passed, buffer stopped) reach the client from the machine's
// scheduler, as the system's notification thread would set them.
#include <dsound.h>

#include <ks.h>
#include <wdm.h>
#include <ksmedia.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "intercept/interceptable.h"
#include "machine/scheduler.h"
#include "dsound_3d.h"
#include "dsound_faults.h"
#include "dsound_private.h"
#include "portcls/audio_stack.h"
#include "wave_device.h"
#include "win32/user_mode.h"

namespace mmaudio {
namespace {

bool IsDefault(LPCGUID guid) {
    static const GUID kNull = {};
    return guid == nullptr || IsEqualGUID(*guid, kNull) || IsEqualGUID(*guid, DSDEVID_DefaultPlayback) ||
           IsEqualGUID(*guid, DSDEVID_DefaultVoicePlayback);
}

HRESULT OpenResultCode(WaveStream::OpenResult r) {
    switch (r) {
    case WaveStream::OpenResult::kOk: return DS_OK;
    case WaveStream::OpenResult::kBadFormat: return DSERR_BADFORMAT;
    case WaveStream::OpenResult::kBusy: return DSERR_ALLOCATED;
    case WaveStream::OpenResult::kNoDevice: return DSERR_NODRIVER;
    }
    return DSERR_GENERIC;
}

// Hundredths of a decibel to a linear gain.
double Gain(LONG centibels) { return centibels <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, centibels / 2000.0); }

class SoundDevice;

// The faults tests ask for (dsound_faults.h).
std::atomic<int> g_loseNext{-1};
std::atomic<bool> g_statusFails{false};

// One lock for every DirectSound object: buffers reach their device and the device its buffers.
std::recursive_mutex &ObjectsLock() {
    static std::recursive_mutex lock;
    return lock;
}

class SoundBuffer final : public IDirectSoundBuffer8, public IDirectSoundNotify, private Owner3D {
public:
    SoundBuffer(SoundDevice *device, const WaveDevice &wave, DWORD flags)
        : m_Device(device), m_Wave(wave), m_Flags(flags), m_Buffer3D(this), m_Listener(this), m_PropertySet(this) {}

    // Secondary: the buffer's stream on the device's pin, opened with its format.
    HRESULT InitSecondary(DWORD bytes, const WAVEFORMATEX *format, std::shared_ptr<std::vector<BYTE>> shared) {
        std::memcpy(&m_Format, format, format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE)
                                                                                   : sizeof(WAVEFORMATEX));
        if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) m_Format.Format.cbSize = 0;
        const HRESULT hr = OpenResultCode(WaveStream::Open(m_Wave, &m_Format.Format, &m_Stream));
        if (FAILED(hr)) return hr;
        m_Data = shared ? std::move(shared) : std::make_shared<std::vector<BYTE>>(bytes, BYTE(0));
        const int refusals = g_loseNext.exchange(-1);
        if (refusals >= 0) {
            m_Lost = true;
            m_RestoreRefusals = refusals;
        }
        m_Stream->SetRenderSource([this](BYTE *data, ULONG n) { return Fill(data, n); });
        return DS_OK;
    }
    void InitPrimary(const WAVEFORMATEX &format) {
        m_Format = {};
        m_Format.Format = format;
        m_Data = std::make_shared<std::vector<BYTE>>(format.nAvgBytesPerSec / 4 / format.nBlockAlign * format.nBlockAlign,
                                                    BYTE(0));
    }

    bool Primary() const { return (m_Flags & DSBCAPS_PRIMARYBUFFER) != 0; }
    bool Hardware() const { return (m_Flags & DSBCAPS_LOCHARDWARE) != 0; }
    DWORD Flags() const { return m_Flags; }
    const WAVEFORMATEXTENSIBLE &Format() const { return m_Format; }
    std::shared_ptr<std::vector<BYTE>> Data() const { return m_Data; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDirectSoundBuffer) ||
            (IsEqualIID(riid, IID_IDirectSoundBuffer8) && !Primary()))
            *out = static_cast<IDirectSoundBuffer8 *>(this);
        else if (IsEqualIID(riid, IID_IDirectSoundNotify) && (m_Flags & DSBCAPS_CTRLPOSITIONNOTIFY))
            *out = static_cast<IDirectSoundNotify *>(this);
        else if (IsEqualIID(riid, IID_IDirectSound3DBuffer) && (m_Flags & DSBCAPS_CTRL3D) && !Primary())
            *out = static_cast<IDirectSound3DBuffer *>(&m_Buffer3D);
        else if (IsEqualIID(riid, IID_IDirectSound3DListener) && (m_Flags & DSBCAPS_CTRL3D) && Primary())
            *out = static_cast<IDirectSound3DListener *>(&m_Listener);
        else if (IsEqualIID(riid, IID_IKsPropertySet) && !Primary())
            *out = static_cast<IKsPropertySet *>(&m_PropertySet);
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

    // IDirectSoundBuffer
    STDMETHODIMP GetCaps(LPDSBCAPS caps) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = m_Flags | (Primary() || Hardware() ? 0 : DSBCAPS_LOCSOFTWARE);
        caps->dwBufferBytes = DWORD(m_Data->size());
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }
    STDMETHODIMP GetCurrentPosition(LPDWORD play, LPDWORD write) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (play == nullptr && write == nullptr) return DSERR_INVALIDPARAM;
        if (play) *play = PlayCursor();
        if (write) *write = WriteCursor();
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
    STDMETHODIMP GetVolume(LPLONG volume) override { return Get(volume, m_Volume, DSBCAPS_CTRLVOLUME); }
    STDMETHODIMP GetPan(LPLONG pan) override { return Get(pan, m_Pan, DSBCAPS_CTRLPAN); }
    STDMETHODIMP GetFrequency(LPDWORD frequency) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (frequency == nullptr) return DSERR_INVALIDPARAM;
        if (!(m_Flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
        *frequency = m_Format.Format.nSamplesPerSec;
        return DS_OK;
    }
    STDMETHODIMP GetStatus(LPDWORD status) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (status == nullptr) return DSERR_INVALIDPARAM;
        if (g_statusFails) return DSERR_NODRIVER;
        *status = m_Lost ? DSBSTATUS_BUFFERLOST : 0;
        if (m_Playing) *status |= DSBSTATUS_PLAYING | (m_Looping ? DSBSTATUS_LOOPING : 0);
        if (!Primary()) *status |= Hardware() ? DSBSTATUS_LOCHARDWARE : DSBSTATUS_LOCSOFTWARE;
        return DS_OK;
    }
    STDMETHODIMP Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? DSERR_INVALIDCALL : DSERR_ALREADYINITIALIZED;
    }
    STDMETHODIMP Lock(DWORD offset, DWORD bytes, LPVOID *p1, LPDWORD b1, LPVOID *p2, LPDWORD b2, DWORD flags) override;
    STDMETHODIMP Play(DWORD reserved, DWORD priority, DWORD flags) override;
    STDMETHODIMP SetCurrentPosition(DWORD position) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (Primary()) return DSERR_INVALIDCALL;
        if (position >= m_Data->size()) return DSERR_INVALIDPARAM;
        position -= position % std::max<DWORD>(m_Format.Format.nBlockAlign, 1);
        if (m_Playing) {
            // Playing on from the new position: the stream restarts there.
            m_Stream->Stop();
            ResetRun();
            m_Cursor = position;
            m_Stream->Run();
        } else {
            m_Cursor = position;
        }
        return DS_OK;
    }
    STDMETHODIMP SetFormat(LPCWAVEFORMATEX format) override;
    STDMETHODIMP SetVolume(LONG volume) override {
        return Set(&m_Volume, volume, DSBVOLUME_MIN, DSBVOLUME_MAX, DSBCAPS_CTRLVOLUME);
    }
    STDMETHODIMP SetPan(LONG pan) override { return Set(&m_Pan, pan, DSBPAN_LEFT, DSBPAN_RIGHT, DSBCAPS_CTRLPAN); }
    STDMETHODIMP SetFrequency(DWORD frequency) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (!(m_Flags & DSBCAPS_CTRLFREQUENCY) || Primary()) return DSERR_CONTROLUNAVAIL;
        if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        // The pin plays at the buffer's own rate; the stack does not resample.
        if (frequency != DSBFREQUENCY_ORIGINAL && frequency != m_Format.Format.nSamplesPerSec) return DSERR_UNSUPPORTED;
        return DS_OK;
    }
    STDMETHODIMP Stop() override;
    STDMETHODIMP Unlock(LPVOID p1, DWORD b1, LPVOID p2, DWORD b2) override;
    STDMETHODIMP Restore() override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (m_Lost && m_RestoreRefusals > 0) {
            --m_RestoreRefusals;
            return DSERR_BUFFERLOST;
        }
        m_Lost = false;
        return DS_OK;
    }

    // IDirectSoundBuffer8
    STDMETHODIMP SetFX(DWORD, LPDSEFFECTDESC, LPDWORD) override { return Alive(DSERR_CONTROLUNAVAIL); }
    STDMETHODIMP AcquireResources(DWORD flags, DWORD count, LPDWORD) override {
        return Alive(flags == 0 && count == 0 ? DS_OK : DSERR_CONTROLUNAVAIL);
    }
    STDMETHODIMP GetObjectInPath(REFGUID, DWORD, REFGUID, LPVOID *object) override {
        if (object) *object = nullptr;
        return Alive(DSERR_CONTROLUNAVAIL);
    }

    // IDirectSoundNotify
    STDMETHODIMP SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY positions) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (m_Playing) return DSERR_INVALIDCALL;
        if (count > 0 && positions == nullptr) return DSERR_INVALIDPARAM;
        for (DWORD i = 0; i < count; ++i) {
            const DSBPOSITIONNOTIFY &p = positions[i];
            if ((p.dwOffset != DSBPN_OFFSETSTOP && p.dwOffset >= m_Data->size()) || p.hEventNotify == nullptr)
                return DSERR_INVALIDPARAM;
        }
        m_Notifies.assign(positions, positions + count);
        return DS_OK;
    }

private:
    HRESULT Alive(HRESULT answer) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? DSERR_INVALIDCALL : answer;
    }
    HRESULT Get(LPLONG out, LONG value, DWORD control) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (out == nullptr) return DSERR_INVALIDPARAM;
        if (!(m_Flags & control)) return DSERR_CONTROLUNAVAIL;
        *out = value;
        return DS_OK;
    }
    HRESULT Set(LONG *field, LONG value, LONG low, LONG high, DWORD control) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (!(m_Flags & control) || Primary()) return DSERR_CONTROLUNAVAIL;
        if (value < low || value > high) return DSERR_INVALIDPARAM;
        *field = value;
        return DS_OK;
    }

    DWORD Size() const { return DWORD(m_Data->size()); }
    uint64_t Moved() const { return m_Stream && m_Playing ? m_Stream->BytesMoved() : 0; }
    DWORD PlayCursor() const {
        if (Primary() || Size() == 0) return 0;
        const uint64_t at = m_Cursor + std::min<uint64_t>(Moved(), m_Taken);
        return DWORD(m_Looping ? at % Size() : std::min<uint64_t>(at, Size()) % Size());
    }
    DWORD WriteCursor() const {
        if (Primary() || Size() == 0) return 0;
        return DWORD((m_Cursor + m_Taken) % Size());
    }
    void ResetRun() {
        m_Taken = 0;
        m_Asked = 0;
        m_Noticed = 0;
        m_End = UINT64_MAX;
        ++m_Run;
    }

    // The events of the positions the card passed between two stream positions of this run.
    void NoticePassed(uint64_t moved) {
        if (moved <= m_Noticed || Size() == 0) return;
        const uint64_t from = m_Cursor + m_Noticed, to = m_Cursor + std::min(moved, m_Taken);
        m_Noticed = moved;
        for (const DSBPOSITIONNOTIFY &p : m_Notifies) {
            if (p.dwOffset == DSBPN_OFFSETSTOP) continue;
            // Passed when some lap's copy of the offset lies in (from, to].
            const uint64_t next = from - from % Size() + p.dwOffset + (from % Size() >= p.dwOffset ? Size() : 0);
            if (next <= to) Signal(p.hEventNotify);
        }
    }
    void NoticeStop() {
        for (const DSBPOSITIONNOTIFY &p : m_Notifies)
            if (p.dwOffset == DSBPN_OFFSETSTOP) Signal(p.hEventNotify);
    }
    static void Signal(HANDLE event) {
        machine::Scheduler::Current().After(0, [event] { SetEvent(event); });
    }

    // Deferred-call path: the bytes the stack asks for, from the write cursor on.
    ULONG Fill(BYTE *out, ULONG bytes) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (!m_Playing) return 0;
        const uint64_t moved = m_Stream->BytesMoved();
        NoticePassed(moved);
        if (moved >= m_End) {
            const uint64_t run = m_Run;
            machine::Scheduler::Current().After(0, [this, run] { Finished(run); });
            m_End = UINT64_MAX - 1;
        }
        // After an underrun the pin writes on from where the card is.
        m_Asked = std::max(m_Asked, moved);
        ULONG given = 0;
        const std::vector<BYTE> &data = *m_Data;
        while (given < bytes && Size() > 0) {
            DWORD from;
            ULONG n;
            if (m_Looping) {
                from = DWORD((m_Cursor + m_Taken) % Size());
                n = std::min<ULONG>(bytes - given, Size() - from);
            } else {
                const uint64_t left = m_Cursor + m_Taken < Size() ? Size() - (m_Cursor + m_Taken) : 0;
                if (left == 0) break;
                from = DWORD(m_Cursor + m_Taken);
                n = ULONG(std::min<uint64_t>(bytes - given, left));
            }
            std::memcpy(out + given, data.data() + from, n);
            given += n;
            m_Taken += n;
        }
        ApplyGain(out, given);
        if (!m_Looping && m_End == UINT64_MAX && m_Cursor + m_Taken >= Size()) m_End = m_Asked + given;
        m_Asked += bytes;
        return given;
    }

    void ApplyGain(BYTE *data, ULONG bytes) {
        if ((m_Volume == 0 && m_Pan == 0) || m_Format.Format.wBitsPerSample != 16) return;
        const double left = Gain(m_Volume + std::min<LONG>(0, -m_Pan)), right = Gain(m_Volume + std::min<LONG>(0, m_Pan));
        const unsigned channels = std::max<unsigned>(m_Format.Format.nChannels, 1);
        auto *s = reinterpret_cast<int16_t *>(data);
        for (ULONG i = 0; i < bytes / 2; ++i) {
            const double gain = channels == 2 ? (i % 2 ? right : left) : Gain(m_Volume);
            s[i] = int16_t(std::lround(s[i] * gain));
        }
    }

    // A play-once buffer whose last byte the card has played stops by itself.
    void Finished(uint64_t run) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead || !m_Playing || run != m_Run) return;
        NoticePassed(m_Stream->BytesMoved());
        m_Stream->Stop();
        m_Playing = false;
        m_Cursor = 0;
        ResetRun();
        NoticeStop();
    }

    friend class SoundDevice;

    void Retire();

    // Owner3D
    HRESULT OwnerQuery(REFIID iid, void **out) override { return QueryInterface(iid, out); }
    ULONG OwnerAddRef() override { return AddRef(); }
    ULONG OwnerRelease() override { return Release(); }
    bool OwnerGone() override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead;
    }
    LONG NodeRequest(const GUID &set, ULONG id, ULONG verb, const void *extra, ULONG extraSize, void *value,
                     ULONG *size) override;
    void Each3DBuffer(const std::function<void(Buffer3D &)> &visit) override;

    SoundDevice *m_Device;
    WaveDevice m_Wave;
    DWORD m_Flags;
    WAVEFORMATEXTENSIBLE m_Format{};
    std::shared_ptr<std::vector<BYTE>> m_Data;
    std::unique_ptr<WaveStream> m_Stream;
    std::recursive_mutex &m_Lock = ObjectsLock();
    LONG m_Refs = 1;
    bool m_Dead = false;
    bool m_Lost = false;
    int m_RestoreRefusals = 0;
    bool m_Playing = false;
    bool m_Looping = false;
    uint64_t m_Cursor = 0;         // buffer offset the current run started at
    uint64_t m_Taken = 0;          // buffer bytes handed to the stream this run
    uint64_t m_Asked = 0;          // stream bytes the pin asked for this run
    uint64_t m_Noticed = 0;        // stream position up to which positions were noticed
    uint64_t m_End = UINT64_MAX;   // stream position past the last byte of a play-once run
    uint64_t m_Run = 0;
    LONG m_Volume = 0;
    LONG m_Pan = 0;
    std::vector<DSBPOSITIONNOTIFY> m_Notifies;
    std::vector<std::pair<BYTE *, DWORD>> m_Locked;
    Buffer3D m_Buffer3D;
    Listener3D m_Listener;
    PropertySet m_PropertySet;
};

class SoundDevice final : public IDirectSound8 {
public:
    explicit SoundDevice(const WaveDevice &wave) : m_Wave(wave) {
        m_PrimaryFormat.wFormatTag = WAVE_FORMAT_PCM;
        m_PrimaryFormat.nChannels = 2;
        m_PrimaryFormat.nSamplesPerSec = 48000;
        m_PrimaryFormat.wBitsPerSample = 16;
        m_PrimaryFormat.nBlockAlign = 4;
        m_PrimaryFormat.nAvgBytesPerSec = 48000 * 4;
    }

    DWORD Level() {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Level;
    }
    const WaveDevice &Wave() const { return m_Wave; }
    void SetPrimaryFormat(const WAVEFORMATEX &format) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        m_PrimaryFormat = format;
        m_PrimaryFormat.cbSize = 0;
    }
    LONG ListenerKey() const { return m_ListenerKey; }
    std::vector<SoundBuffer *> ThreeDBuffers() {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_3DBuffers;
    }
    void BufferGone(SoundBuffer *buffer) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (buffer == m_Primary) m_Primary = nullptr;
        m_3DBuffers.erase(std::remove(m_3DBuffers.begin(), m_3DBuffers.end(), buffer), m_3DBuffers.end());
        if (buffer->Hardware() && m_Hardware > 0) --m_Hardware;
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDirectSound) &&
            !IsEqualIID(riid, IID_IDirectSound8))
            return E_NOINTERFACE;
        ++m_Refs;
        *out = static_cast<IDirectSound8 *>(this);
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

    STDMETHODIMP CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *out, IUnknown *outer) override;
    STDMETHODIMP GetCaps(LPDSCAPS caps) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        std::memset(caps, 0, sizeof *caps);
        caps->dwSize = sizeof *caps;
        caps->dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                        DSCAPS_CONTINUOUSRATE | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                        DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        // One pin instance per hardware buffer: a pin that takes one stream mixes nothing.
        const DWORD hardware = m_Wave.instances > 1 ? m_Wave.instances : 0;
        caps->dwMaxHwMixingAllBuffers = caps->dwMaxHwMixingStreamingBuffers = caps->dwMaxHwMixingStaticBuffers = hardware;
        const DWORD free = hardware > m_Hardware ? hardware - m_Hardware : 0;
        caps->dwFreeHwMixingAllBuffers = caps->dwFreeHwMixingStreamingBuffers = caps->dwFreeHwMixingStaticBuffers = free;
        return DS_OK;
    }
    STDMETHODIMP DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER *out) override;
    STDMETHODIMP SetCooperativeLevel(HWND, DWORD level) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        m_Level = level;
        return DS_OK;
    }
    STDMETHODIMP Compact() override { return Alive(DS_OK); }
    STDMETHODIMP GetSpeakerConfig(LPDWORD config) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (config == nullptr) return DSERR_INVALIDPARAM;
        *config = m_Speakers;
        return DS_OK;
    }
    STDMETHODIMP SetSpeakerConfig(DWORD config) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        const BYTE kind = DSSPEAKER_CONFIG(config);
        if (kind < DSSPEAKER_HEADPHONE || kind > DSSPEAKER_5POINT1_SURROUND) return DSERR_INVALIDPARAM;
        m_Speakers = config;
        return DS_OK;
    }
    STDMETHODIMP Initialize(LPCGUID) override { return Alive(DSERR_ALREADYINITIALIZED); }
    STDMETHODIMP VerifyCertification(LPDWORD certified) override {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return DSERR_INVALIDCALL;
        if (certified == nullptr) return DSERR_INVALIDPARAM;
        *certified = 0;  // DS_CERTIFIED
        return DS_OK;
    }

private:
    HRESULT Alive(HRESULT answer) {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        return m_Dead ? DSERR_INVALIDCALL : answer;
    }
    HRESULT NewSecondary(DWORD flags, DWORD bytes, const WAVEFORMATEX *format,
                         std::shared_ptr<std::vector<BYTE>> shared, LPDIRECTSOUNDBUFFER *out);

    WaveDevice m_Wave;
    std::recursive_mutex &m_Lock = ObjectsLock();
    LONG m_Refs = 1;
    bool m_Dead = false;
    DWORD m_Level = 0;
    DWORD m_Speakers = DSSPEAKER_STEREO;
    DWORD m_Hardware = 0;  // hardware buffers alive
    WAVEFORMATEX m_PrimaryFormat{};
    SoundBuffer *m_Primary = nullptr;
    std::vector<SoundBuffer *> m_3DBuffers;
    // The instance DirectSound gives the driver with every 3-D request: which listener.
    LONG m_ListenerKey = NextListenerKey();
    static LONG NextListenerKey() {
        static LONG next = 0x51;
        return next++;
    }
};

// Objects whose last reference went keep their memory (and nothing else) for the process's life,
// so that a released pointer used again answers an error instead of touching freed memory.
std::mutex g_objectsLock;
std::vector<std::unique_ptr<SoundDevice>> &Devices() {
    static std::vector<std::unique_ptr<SoundDevice>> all;
    return all;
}
std::vector<std::unique_ptr<SoundBuffer>> &Buffers() {
    static std::vector<std::unique_ptr<SoundBuffer>> all;
    return all;
}

template <class T>
T *Keep(std::vector<std::unique_ptr<T>> &all, std::unique_ptr<T> object) {
    std::lock_guard<std::mutex> g(g_objectsLock);
    all.push_back(std::move(object));
    return all.back().get();
}

ULONG SoundBuffer::Release() {
    SoundDevice *device = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(m_Lock);
        if (m_Dead) return 0;
        if (--m_Refs > 0) return ULONG(m_Refs);
        Retire();
        device = m_Device;
        m_Device = nullptr;
    }
    if (device) {
        device->BufferGone(this);
        device->Release();
    }
    return 0;
}

// The last reference went: the stream closes, the sound goes; the object stays a husk.
void SoundBuffer::Retire() {
    if (m_Playing && m_Stream) m_Stream->Stop();
    m_Playing = false;
    ++m_Run;
    m_Stream.reset();
    m_Data = std::make_shared<std::vector<BYTE>>();
    m_Notifies.clear();
    m_Locked.clear();
    m_Dead = true;
}

HRESULT SoundBuffer::Lock(DWORD offset, DWORD bytes, LPVOID *p1, LPDWORD b1, LPVOID *p2, LPDWORD b2, DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead) return DSERR_INVALIDCALL;
    if (m_Lost) return DSERR_BUFFERLOST;
    if (p1 == nullptr || b1 == nullptr) return DSERR_INVALIDPARAM;
    if (Primary() && (m_Device == nullptr || m_Device->Level() != DSSCL_WRITEPRIMARY)) return DSERR_PRIOLEVELNEEDED;
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursor();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = Size();
    if (offset >= Size() || bytes == 0 || bytes > Size()) return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, Size() - offset), second = bytes - first;
    if (second > 0 && (p2 == nullptr || b2 == nullptr)) return DSERR_INVALIDPARAM;
    BYTE *base = m_Data->data();
    *p1 = base + offset;
    *b1 = first;
    if (p2) *p2 = second > 0 ? base : nullptr;
    if (b2) *b2 = second;
    m_Locked.push_back({base + offset, first});
    if (second > 0) m_Locked.push_back({base, second});
    return DS_OK;
}

HRESULT SoundBuffer::Unlock(LPVOID p1, DWORD b1, LPVOID p2, DWORD b2) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead) return DSERR_INVALIDCALL;
    // Only regions a Lock handed out, no longer than they were.
    auto take = [this](LPVOID p, DWORD n) {
        for (auto it = m_Locked.begin(); it != m_Locked.end(); ++it) {
            if (it->first == p && n <= it->second) {
                m_Locked.erase(it);
                return true;
            }
        }
        return false;
    };
    auto known = [this](LPVOID p, DWORD n) {
        for (const auto &r : m_Locked)
            if (r.first == p && n <= r.second) return true;
        return false;
    };
    if (p1 == nullptr || !known(p1, b1)) return DSERR_INVALIDPARAM;
    if (p2 != nullptr && p2 != p1 && !known(p2, b2)) return DSERR_INVALIDPARAM;
    take(p1, b1);
    if (p2 != nullptr) take(p2, b2);
    return DS_OK;
}

HRESULT SoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead) return DSERR_INVALIDCALL;
    if (reserved != 0 || priority != 0 || (flags & ~DWORD(DSBPLAY_LOOPING))) return DSERR_INVALIDPARAM;
    if (m_Lost) return DSERR_BUFFERLOST;
    if (Primary()) {
        // The primary buffer's mix runs whenever a secondary buffer plays.
        if (!(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
        m_Playing = m_Looping = true;
        return DS_OK;
    }
    m_Looping = (flags & DSBPLAY_LOOPING) != 0;
    if (m_Playing) return DS_OK;
    ResetRun();
    m_Playing = true;
    if (!m_Stream->Run()) {
        m_Playing = false;
        return DSERR_GENERIC;
    }
    return DS_OK;
}

HRESULT SoundBuffer::Stop() {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead) return DSERR_INVALIDCALL;
    if (!m_Playing) return DS_OK;
    if (Primary()) {
        m_Playing = m_Looping = false;
        return DS_OK;
    }
    const uint64_t moved = m_Stream->BytesMoved();
    NoticePassed(moved);
    m_Cursor = PlayCursor();
    m_Stream->Stop();
    m_Playing = false;
    ResetRun();
    NoticeStop();
    return DS_OK;
}

HRESULT SoundBuffer::SetFormat(LPCWAVEFORMATEX format) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead) return DSERR_INVALIDCALL;
    if (!Primary()) return DSERR_INVALIDCALL;
    if (m_Device == nullptr || m_Device->Level() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (format == nullptr) return DSERR_INVALIDPARAM;
    if (!WellFormed(format)) return DSERR_BADFORMAT;
    // Whether the device takes it: a stream opened with it and closed again.
    std::unique_ptr<WaveStream> probe;
    const HRESULT hr = OpenResultCode(WaveStream::Open(m_Wave, format, &probe));
    if (FAILED(hr)) return hr;
    probe.reset();
    m_Format = {};
    std::memcpy(&m_Format, format,
                format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : sizeof(WAVEFORMATEX));
    if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE) m_Format.Format.cbSize = 0;
    m_Device->SetPrimaryFormat(m_Format.Format);
    return DS_OK;
}

HRESULT SoundDevice::NewSecondary(DWORD flags, DWORD bytes, const WAVEFORMATEX *format,
                                  std::shared_ptr<std::vector<BYTE>> shared, LPDIRECTSOUNDBUFFER *out) {
    if (flags & DSBCAPS_LOCHARDWARE) {
        const DWORD hardware = m_Wave.instances > 1 ? m_Wave.instances : 0;
        if (m_Hardware >= hardware) return DSERR_INVALIDCALL;
    }
    auto buffer = std::make_unique<SoundBuffer>(this, m_Wave, flags);
    const HRESULT hr = buffer->InitSecondary(bytes, format, std::move(shared));
    if (FAILED(hr)) return hr;
    if (flags & DSBCAPS_LOCHARDWARE) ++m_Hardware;
    ++m_Refs;
    SoundBuffer *kept = Keep(Buffers(), std::move(buffer));
    if (flags & DSBCAPS_CTRL3D) {
        m_3DBuffers.push_back(kept);
        kept->m_Buffer3D.Start();
        if (m_Primary != nullptr && (m_Primary->Flags() & DSBCAPS_CTRL3D)) m_Primary->m_Listener.SendAllTo(kept->m_Buffer3D);
    }
    *out = static_cast<IDirectSoundBuffer8 *>(kept);
    return DS_OK;
}

// A KS node request on the 3-D node of the buffer's pin, as the stack sends DirectSound's 3-D
// calls: the node property, the listener key, then the caller's instance data.
LONG SoundBuffer::NodeRequest(const GUID &set, ULONG id, ULONG verb, const void *extra, ULONG extraSize, void *value,
                              ULONG *size) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead || !m_Stream || m_Device == nullptr) return STATUS_NOT_FOUND;
    const PCFILTER_DESCRIPTOR *d = m_Stream->Filter().Descriptor();
    ULONG node = ULONG(-1);
    for (ULONG n = 0; d != nullptr && n < d->NodeCount; ++n) {
        const PCNODE_DESCRIPTOR &desc =
            *reinterpret_cast<const PCNODE_DESCRIPTOR *>(reinterpret_cast<const BYTE *>(d->Nodes) +
                                                         size_t(d->NodeSize ? d->NodeSize : sizeof(PCNODE_DESCRIPTOR)) * n);
        if (desc.Type && IsEqualGUID(*desc.Type, KSNODETYPE_3D_EFFECTS)) node = n;
    }
    if (node == ULONG(-1)) return STATUS_NOT_FOUND;
    std::vector<BYTE> request(sizeof(KSNODEPROPERTY) + sizeof(LONG) + extraSize);
    auto *p = reinterpret_cast<KSNODEPROPERTY *>(request.data());
    p->Property.Set = set;
    p->Property.Id = id;
    p->Property.Flags = verb | KSPROPERTY_TYPE_TOPOLOGY;
    p->NodeId = node;
    const LONG key = m_Device->ListenerKey();
    std::memcpy(request.data() + sizeof(KSNODEPROPERTY), &key, sizeof key);
    if (extraSize > 0) std::memcpy(request.data() + sizeof(KSNODEPROPERTY) + sizeof key, extra, extraSize);
    return m_Stream->Pin().Property(request.data(), ULONG(request.size()), value, size);
}

void SoundBuffer::Each3DBuffer(const std::function<void(Buffer3D &)> &visit) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Device == nullptr) return;
    const std::vector<SoundBuffer *> buffers = m_Device->ThreeDBuffers();
    for (SoundBuffer *b : buffers) visit(b->m_Buffer3D);
}

HRESULT SoundDevice::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *out, IUnknown *outer) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead) return DSERR_INVALIDCALL;
    if (out == nullptr || desc == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != sizeof(DSBUFFERDESC1)) return DSERR_INVALIDPARAM;
    const DWORD flags = desc->dwFlags;
    if ((flags & DSBCAPS_LOCHARDWARE) && (flags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
    if (flags & DSBCAPS_PRIMARYBUFFER) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
        if (m_Primary != nullptr) {
            m_Primary->AddRef();
            *out = static_cast<IDirectSoundBuffer8 *>(m_Primary);
            return DS_OK;
        }
        auto buffer = std::make_unique<SoundBuffer>(this, m_Wave, flags & ~DWORD(DSBCAPS_LOCSOFTWARE));
        buffer->InitPrimary(m_PrimaryFormat);
        ++m_Refs;
        m_Primary = Keep(Buffers(), std::move(buffer));
        *out = static_cast<IDirectSoundBuffer8 *>(m_Primary);
        return DS_OK;
    }
    if (desc->lpwfxFormat == nullptr || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
        return DSERR_INVALIDPARAM;
    if (!WellFormed(desc->lpwfxFormat)) return DSERR_BADFORMAT;
    // A 3-D buffer is placed by its position: it plays one channel and has no pan of its own.
    if ((flags & DSBCAPS_CTRL3D) && (desc->lpwfxFormat->nChannels != 1 || (flags & DSBCAPS_CTRLPAN)))
        return DSERR_INVALIDPARAM;
    return NewSecondary(flags, desc->dwBufferBytes, desc->lpwfxFormat, nullptr, out);
}

HRESULT SoundDevice::DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER *out) {
    std::lock_guard<std::recursive_mutex> g(m_Lock);
    if (m_Dead) return DSERR_INVALIDCALL;
    if (original == nullptr || out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    auto *source = static_cast<SoundBuffer *>(static_cast<IDirectSoundBuffer8 *>(original));
    std::shared_ptr<std::vector<BYTE>> data;
    DWORD flags;
    WAVEFORMATEXTENSIBLE format;
    {
        std::lock_guard<std::recursive_mutex> sg(source->m_Lock);
        if (source->m_Dead || source->m_Device != this || source->Primary()) return DSERR_INVALIDCALL;
        data = source->Data();
        flags = source->Flags();
        format = source->Format();
    }
    const DWORD bytes = DWORD(data->size());
    return NewSecondary(flags, bytes, &format.Format, std::move(data), out);
}

std::vector<WaveDevice> RenderDevices() { return WaveDevices(true); }

}  // namespace

void LoseNextSoundBuffer(int refusals) { g_loseNext = refusals < 0 ? 0 : refusals; }
void SetSoundBufferStatusFails(bool fail) { g_statusFails = fail; }
void ResetSoundBufferFaults() {
    g_loseNext = -1;
    g_statusFails = false;
}

}  // namespace mmaudio

HRESULT WINAPI DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, LPVOID context) {
    if (callback == nullptr) return DSERR_INVALIDPARAM;
    const std::vector<mmaudio::WaveDevice> devices = mmaudio::RenderDevices();
    if (devices.empty()) return DS_OK;
    // The default device comes first, without a GUID or a module of its own.
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
    for (const mmaudio::WaveDevice &d : devices) {
        GUID guid = mmaudio::DeviceGuid(d.path, true);
        if (!callback(&guid, d.name.c_str(), d.module.c_str(), context)) break;
    }
    return DS_OK;
}

HRESULT WINAPI DirectSoundCreate8(LPCGUID device, LPDIRECTSOUND8 *out, LPUNKNOWN outer) {
    INTERCEPTABLE_ENTRY(DirectSoundCreate8, device, out, outer);
    return mmaudio::CreateSound8(device, out, outer);
}

// dsound's own callers reach the device past any detour of its entry points.
HRESULT mmaudio::CreateSound8(LPCGUID device, LPDIRECTSOUND8 *out, LPUNKNOWN outer) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    const std::vector<mmaudio::WaveDevice> devices = mmaudio::RenderDevices();
    if (devices.empty()) return DSERR_NODRIVER;
    const mmaudio::WaveDevice *chosen = nullptr;
    if (mmaudio::IsDefault(device))
        chosen = &devices.front();
    else
        for (const mmaudio::WaveDevice &d : devices)
            if (IsEqualGUID(mmaudio::DeviceGuid(d.path, true), *device)) chosen = &d;
    if (chosen == nullptr) return DSERR_NODRIVER;
    *out = mmaudio::Keep(mmaudio::Devices(), std::make_unique<mmaudio::SoundDevice>(*chosen));
    return DS_OK;
}

HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND *out, LPUNKNOWN outer) {
    INTERCEPTABLE_ENTRY(DirectSoundCreate, device, out, outer);
    if (out == nullptr) return DSERR_INVALIDPARAM;
    LPDIRECTSOUND8 ds = nullptr;
    const HRESULT hr = mmaudio::CreateSound8(device, &ds, outer);
    *out = ds;
    return hr;
}

namespace mmaudio {
namespace {

#define EXPORT(name) {#name, reinterpret_cast<void *>(&name)}
// "dsound.dll" loads by name in programs that bind it at run time.
const bool g_dsoundExports = [] {
    win32::RegisterSystemExports("dsound.dll",
                                 {EXPORT(DirectSoundCreate), EXPORT(DirectSoundCreate8), EXPORT(DirectSoundEnumerateA),
                                  EXPORT(DirectSoundCaptureCreate), EXPORT(DirectSoundCaptureCreate8),
                                  EXPORT(DirectSoundCaptureEnumerateA), EXPORT(DirectSoundFullDuplexCreate),
                                  {"DllGetClassObject", reinterpret_cast<void *>(&DsoundGetClassObject)}});
    return true;
}();
#undef EXPORT

const bool g_interceptable = intercept::RegisterTargets<&DirectSoundCreate, &DirectSoundCreate8>();

}  // namespace
}  // namespace mmaudio
