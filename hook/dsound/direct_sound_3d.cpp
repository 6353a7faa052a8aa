// myDirectSound3DBuffer and myDirectSound3DListener.
#include "direct_sound_3d.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "direct_sound.h"
#include "direct_sound_buffer.h"
#include "hook_log.h"
#include "quor_control.h"
#include "request_packets.h"

namespace {

// The largest 3-D value: a whole DS3DBUFFER or DS3DLISTENER with its size word.
const ULONG kMax3DBytes = 64;

#pragma pack(push, 1)
struct Message3D {
    ULONG id;
    ULONG op;
    ULONG length;
    BYTE data[kMax3DBytes];
};
#pragma pack(pop)
static_assert(sizeof(Message3D) == 12 + kMax3DBytes, "wire format");

// The 3-D messages between the whole records (272, 288) and the commit (295).
const ULONG kBufferPosition = 273, kBufferVelocity = 274, kBufferConeAngles = 275, kBufferConeOrientation = 276,
            kBufferConeOutsideVolume = 277, kBufferMinDistance = 278, kBufferMaxDistance = 279, kBufferMode = 280;
const ULONG kListenerPosition = 289, kListenerVelocity = 290, kListenerOrientation = 291,
            kListenerDistanceFactor = 292, kListenerRolloffFactor = 293, kListenerDopplerFactor = 294;

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

// S_FALSE comes only from a buffer without a connection; its outputs stay untouched.
bool Unconnected(HRESULT hr) { return hr == S_FALSE; }

ULONG SetOp(DWORD apply) { return apply == DS3D_DEFERRED ? kHookOpDeferred : kHookOpWrite; }

// The request on the buffer's connection; the reply comes back into data.
HRESULT Send3D(CQuorControl *control, ULONG id, ULONG op, void *data, ULONG length) {
    IQuorConnection *connection = control->Connection();
    if (connection == NULL) return S_FALSE;
    control->EnsureDma();
    Message3D message;
    message.id = id;
    message.op = op;
    message.length = length;
    memset(message.data, 0, sizeof(message.data));
    if (length != 0) memcpy(message.data, data, length);
    const HRESULT hr = connection->SendRequest(&message, 12 + length);
    if (length != 0) memcpy(data, message.data, length);
    return hr;
}

// Scaled to length 1 when longer.
D3DVECTOR Normalised(D3DVECTOR v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 1.0f) {
        v.x /= length;
        v.y /= length;
        v.z /= length;
    }
    return v;
}

void LogBufferValues(const DS3DBUFFER &p) {
    HookLogPrint("[D3B]   Position=[%f %f %f] Velocity=[%f %f %f]", p.vPosition.x, p.vPosition.y, p.vPosition.z,
                 p.vVelocity.x, p.vVelocity.y, p.vVelocity.z);
    HookLogPrint("[D3B]   InsideConeAngle=%d OutsideConeAngle=%d ConeOutsideVolume=%d", int(p.dwInsideConeAngle),
                 int(p.dwOutsideConeAngle), int(p.lConeOutsideVolume));
    HookLogPrint("[D3B]   ConeOrientation=[%f %f %f] MinDist=%f MaxDist=%f", p.vConeOrientation.x,
                 p.vConeOrientation.y, p.vConeOrientation.z, p.flMinDistance, p.flMaxDistance);
    HookLogPrint("[D3B]   Mode=0x%X", unsigned(p.dwMode));
}

}  // namespace

// ---- myDirectSound3DBuffer

myDirectSound3DBuffer::myDirectSound3DBuffer(myDirectSoundBuffer *buffer, CQuorControl *quorControl)
    : deferred(0), outer(buffer), control(quorControl) {}

STDMETHODIMP myDirectSound3DBuffer::QueryInterface(REFIID iid, void **object) {
    return outer->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) myDirectSound3DBuffer::AddRef() { return outer->AddRef(); }
STDMETHODIMP_(ULONG) myDirectSound3DBuffer::Release() { return outer->Release(); }

HRESULT myDirectSound3DBuffer::Get(ULONG id, void *data, ULONG length) {
    return Send3D(control, id, kHookOpRead, data, length);
}

HRESULT myDirectSound3DBuffer::Set(ULONG id, DWORD apply, const void *data, ULONG length) {
    if (control->Connection() == NULL) return S_FALSE;
    const ULONG op = SetOp(apply);
    if (op == kHookOpDeferred) deferred = 1;
    BYTE copy[kMax3DBytes];
    memcpy(copy, data, length);
    return Send3D(control, id, op, copy, length);
}

