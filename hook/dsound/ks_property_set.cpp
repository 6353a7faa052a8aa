// The IKsPropertySet face of myDirectSoundBuffer: Get, Set and QuerySupport of any property set go to
// the driver's engine on the buffer's connection. A buffer without a ring gets one for the request
// only. Support for the EAX 3.0, 4.0 and 5.0 sets may be claimed where the process's policy fakes it.
#include <eax.h>
#include <stdint.h>
#include <string.h>

#include "direct_sound_buffer.h"
#include "hook_log.h"
#include "hook_text.h"
#include "process_policy.h"
#include "request_packets.h"

namespace {

// The request is built on the stack: the message header, the property header and the value.
// A value that does not fit is refused rather than built elsewhere; EAX values are far smaller.
const ULONG kPropertyHeaderBytes = 24;
const ULONG kPropertyMessageBytes = 512;
const ULONG kMaxPropertyValueBytes = kPropertyMessageBytes - 12 - kPropertyHeaderBytes;
const ULONG kSupportMask = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;

#pragma pack(push, 1)
struct PropertyMessage {
    ULONG id;
    ULONG op;
    ULONG length;
    GUID set;
    ULONG property;
    ULONG valueBytes;  // property value size (Get, Set) or support flags (QuerySupport)
    BYTE value[kMaxPropertyValueBytes];
};
#pragma pack(pop)
static_assert(sizeof(PropertyMessage) == kPropertyMessageBytes, "wire format");

const GUID *const kEax50Sets[] = {&EAXPROPERTYID_EAX50_Context, &EAXPROPERTYID_EAX50_FXSlot0,
                                  &EAXPROPERTYID_EAX50_Source};
const GUID *const kEax40Sets[] = {&EAXPROPERTYID_EAX40_Context, &EAXPROPERTYID_EAX40_FXSlot0,
                                  &EAXPROPERTYID_EAX40_FXSlot1, &EAXPROPERTYID_EAX40_FXSlot2,
                                  &EAXPROPERTYID_EAX40_FXSlot3, &EAXPROPERTYID_EAX40_Source};
const GUID *const kEax30Sets[] = {&DSPROPSETID_EAX3_ListenerProperties, &DSPROPSETID_EAX3_BufferProperties};

// Games whose EAX 5.0 support is left to the driver unless the policy translates EAX 5.0.
const char *const kEax50Excluded[] = {"bioshock"};

template <size_t N>
bool OneOf(const GUID &set, const GUID *const (&sets)[N]) {
    for (const GUID *known : sets) {
        if (IsEqualGUID(set, *known)) return true;
    }
    return false;
}

bool Eax50Excluded(const char *process) {
    for (const char *name : kEax50Excluded) {
        if (EqualNoCase(process, name)) return true;
    }
    return false;
}

unsigned Low32(const void *pointer) { return unsigned(uintptr_t(pointer)); }

// The message for a Get or Set of n value bytes; false when they do not fit the request.
bool BuildProperty(PropertyMessage *message, ULONG op, REFGUID set, ULONG id, const void *data, ULONG bytes) {
    if (bytes > kMaxPropertyValueBytes) return false;
    message->id = kHookEaxProperty;
    message->op = op;
    message->length = kPropertyHeaderBytes + bytes;
    message->set = set;
    message->property = id;
    message->valueBytes = bytes;
    if (bytes != 0) memcpy(message->value, data, bytes);
    return true;
}

}  // namespace

