// Collection templates: CArray and the typed pointer arrays.
//
// An index outside the array is the platform's invalid-argument exception, which ends the program
// there; here AfxThrowInvalidArgException records it as a machine fault and the access goes to a
// scratch element, so that a test sees the fault without the host crashing.
#pragma once
#include <algorithm>
#include <utility>
#include <vector>

#include "afx.h"

template <class TYPE, class ARG_TYPE = const TYPE &>
class CArray : public CObject {
public:
    CArray() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_data.empty(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }

    // nGrowBy is kept as the allocation step; new elements are value-initialised (zero, empty).
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1) {
        if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
        if (nNewSize < 0) {
            AfxThrowInvalidArgException();
            return;
        }
        Reserve(nNewSize);
        m_data.resize(static_cast<size_t>(nNewSize));
    }
    void FreeExtra() { m_data.shrink_to_fit(); }
    void RemoveAll() { m_data.clear(); }

    const TYPE &GetAt(INT_PTR nIndex) const { return At(nIndex); }
    TYPE &GetAt(INT_PTR nIndex) { return At(nIndex); }
    void SetAt(INT_PTR nIndex, ARG_TYPE newElement) { At(nIndex) = newElement; }
    const TYPE &ElementAt(INT_PTR nIndex) const { return At(nIndex); }
    TYPE &ElementAt(INT_PTR nIndex) { return At(nIndex); }
    const TYPE *GetData() const { return m_data.empty() ? nullptr : m_data.data(); }
    TYPE *GetData() { return m_data.empty() ? nullptr : m_data.data(); }
    const TYPE &operator[](INT_PTR nIndex) const { return At(nIndex); }
    TYPE &operator[](INT_PTR nIndex) { return At(nIndex); }

    // Grows the array as needed to hold nIndex.
    void SetAtGrow(INT_PTR nIndex, ARG_TYPE newElement) {
        if (nIndex < 0) {
            AfxThrowInvalidArgException();
            return;
        }
        TYPE copy(newElement);  // newElement may live in this array
        if (nIndex >= GetSize()) SetSize(nIndex + 1);
        m_data[static_cast<size_t>(nIndex)] = std::move(copy);
    }
    INT_PTR Add(ARG_TYPE newElement) {
        INT_PTR index = GetSize();
        SetAtGrow(index, newElement);
        return index;
    }
    // Returns the index of the first appended element.
    INT_PTR Append(const CArray &src) {
        INT_PTR old = GetSize();
        std::vector<TYPE> copy(src.m_data);
        Reserve(old + static_cast<INT_PTR>(copy.size()));
        for (auto &e : copy) m_data.push_back(std::move(e));
        return old;
    }
    void Copy(const CArray &src) {
        if (&src != this) m_data = src.m_data;
    }

    // Inserting past the end grows the array to the index first.
    void InsertAt(INT_PTR nIndex, ARG_TYPE newElement, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount < 0) {
            AfxThrowInvalidArgException();
            return;
        }
        TYPE copy(newElement);
        if (nIndex > GetSize()) SetSize(nIndex);
        Reserve(GetSize() + nCount);
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), copy);
    }
    void InsertAt(INT_PTR nStartIndex, const CArray *pNewArray) {
        if (!pNewArray || nStartIndex < 0) {
            AfxThrowInvalidArgException();
            return;
        }
        std::vector<TYPE> copy(pNewArray->m_data);
        if (nStartIndex > GetSize()) SetSize(nStartIndex);
        m_data.insert(m_data.begin() + nStartIndex, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1) {
        if (nIndex < 0 || nCount < 0 || nIndex + nCount > GetSize()) {
            AfxThrowInvalidArgException();
            return;
        }
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

private:
    TYPE &At(INT_PTR nIndex) const {
        if (nIndex < 0 || nIndex >= GetSize()) {
            AfxThrowInvalidArgException();
            m_scratch = TYPE();
            return m_scratch;
        }
        return const_cast<TYPE &>(m_data[static_cast<size_t>(nIndex)]);
    }
    // Capacity grows by the grow step (or by about an eighth, at least 4 and at most 1024).
    void Reserve(INT_PTR nSize) {
        if (nSize <= static_cast<INT_PTR>(m_data.capacity())) return;
        INT_PTR step = m_nGrowBy > 0 ? m_nGrowBy : std::min<INT_PTR>(1024, std::max<INT_PTR>(4, GetSize() / 8));
        INT_PTR target = std::max<INT_PTR>(nSize, GetSize() + step);
        m_data.reserve(static_cast<size_t>(target));
    }

    std::vector<TYPE> m_data;
    INT_PTR m_nGrowBy = 0;
    mutable TYPE m_scratch{};
};

// A pointer array of BASE_CLASS (CPtrArray or CObArray) that hands out TYPE pointers.
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS {
public:
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    TYPE &ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE &>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    INT_PTR Append(const CTypedPtrArray &src) { return BASE_CLASS::Append(src); }
    void Copy(const CTypedPtrArray &src) { BASE_CLASS::Copy(src); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) {
        BASE_CLASS::InsertAt(nIndex, newElement, nCount);
    }
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE &operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};
