// The 3-D side of DirectSound: a 3-D buffer's and the listener's parameters, and property-set
// requests, sent to the 3-D node on the pin of each 3-D buffer, as tear-off interfaces of the
// buffer that owns them (they share its reference count).
#pragma once
#include <dsound.h>

#include <functional>

namespace mmaudio {

class Buffer3D;

class Owner3D {
public:
    virtual HRESULT OwnerQuery(REFIID iid, void **out) = 0;
    virtual ULONG OwnerAddRef() = 0;
    virtual ULONG OwnerRelease() = 0;
    virtual bool OwnerGone() = 0;
    // A request on the 3-D node of the owner's pin: the device's listener key, then `extra`, as
    // the instance. The status of the driver's answer; STATUS_NOT_FOUND without a 3-D node.
    virtual LONG NodeRequest(const GUID &set, ULONG id, ULONG verb, const void *extra, ULONG extraSize, void *value,
                             ULONG *size) = 0;
    // The device's 3-D buffers (the listener reaches each of them).
    virtual void Each3DBuffer(const std::function<void(Buffer3D &)> &visit) = 0;

protected:
    ~Owner3D() = default;
};

class Buffer3D final : public IDirectSound3DBuffer {
public:
    explicit Buffer3D(Owner3D *owner);
    // Sends what the buffer starts with: the listener made, the parameters as they stand.
    void Start();
    void CommitDeferred();
    void SendListener(ULONG id, const void *value, ULONG size);

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override { return m_Owner->OwnerQuery(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_Owner->OwnerAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_Owner->OwnerRelease(); }
    STDMETHODIMP GetAllParameters(LPDS3DBUFFER all) override;
    STDMETHODIMP GetConeAngles(LPDWORD inside, LPDWORD outside) override;
    STDMETHODIMP GetConeOrientation(LPD3DVECTOR orientation) override;
    STDMETHODIMP GetConeOutsideVolume(LPLONG volume) override;
    STDMETHODIMP GetMaxDistance(D3DVALUE *distance) override;
    STDMETHODIMP GetMinDistance(D3DVALUE *distance) override;
    STDMETHODIMP GetMode(LPDWORD mode) override;
    STDMETHODIMP GetPosition(LPD3DVECTOR position) override;
    STDMETHODIMP GetVelocity(LPD3DVECTOR velocity) override;
    STDMETHODIMP SetAllParameters(LPCDS3DBUFFER all, DWORD apply) override;
    STDMETHODIMP SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    STDMETHODIMP SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHODIMP SetConeOutsideVolume(LONG volume, DWORD apply) override;
    STDMETHODIMP SetMaxDistance(D3DVALUE distance, DWORD apply) override;
    STDMETHODIMP SetMinDistance(D3DVALUE distance, DWORD apply) override;
    STDMETHODIMP SetMode(DWORD mode, DWORD apply) override;
    STDMETHODIMP SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHODIMP SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;

private:
    HRESULT Change(DWORD apply, const DS3DBUFFER &next);
    HRESULT Read(const void *out);
    Owner3D *m_Owner;
    DS3DBUFFER m_Params{};
    DS3DBUFFER m_Pending{};
    bool m_Deferred = false;
};

class Listener3D final : public IDirectSound3DListener {
public:
    explicit Listener3D(Owner3D *owner);
    // A buffer that starts gets the listener as it stands.
    void SendAllTo(Buffer3D &buffer);

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override { return m_Owner->OwnerQuery(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_Owner->OwnerAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_Owner->OwnerRelease(); }
    STDMETHODIMP GetAllParameters(LPDS3DLISTENER all) override;
    STDMETHODIMP GetDistanceFactor(D3DVALUE *factor) override;
    STDMETHODIMP GetDopplerFactor(D3DVALUE *factor) override;
    STDMETHODIMP GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) override;
    STDMETHODIMP GetPosition(LPD3DVECTOR position) override;
    STDMETHODIMP GetRolloffFactor(D3DVALUE *factor) override;
    STDMETHODIMP GetVelocity(LPD3DVECTOR velocity) override;
    STDMETHODIMP SetAllParameters(LPCDS3DLISTENER all, DWORD apply) override;
    STDMETHODIMP SetDistanceFactor(D3DVALUE factor, DWORD apply) override;
    STDMETHODIMP SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    STDMETHODIMP SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop, D3DVALUE yTop,
                                D3DVALUE zTop, DWORD apply) override;
    STDMETHODIMP SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHODIMP SetRolloffFactor(D3DVALUE factor, DWORD apply) override;
    STDMETHODIMP SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHODIMP CommitDeferredSettings() override;

private:
    HRESULT Change(DWORD apply, const DS3DLISTENER &next);
    Owner3D *m_Owner;
    DS3DLISTENER m_Params{};
    DS3DLISTENER m_Pending{};
    bool m_Deferred = false;
};

// Get and Set on the buffer's 3-D node; the driver answers what it supports.
class PropertySet final : public IKsPropertySet {
public:
    explicit PropertySet(Owner3D *owner) : m_Owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override { return m_Owner->OwnerQuery(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return m_Owner->OwnerAddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_Owner->OwnerRelease(); }
    STDMETHODIMP Get(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength,
                     PULONG returned) override;
    STDMETHODIMP Set(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data,
                     ULONG dataLength) override;
    STDMETHODIMP QuerySupport(REFGUID set, ULONG id, PULONG support) override;

private:
    Owner3D *m_Owner;
};

}  // namespace mmaudio
