// A node downstream of the node under test (a mixer's sink, a tap, a stage's downstream control):
// records what it is asked and answers as the test sets it. Lives on the test's stack; `m_Refs`
// counts without deleting.
#pragma once
#include <string>
#include <vector>

#include <winerror.h>

#include "stream_node_interfaces.h"

namespace testnodes {

class CRecordingNodeControl : public INodeControl {
public:
    // m_Refs: the references the test counts as its own.
    explicit CRecordingNodeControl(ULONG initialRefs = 0, ULONG initialPosition = 0)
        : m_Refs(initialRefs), m_Position(initialPosition) {}

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_Refs; }
    STDMETHODIMP_(ULONG) Release() override { return --m_Refs; }

    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override;
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }
    // values[0] = position; with m_CheckZeroedPosition, values[1..5] must arrive zeroed.
    STDMETHODIMP GetPosition(PULONG values) override;
    STDMETHODIMP Realign(ULONG frames) override;
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG frames) override;

    ULONG m_Refs;
    int m_Starts = 0, m_Stops = 0, m_Updates = 0;
    ULONG m_Realigned = 0;
    ULONG m_Position;
    BOOL m_Room = TRUE;
    // What Start, Stop, Update and Realign answer.
    HRESULT m_Result = S_OK;
    bool m_CheckZeroedPosition = false;
    std::vector<ULONG> m_RoomAsked;
    // "start ", "stop ", "update ", "realign <frames> ", "hasroom <frames> " in call order.
    std::string m_Calls;
};

}  // namespace testnodes
