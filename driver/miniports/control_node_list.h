// The control nodes of a topology: each keeps the values of one mixer control, persists them in
// the device's "Settings" key under its name from ControlNodeNames (with the list's device index
// and an L or R suffix), and tells its listeners of every change. Nodes and listeners are only
// appended (during the topology's Init and handler registration) and live until the list is
// destroyed. No lock of their own: callers serialise changes where they need to.
#pragma once
#include <portcls.h>

#include "control_node_names.h"
#include "dsp_object.h"
#include "kind_map.h"

class CControlNodeList;

// Channel numbers of LoadStore and SetValue.
const LONG kChannelMono = -1;
const LONG kChannelLeft = 0;
const LONG kChannelRight = 1;

// Device indexes: part of every persisted value name except the analog one's.
enum ControlNodeDevice : ULONG {
    kControlNodeDeviceAnalog = 0,
    kControlNodeDeviceDigital = 1,
    kControlNodeDeviceWaveIn = 3,
    kControlNodeDeviceConverter = 4,
};

struct ListenerEntry {
    ULONG ControlId;
    IDspObject *Object;  // one reference held
    ListenerEntry *Next;
};

// What a builder passes for a node with hardware behind it: the adapter's mixer-control object
// (may be NULL) and whether the node has two channels (1) or one (0).
struct NodeBinding {
    IDspObject *Object;
    ULONG Stereo;
};

// The 32-byte description of a node that GetInfo fills: the control id in word 0, the stereo flag
// in word 2; the first listener fills the rest (range).
const ULONG kControlNodeInfoSize = 32;

struct CControlNode {
    LONG Value0;  // left, or the only channel
    LONG Value1;  // right; -1 on a mono node
    ListenerEntry *Listeners;
    CControlNodeList *ValueStore;  // the owning list, NULL for a node that persists nothing
    ULONG ControlId;
    LONG NodeIndex;  // KS node id, -1 for a control-only node
    CControlNode *Next;
    // Whether the node has one channel. Kept apart from Value1 so that a right channel set to -1
    // does not turn a stereo node into a mono one.
    BOOLEAN Mono;

    // Sets the values from the initial value and the binding, loads the persisted ones and tells
    // the bound object. Never fails: a missing listener or setting leaves the node as it can be.
    void Init(ULONG ControlId, LONG NodeIndex, const NodeBinding *Binding, LONG InitialValue, CControlNodeList *Owner);

    bool IsMono() const { return Mono != FALSE; }
    // Channel 0 or 1; -1 for any other channel (and for channel 1 of a mono node).
    LONG GetChannelValue(LONG Channel) const;
    // Stores the value of channel 0 or 1, tells every listener and persists it. Channel 1 of a mono
    // node and any other channel change nothing. Listener answers and write failures are ignored.
    void SetValue(LONG Value, LONG Channel);
    // Description: kControlNodeInfoSize bytes. STATUS_UNSUCCESSFUL without a listener.
    NTSTATUS GetInfo(ULONG *Description);
    // Appends Object (referenced) as a listener and tells it the current values at once. A NULL
    // object or a failed allocation does nothing.
    NTSTATUS AddListener(IDspObject *Object);
};

class CControlNodeList {
public:
    // A new, empty list (non-paged pool, Tag) that persists through SettingsDevice (NULL: never).
    static NTSTATUS Create(PDEVICE_OBJECT SettingsDevice, ULONG DeviceIndex, ULONG Tag, CControlNodeList **List);
    // Releases every listener, frees every node, then the list.
    void Destroy();

    // Appends a node for the control id; STATUS_INSUFFICIENT_RESOURCES when it cannot be allocated.
    NTSTATUS AddNode(LONG NodeIndex, ULONG ControlId, const NodeBinding *Binding, LONG InitialValue);
    // The first node of the control id; STATUS_INVALID_PARAMETER (and NULL) when there is none.
    NTSTATUS FindNode(ULONG ControlId, CControlNode **Node);
    // The node behind a KS node id, as the node property handlers find it: the control id of the
    // first node placed at that id, then FindNode. STATUS_INVALID_PARAMETER when none is placed
    // there (control-only nodes are never reached this way).
    NTSTATUS FindNodeByKsNode(LONG KsNodeId, CControlNode **Node);

    // Op 1 reads, op 2 writes the 4-byte value of the channel (-1 mono, 0 left, 1 right) under
    // Name; STATUS_UNSUCCESSFUL without a settings device or a name.
    NTSTATUS LoadStore(ULONG Op, LONG Channel, LONG *Value, PCWSTR Name);

    ULONG DeviceIndex() const { return m_DeviceIndex; }

private:
    CControlNodeList(PDEVICE_OBJECT SettingsDevice, ULONG DeviceIndex, ULONG Tag)
        : m_First(NULL), m_SettingsDevice(SettingsDevice), m_DeviceIndex(DeviceIndex), m_Tag(Tag) {}

    CControlNode *m_First;
    PDEVICE_OBJECT m_SettingsDevice;
    ULONG m_DeviceIndex;
    ULONG m_Tag;
};
