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
    for (ListenerEntry *entry = Node->Listeners; entry != NULL; entry = entry->Next) {
        if (entry->Object != NULL) entry->Object->SetValues(Left, Right, Node->ControlId);
    }
}

ListenerEntry *NewListenerEntry(ULONG ControlId, IDspObject *Object) {
    ListenerEntry *entry =
        static_cast<ListenerEntry *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ListenerEntry), kTopologyPoolTag));
    if (entry == NULL) return NULL;
    entry->ControlId = ControlId;
    entry->Object = Object;
    entry->Next = NULL;
    Object->AddRef();
    return entry;
}

}  // namespace

// ---- CControlNode ---------------------------------------------------------------------------------

void CControlNode::Init(ULONG Id, LONG KsNode, const NodeBinding *Binding, LONG InitialValue,
                        CControlNodeList *Owner) {
    Value0 = InitialValue;
    Value1 = InitialValue;
    Listeners = NULL;
    ValueStore = Owner;
    ControlId = Id;
    NodeIndex = KsNode;
    Next = NULL;
    Mono = FALSE;

    if (Binding != NULL) {
        if (Binding->Object != NULL) Listeners = NewListenerEntry(ControlId, Binding->Object);
        if (!Binding->Stereo) {
            Mono = TRUE;
            Value1 = -1;
        }
    }

    PCWSTR name = ControlNodeName(ControlId);
    IDspObject *first = Listeners != NULL ? Listeners->Object : NULL;
    if (ValueStore != NULL) ValueStore->LoadStore(kSettingsRead, IsMono() ? kChannelMono : kChannelLeft, &Value0, name);
    if (first != NULL) first->SetValues(&Value0, NULL, ControlId);
    if (!IsMono()) {
        if (ValueStore != NULL) ValueStore->LoadStore(kSettingsRead, kChannelRight, &Value1, name);
        if (first != NULL) first->SetValues(NULL, &Value1, ControlId);
    }
}

LONG CControlNode::GetChannelValue(LONG Channel) const {
    if (Channel == kChannelLeft) return Value0;
    if (Channel == kChannelRight) return Value1;
    return -1;
}

void CControlNode::SetValue(LONG Value, LONG Channel) {
    PCWSTR name = ControlNodeName(ControlId);
    if (Channel == kChannelLeft) {
        Value0 = Value;
        NotifyListeners(this, &Value0, NULL);
        if (ValueStore != NULL)
            ValueStore->LoadStore(kSettingsWrite, IsMono() ? kChannelMono : kChannelLeft, &Value0, name);
    } else if (Channel == kChannelRight && !IsMono()) {
        Value1 = Value;
        NotifyListeners(this, NULL, &Value1);
        if (ValueStore != NULL) ValueStore->LoadStore(kSettingsWrite, kChannelRight, &Value1, name);
    }
}

NTSTATUS CControlNode::GetInfo(ULONG *Description) {
    Description[0] = ControlId;
    if (IsMono()) Description[2] = 0;
    if (Listeners == NULL || Listeners->Object == NULL) return STATUS_UNSUCCESSFUL;
    return Listeners->Object->Get(Description, kControlNodeInfoSize, NULL);
}

NTSTATUS CControlNode::AddListener(IDspObject *Object) {
    if (Object == NULL) return STATUS_UNSUCCESSFUL;
    ListenerEntry *entry = NewListenerEntry(ControlId, Object);
    if (entry == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    ListenerEntry **tail = &Listeners;
    while (*tail != NULL) tail = &(*tail)->Next;
    *tail = entry;
    Object->SetValues(&Value0, &Value1, ControlId);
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
        ListenerEntry *entry = node->Listeners;
        while (entry != NULL) {
            ListenerEntry *nextEntry = entry->Next;
            if (entry->Object != NULL) entry->Object->Release();
            ExFreePoolWithTag(entry, kTopologyPoolTag);
            entry = nextEntry;
        }
        CControlNode *nextNode = node->Next;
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
    while (*tail != NULL) tail = &(*tail)->Next;
    *tail = node;
    return STATUS_SUCCESS;
}

NTSTATUS CControlNodeList::FindNode(ULONG ControlId, CControlNode **Node) {
    *Node = NULL;
    for (CControlNode *node = m_First; node != NULL; node = node->Next) {
        if (node->ControlId == ControlId) {
            *Node = node;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CControlNodeList::FindNodeByKsNode(LONG KsNodeId, CControlNode **Node) {
    *Node = NULL;
    if (KsNodeId < 0) return STATUS_INVALID_PARAMETER;
    for (CControlNode *node = m_First; node != NULL; node = node->Next) {
        if (node->NodeIndex == KsNodeId) return FindNode(node->ControlId, Node);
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