STDMETHODIMP myDirectSoundBuffer::PropertyFace::Get(REFGUID set, ULONG id, LPVOID, ULONG instanceLength,
                                                    LPVOID data, ULONG dataLength, PULONG returned) {
    HookLogPrint("[KSP] KsProperty::Get(%s Id=%d (0x%X) InstanceLength=%d DataLength=%d)", AudioGuidNameTable(&set),
                 int(id), unsigned(id), int(instanceLength), int(dataLength));
    // Callers read the count whatever the answer.
    if (returned != NULL) *returned = 0;
    CQuorControl &control = owner->control;
    IQuorConnection *connection = control.Connection();
    HRESULT hr = DSERR_CONTROLUNAVAIL;
    PropertyMessage message;
    if (connection == NULL) {
        // Nothing to ask.
    } else if ((data == NULL && dataLength != 0) || !BuildProperty(&message, kHookOpRead, set, id, data, dataLength)) {
        hr = E_INVALIDARG;
    } else {
        const bool temporary = control.AcquireRequestDma();
        hr = connection->SendRequest(&message, 12 + message.length);
        if (temporary) control.ReleaseRequestDma();
        if (SUCCEEDED(hr)) {
            if (dataLength != 0) memcpy(data, message.value, dataLength);
            if (returned != NULL) *returned = dataLength;
        }
    }
    if (FAILED(hr)) HookLogPrint("[KSP] KsProperty::Get(%s) returns 0x%X", AudioGuidNameTable(&set), unsigned(hr));
    return hr;
}

STDMETHODIMP myDirectSoundBuffer::PropertyFace::Set(REFGUID set, ULONG id, LPVOID, ULONG instanceLength,
                                                    LPVOID data, ULONG dataLength) {
    HookLogPrint("[KSP] KsProperty::Set(%s Id=%d (0x%X) InstanceLength=%d DataLength=%d)", AudioGuidNameTable(&set),
                 int(id), unsigned(id), int(instanceLength), int(dataLength));
    CQuorControl &control = owner->control;
    IQuorConnection *connection = control.Connection();
    HRESULT hr = DSERR_CONTROLUNAVAIL;
    PropertyMessage message;
    if (connection == NULL) {
        // Nothing to tell.
    } else if ((data == NULL && dataLength != 0) || !BuildProperty(&message, kHookOpWrite, set, id, data, dataLength)) {
        hr = E_INVALIDARG;
    } else {
        const bool temporary = control.AcquireRequestDma();
        hr = connection->SendRequest(&message, 12 + message.length);
        if (temporary) control.ReleaseRequestDma();
    }
    if (FAILED(hr)) {
        HookLogPrint("[KSP] KsProperty::Set(%s) returns 0x%X this=0x%X", AudioGuidNameTable(&set), unsigned(hr),
                     Low32(owner));
    }
    return hr;
}

STDMETHODIMP myDirectSoundBuffer::PropertyFace::QuerySupport(REFGUID set, ULONG id, PULONG out) {
    HookLogPrint("[KSP] KsProperty::QuerySupport(%s, %d (0x%X))", AudioGuidNameTable(&set), int(id), unsigned(id));
    HRESULT hr = DSERR_CONTROLUNAVAIL;
    CQuorControl &control = owner->control;
    IQuorConnection *connection = control.Connection();
    ULONG support = 0;
    if (connection != NULL) {
        if (!control.HasDma()) HookLogPrint("[KSP] Warning... QuorDma = NULL!");
        const bool temporary = control.AcquireRequestDma();
        PropertyMessage message;
        message.id = kHookEaxSupport;
        message.op = kHookOpRead;
        message.length = kPropertyHeaderBytes;
        message.set = set;
        message.property = id;
        message.valueBytes = 0;
        hr = connection->SendRequest(&message, 12 + kPropertyHeaderBytes);
        if (SUCCEEDED(hr)) support = message.valueBytes & kSupportMask;

        // A faked support changes what the game is told, never the request's answer.
        const ProcessPolicy &policy = g_ProcessPolicy;
        const bool benchmarkFakes = policy.fakeEax50 && policy.isRightMark3D;
        if (policy.fakeEax50 && OneOf(set, kEax50Sets)) {
            if (Eax50Excluded(policy.processName) && !policy.translateEax50) {
                HookLogPrint("[KSP] No EAX5!!!");
            } else {
                support = kSupportMask;
            }
        }
        if ((policy.fakeEax40 || benchmarkFakes) && OneOf(set, kEax40Sets)) support = kSupportMask;
        if ((policy.fakeEax30 || benchmarkFakes) && OneOf(set, kEax30Sets)) support = kSupportMask;

        if (temporary) control.ReleaseRequestDma();
        if (out != NULL) *out = support;
    }
    HookLogPrint("[KSP] KsProperty::QuerySupport() returning %d (0x%X)", int(support), unsigned(hr));
    return hr;
}
