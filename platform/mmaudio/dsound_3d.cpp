// 3-D buffers, the listener and property sets over the 3-D node of each 3-D buffer's pin. An
// immediate change goes to the driver at once; a deferred one waits for CommitDeferredSettings.
#include "dsound_3d.h"

#include <ks.h>
#include <wdm.h>
#include <ksmedia.h>

#include <cmath>
#include <cstring>

namespace mmaudio {
namespace {

bool Finite(D3DVALUE v) { return std::isfinite(v); }
bool Finite(const D3DVECTOR &v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

HRESULT Answer(LONG status) {
    if (NT_SUCCESS(status)) return DS_OK;
    if (status == STATUS_NOT_FOUND || status == STATUS_NOT_SUPPORTED || status == STATUS_INVALID_DEVICE_REQUEST)
        return E_NOTIMPL;
    if (status == STATUS_BUFFER_TOO_SMALL || status == STATUS_INVALID_PARAMETER) return DSERR_INVALIDPARAM;
    return DSERR_GENERIC;
}

KSDS3D_BUFFER_ALL KsForm(const DS3DBUFFER &p) {
    KSDS3D_BUFFER_ALL all;
    std::memcpy(&all, reinterpret_cast<const BYTE *>(&p) + sizeof(DWORD), sizeof all);
    return all;
}

}  // namespace

Buffer3D::Buffer3D(Owner3D *owner) : m_Owner(owner) {
    m_Params.dwSize = sizeof m_Params;
    m_Params.dwInsideConeAngle = m_Params.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    m_Params.vConeOrientation = {0, 0, 1};
    m_Params.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    m_Params.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    m_Params.dwMode = DS3DMODE_NORMAL;
    m_Pending = m_Params;
}

void Buffer3D::Start() {
    ULONG one = 1, size = sizeof one;
    m_Owner->NodeRequest(KSPROPSETID_DirectSound3DListener, KSPROPERTY_DIRECTSOUND3DLISTENER_ALLOCATION,
                         KSPROPERTY_TYPE_SET, nullptr, 0, &one, &size);
    KSDS3D_BUFFER_ALL all = KsForm(m_Params);
    size = sizeof all;
    m_Owner->NodeRequest(KSPROPSETID_DirectSound3DBuffer, KSPROPERTY_DIRECTSOUND3DBUFFER_ALL, KSPROPERTY_TYPE_SET,
                         nullptr, 0, &all, &size);
}

void Buffer3D::SendListener(ULONG id, const void *value, ULONG size) {
    std::vector<BYTE> copy(static_cast<const BYTE *>(value), static_cast<const BYTE *>(value) + size);
    m_Owner->NodeRequest(KSPROPSETID_DirectSound3DListener, id, KSPROPERTY_TYPE_SET, nullptr, 0, copy.data(), &size);
}

void Buffer3D::CommitDeferred() {
    if (!m_Deferred) return;
    m_Deferred = false;
    Change(DS3D_IMMEDIATE, m_Pending);
}

// The new parameters: the ones that differ go to the driver, one request each.
HRESULT Buffer3D::Change(DWORD apply, const DS3DBUFFER &next) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    if (apply == DS3D_DEFERRED) {
        m_Pending = next;
        m_Deferred = true;
        return DS_OK;
    }
    struct Item {
        ULONG Id;
        size_t Offset, Size;
    };
    static const Item kItems[] = {
        {KSPROPERTY_DIRECTSOUND3DBUFFER_POSITION, offsetof(DS3DBUFFER, vPosition), sizeof(D3DVECTOR)},
        {KSPROPERTY_DIRECTSOUND3DBUFFER_VELOCITY, offsetof(DS3DBUFFER, vVelocity), sizeof(D3DVECTOR)},
        {KSPROPERTY_DIRECTSOUND3DBUFFER_CONEANGLES, offsetof(DS3DBUFFER, dwInsideConeAngle), 2 * sizeof(DWORD)},
        {KSPROPERTY_DIRECTSOUND3DBUFFER_CONEORIENTATION, offsetof(DS3DBUFFER, vConeOrientation), sizeof(D3DVECTOR)},
        {KSPROPERTY_DIRECTSOUND3DBUFFER_CONEOUTSIDEVOLUME, offsetof(DS3DBUFFER, lConeOutsideVolume), sizeof(LONG)},
        {KSPROPERTY_DIRECTSOUND3DBUFFER_MINDISTANCE, offsetof(DS3DBUFFER, flMinDistance), sizeof(float)},
        {KSPROPERTY_DIRECTSOUND3DBUFFER_MAXDISTANCE, offsetof(DS3DBUFFER, flMaxDistance), sizeof(float)},
        {KSPROPERTY_DIRECTSOUND3DBUFFER_MODE, offsetof(DS3DBUFFER, dwMode), sizeof(DWORD)},
    };
    const BYTE *now = reinterpret_cast<const BYTE *>(&m_Params), *then = reinterpret_cast<const BYTE *>(&next);
    for (const Item &item : kItems) {
        if (std::memcmp(now + item.Offset, then + item.Offset, item.Size) == 0) continue;
        BYTE value[16];
        std::memcpy(value, then + item.Offset, item.Size);
        ULONG size = ULONG(item.Size);
        m_Owner->NodeRequest(KSPROPSETID_DirectSound3DBuffer, item.Id, KSPROPERTY_TYPE_SET, nullptr, 0, value, &size);
    }
    m_Params = next;
    m_Pending = next;
    return DS_OK;
}

HRESULT Buffer3D::Read(const void *out) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    return out ? DS_OK : DSERR_INVALIDPARAM;
}

