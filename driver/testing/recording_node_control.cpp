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
    ++starts;
    calls += "start ";
    return result;
}

STDMETHODIMP CRecordingNodeControl::Stop() {
    ++stops;
    calls += "stop ";
    return result;
}

STDMETHODIMP CRecordingNodeControl::Update() {
    ++updates;
    calls += "update ";
    return result;
}

STDMETHODIMP CRecordingNodeControl::GetPosition(PULONG values) {
    if (checkZeroedPosition) {
        for (int i = 1; i < 6; ++i) EXPECT_EQ(values[i], 0u) << "the mixer passes six zeroed values";
    }
    values[0] = position;
    return S_OK;
}

STDMETHODIMP CRecordingNodeControl::Realign(ULONG frames) {
    realigned = frames;
    calls += "realign " + std::to_string(frames) + " ";
    return result;
}

STDMETHODIMP_(BOOL) CRecordingNodeControl::HasRoom(ULONG frames) {
    room_asked.push_back(frames);
    calls += "hasroom " + std::to_string(frames) + " ";
    return room;
}

}  // namespace testnodes
