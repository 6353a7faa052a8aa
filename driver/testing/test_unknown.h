// The IUnknown of a test object that the test owns. FIXED answers its interface without counting;
// COUNTED keeps the count in the object's `m_Refs` and never deletes. TEST_BLOCK_SINK_DEFAULTS: the
// IBlockSink slots but Connect and MixStereo, for a fake of an interface derived from it.
#pragma once
#include <unknwn.h>

#include <winerror.h>

#include "stream_node_interfaces.h"

#define TEST_UNKNOWN_FIXED(Interface, Iid)                             \
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {     \
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, Iid)) { \
            *out = static_cast<Interface *>(this);                     \
            return S_OK;                                               \
        }                                                              \
        *out = nullptr;                                                \
        return E_NOINTERFACE;                                          \
    }                                                                  \
    STDMETHODIMP_(ULONG) AddRef() override {                           \
        return 2;                                                      \
    }                                                                  \
    STDMETHODIMP_(ULONG) Release() override {                          \
        return 1;                                                      \
    }

#define TEST_UNKNOWN_COUNTED(Interface, Iid)                           \
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {     \
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, Iid)) { \
            *out = static_cast<Interface *>(this);                     \
            AddRef();                                                  \
            return S_OK;                                               \
        }                                                              \
        *out = nullptr;                                                \
        return E_NOINTERFACE;                                          \
    }                                                                  \
    STDMETHODIMP_(ULONG) AddRef() override {                           \
        return ++m_Refs;                                               \
    }                                                                  \
    STDMETHODIMP_(ULONG) Release() override {                          \
        return --m_Refs;                                               \
    }

#define TEST_BLOCK_SINK_DEFAULTS                                                                                     \
    STDMETHODIMP_(NTSTATUS) Reserved3() override {                                                                   \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved5() override {                                                                   \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT, PFLOAT) override {                                                    \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved7() override {                                                                   \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved8() override {                                                                   \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override {         \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG,    \
                                   ULONG) override {                                                                 \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, \
                                     PFLOAT, PULONG, ULONG, ULONG) override {                                        \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved11() override {                                                                  \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved12() override {                                                                  \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR, ULONG, PULONG) override {                                                 \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved14() override {                                                                  \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved15() override {                                                                  \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR, ULONG, PULONG) override {                                             \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR, ULONG, PULONG) override {                                              \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved18() override {                                                                  \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved19() override {                                                                  \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override {                                            \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }                                                                                                                \
    STDMETHODIMP_(NTSTATUS) Reserved23() override {                                                                  \
        return STATUS_NOT_IMPLEMENTED;                                                                               \
    }
