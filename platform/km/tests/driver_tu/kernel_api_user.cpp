#include "kernel_api_user.h"

namespace {

const ULONG kCounterTag = 'rtnC';
const ULONG kArrayTag = 'yrrA';
KSPIN_LOCK g_copyLock;

class CCounter : public ICounter, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    DEFINE_STD_CONSTRUCTOR(CCounter);
    ~CCounter() override {}

    STDMETHODIMP_(LONG) Bump() override { return InterlockedIncrement(&m_lCount); }

private:
    LONG m_lCount;  // zero from the allocator
};

STDMETHODIMP_(NTSTATUS) CCounter::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
        *Interface = PVOID(PUNKNOWN(PCOUNTER(this)));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_ICounter)) {
        *Interface = PVOID(PCOUNTER(this));
    } else {
        *Interface = NULL;
        return STATUS_INVALID_PARAMETER;
    }
    PUNKNOWN(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

}  // namespace

ULONG CounterTag() { return kCounterTag; }

NTSTATUS NewCounter(PUNKNOWN *Unknown, PUNKNOWN UnknownOuter, POOL_TYPE PoolType) {
    STD_CREATE_BODY_WITH_TAG_(CCounter, Unknown, UnknownOuter, PoolType, kCounterTag, PCOUNTER);
}

SIZE_T LowerCopyUnderLock(PWSTR buffer, SIZE_T cch, PCWSTR source) {
    KIRQL oldIrql;
    KeAcquireSpinLock(&g_copyLock, &oldIrql);
    wcsncpy(buffer, source, cch - 1);
    buffer[cch - 1] = 0;
    _wcslwr(buffer);
    SIZE_T length = wcslen(buffer);
    KeReleaseSpinLock(&g_copyLock, oldIrql);
    return length;
}

BOOLEAN NewArrayIsZeroed(SIZE_T count) {
    UCHAR *bytes = new (NonPagedPool, kArrayTag) UCHAR[count];
    if (!bytes) return FALSE;
    BOOLEAN zeroed = TRUE;
    for (SIZE_T i = 0; i < count; ++i)
        if (bytes[i] != 0) zeroed = FALSE;
    delete[] bytes;
    return zeroed;
}

BOOLEAN ContainsIgnoringCase(PCWSTR haystack, PCWSTR needle) {
    SIZE_T n = wcslen(needle);
    for (PCWSTR p = haystack; *p; p = wcschr(p, *p) + 1) {
        if (_wcsnicmp(p, needle, n) == 0) return TRUE;
    }
    return FALSE;
}
