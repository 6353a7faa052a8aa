// CHookSupport: the request channel of hooked applications (and of the control panel's test
// sounds). A client opens a session named after the device interface path it opened, configures
// it with messages and turns its DMA object into a hook stream (hook_streams.h); the channel also
// carries the Windows mixer's Wave-line volume to every hooked playback buffer.
#pragma once
#include <portcls.h>

#include "pool_tags.h"
#include "request_interfaces.h"

const ULONG kHookSupportPoolTag = KlevraPoolTag("HukM");
const ULONG kHookSessionPoolTag = KlevraPoolTag("HukS");

DEFINE_GUID(IID_IHookSession, 0xDE2DE672, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);
DEFINE_GUID(IID_IHookSupport, 0xDE2DE673, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);

// Levels: two ULONGs (left, right, 0 to 0xFFFF) or null; Mutes: two ULONGs or null.
class IHookSupport : public IUnknown {
public:
    // A value kept for clients; Read copies it out, otherwise it is stored.
    virtual NTSTATUS Value(PULONG Value, BOOLEAN Read) = 0;
    // The Wave line of the Windows mixer, for every session now and later.
    virtual NTSTATUS SetLineLevels(const ULONG *Levels, const ULONG *Mutes) = 0;
};
typedef IHookSupport *PHOOKSUPPORT;

class IHookSession : public IUnknown {
public:
    virtual NTSTATUS ApplyLineLevels(const ULONG *Levels, const ULONG *Mutes) = 0;
};
typedef IHookSession *PHOOKSESSION;

// PASSIVE_LEVEL. The hook support of DeviceObject's card on the router's Index; its
// IRequestHandler, one reference. "HookSupport" (or else "HsSupport") of 0 makes none
// (STATUS_INSUFFICIENT_RESOURCES).
NTSTATUS CreateHookSupport(PREQUESTHANDLER *Handler, PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router, ULONG Index);
