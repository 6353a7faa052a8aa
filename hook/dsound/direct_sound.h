// myDirectSound: the DirectSound device a hooked program gets for a device of the card. It owns no
// Windows DirectSound object: its buffers render through the driver, its capabilities are fixed, and
// it counts the "hardware" buffers it hands out. Windows' DirectSound is reached only for the
// speaker configuration and certification.
#pragma once
#include <windows.h>
#include <dsound.h>

#include "quor_client.h"

class myDirectSoundBuffer;

// The saved real DirectSound entry points, which the speaker-configuration and certification calls
// go through. They name Windows' functions until the interception puts the trampolines in them.
extern HRESULT(WINAPI *g_RealDirectSoundCreate)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);
extern HRESULT(WINAPI *g_RealDirectSoundCreate8)(LPCGUID, LPDIRECTSOUND8 *, LPUNKNOWN);

// The speaker configuration the process last set successfully (DSSPEAKER_STEREO at load).
extern DWORD g_SpeakerConfig;

class myDirectSound final : public IDirectSound8 {
public:
    myDirectSound();
    myDirectSound(const myDirectSound &) = delete;
    myDirectSound &operator=(const myDirectSound &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer, IUnknown *outer) override;
    STDMETHODIMP GetCaps(LPDSCAPS caps) override;
    STDMETHODIMP DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER source, LPDIRECTSOUNDBUFFER *duplicate) override;
    STDMETHODIMP SetCooperativeLevel(HWND window, DWORD level) override;
    STDMETHODIMP Compact() override;
    STDMETHODIMP GetSpeakerConfig(LPDWORD config) override;
    STDMETHODIMP SetSpeakerConfig(DWORD config) override;
    STDMETHODIMP Initialize(LPCGUID device) override;
    STDMETHODIMP VerifyCertification(LPDWORD certified) override;

    // Stops every listed buffer that plays and gives its DMA back.
    void ForceStopAllBuffer();

    // The buffers' side.
    IQuorDevice *QuorDevice() const { return quorDevice; }
    ULONG *Token() { return token; }
    myDirectSoundBuffer *PrimaryBuffer() const { return primaryBuffer; }
    void SetPrimaryBuffer(myDirectSoundBuffer *buffer) { primaryBuffer = buffer; }
    bool LateRelease() const { return lateRelease != 0; }
    void SetLateRelease() { lateRelease = 1; }
    // A destroyed buffer leaves the list (and the primary pointer); the list's last one clears the
    // late-release flag.
    void Forget(myDirectSoundBuffer *buffer);
    // A listener committed: no buffer of the device waits with deferred 3-D settings any more.
    void ClearDeferred3D();
    // A counted hardware buffer was destroyed.
    void GiveBackHardware() { ++freeHardware; }
    // The free-hardware count as the counters hold it (may be below 0).
    LONG FreeHardware() const { return freeHardware; }

private:
    friend HRESULT HookDirectSound(IQuorDevice *, LPDIRECTSOUND8 *, LPCGUID);
    struct BufferNode {
        myDirectSoundBuffer *buffer;
        BufferNode *next;
    };

    ~myDirectSound();
    bool Listed(const myDirectSoundBuffer *buffer) const;
    void Append(myDirectSoundBuffer *buffer);
    myDirectSoundBuffer *NewListedBuffer();
    // Destroys the first held-back buffer (count 0), which gives its hardware back.
    void SalvageHeldBack();
    // A Windows DirectSound object of the device the program asked for.
    HRESULT OpenRealDevice(LPDIRECTSOUND *real) const;

    ULONG token[2];
    myDirectSoundBuffer *primaryBuffer;
    IQuorDevice *quorDevice;
    GUID deviceGuid;
    BYTE lateRelease;
    LONG refCount;
    // The six free-hardware counters of DSCAPS move together; below 0 counts as none free.
    LONG freeHardware;
    BufferNode *bufferList;
};

// Makes the program's DirectSound object for the card's device `quorDevice` (which it keeps a
// reference of) and puts it on the process's list. *object stays null, and E_OUTOFMEMORY is
// answered, when it cannot be made; the caller then falls back to Windows.
HRESULT HookDirectSound(IQuorDevice *quorDevice, LPDIRECTSOUND8 *object, LPCGUID deviceGuid);

// The process's DirectSound objects: visits each (under the list's lock) until visit answers false.
void ForEachDirectSound(bool (*visit)(myDirectSound *device, void *context), void *context);
// Process detach: every listed device stops its buffers and gives their DMA back; the list empties.
void ForceStopAllDirectSound();
