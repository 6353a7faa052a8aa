// The INodeControl operations of a node that is only started, stopped and updated: the rest are
// refused. Declared inside the node's class.
#pragma once
#include "stream_node_interfaces.h"

#define DECLARE_NODE_CONTROL_REFUSALS()                                \
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }    \
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }      \
    STDMETHODIMP GetPosition(PULONG) override { return E_NOTIMPL; }    \
    STDMETHODIMP Realign(ULONG) override { return E_NOTIMPL; }         \
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; } \
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
