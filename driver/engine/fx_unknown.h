// The IUnknown base of every engine-layer object (filter, mixers, taps, nodes, sound buffers,
// voices, listeners, effect processors).
//
// An engine object derives from its interfaces and from CFxUnknown. Its interfaces' IUnknown
// entries forward to the outer unknown (DECLARE_FX_UNKNOWN); the outer unknown is the aggregating
// object, or the object's own non-delegating unknown when it stands alone. Reference counts are
// plain: every AddRef and Release of one object comes from code the miniport's mutex or the render
// path already serialises. Objects live in AlignedPoolAlloc memory (16-byte aligned non-paged
// pool): `new` returns null when the pool is exhausted, and the last Release deletes the object.
#pragma once
#include <unknwn.h>
#include <wdm.h>
#include <winerror.h>

#include "aligned_pool.h"

class CFxUnknown {
public:
    // OuterUnknown: the aggregating object, or null for an object that stands alone.
    explicit CFxUnknown(PUNKNOWN OuterUnknown)
        : m_RefCount(0),
          m_NonDelegating(this),
          m_OuterUnknown(OuterUnknown ? OuterUnknown : static_cast<PUNKNOWN>(&m_NonDelegating)) {}
    virtual ~CFxUnknown() {}
    CFxUnknown(const CFxUnknown &) = delete;
    CFxUnknown &operator=(const CFxUnknown &) = delete;

    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    PUNKNOWN GetOuterUnknown() const { return m_OuterUnknown; }
    // The object's own IUnknown, which never delegates: what an aggregating object holds.
    PUNKNOWN GetNonDelegatingUnknown() { return &m_NonDelegating; }

    // IID_IUnknown gives the non-delegating unknown; anything else E_NOINTERFACE and null.
    virtual HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface);
    ULONG NonDelegatingAddRef() { return ++m_RefCount; }
    ULONG NonDelegatingRelease();

private:
    class NonDelegatingUnknown : public IUnknown {
    public:
        explicit NonDelegatingUnknown(CFxUnknown *Owner) : m_Owner(Owner) {}
        STDMETHODIMP QueryInterface(REFIID Iid, void **Interface) override {
            return m_Owner->NonDelegatingQueryInterface(Iid, Interface);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_Owner->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_Owner->NonDelegatingRelease(); }

    private:
        CFxUnknown *m_Owner;
    };

    ULONG m_RefCount;
    NonDelegatingUnknown m_NonDelegating;
    PUNKNOWN m_OuterUnknown;
};

// The IUnknown entries of every interface of an engine object: they go to the outer unknown.
#define DECLARE_FX_UNKNOWN()                                             \
    STDMETHODIMP QueryInterface(REFIID Iid, void **Interface) override { \
        return GetOuterUnknown()->QueryInterface(Iid, Interface);        \
    }                                                                    \
    STDMETHODIMP_(ULONG) AddRef() override {                             \
        return GetOuterUnknown()->AddRef();                              \
    }                                                                    \
    STDMETHODIMP_(ULONG) Release() override {                            \
        return GetOuterUnknown()->Release();                             \
    }