HRESULT Buffer3D::GetAllParameters(LPDS3DBUFFER all) {
    HRESULT hr = Read(all);
    if (FAILED(hr)) return hr;
    if (all->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    *all = m_Params;
    return DS_OK;
}
HRESULT Buffer3D::GetConeAngles(LPDWORD inside, LPDWORD outside) {
    HRESULT hr = Read(inside && outside ? inside : nullptr);
    if (FAILED(hr)) return hr;
    *inside = m_Params.dwInsideConeAngle;
    *outside = m_Params.dwOutsideConeAngle;
    return DS_OK;
}
#define READ_FIELD(out, field)                    \
    HRESULT hr = Read(out);                       \
    if (FAILED(hr)) return hr;                    \
    *out = m_Params.field;                        \
    return DS_OK
HRESULT Buffer3D::GetConeOrientation(LPD3DVECTOR v) { READ_FIELD(v, vConeOrientation); }
HRESULT Buffer3D::GetConeOutsideVolume(LPLONG v) { READ_FIELD(v, lConeOutsideVolume); }
HRESULT Buffer3D::GetMaxDistance(D3DVALUE *v) { READ_FIELD(v, flMaxDistance); }
HRESULT Buffer3D::GetMinDistance(D3DVALUE *v) { READ_FIELD(v, flMinDistance); }
HRESULT Buffer3D::GetMode(LPDWORD v) { READ_FIELD(v, dwMode); }
HRESULT Buffer3D::GetPosition(LPD3DVECTOR v) { READ_FIELD(v, vPosition); }
HRESULT Buffer3D::GetVelocity(LPD3DVECTOR v) { READ_FIELD(v, vVelocity); }
#undef READ_FIELD

HRESULT Buffer3D::SetAllParameters(LPCDS3DBUFFER all, DWORD apply) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (all == nullptr || all->dwSize != sizeof(DS3DBUFFER)) return DSERR_INVALIDPARAM;
    if (!Finite(all->vPosition) || !Finite(all->vVelocity) || !Finite(all->vConeOrientation) ||
        all->dwInsideConeAngle > DS3D_MAXCONEANGLE || all->dwOutsideConeAngle > DS3D_MAXCONEANGLE ||
        all->dwInsideConeAngle > all->dwOutsideConeAngle || all->lConeOutsideVolume > DSBVOLUME_MAX ||
        all->lConeOutsideVolume < DSBVOLUME_MIN || !(all->flMinDistance > 0) ||
        !(all->flMaxDistance >= all->flMinDistance) || all->dwMode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    return Change(apply, *all);
}
HRESULT Buffer3D::SetConeAngles(DWORD inside, DWORD outside, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.dwInsideConeAngle = inside;
    next.dwOutsideConeAngle = outside;
    return SetAllParameters(&next, apply);
}
HRESULT Buffer3D::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.vConeOrientation = {x, y, z};
    return SetAllParameters(&next, apply);
}
HRESULT Buffer3D::SetConeOutsideVolume(LONG volume, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.lConeOutsideVolume = volume;
    return SetAllParameters(&next, apply);
}
HRESULT Buffer3D::SetMaxDistance(D3DVALUE distance, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.flMaxDistance = distance;
    return SetAllParameters(&next, apply);
}
HRESULT Buffer3D::SetMinDistance(D3DVALUE distance, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.flMinDistance = distance;
    return SetAllParameters(&next, apply);
}
HRESULT Buffer3D::SetMode(DWORD mode, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.dwMode = mode;
    return SetAllParameters(&next, apply);
}
HRESULT Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.vPosition = {x, y, z};
    return SetAllParameters(&next, apply);
}
HRESULT Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    DS3DBUFFER next = m_Pending;
    next.vVelocity = {x, y, z};
    return SetAllParameters(&next, apply);
}

