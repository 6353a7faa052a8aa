// The COM base of the driver object: a non-delegating unknown with the outer unknown and an
// interlocked reference count, so that the object can be aggregated.
#pragma once
#include <unknwn.h>
#include <windows.h>

DECLARE_INTERFACE(INonDelegatingUnknown) {
    STDMETHOD(NonDelegatingQueryInterface)(THIS_ REFIID riid, void **ppv) PURE;
    STDMETHOD_(ULONG, NonDelegatingAddRef)(THIS) PURE;
    STDMETHOD_(ULONG, NonDelegatingRelease)(THIS) PURE;
};

class CUnknown : public INonDelegatingUnknown {
public:
    // name: what the object is called in debug output; outer: the aggregating object or NULL.
    CUnknown(const char *name, IUnknown *outer);
    virtual ~CUnknown();
    CUnknown(const CUnknown &) = delete;
    CUnknown &operator=(const CUnknown &) = delete;

    IUnknown *GetOwner() const { return m_pOuter; }
    // The object's own IUnknown: what CreateInstance returns and an aggregating object holds.
    IUnknown *GetNonDelegatingUnknown() { return &m_Inner; }
    const char *Name() const { return m_pName; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // Live objects of the module: DllCanUnloadNow answers S_OK only at zero.
    static LONG ObjectCount();

private:
    // The object's own IUnknown, which never delegates: what an aggregating object holds.
    class Inner : public IUnknown {
    public:
        explicit Inner(CUnknown *owner) : m_pOwner(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
            return m_pOwner->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return m_pOwner->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return m_pOwner->NonDelegatingRelease(); }

    private:
        CUnknown *m_pOwner;
    };

    const char *m_pName;
    volatile LONG m_cRef;
    Inner m_Inner;
    IUnknown *m_pOuter;
};

