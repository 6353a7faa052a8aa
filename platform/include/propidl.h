// Property stores and the tagged values they hold, as the audio endpoint properties use them.
#pragma once
#include <windows.h>
#include <objbase.h>

typedef unsigned short VARTYPE;
#ifndef KLEVRA_VARENUM_DEFINED
#define KLEVRA_VARENUM_DEFINED
enum VARENUM { VT_EMPTY = 0, VT_I2 = 2, VT_I4 = 3, VT_BOOL = 11, VT_UI4 = 19 };
#endif
enum : VARTYPE { VT_LPWSTR = 31, VT_BLOB = 65, VT_CLSID = 72 };

typedef struct tagBLOB {
    ULONG cbSize;
    BYTE *pBlobData;
} BLOB;

typedef struct tagPROPVARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        ULONG ulVal;
        LONG lVal;
        LPWSTR pwszVal;
        CLSID *puuid;
        BLOB blob;
    };
} PROPVARIANT;
typedef PROPVARIANT *LPPROPVARIANT;
typedef const PROPVARIANT *REFPROPVARIANT;

#define PropVariantInit(p) memset((p), 0, sizeof(PROPVARIANT))
// Frees what the value owns (task memory) and leaves it empty.
HRESULT PropVariantClear(PROPVARIANT *pvar);

typedef struct _tagpropertykey {
    GUID fmtid;
    DWORD pid;
} PROPERTYKEY;
typedef const PROPERTYKEY &REFPROPERTYKEY;

#define DEFINE_PROPERTYKEY(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8, id) \
    inline const PROPERTYKEY name = {{l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}, id}

#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005L)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057L)

DEFINE_GUID(IID_IPropertyStore, 0x4B532001, 0x7A11, 0x4C56, 0x9E, 0x31, 0x50, 0x52, 0x4F, 0x50, 0x53, 0x54);

DECLARE_INTERFACE_(IPropertyStore, IUnknown) {
    STDMETHOD(GetCount)(DWORD * cProps) PURE;
    STDMETHOD(GetAt)(DWORD iProp, PROPERTYKEY * pkey) PURE;
    STDMETHOD(GetValue)(REFPROPERTYKEY key, PROPVARIANT * pv) PURE;
    STDMETHOD(SetValue)(REFPROPERTYKEY key, REFPROPVARIANT propvar) PURE;
    STDMETHOD(Commit)(THIS) PURE;
};
