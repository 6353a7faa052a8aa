#include "control_node_list.h"

#include "settings_store.h"

namespace {

// Name, device index digits, suffix and terminator; the longest name with a one-digit index and a
// suffix takes 24.
const ULONG kValueNameChars = 32;

// Appends Text at *Length; false when it would not leave room for the terminator.
bool AppendText(WCHAR *Buffer, ULONG *Length, PCWSTR Text) {
    for (; *Text != 0; ++Text) {
        if (*Length + 1 >= kValueNameChars) return false;
        Buffer[(*Length)++] = *Text;
    }
    return true;
}

bool AppendDecimal(WCHAR *Buffer, ULONG *Length, ULONG Value) {
    WCHAR digits[11];
    ULONG count = 0;
    do {
        digits[count++] = WCHAR(L'0' + Value % 10);
        Value /= 10;
    } while (Value != 0);
    WCHAR text[12];
    for (ULONG i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
    text[count] = 0;
    return AppendText(Buffer, Length, text);
}

void NotifyListeners(CControlNode *Node, LONG *Left, LONG *Right) {
    for (ListenerEntry *entry = Node->listeners; entry != NULL; entry = entry->next) {
        if (entry->object != NULL) entry->object->SetValues(Left, Right, Node->controlId);
    }
}

ListenerEntry *NewListenerEntry(ULONG ControlId, IDspObject *Object) {
    ListenerEntry *entry =
        static_cast<ListenerEntry *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ListenerEntry), kTopologyPoolTag));
    if (entry == NULL) return NULL;
    entry->controlId = ControlId;
    entry->object = Object;
    entry->next = NULL;
    Object->AddRef();
    return entry;
}

}  // namespace

// ---- CControlNode ---------------------------------------------------------------------------------

void CControlNode::Init(ULONG ControlId, LONG NodeIndex, const NodeBinding *Binding, LONG InitialValue,
                        CControlNodeList *Owner) {
    value0 = InitialValue;
    value1 = InitialValue;
    listeners = NULL;
    valueStore = Owner;
    controlId = ControlId;
    nodeIndex = NodeIndex;
    next = NULL;
    mono = FALSE;

    if (Binding != NULL) {
        if (Binding->object != NULL) listeners = NewListenerEntry(ControlId, Binding->object);
        if (!Binding->stereo) {
            mono = TRUE;
            value1 = -1;
        }
    }

    PCWSTR name = ControlNodeName(ControlId);
    IDspObject *first = listeners != NULL ? listeners->object : NULL;
    if (valueStore != NULL) valueStore->LoadStore(kSettingsRead, IsMono() ? kChannelMono : kChannelLeft, &value0, name);
    if (first != NULL) first->SetValues(&value0, NULL, controlId);
    if (!IsMono()) {
        if (valueStore != NULL) valueStore->LoadStore(kSettingsRead, kChannelRight, &value1, name);
        if (first != NULL) first->SetValues(NULL, &value1, controlId);
    }
}

LONG CControlNode::GetChannelValue(LONG Channel) const {
    if (Channel == kChannelLeft) return value0;
    if (Channel == kChannelRight) return value1;
    return -1;
}

void CControlNode::SetValue(LONG Value, LONG Channel) {
    PCWSTR name = ControlNodeName(controlId);
    if (Channel == kChannelLeft) {
        value0 = Value;
        NotifyListeners(this, &value0, NULL);
        if (valueStore != NULL)
            valueStore->LoadStore(kSettingsWrite, IsMono() ? kChannelMono : kChannelLeft, &value0, name);
    } else if (Channel == kChannelRight && !IsMono()) {
        value1 = Value;
        NotifyListeners(this, NULL, &value1);
        if (valueStore != NULL) valueStore->LoadStore(kSettingsWrite, kChannelRight, &value1, name);
    }
}

NTSTATUS CControlNode::GetInfo(ULONG *Description) {
    Description[0] = controlId;
    if (IsMono()) Description[2] = 0;
    if (listeners == NULL || listeners->object == NULL) return STATUS_UNSUCCESSFUL;
    return listeners->object->Get(Description, kControlNodeInfoSize, NULL);
}

NTSTATUS CControlNode::AddListener(IDspObject *Object) {
    if (Object == NULL) return STATUS_UNSUCCESSFUL;
    ListenerEntry *entry = NewListenerEntry(controlId, Object);
    if (entry == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    ListenerEntry **tail = &listeners;
    while (*tail != NULL) tail = &(*tail)->next;
    *tail = entry;
    Object->SetValues(&value0, &value1, controlId);
    return STATUS_SUCCESS;
}

// ---- CControlNodeList -----------------------------------------------------------------------------

NTSTATUS CControlNodeList::Create(PDEVICE_OBJECT SettingsDevice, ULONG DeviceIndex, ULONG Tag,
                                  CControlNodeList **List) {
    *List = new (NonPagedPool, Tag) CControlNodeList(SettingsDevice, DeviceIndex, Tag);
    return *List != NULL ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

void CControlNodeList::Destroy() {
    CControlNode *node = m_First;
    while (node != NULL) {
        ListenerEntry *entry = node->listeners;
        while (entry != NULL) {
            ListenerEntry *nextEntry = entry->next;
            if (entry->object != NULL) entry->object->Release();
            ExFreePoolWithTag(entry, kTopologyPoolTag);
            entry = nextEntry;
        }
        CControlNode *nextNode = node->next;
        ExFreePoolWithTag(node, kTopologyPoolTag);
        node = nextNode;
    }
    m_First = NULL;
    ExFreePoolWithTag(this, m_Tag);
}

NTSTATUS CControlNodeList::AddNode(LONG NodeIndex, ULONG ControlId, const NodeBinding *Binding, LONG InitialValue) {
    CControlNode *node =
        static_cast<CControlNode *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CControlNode), kTopologyPoolTag));
    if (node == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    node->Init(ControlId, NodeIndex, Binding, InitialValue, this);
    CControlNode **tail = &m_First;
    while (*tail != NULL) tail = &(*tail)->next;
    *tail = node;
    return STATUS_SUCCESS;
}

NTSTATUS CControlNodeList::FindNode(ULONG ControlId, CControlNode **Node) {
    *Node = NULL;
    for (CControlNode *node = m_First; node != NULL; node = node->next) {
        if (node->controlId == ControlId) {
            *Node = node;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CControlNodeList::FindNodeByKsNode(LONG KsNodeId, CControlNode **Node) {
    *Node = NULL;
    if (KsNodeId < 0) return STATUS_INVALID_PARAMETER;
    for (CControlNode *node = m_First; node != NULL; node = node->next) {
        if (node->nodeIndex == KsNodeId) return FindNode(node->controlId, Node);
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CControlNodeList::LoadStore(ULONG Op, LONG Channel, LONG *Value, PCWSTR Name) {
    PAGED_CODE();
    if (m_SettingsDevice == NULL || Name == NULL) return STATUS_UNSUCCESSFUL;

    WCHAR valueName[kValueNameChars];
    ULONG length = 0;
    bool fits = AppendText(valueName, &length, Name);
    if (fits && m_DeviceIndex != 0) fits = AppendDecimal(valueName, &length, m_DeviceIndex);
    if (fits && Channel == kChannelLeft) fits = AppendText(valueName, &length, L"L");
    if (fits && Channel == kChannelRight) fits = AppendText(valueName, &length, L"R");
    if (!fits) return STATUS_UNSUCCESSFUL;
    valueName[length] = 0;
    return AccessSettingsBinary(m_SettingsDevice, Op, Value, sizeof(*Value), valueName);
}
