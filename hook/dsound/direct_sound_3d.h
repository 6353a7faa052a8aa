// The 3-D faces of a hooked DirectSound buffer: myDirectSound3DBuffer positions the buffer's sound,
// myDirectSound3DListener the listener. Both live inside their buffer and keep no 3-D state: every
// Get and Set is a request to the driver's 3-D engine on the buffer's own connection, and
// DirectSound's deferred settings travel as the request's operation code.
#pragma once
#include <windows.h>
#include <dsound.h>

class myDirectSoundBuffer;
class CQuorControl;

class myDirectSound3DBuffer final : public IDirectSound3DBuffer {
public:
    myDirectSound3DBuffer(myDirectSoundBuffer *buffer, CQuorControl *control);
    myDirectSound3DBuffer(const myDirectSound3DBuffer &) = delete;
    myDirectSound3DBuffer &operator=(const myDirectSound3DBuffer &) = delete;

    // Identity and count are the buffer's.
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetAllParameters(LPDS3DBUFFER parameters) override;
    STDMETHODIMP GetConeAngles(LPDWORD inside, LPDWORD outside) override;
    STDMETHODIMP GetConeOrientation(LPD3DVECTOR orientation) override;
    STDMETHODIMP GetConeOutsideVolume(LPLONG volume) override;
    STDMETHODIMP GetMaxDistance(D3DVALUE *distance) override;
    STDMETHODIMP GetMinDistance(D3DVALUE *distance) override;
    STDMETHODIMP GetMode(LPDWORD mode) override;
    STDMETHODIMP GetPosition(LPD3DVECTOR position) override;
    STDMETHODIMP GetVelocity(LPD3DVECTOR velocity) override;
    // Normalises the caller's cone orientation in place when it is longer than 1.
    STDMETHODIMP SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) override;
    STDMETHODIMP SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    STDMETHODIMP SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHODIMP SetConeOutsideVolume(LONG volume, DWORD apply) override;
    STDMETHODIMP SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    STDMETHODIMP SetMinDistance(D3DVALUE distance, DWORD apply) override;
    STDMETHODIMP SetMode(DWORD mode, DWORD apply) override;
    STDMETHODIMP SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHODIMP SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

    // Set by the first deferred Set, cleared only by a listener's commit; while set, the buffer's
    // last Release keeps it alive.
    bool Deferred() const { return deferred != 0; }
    void ClearDeferred() { deferred = 0; }

private:
    HRESULT Get(ULONG id, void *data, ULONG length);
    HRESULT Set(ULONG id, DWORD apply, const void *data, ULONG length);

    BYTE deferred;
    myDirectSoundBuffer *outer;
    CQuorControl *control;
};

class myDirectSound3DListener final : public IDirectSound3DListener {
public:
    myDirectSound3DListener(myDirectSoundBuffer *buffer, CQuorControl *control);
    myDirectSound3DListener(const myDirectSound3DListener &) = delete;
    myDirectSound3DListener &operator=(const myDirectSound3DListener &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetAllParameters(LPDS3DLISTENER parameters) override;
    STDMETHODIMP GetDistanceFactor(D3DVALUE *factor) override;
    STDMETHODIMP GetDopplerFactor(D3DVALUE *factor) override;
    STDMETHODIMP GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) override;
    STDMETHODIMP GetPosition(LPD3DVECTOR position) override;
    STDMETHODIMP GetRolloffFactor(D3DVALUE *factor) override;
    STDMETHODIMP GetVelocity(LPD3DVECTOR velocity) override;
    STDMETHODIMP SetAllParameters(LPCDS3DLISTENER parameters, DWORD apply) override;
    STDMETHODIMP SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    STDMETHODIMP SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    STDMETHODIMP SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop, D3DVALUE yTop,
                                D3DVALUE zTop, DWORD apply) override;
    STDMETHODIMP SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHODIMP SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    STDMETHODIMP SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    // Applies what was deferred and clears the deferred mark of every buffer of the device,
    // whatever the driver answers.
    STDMETHODIMP CommitDeferredSettings() override;

private:
    HRESULT Get(ULONG id, void *data, ULONG length);
    HRESULT Set(ULONG id, DWORD apply, const void *data, ULONG length);

    myDirectSoundBuffer *outer;
    CQuorControl *control;
};
