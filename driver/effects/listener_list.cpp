// The effects filter's DirectSound 3-D listeners: made and removed by the listener property
// requests, found by key, and the 3-D buffers bound to one recalculated when it changes.
// PASSIVE_LEVEL under the miniport's mutex.
#include "effects_filter.h"
#include "sound_buffer.h"

C3DListener *CEffectsFilter::FindListener(LONG Key) {
    for (PLIST_ENTRY entry = m_ListenerList.Flink; entry != &m_ListenerList; entry = entry->Flink) {
        C3DListener *listener = C3DListener::FromListEntry(entry);
        if (listener->Key() == Key) return listener;
    }
    return NULL;
}

ULONG CEffectsFilter::CreateListener(LONG Key) {
    PAGED_CODE();
    C3DListener *listener = new C3DListener(this, Key);
    if (listener == NULL) return 0;
    InsertHeadList(&m_ListenerList, listener->ListEntry());
    ++m_ListenerCount;
    listener->Commit(TRUE);
    m_Current3DListenerKey = ULONG(Key);
    return 1;
}

void CEffectsFilter::UpdateBuffersForListener(LONG Key) {
    PAGED_CODE();
    for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = entry->Flink) {
        CSoundBuffer *buffer = CSoundBuffer::FromListEntry(entry);
        if (buffer->Is3D() && buffer->ListenerKey() == Key) buffer->UpdateFromListener(Key);
    }
}

ULONG CEffectsFilter::DestroyListener(LONG Key) {
    PAGED_CODE();
    C3DListener *listener = FindListener(Key);
    if (listener == NULL) return 0;
    RemoveEntryList(listener->ListEntry());
    --m_ListenerCount;
    // A buffer keeps its listener by address: it must not calculate against freed memory.
    for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = entry->Flink)
        CSoundBuffer::FromListEntry(entry)->ForgetListener(listener);
    delete listener;
    if (m_ListenerCount != 0) return 1;

    if (m_EnvironmentListener != NULL) {
        if (m_MainMixer != NULL) m_EnvironmentListener->SetI3dl2Properties(&m_StoredI3dl2, m_EnvironmentDeferred);
        m_EnvironmentListener->SetModel(REVERB_MODEL_I3DL2);
    }
    EnterRenderGate();
    for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
        m_BufferCursor = entry->Flink;
        CSoundBuffer::FromListEntry(entry)->ReleaseMixerVoice();
    }
    for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
        m_BufferCursor = entry->Flink;
        AcquireHardwareVoice(CSoundBuffer::FromListEntry(entry), 0);
    }
    m_BufferCursor = NULL;
    LeaveRenderGate();
    m_LastListenerRemoved = 1;
    m_Current3DListenerKey = 0;
    return 1;
}
