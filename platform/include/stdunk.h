// The kernel-streaming COM base: CUnknown with interlocked reference counts and aggregation, and
// the declaration macros of its users.
//
// A class derives from its interfaces and from CUnknown, puts DECLARE_STD_UNKNOWN() and
// DEFINE_STD_CONSTRUCTOR(Class) in its body and writes NonDelegatingQueryInterface. The last
// Release deletes the object (a pool block freed by the pool's delete).
#pragma once
#include "unknwn.h"
#include "wdm.h"

DECLARE_INTERFACE(INonDelegatingUnknown) {
    STDMETHOD_(NTSTATUS, NonDelegatingQueryInterface)(THIS_ REFIID InterfaceId, PVOID * Interface) PURE;
    STDMETHOD_(ULONG, NonDelegatingAddRef)(THIS) PURE;
    STDMETHOD_(ULONG, NonDelegatingRelease)(THIS) PURE;
};
typedef INonDelegatingUnknown *PNONDELEGATINGUNKNOWN;

class CUnknown : public INonDelegatingUnknown {
public:
    // pUnknownOuter: the aggregating object, or NULL for an object that stands alone.
    explicit CUnknown(PUNKNOWN pUnknownOuter)
        : m_lRefCount(0), m_NonDelegating(this),
          m_pUnknownOuter(pUnknownOuter ? pUnknownOuter : static_cast<PUNKNOWN>(&m_NonDelegating)) {}
    virtual ~CUnknown() {}
    CUnknown(const CUnknown &) = delete;
    CUnknown &operator=(const CUnknown &) = delete;

    // Where the object's IUnknown calls go: the aggregating object, or the object itself.
    PUNKNOWN GetOuterUnknown() { return m_pUnknownOuter; }
    // The object's own IUnknown that never delegates: what an aggregating object holds.
    PUNKNOWN GetNonDelegatingUnknown() { return &m_NonDelegating; }

    STDMETHODIMP_(NTSTATUS) NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) override {
        if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
            *Interface = static_cast<PVOID>(&m_NonDelegating);
            NonDelegatingAddRef();
            return STATUS_SUCCESS;
        }
        *Interface = NULL;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override { return ULONG(InterlockedIncrement(&m_lRefCount)); }
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override {
        LONG count = InterlockedDecrement(&m_lRefCount);
        if (count == 0) {
            // Keeps a Release from the destructor's clean-up from deleting twice.
            m_lRefCount = 1;
            delete this;
            return 0;
        }
        return ULONG(count);
    }

private:
    // IUnknown of the object itself, forwarding to the non-delegating members.
    class NonDelegatingUnknown : public IUnknown {
    public:
        explicit NonDelegatingUnknown(CUnknown *owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void **ppvObject) override {
            return owner_->NonDelegatingQueryInterface(riid, ppvObject);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return owner_->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner_->NonDelegatingRelease(); }

    private:
        CUnknown *owner_;
    };

    LONG m_lRefCount;
    NonDelegatingUnknown m_NonDelegating;
    PUNKNOWN m_pUnknownOuter;
};

// IUnknown of a class on CUnknown: every call goes to the outer unknown.
#define DECLARE_STD_UNKNOWN()                                                                  \
    STDMETHODIMP_(NTSTATUS) NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) override; \
    STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID InterfaceId, PVOID *Interface) override {    \
        return GetOuterUnknown()->QueryInterface(InterfaceId, Interface);                      \
    }                                                                                          \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOuterUnknown()->AddRef(); }             \
    STDMETHODIMP_(ULONG) Release() override { return GetOuterUnknown()->Release(); }

#define DEFINE_STD_CONSTRUCTOR(Class) \
    Class(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {}

// Casts for NonDelegatingQueryInterface answers.
#define QICAST(Type) PVOID((Type)(this))
#define QICASTUNKNOWN(Type) PVOID(PUNKNOWN((Type)(this)))

// The body of a factory: allocate, construct, hand out one reference through the given base.
#define STD_CREATE_BODY_WITH_TAG_(Class, ppUnknown, pUnknownOuter, poolType, tag, base) \
    NTSTATUS ntStatus;                                                                  \
    Class *p = new (poolType, tag) Class(pUnknownOuter);                                \
    if (p) {                                                                            \
        *(ppUnknown) = PUNKNOWN((base)(p));                                             \
        (*(ppUnknown))->AddRef();                                                       \
        ntStatus = STATUS_SUCCESS;                                                      \
    } else {                                                                            \
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;                                       \
    }                                                                                   \
    return ntStatus
#define STD_CREATE_BODY_WITH_TAG(Class, ppUnknown, pUnknownOuter, poolType, tag) \
    STD_CREATE_BODY_WITH_TAG_(Class, ppUnknown, pUnknownOuter, poolType, tag, PUNKNOWN)
#define STD_CREATE_BODY_(Class, ppUnknown, pUnknownOuter, poolType, base) \
    STD_CREATE_BODY_WITH_TAG_(Class, ppUnknown, pUnknownOuter, poolType, 0x656E6F4Eu /* "None" */, base)
#define STD_CREATE_BODY(Class, ppUnknown, pUnknownOuter, poolType) \
    STD_CREATE_BODY_(Class, ppUnknown, pUnknownOuter, poolType, PUNKNOWN)