Listener3D::Listener3D(Owner3D *owner) : m_Owner(owner) {
    m_Params.dwSize = sizeof m_Params;
    m_Params.vOrientFront = {0, 0, 1};
    m_Params.vOrientTop = {0, 1, 0};
    m_Params.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    m_Params.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    m_Params.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    m_Pending = m_Params;
}

void Listener3D::SendAllTo(Buffer3D &buffer) {
    KSDS3D_LISTENER_ALL all;
    std::memcpy(&all, reinterpret_cast<const BYTE *>(&m_Params) + sizeof(DWORD), sizeof all);
    buffer.SendListener(KSPROPERTY_DIRECTSOUND3DLISTENER_ALL, &all, sizeof all);
}

HRESULT Listener3D::Change(DWORD apply, const DS3DLISTENER &next) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (apply != DS3D_IMMEDIATE && apply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
    m_Pending = next;
    if (apply == DS3D_DEFERRED) {
        m_Deferred = true;
        return DS_OK;
    }
    m_Deferred = false;
    struct Item {
        ULONG Id;
        size_t Offset, Size;
    };
    static const Item kItems[] = {
        {KSPROPERTY_DIRECTSOUND3DLISTENER_POSITION, offsetof(DS3DLISTENER, vPosition), sizeof(D3DVECTOR)},
        {KSPROPERTY_DIRECTSOUND3DLISTENER_VELOCITY, offsetof(DS3DLISTENER, vVelocity), sizeof(D3DVECTOR)},
        {KSPROPERTY_DIRECTSOUND3DLISTENER_ORIENTATION, offsetof(DS3DLISTENER, vOrientFront), 2 * sizeof(D3DVECTOR)},
        {KSPROPERTY_DIRECTSOUND3DLISTENER_DISTANCEFACTOR, offsetof(DS3DLISTENER, flDistanceFactor), sizeof(float)},
        {KSPROPERTY_DIRECTSOUND3DLISTENER_ROLLOFFFACTOR, offsetof(DS3DLISTENER, flRolloffFactor), sizeof(float)},
        {KSPROPERTY_DIRECTSOUND3DLISTENER_DOPPLERFACTOR, offsetof(DS3DLISTENER, flDopplerFactor), sizeof(float)},
    };
    const BYTE *now = reinterpret_cast<const BYTE *>(&m_Params), *then = reinterpret_cast<const BYTE *>(&next);
    for (const Item &item : kItems) {
        if (std::memcmp(now + item.Offset, then + item.Offset, item.Size) == 0) continue;
        m_Owner->Each3DBuffer([&](Buffer3D &b) { b.SendListener(item.Id, then + item.Offset, ULONG(item.Size)); });
    }
    m_Params = next;
    return DS_OK;
}

HRESULT Listener3D::GetAllParameters(LPDS3DLISTENER all) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (all == nullptr || all->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    *all = m_Params;
    return DS_OK;
}
#define READ_FIELD(out, field)                              \
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;     \
    if (out == nullptr) return DSERR_INVALIDPARAM;          \
    *out = m_Params.field;                                  \
    return DS_OK
HRESULT Listener3D::GetDistanceFactor(D3DVALUE *v) { READ_FIELD(v, flDistanceFactor); }
HRESULT Listener3D::GetDopplerFactor(D3DVALUE *v) { READ_FIELD(v, flDopplerFactor); }
HRESULT Listener3D::GetPosition(LPD3DVECTOR v) { READ_FIELD(v, vPosition); }
HRESULT Listener3D::GetRolloffFactor(D3DVALUE *v) { READ_FIELD(v, flRolloffFactor); }
HRESULT Listener3D::GetVelocity(LPD3DVECTOR v) { READ_FIELD(v, vVelocity); }
#undef READ_FIELD
HRESULT Listener3D::GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (front == nullptr || top == nullptr) return DSERR_INVALIDPARAM;
    *front = m_Params.vOrientFront;
    *top = m_Params.vOrientTop;
    return DS_OK;
}