STDMETHODIMP myDirectSound3DBuffer::GetAllParameters(LPDS3DBUFFER parameters) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetAllParameters()...");
    DS3DBUFFER value;
    memset(&value, 0, sizeof(value));
    value.dwSize = sizeof(DS3DBUFFER);
    if (parameters != NULL) value.dwSize = parameters->dwSize;
    const HRESULT hr = Get(kHookBufferAll, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetAllParameters()...(0x%X)", unsigned(hr));
    LogBufferValues(value);
    if (parameters != NULL) *parameters = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetConeAngles(LPDWORD inside, LPDWORD outside) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetConeAngles()...");
    DWORD angles[2] = {0, 0};
    const HRESULT hr = Get(kBufferConeAngles, angles, sizeof(angles));
    if (Unconnected(hr)) return hr;
    if (SUCCEEDED(hr)) {
        if (inside != NULL) *inside = angles[0];
        if (outside != NULL) *outside = angles[1];
    }
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetConeOrientation(LPD3DVECTOR orientation) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetConeOrientation()...");
    D3DVECTOR value = {0, 0, 0};
    const HRESULT hr = Get(kBufferConeOrientation, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (orientation != NULL) *orientation = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetConeOutsideVolume(LPLONG volume) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetConeOutsideVolume()...");
    LONG value = 0;
    const HRESULT hr = Get(kBufferConeOutsideVolume, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (volume != NULL) *volume = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetMinDistance(D3DVALUE *distance) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetMinDistance()...");
    D3DVALUE value = 0;
    const HRESULT hr = Get(kBufferMinDistance, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (distance != NULL) *distance = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetMaxDistance(D3DVALUE *distance) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetMaxDistance()...");
    D3DVALUE value = 0;
    const HRESULT hr = Get(kBufferMaxDistance, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (distance != NULL) *distance = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetMode(LPDWORD mode) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetMode()...");
    DWORD value = 0;
    const HRESULT hr = Get(kBufferMode, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (mode != NULL) *mode = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetPosition(LPD3DVECTOR position) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetPosition()...");
    D3DVECTOR value = {0, 0, 0};
    const HRESULT hr = Get(kBufferPosition, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (position != NULL) *position = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::GetVelocity(LPD3DVECTOR velocity) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::GetVelocity()...");
    D3DVECTOR value = {0, 0, 0};
    const HRESULT hr = Get(kBufferVelocity, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (velocity != NULL) *velocity = value;
    return hr;
}

STDMETHODIMP myDirectSound3DBuffer::SetAllParameters(LPCDS3DBUFFER parameters, DWORD apply) {
    // DirectSound answers a missing record with E_INVALIDARG; it is never read.
    if (parameters == NULL) {
        HookLogPrint("[D3B] IDirectSound3DBuffer::SetAllParameters()... Buffer=0x%X Apply=0x%X", 0u, unsigned(apply));
        return E_INVALIDARG;
    }
    // The caller's record itself is normalised, as programs written against the card expect.
    LPDS3DBUFFER record = const_cast<LPDS3DBUFFER>(parameters);
    record->vConeOrientation = Normalised(record->vConeOrientation);
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetAllParameters()... Buffer=0x%X Apply=0x%X", Low32(parameters),
                 unsigned(apply));
    LogBufferValues(*record);
    return Set(kHookBufferAll, apply, record, sizeof(DS3DBUFFER));
}

STDMETHODIMP myDirectSound3DBuffer::SetConeAngles(DWORD inside, DWORD outside, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetConeAngles(%d %d)...(%d)", int(inside), int(outside), int(apply));
    const DWORD angles[2] = {inside, outside};
    return Set(kBufferConeAngles, apply, angles, sizeof(angles));
}

STDMETHODIMP myDirectSound3DBuffer::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetConeOrientation(%f %f %f)...(%d)", x, y, z, int(apply));
    const D3DVECTOR value = Normalised(D3DVECTOR{x, y, z});
    return Set(kBufferConeOrientation, apply, &value, sizeof(value));
}

STDMETHODIMP myDirectSound3DBuffer::SetConeOutsideVolume(LONG volume, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetConeOutsideVolume(%d)...(%d)", int(volume), int(apply));
    return Set(kBufferConeOutsideVolume, apply, &volume, sizeof(volume));
}

STDMETHODIMP myDirectSound3DBuffer::SetMinDistance(D3DVALUE distance, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetMinDistance(%f)...(%d)", distance, int(apply));
    return Set(kBufferMinDistance, apply, &distance, sizeof(distance));
}

STDMETHODIMP myDirectSound3DBuffer::SetMaxDistance(D3DVALUE distance, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetMaxDistance(%f)...(%d)", distance, int(apply));
    return Set(kBufferMaxDistance, apply, &distance, sizeof(distance));
}

STDMETHODIMP myDirectSound3DBuffer::SetMode(DWORD mode, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetMode(%d)...(%d)", int(mode), int(apply));
    return Set(kBufferMode, apply, &mode, sizeof(mode));
}

STDMETHODIMP myDirectSound3DBuffer::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetPosition(%f %f %f)...(%d)", x, y, z, int(apply));
    const D3DVECTOR value = {x, y, z};
    return Set(kBufferPosition, apply, &value, sizeof(value));
}

STDMETHODIMP myDirectSound3DBuffer::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    HookLogPrint("[D3B] IDirectSound3DBuffer::SetVelocity(%f %f %f)...(%d)", x, y, z, int(apply));
    const D3DVECTOR value = {x, y, z};
    return Set(kBufferVelocity, apply, &value, sizeof(value));
}

// ---- myDirectSound3DListener

myDirectSound3DListener::myDirectSound3DListener(myDirectSoundBuffer *buffer, CQuorControl *quorControl)
    : outer(buffer), control(quorControl) {}

STDMETHODIMP myDirectSound3DListener::QueryInterface(REFIID iid, void **object) {
    return outer->QueryInterface(iid, object);
}
STDMETHODIMP_(ULONG) myDirectSound3DListener::AddRef() { return outer->AddRef(); }
STDMETHODIMP_(ULONG) myDirectSound3DListener::Release() { return outer->Release(); }

HRESULT myDirectSound3DListener::Get(ULONG id, void *data, ULONG length) {
    return Send3D(control, id, kHookOpRead, data, length);
}

HRESULT myDirectSound3DListener::Set(ULONG id, DWORD apply, const void *data, ULONG length) {
    BYTE copy[kMax3DBytes];
    memcpy(copy, data, length);
    return Send3D(control, id, SetOp(apply), copy, length);
}

STDMETHODIMP myDirectSound3DListener::GetAllParameters(LPDS3DLISTENER parameters) {
    HookLogPrint("[D3L] IDirectSound3DListener::GetAllParameters()...");
    DS3DLISTENER value;
    memset(&value, 0, sizeof(value));
    value.dwSize = parameters != NULL ? parameters->dwSize : DWORD(sizeof(DS3DLISTENER));
    const HRESULT hr = Get(kHookListenerAll, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (parameters != NULL) *parameters = value;
    return hr;
}

STDMETHODIMP myDirectSound3DListener::GetDistanceFactor(D3DVALUE *factor) {
    HookLogPrint("[D3L] IDirectSound3DListener::GetDistanceFactor()...");
    D3DVALUE value = 0;
    const HRESULT hr = Get(kListenerDistanceFactor, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (factor != NULL) *factor = value;
    return hr;
}

STDMETHODIMP myDirectSound3DListener::GetDopplerFactor(D3DVALUE *factor) {
    HookLogPrint("[D3L] IDirectSound3DListener::GetDopplerFactor()...");
    D3DVALUE value = 0;
    const HRESULT hr = Get(kListenerDopplerFactor, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (factor != NULL) *factor = value;
    return hr;
}

STDMETHODIMP myDirectSound3DListener::GetOrientation(LPD3DVECTOR front, LPD3DVECTOR top) {
    HookLogPrint("[D3L] IDirectSound3DListener::GetOrientation()...");
    D3DVECTOR value[2] = {{0, 0, 0}, {0, 0, 0}};
    const HRESULT hr = Get(kListenerOrientation, value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (SUCCEEDED(hr)) {
        if (front != NULL) *front = value[0];
        if (top != NULL) *top = value[1];
    }
    return hr;
}

STDMETHODIMP myDirectSound3DListener::GetPosition(LPD3DVECTOR position) {
    HookLogPrint("[D3L] IDirectSound3DListener::GetPosition()...");
    D3DVECTOR value = {0, 0, 0};
    const HRESULT hr = Get(kListenerPosition, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (position != NULL) *position = value;
    return hr;
}

STDMETHODIMP myDirectSound3DListener::GetRolloffFactor(D3DVALUE *factor) {
    HookLogPrint("[D3L] IDirectSound3DListener::GetRolloffFactor()...");
    D3DVALUE value = 0;
    const HRESULT hr = Get(kListenerRolloffFactor, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (factor != NULL) *factor = value;
    return hr;
}

STDMETHODIMP myDirectSound3DListener::GetVelocity(LPD3DVECTOR velocity) {
    HookLogPrint("[D3L] IDirectSound3DListener::GetVelocity()...");
    D3DVECTOR value = {0, 0, 0};
    const HRESULT hr = Get(kListenerVelocity, &value, sizeof(value));
    if (Unconnected(hr)) return hr;
    if (velocity != NULL) *velocity = value;
    return hr;
}

STDMETHODIMP myDirectSound3DListener::SetAllParameters(LPCDS3DLISTENER parameters, DWORD apply) {
    HookLogPrint("[D3L] IDirectSound3DListener::SetAllParameters()...(%d)", int(apply));
    if (parameters == NULL) return E_INVALIDARG;
    return Set(kHookListenerAll, apply, parameters, sizeof(DS3DLISTENER));
}

STDMETHODIMP myDirectSound3DListener::SetDistanceFactor(D3DVALUE factor, DWORD apply) {
    HookLogPrint("[D3L] IDirectSound3DListener::SetDistanceFactor(%f)...(%d)", factor, int(apply));
    return Set(kListenerDistanceFactor, apply, &factor, sizeof(factor));
}

STDMETHODIMP myDirectSound3DListener::SetDopplerFactor(D3DVALUE factor, DWORD apply) {
    HookLogPrint("[D3L] IDirectSound3DListener::SetDopplerFactor(%f)...(%d)", factor, int(apply));
    return Set(kListenerDopplerFactor, apply, &factor, sizeof(factor));
}

STDMETHODIMP myDirectSound3DListener::SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront,
                                                     D3DVALUE xTop, D3DVALUE yTop, D3DVALUE zTop, DWORD apply) {
    HookLogPrint("[D3L] IDirectSound3DListener::SetOrientation(%f %f %f, %f %f %f)...(%d)", xFront, yFront, zFront,
                 xTop, yTop, zTop, int(apply));
    const D3DVECTOR value[2] = {{xFront, yFront, zFront}, {xTop, yTop, zTop}};
    return Set(kListenerOrientation, apply, value, sizeof(value));
}

STDMETHODIMP myDirectSound3DListener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    HookLogPrint("[D3L] IDirectSound3DListener::SetPosition(%f %f %f)...(%d)", x, y, z, int(apply));
    const D3DVECTOR value = {x, y, z};
    return Set(kListenerPosition, apply, &value, sizeof(value));
}

STDMETHODIMP myDirectSound3DListener::SetRolloffFactor(D3DVALUE factor, DWORD apply) {
    HookLogPrint("[D3L] IDirectSound3DListener::SetRolloffFactor(%f)...(%d)", factor, int(apply));
    return Set(kListenerRolloffFactor, apply, &factor, sizeof(factor));
}

STDMETHODIMP myDirectSound3DListener::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    HookLogPrint("[D3L] IDirectSound3DListener::SetVelocity(%f %f %f)...(%d)", x, y, z, int(apply));
    const D3DVECTOR value = {x, y, z};
    return Set(kListenerVelocity, apply, &value, sizeof(value));
}

STDMETHODIMP myDirectSound3DListener::CommitDeferredSettings() {
    if (control->Connection() == NULL) {
        HookLogPrint("[D3L] IDirectSound3DListener::CommitDeferredSettings() returns 0x%X", unsigned(S_FALSE));
        return S_FALSE;
    }
    const HRESULT hr = Send3D(control, kHookCommit, kHookOpWrite, NULL, 0);
    HookLogPrint("[D3L] IDirectSound3DListener::CommitDeferredSettings() returns 0x%X", unsigned(hr));
    myDirectSound *device = outer->Device();
    if (device != NULL) {
        device->ClearDeferred3D();
    } else {
        outer->ClearDeferred3D();
    }
    return hr;
}
