// myDirectSoundBuffer: the buffer a hooked program's DirectSound device hands out. The program's
// samples live in a sample store that Lock and Unlock expose; the embedded controller streams the
// store to the driver; volume, frequency and pan live in the driver, and so do its 3-D parameters and
// property sets, which its 3-D faces and its IKsPropertySet face forward. A primary 3-D buffer also
// runs the process's focus timer.
#pragma once
#include <windows.h>
#include <dsound.h>
#include <mmreg.h>

#include "data_buffer.h"
#include "direct_sound_3d.h"
#include "quor_control.h"

class myDirectSound;

// How a buffer gets a sample store of its own (NewDataBuffer).
extern HRESULT (*g_NewSampleStore)(IDataBuffer **store);

class myDirectSoundBuffer final : public IDirectSoundBuffer8 {
public:
    myDirectSoundBuffer();
    myDirectSoundBuffer(const myDirectSoundBuffer &) = delete;
    myDirectSoundBuffer &operator=(const myDirectSoundBuffer &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetCaps(LPDSBCAPS caps) override;
    STDMETHODIMP GetCurrentPosition(LPDWORD play, LPDWORD write) override;
    STDMETHODIMP GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override;
    STDMETHODIMP GetVolume(LPLONG volume) override;
    STDMETHODIMP GetPan(LPLONG pan) override;
    STDMETHODIMP GetFrequency(LPDWORD frequency) override;
    STDMETHODIMP GetStatus(LPDWORD status) override;
    // The device initialises its new buffers itself; a program's call on one answers
    // DSERR_ALREADYINITIALIZED.
    STDMETHODIMP Initialize(LPDIRECTSOUND device, LPCDSBUFFERDESC desc) override;
    STDMETHODIMP Lock(DWORD offset, DWORD bytes, LPVOID *ptr1, LPDWORD bytes1, LPVOID *ptr2, LPDWORD bytes2,
                      DWORD flags) override;
    STDMETHODIMP Play(DWORD reserved, DWORD priority, DWORD flags) override;
    STDMETHODIMP SetCurrentPosition(DWORD offset) override;
    STDMETHODIMP SetFormat(LPCWAVEFORMATEX format) override;
    STDMETHODIMP SetVolume(LONG volume) override;
    STDMETHODIMP SetPan(LONG pan) override;
    STDMETHODIMP SetFrequency(DWORD frequency) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Unlock(LPVOID ptr1, DWORD bytes1, LPVOID ptr2, DWORD bytes2) override;
    STDMETHODIMP Restore() override;
    STDMETHODIMP SetFX(DWORD count, LPDSEFFECTDESC effects, LPDWORD results) override;
    STDMETHODIMP AcquireResources(DWORD flags, DWORD count, LPDWORD results) override;
    STDMETHODIMP GetObjectInPath(REFGUID object, DWORD index, REFGUID iid, LPVOID *out) override;

    // The device's side: the owner, set before InitBuffer; a duplicate's shared store, given before
    // InitBuffer; the initialisation itself.
    void SetDevice(myDirectSound *owner) { device = owner; }
    void ShareStore(IDataBuffer *shared);
    HRESULT InitBuffer(myDirectSound *owner, LPCDSBUFFERDESC description);
    // The owning device is going away.
    void LeaveDevice() { device = NULL; }
    // The buffer counts as one of its device's hardware buffers.
    void CountHardware() { countedHardware = 1; }
    // Destruction, whatever the count.
    void Destroy();

    LONG RefCount() const { return refCount; }
    DWORD Flags() const { return bufCaps.dwFlags; }
    DWORD Status() const { return status; }
    IDataBuffer *Store() const { return store; }
    LPCDSBUFFERDESC Desc() const { return &desc; }
    CQuorControl &Control() { return control; }

    myDirectSound *Device() const { return device; }

    // Whether the buffer's 3-D settings wait for a commit; the 3-D buffer keeps it.
    bool Deferred3D() const { return buffer3D.Deferred(); }
    void ClearDeferred3D() { buffer3D.ClearDeferred(); }

private:
    // IDirectSoundNotify, the buffer's third face; its IUnknown is the buffer's.
    class NotifyFace final : public IDirectSoundNotify {
    public:
        explicit NotifyFace(myDirectSoundBuffer *buffer) : owner(buffer) {}
        STDMETHODIMP QueryInterface(REFIID iid, void **object) override { return owner->QueryInterface(iid, object); }
        STDMETHODIMP_(ULONG) AddRef() override { return owner->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner->Release(); }
        STDMETHODIMP SetNotificationPositions(DWORD count, LPCDSBPOSITIONNOTIFY entries) override;

    private:
        myDirectSoundBuffer *owner;
    };

    // IKsPropertySet, the buffer's second face: every property set goes to the driver's engine on the
    // buffer's connection; EAX support may be claimed where the process's policy says so.
    class PropertyFace final : public IKsPropertySet {
    public:
        explicit PropertyFace(myDirectSoundBuffer *buffer) : owner(buffer) {}
        STDMETHODIMP QueryInterface(REFIID iid, void **object) override { return owner->QueryInterface(iid, object); }
        STDMETHODIMP_(ULONG) AddRef() override { return owner->AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner->Release(); }
        STDMETHODIMP Get(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength,
                         PULONG returned) override;
        STDMETHODIMP Set(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data,
                         ULONG dataLength) override;
        STDMETHODIMP QuerySupport(REFGUID set, ULONG id, PULONG support) override;

    private:
        myDirectSoundBuffer *owner;
    };

    ~myDirectSoundBuffer();
    bool Extensible() const { return wfx.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE; }
    // A driver request about this buffer's stream, {id, op, 4 bytes of value}; S_FALSE without a
    // connection.
    HRESULT Request(ULONG id, ULONG op, LONG *value);
    HRESULT SetLevel(ULONG id, LONG value);
    void StartFocusTimer();

    LONG refCount;
    IDataBuffer *store;
    CQuorControl control;
    myDirectSound *device;
    DWORD status;
    DSBUFFERDESC desc;
    DSBCAPS bufCaps;
    WAVEFORMATEXTENSIBLE wfx;
    BYTE duplicated;
    UINT_PTR focusTimer;
    PropertyFace propertyFace;
    NotifyFace notifyFace;
    myDirectSound3DBuffer buffer3D;
    myDirectSound3DListener listener3D;
    BYTE countedHardware;
    BYTE initialised;
};