HRESULT Listener3D::SetAllParameters(LPCDS3DLISTENER all, DWORD apply) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (all == nullptr || all->dwSize != sizeof(DS3DLISTENER)) return DSERR_INVALIDPARAM;
    if (!Finite(all->vPosition) || !Finite(all->vVelocity) || !Finite(all->vOrientFront) || !Finite(all->vOrientTop) ||
        !(all->flDistanceFactor > 0) || !(all->flRolloffFactor >= 0 && all->flRolloffFactor <= DS3D_MAXROLLOFFFACTOR) ||
        !(all->flDopplerFactor >= 0 && all->flDopplerFactor <= DS3D_MAXDOPPLERFACTOR))
        return DSERR_INVALIDPARAM;
    return Change(apply, *all);
}
HRESULT Listener3D::SetDistanceFactor(D3DVALUE factor, DWORD apply) {
    DS3DLISTENER next = m_Pending;
    next.flDistanceFactor = factor;
    return SetAllParameters(&next, apply);
}
HRESULT Listener3D::SetDopplerFactor(D3DVALUE factor, DWORD apply) {
    DS3DLISTENER next = m_Pending;
    next.flDopplerFactor = factor;
    return SetAllParameters(&next, apply);
}
HRESULT Listener3D::SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop, D3DVALUE yTop,
                                   D3DVALUE zTop, DWORD apply) {
    DS3DLISTENER next = m_Pending;
    next.vOrientFront = {xFront, yFront, zFront};
    next.vOrientTop = {xTop, yTop, zTop};
    return SetAllParameters(&next, apply);
}
HRESULT Listener3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    DS3DLISTENER next = m_Pending;
    next.vPosition = {x, y, z};
    return SetAllParameters(&next, apply);
}
HRESULT Listener3D::SetRolloffFactor(D3DVALUE factor, DWORD apply) {
    DS3DLISTENER next = m_Pending;
    next.flRolloffFactor = factor;
    return SetAllParameters(&next, apply);
}
HRESULT Listener3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    DS3DLISTENER next = m_Pending;
    next.vVelocity = {x, y, z};
    return SetAllParameters(&next, apply);
}
// The listener's and every buffer's deferred changes reach the driver together.
HRESULT Listener3D::CommitDeferredSettings() {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (m_Deferred) Change(DS3D_IMMEDIATE, m_Pending);
    m_Owner->Each3DBuffer([](Buffer3D &b) { b.CommitDeferred(); });
    return DS_OK;
}

HRESULT PropertySet::Get(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength,
                         PULONG returned) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (returned == nullptr || (data == nullptr && dataLength > 0) || (instance == nullptr && instanceLength > 0))
        return DSERR_INVALIDPARAM;
    ULONG size = dataLength;
    const HRESULT hr = Answer(m_Owner->NodeRequest(set, id, KSPROPERTY_TYPE_GET, instance, instanceLength, data, &size));
    *returned = SUCCEEDED(hr) ? size : 0;
    return hr;
}

HRESULT PropertySet::Set(REFGUID set, ULONG id, LPVOID instance, ULONG instanceLength, LPVOID data, ULONG dataLength) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if ((data == nullptr && dataLength > 0) || (instance == nullptr && instanceLength > 0)) return DSERR_INVALIDPARAM;
    ULONG size = dataLength;
    return Answer(m_Owner->NodeRequest(set, id, KSPROPERTY_TYPE_SET, instance, instanceLength, data, &size));
}

HRESULT PropertySet::QuerySupport(REFGUID set, ULONG id, PULONG support) {
    if (m_Owner->OwnerGone()) return DSERR_INVALIDCALL;
    if (support == nullptr) return DSERR_INVALIDPARAM;
    *support = 0;
    ULONG flags = 0, size = sizeof flags;
    const HRESULT hr = Answer(m_Owner->NodeRequest(set, id, KSPROPERTY_TYPE_BASICSUPPORT, nullptr, 0, &flags, &size));
    if (FAILED(hr)) return hr;
    // A basic-support answer starts with the access flags.
    *support = flags & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    return DS_OK;
}

}  // namespace mmaudio
