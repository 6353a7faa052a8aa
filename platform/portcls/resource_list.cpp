// IResourceList: the translated and untranslated descriptors of a device's resources, side by side.
#include "pc_internal.h"

#include <cstring>

namespace pcimpl {
namespace {


size_t ListBytes(ULONG capacity) {
    return sizeof(CM_RESOURCE_LIST) + (capacity ? capacity - 1 : 0) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
}

class CResourceList final : public IResourceList, public Object {
public:
    CResourceList() : Object(kTagResourceList) {}
    ~CResourceList() override {
        Free(translated_);
        Free(untranslated_);
    }

    NTSTATUS Init(ULONG capacity) {
        capacity_ = capacity;
        translated_ = static_cast<PCM_RESOURCE_LIST>(Allocate(ListBytes(capacity), kTagResourceList));
        untranslated_ = static_cast<PCM_RESOURCE_LIST>(Allocate(ListBytes(capacity), kTagResourceList));
        if (translated_ == nullptr || untranslated_ == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
        for (PCM_RESOURCE_LIST l : {translated_, untranslated_}) {
            l->Count = 1;
            l->List[0].InterfaceType = PCIBus;
            l->List[0].PartialResourceList.Version = 1;
            l->List[0].PartialResourceList.Revision = 1;
        }
        return STATUS_SUCCESS;
    }

    PCIMPL_UNKNOWN

    ULONG NumberOfEntries() override { return Count(); }
    ULONG NumberOfEntriesOfType(UCHAR Type) override {
        ULONG n = 0;
        for (ULONG i = 0; i < Count(); ++i) n += Entries(translated_)[i].Type == Type;
        return n;
    }
    PCM_PARTIAL_RESOURCE_DESCRIPTOR FindTranslatedEntry(UCHAR Type, ULONG Index) override {
        return Find(translated_, Type, Index);
    }
    PCM_PARTIAL_RESOURCE_DESCRIPTOR FindUntranslatedEntry(UCHAR Type, ULONG Index) override {
        return Find(untranslated_, Type, Index);
    }
    NTSTATUS AddEntry(PCM_PARTIAL_RESOURCE_DESCRIPTOR Translated,
                      PCM_PARTIAL_RESOURCE_DESCRIPTOR Untranslated) override {
        if (Translated == nullptr || Untranslated == nullptr) return STATUS_INVALID_PARAMETER;
        if (Count() >= capacity_) return STATUS_INSUFFICIENT_RESOURCES;
        ULONG i = Count();
        Entries(translated_)[i] = *Translated;
        Entries(untranslated_)[i] = *Untranslated;
        translated_->List[0].PartialResourceList.Count = i + 1;
        untranslated_->List[0].PartialResourceList.Count = i + 1;
        return STATUS_SUCCESS;
    }
    NTSTATUS AddEntryFromParent(IResourceList *Parent, UCHAR Type, ULONG Index) override {
        if (Parent == nullptr) return STATUS_INVALID_PARAMETER;
        PCM_PARTIAL_RESOURCE_DESCRIPTOR t = Parent->FindTranslatedEntry(Type, Index);
        PCM_PARTIAL_RESOURCE_DESCRIPTOR u = Parent->FindUntranslatedEntry(Type, Index);
        if (t == nullptr || u == nullptr) return STATUS_INVALID_PARAMETER;
        return AddEntry(t, u);
    }
    PCM_RESOURCE_LIST TranslatedList() override { return translated_; }
    PCM_RESOURCE_LIST UntranslatedList() override { return untranslated_; }

private:
    NTSTATUS Query(REFIID iid, PVOID *out) {
        if (out == nullptr) return STATUS_INVALID_PARAMETER;
        *out = nullptr;
        if (iid == IID_IUnknown || iid == IID_IResourceList) return Hand(static_cast<IResourceList *>(this), out);
        return STATUS_INVALID_PARAMETER;
    }
    ULONG Count() const { return translated_->List[0].PartialResourceList.Count; }
    static PCM_PARTIAL_RESOURCE_DESCRIPTOR Entries(PCM_RESOURCE_LIST l) {
        return l->List[0].PartialResourceList.PartialDescriptors;
    }
    PCM_PARTIAL_RESOURCE_DESCRIPTOR Find(PCM_RESOURCE_LIST l, UCHAR type, ULONG index) {
        for (ULONG i = 0; i < Count(); ++i) {
            // Translated and untranslated entries stand at the same position; the type decides.
            if (Entries(translated_)[i].Type == type && index-- == 0) return &Entries(l)[i];
        }
        return nullptr;
    }

    ULONG capacity_ = 0;
    PCM_RESOURCE_LIST translated_ = nullptr;
    PCM_RESOURCE_LIST untranslated_ = nullptr;
};

NTSTATUS MakeList(PRESOURCELIST *out, ULONG capacity, CResourceList **made) {
    if (out == nullptr) return STATUS_INVALID_PARAMETER;
    *out = nullptr;
    auto *list = new (kTagResourceList) CResourceList();
    if (list == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS status = list->Init(capacity);
    if (!NT_SUCCESS(status)) {
        list->Release();
        return status;
    }
    *made = list;
    *out = list;
    return STATUS_SUCCESS;
}

}  // namespace
}  // namespace pcimpl

NTSTATUS PcNewResourceList(PRESOURCELIST *OutResourceList, PUNKNOWN, POOL_TYPE, PCM_RESOURCE_LIST TranslatedResources,
                           PCM_RESOURCE_LIST UntranslatedResources) {
    ULONG n = 0;
    if (TranslatedResources != nullptr && TranslatedResources->Count > 0)
        n = TranslatedResources->List[0].PartialResourceList.Count;
    if (UntranslatedResources != nullptr && UntranslatedResources->Count > 0 &&
        UntranslatedResources->List[0].PartialResourceList.Count != n)
        return STATUS_INVALID_PARAMETER;
    if (n > 0 && UntranslatedResources == nullptr) return STATUS_INVALID_PARAMETER;
    pcimpl::CResourceList *list = nullptr;
    NTSTATUS status = pcimpl::MakeList(OutResourceList, n, &list);
    if (!NT_SUCCESS(status)) return status;
    for (ULONG i = 0; i < n; ++i) {
        list->AddEntry(&TranslatedResources->List[0].PartialResourceList.PartialDescriptors[i],
                       &UntranslatedResources->List[0].PartialResourceList.PartialDescriptors[i]);
    }
    return STATUS_SUCCESS;
}

NTSTATUS PcNewResourceSublist(PRESOURCELIST *OutResourceList, PUNKNOWN, POOL_TYPE, PRESOURCELIST ParentList,
                              ULONG MaximumEntries) {
    if (ParentList == nullptr || MaximumEntries == 0) {
        if (OutResourceList != nullptr) *OutResourceList = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    pcimpl::CResourceList *list = nullptr;
    return pcimpl::MakeList(OutResourceList, MaximumEntries, &list);
}
