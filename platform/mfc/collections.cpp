#include "afxcoll.h"

IMPLEMENT_DYNAMIC(CByteArray, CObject)
IMPLEMENT_DYNAMIC(CWordArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_DYNAMIC(CDWordArray, CObject)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CObArray, CObject)
IMPLEMENT_DYNAMIC(CStringArray, CObject)
IMPLEMENT_DYNAMIC(CMapStringToString, CObject)

CMapStringToString::CMapStringToString(INT_PTR) {}

CMapStringToString::~CMapStringToString() { RemoveAll(); }

UINT CMapStringToString::HashKey(LPCTSTR key) const {
    UINT nHash = 0;
    if (key)
        while (*key) nHash = (nHash << 5) + nHash + static_cast<unsigned char>(*key++);
    return nHash;
}

void CMapStringToString::InitHashTable(UINT hashSize, BOOL) {
    if (m_nCount != 0 || hashSize == 0) return;
    delete[] m_pHashTable;
    m_pHashTable = nullptr;
    m_nHashTableSize = hashSize;
}

CMapStringToString::CAssoc *CMapStringToString::GetAssocAt(LPCTSTR key, UINT &nHashBucket, UINT &nHashValue) const {
    nHashValue = HashKey(key);
    nHashBucket = nHashValue % m_nHashTableSize;
    if (!m_pHashTable) return nullptr;
    for (CAssoc *a = m_pHashTable[nHashBucket]; a; a = a->pNext)
        if (a->nHashValue == nHashValue && a->key == (key ? key : "")) return a;
    return nullptr;
}

BOOL CMapStringToString::Lookup(LPCTSTR key, CString &rValue) const {
    UINT bucket, hash;
    CAssoc *a = GetAssocAt(key, bucket, hash);
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
}

BOOL CMapStringToString::LookupKey(LPCTSTR key, LPCTSTR &rKey) const {
    UINT bucket, hash;
    CAssoc *a = GetAssocAt(key, bucket, hash);
    if (!a) return FALSE;
    rKey = a->key;
    return TRUE;
}

CString &CMapStringToString::operator[](LPCTSTR key) {
    UINT bucket, hash;
    CAssoc *a = GetAssocAt(key, bucket, hash);
    if (a) return a->value;
    if (!m_pHashTable) m_pHashTable = new CAssoc *[m_nHashTableSize]();
    a = new CAssoc{m_pHashTable[bucket], hash, CString(key), CString()};
    m_pHashTable[bucket] = a;
    ++m_nCount;
    return a->value;
}

BOOL CMapStringToString::RemoveKey(LPCTSTR key) {
    if (!m_pHashTable) return FALSE;
    UINT hash = HashKey(key);
    for (CAssoc **link = &m_pHashTable[hash % m_nHashTableSize]; *link; link = &(*link)->pNext) {
        CAssoc *a = *link;
        if (a->nHashValue == hash && a->key == (key ? key : "")) {
            *link = a->pNext;
            delete a;
            --m_nCount;
            return TRUE;
        }
    }
    return FALSE;
}

void CMapStringToString::RemoveAll() {
    if (m_pHashTable) {
        for (UINT i = 0; i < m_nHashTableSize; ++i) {
            for (CAssoc *a = m_pHashTable[i]; a;) {
                CAssoc *next = a->pNext;
                delete a;
                a = next;
            }
        }
        delete[] m_pHashTable;
    }
    m_pHashTable = nullptr;
    m_nCount = 0;
}

CMapStringToString::CAssoc *CMapStringToString::FirstFrom(UINT bucket) const {
    if (!m_pHashTable) return nullptr;
    for (; bucket < m_nHashTableSize; ++bucket)
        if (m_pHashTable[bucket]) return m_pHashTable[bucket];
    return nullptr;
}

POSITION CMapStringToString::GetStartPosition() const { return reinterpret_cast<POSITION>(FirstFrom(0)); }

void CMapStringToString::GetNextAssoc(POSITION &rNextPosition, CString &rKey, CString &rValue) const {
    CAssoc *a = reinterpret_cast<CAssoc *>(rNextPosition);
    if (!a || rNextPosition == BEFORE_START_POSITION) {
        AfxThrowInvalidArgException();
        rNextPosition = nullptr;
        return;
    }
    rKey = a->key;
    rValue = a->value;
    CAssoc *next = a->pNext ? a->pNext : FirstFrom(a->nHashValue % m_nHashTableSize + 1);
    rNextPosition = reinterpret_cast<POSITION>(next);
}
