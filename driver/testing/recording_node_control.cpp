#include "recording_node_control.h"

#include <gtest/gtest.h>

namespace testnodes {

STDMETHODIMP CRecordingNodeControl::QueryInterface(REFIID iid, void **out) {
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_INodeControl)) {
        *out = static_cast<INodeControl *>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CRecordingNodeControl::Start() {
    ++m_Starts;
    m_Calls += "start ";
    return m_Result;
}

STDMETHODIMP CRecordingNodeControl::Stop() {
    ++m_Stops;
    m_Calls += "stop ";
    return m_Result;
}

STDMETHODIMP CRecordingNodeControl::Update() {
    ++m_Updates;
    m_Calls += "update ";
    return m_Result;
}

STDMETHODIMP CRecordingNodeControl::GetPosition(PULONG values) {
    if (m_CheckZeroedPosition) {
        for (int i = 1; i < 6; ++i) EXPECT_EQ(values[i], 0u) << "the mixer passes six zeroed values";
    }
    values[0] = m_Position;
    return S_OK;
}

STDMETHODIMP CRecordingNodeControl::Realign(ULONG frames) {
    m_Realigned = frames;
    m_Calls += "realign " + std::to_string(frames) + " ";
    return m_Result;
}

STDMETHODIMP_(BOOL) CRecordingNodeControl::HasRoom(ULONG frames) {
    m_RoomAsked.push_back(frames);
    m_Calls += "hasroom " + std::to_string(frames) + " ";
    return m_Room;
}

}  // namespace testnodes
