// The analog miniport's side of the effect-parameter objects: its handler list for private
// property items (most recent registration first), its control nodes, and the effects filter it
// hands out. Route serves a property request as the driver's control-property routing does.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "control_node_list.h"
#include "driver_interfaces.h"
#include "effects_filter_interfaces.h"
#include "kind_map.h"
#include "stub_miniport.h"

namespace paramtest {

// The analog device's hook-control side as the vocal-effect object uses it: the vocal-client
// states it is sent.
class FakeHookControl final : public IMiniportHookControl {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    NTSTATUS ReconfigureEngine() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS ReconfigureWithMonitor() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS RestartInputMonitor() override { return STATUS_NOT_IMPLEMENTED; }
    PKMUTEX GetMutex() override { return nullptr; }
    NTSTATUS CopyCardCapabilities(CardCapabilities *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetParameterObject(ULONG, IDspObject **) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetRecordOverride(BOOLEAN, PWAVEFORMATEX) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS TrackHookStream(BOOLEAN, PWAVEFORMATEX) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetMonitorMode(LONG mode) override {
        states.push_back(mode);
        return STATUS_SUCCESS;
    }

    std::vector<LONG> states;
    ULONG refs = 0;  // held by the caller between its query and its release
};

class FakeMiniport final : public StubMiniportInternal {
public:
    ~FakeMiniport() { Clear(); }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (iid == IID_IUnknown || iid == IID_IMiniportInternal) {
            *out = static_cast<IMiniportInternal *>(this);
            return S_OK;
        }
        if (iid == IID_IMiniportHookControl && hasHookControl) {
            hook.AddRef();
            *out = static_cast<IMiniportHookControl *>(&hook);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    NTSTATUS RegisterHandler(ULONG id, IDspObject *object, ULONG flag) override {
        registrations.push_back({id, flag});
        if (object == nullptr) return STATUS_UNSUCCESSFUL;
        if (flag == 1) {
            object->AddRef();
            handlers.insert(handlers.begin(), Handler{id, object});
            return STATUS_SUCCESS;
        }
        CControlNode *node = nullptr;
        if (nodes == nullptr || nodes->FindNode(id, &node) != STATUS_SUCCESS) return STATUS_UNSUCCESSFUL;
        return node->AddListener(object);
    }
    NTSTATUS GetEffectsFilter(IEffectsFilter **out) override {
        *out = filter;
        return filter != nullptr ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    }
    // The record source (node 23) delivered again to its listeners.
    NTSTATUS ReapplyRecordSource() override {
        ++reapplies;
        CControlNode *node = nullptr;
        if (nodes == nullptr || nodes->FindNode(23, &node) != STATUS_SUCCESS) return STATUS_SUCCESS;
        node->SetValue(node->GetChannelValue(kChannelLeft), kChannelLeft);
        return STATUS_SUCCESS;
    }

    // A GET or SET of a private property item.
    NTSTATUS Route(ULONG verb, ULONG id, void *value, ULONG size) {
        for (const Handler &h : handlers) {
            if (h.id != id) continue;
            if (verb == KSPROPERTY_TYPE_GET) return h.object->Get(value, size, nullptr);
            if (verb == KSPROPERTY_TYPE_SET) return h.object->Set(value, size, nullptr);
            return STATUS_INVALID_PARAMETER;
        }
        return STATUS_INVALID_PARAMETER;
    }

    // Lets every registered object go, as the miniport's destructor does.
    void Clear() {
        for (const Handler &h : handlers) h.object->Release();
        handlers.clear();
        if (nodes != nullptr) nodes->Destroy();
        nodes = nullptr;
    }

    struct Handler {
        ULONG id;
        IDspObject *object;
    };
    struct Registration {
        ULONG id, flag;
        bool operator==(const Registration &o) const { return id == o.id && flag == o.flag; }
    };
    std::vector<Handler> handlers;
    std::vector<Registration> registrations;
    CControlNodeList *nodes = nullptr;  // owned
    FakeHookControl hook;
    bool hasHookControl = true;
    int reapplies = 0;
    IEffectsFilter *filter = nullptr;   // not counted, as the miniport hands it out
};

}  // namespace paramtest
