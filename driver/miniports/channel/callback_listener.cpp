#include "callback_listener.h"
#include "miniport_interfaces.h"

#include <stdunk.h>

#include "kind_map.h"

namespace {

class CCallbackListener : public IDspObject, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    DEFINE_STD_CONSTRUCTOR(CCallbackListener);

    void Bind(PVOID Context, NodeListenerCallback Callback) {
        m_Context = Context;
        m_Callback = Callback;
    }

    NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) override {
        return Call(kCallbackListenerSet, Value, Size);
    }
    NTSTATUS SetValues(LONG *, LONG *, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) override {
        return Call(kCallbackListenerGet, Value, Size);
    }
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }

private:
    NTSTATUS Call(ULONG Verb, PVOID Value, ULONG Size) {
        if (m_Callback == NULL) return STATUS_UNSUCCESSFUL;
        return m_Callback(Verb, Value, Size, m_Context);
    }

    PVOID m_Context = NULL;
    NodeListenerCallback m_Callback = NULL;
};

NTSTATUS CCallbackListener::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IDspObject, PVOID(static_cast<IDspObject *>(this))});
}

}  // namespace

IDspObject *CreateCallbackListener(PVOID Context, NodeListenerCallback Callback) {
    CCallbackListener *listener = new (NonPagedPool, kTopologyPoolTag) CCallbackListener(NULL);
    if (listener == NULL) return NULL;
    listener->Bind(Context, Callback);
    // The query takes the one reference the caller gets.
    IDspObject *object = NULL;
    listener->NonDelegatingQueryInterface(IID_IDspObject, reinterpret_cast<PVOID *>(&object));
    return object;
}
