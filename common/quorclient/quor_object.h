// The pattern every library object follows: a primary (non-delegating) unknown, public interfaces
// that forward to the controlling unknown, a reference count that starts at 1, and a process-wide
// count of live objects.
#pragma once
#include "quor_client.h"

// The primary interface: IUnknown's three slots in IUnknown's order, so that a pointer to it
// serves as the object's IUnknown.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class QuorObject : public INonDelegatingUnknown {
public:
    explicit QuorObject(IUnknown *outer);
    virtual ~QuorObject();
    QuorObject(const QuorObject &) = delete;
    QuorObject &operator=(const QuorObject &) = delete;

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID iid, void **object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    // Runs once, when the last reference goes, before the object is deleted.
    virtual void FinalRelease() {}
    // The public interface for the object's own IID, or null.
    virtual IUnknown *PublicInterface(REFIID iid) = 0;

    HRESULT OuterQueryInterface(REFIID iid, void **object);
    ULONG OuterAddRef();
    ULONG OuterRelease();

    // Hands the caller its only reference: the creator's reference of a new object goes.
    template <class Interface>
    static HRESULT Deliver(QuorObject *object, REFIID iid, Interface **out) {
        HRESULT hr = object->NonDelegatingQueryInterface(iid, reinterpret_cast<void **>(out));
        object->NonDelegatingRelease();
        return hr;
    }

private:
    volatile LONG m_references;
    IUnknown *m_outer;  // null: the object controls itself
};

// The three IUnknown methods of a public interface, forwarded to the controlling unknown.
#define QUOR_FORWARD_UNKNOWN()                                                                            \
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override { return OuterQueryInterface(iid, object); } \
    STDMETHODIMP_(ULONG) AddRef() override { return OuterAddRef(); }                                     \
    STDMETHODIMP_(ULONG) Release() override { return OuterRelease(); }
