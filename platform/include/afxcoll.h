// The framework's non-template collections: the arrays of strings, numbers and pointers, and the
// string-to-string map.
#pragma once
#include "afx.h"
#include "afxtempl.h"

#define AFX_NAMED_ARRAY(class_name, TYPE, ARG_TYPE) \
    class class_name : public CArray<TYPE, ARG_TYPE> { \
        DECLARE_DYNAMIC(class_name)                    \
    };

AFX_NAMED_ARRAY(CByteArray, BYTE, BYTE)
AFX_NAMED_ARRAY(CWordArray, WORD, WORD)
AFX_NAMED_ARRAY(CUIntArray, UINT, UINT)
AFX_NAMED_ARRAY(CDWordArray, DWORD, DWORD)
AFX_NAMED_ARRAY(CPtrArray, void *, void *)
AFX_NAMED_ARRAY(CObArray, CObject *, CObject *)
AFX_NAMED_ARRAY(CStringArray, CString, const CString &)
#undef AFX_NAMED_ARRAY

// Keys are compared with their case; iteration follows the hash table, not the insertion order.
class CMapStringToString : public CObject {
    DECLARE_DYNAMIC(CMapStringToString)

public:
    // nBlockSize is the platform's allocation step; nodes are allocated one by one here.
    explicit CMapStringToString(INT_PTR nBlockSize = 10);
    ~CMapStringToString() override;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    BOOL Lookup(LPCTSTR key, CString &rValue) const;
    BOOL LookupKey(LPCTSTR key, LPCTSTR &rKey) const;
    CString &operator[](LPCTSTR key);
    void SetAt(LPCTSTR key, LPCTSTR newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(LPCTSTR key);
    void RemoveAll();

    POSITION GetStartPosition() const;
    void GetNextAssoc(POSITION &rNextPosition, CString &rKey, CString &rValue) const;

    UINT GetHashTableSize() const { return m_nHashTableSize; }
    // Takes effect while the map is empty (the platform's rule).
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE);
    UINT HashKey(LPCTSTR key) const;

private:
    struct CAssoc {
        CAssoc *pNext;
        UINT nHashValue;
        CString key;
        CString value;
    };
    CAssoc *GetAssocAt(LPCTSTR key, UINT &nHashBucket, UINT &nHashValue) const;
    CAssoc *FirstFrom(UINT bucket) const;

    CAssoc **m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    INT_PTR m_nCount = 0;
};
