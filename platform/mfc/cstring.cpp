#include <string.h>

#include <algorithm>

#include "afxwin.h"
#include "atlstr.h"

namespace {

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

bool InSet(char c, LPCSTR set) { return set && c != '\0' && strchr(set, c) != nullptr; }

const char kWhitespace[] = " \t\n\v\f\r";

std::string FromWide(LPCWSTR text, int length) {
    std::string out;
    if (!text) return out;
    for (int i = 0; length < 0 ? text[i] != 0 : i < length; ++i) {
        unsigned c = static_cast<unsigned short>(text[i]);
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    }
    return out;
}

}  // namespace

CString::CString(LPCWSTR psz) : m_str(FromWide(psz, -1)) {}
CString::CString(LPCWSTR pch, int nLength) : m_str(FromWide(pch, nLength > 0 ? nLength : 0)) {}

CString &CString::operator=(LPCSTR psz) {
    // psz may point into this string.
    m_str = std::string(psz ? psz : "");
    return *this;
}

CString &CString::operator=(LPCWSTR psz) {
    m_str = FromWide(psz, -1);
    return *this;
}

CString &CString::operator=(char ch) {
    m_str.assign(1, ch);
    return *this;
}

CString &CString::operator+=(const CString &str) {
    m_str += str.m_str;
    return *this;
}

CString &CString::operator+=(LPCSTR psz) {
    if (psz) m_str += std::string(psz);
    return *this;
}

CString &CString::operator+=(char ch) {
    m_str.push_back(ch);
    return *this;
}

void CString::Append(LPCSTR pch, int nLength) {
    if (pch && nLength > 0) m_str += std::string(pch, strnlen(pch, nLength));
}

char CString::GetAt(int iChar) const {
    return iChar >= 0 && iChar < GetLength() ? m_str[iChar] : '\0';
}

void CString::SetAt(int iChar, char ch) {
    if (iChar >= 0 && iChar < GetLength()) m_str[iChar] = ch;
}

int CString::Compare(LPCSTR psz) const { return Sign(strcmp(m_str.c_str(), psz ? psz : "")); }

int CString::CompareNoCase(LPCSTR psz) const {
    const unsigned char *a = reinterpret_cast<const unsigned char *>(m_str.c_str());
    const unsigned char *b = reinterpret_cast<const unsigned char *>(psz ? psz : "");
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(FoldLower(static_cast<char>(*a)));
        unsigned char cb = static_cast<unsigned char>(FoldLower(static_cast<char>(*b)));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

int CString::Find(char ch, int iStart) const {
    if (iStart < 0 || iStart >= GetLength()) return -1;
    size_t at = m_str.find(ch, iStart);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCSTR pszSub, int iStart) const {
    if (!pszSub || iStart < 0 || iStart > GetLength()) return -1;
    // The search stops at an embedded NUL, as a C-string search would.
    const char *base = m_str.c_str();
    const char *hit = strstr(base + iStart, pszSub);
    return hit ? static_cast<int>(hit - base) : -1;
}

int CString::ReverseFind(char ch) const {
    const char *base = m_str.c_str();
    const char *hit = strrchr(base, ch);
    return hit ? static_cast<int>(hit - base) : -1;
}

int CString::FindOneOf(LPCSTR pszCharSet) const {
    const char *base = m_str.c_str();
    size_t at = strcspn(base, pszCharSet ? pszCharSet : "");
    return base[at] ? static_cast<int>(at) : -1;
}

BOOL CString::LoadString(UINT nID) {
    // A resource string holds at most 4096 characters (its block counts them in 16 bits, rc limits them).
    char buffer[4097];
    int n = ::LoadStringA(AfxGetResourceHandle(), nID, buffer, sizeof buffer);
    if (n <= 0) return FALSE;
    m_str.assign(buffer, size_t(n));
    return TRUE;
}

CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength() - iFirst); }

CString CString::Mid(int iFirst, int nCount) const {
    if (iFirst < 0) iFirst = 0;
    if (nCount < 0) nCount = 0;
    int length = GetLength();
    if (iFirst > length) iFirst = length;
    if (nCount > length - iFirst) nCount = length - iFirst;
    return CString(m_str.data() + iFirst, nCount);
}

CString CString::Left(int nCount) const { return Mid(0, nCount); }

CString CString::Right(int nCount) const {
    int length = GetLength();
    if (nCount < 0) nCount = 0;
    if (nCount > length) nCount = length;
    return Mid(length - nCount, nCount);
}

CString CString::SpanIncluding(LPCSTR pszCharSet) const {
    return Left(static_cast<int>(strspn(m_str.c_str(), pszCharSet ? pszCharSet : "")));
}

CString CString::SpanExcluding(LPCSTR pszCharSet) const {
    return Left(static_cast<int>(strcspn(m_str.c_str(), pszCharSet ? pszCharSet : "")));
}

CString CString::Tokenize(LPCSTR pszTokens, int &iStart) const {
    int length = GetLength();
    if (iStart < 0 || iStart >= length) {
        iStart = -1;
        return CString();
    }
    int from = iStart;
    while (from < length && InSet(m_str[from], pszTokens)) ++from;
    if (from >= length) {
        iStart = -1;
        return CString();
    }
    int to = from;
    while (to < length && !InSet(m_str[to], pszTokens)) ++to;
    iStart = to < length ? to + 1 : to;
    return Mid(from, to - from);
}

CString &CString::MakeUpper() {
    for (char &c : m_str) c = FoldUpper(c);
    return *this;
}

CString &CString::MakeLower() {
    for (char &c : m_str) c = FoldLower(c);
    return *this;
}

CString &CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

CString &CString::Trim() { return TrimRight().TrimLeft(); }
CString &CString::Trim(char chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString &CString::Trim(LPCSTR pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }
CString &CString::TrimLeft() { return TrimLeft(kWhitespace); }
CString &CString::TrimRight() { return TrimRight(kWhitespace); }

CString &CString::TrimLeft(char chTarget) {
    size_t n = 0;
    while (n < m_str.size() && m_str[n] == chTarget) ++n;
    m_str.erase(0, n);
    return *this;
}

CString &CString::TrimLeft(LPCSTR pszTargets) {
    size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], pszTargets)) ++n;
    m_str.erase(0, n);
    return *this;
}

CString &CString::TrimRight(char chTarget) {
    while (!m_str.empty() && m_str.back() == chTarget) m_str.pop_back();
    return *this;
}

CString &CString::TrimRight(LPCSTR pszTargets) {
    while (!m_str.empty() && InSet(m_str.back(), pszTargets)) m_str.pop_back();
    return *this;
}

int CString::Replace(char chOld, char chNew) {
    int count = 0;
    for (char &c : m_str) {
        if (c == chOld) {
            c = chNew;
            ++count;
        }
    }
    return count;
}

int CString::Replace(LPCSTR pszOld, LPCSTR pszNew) {
    if (!pszOld || !*pszOld) return 0;
    std::string from(pszOld), to(pszNew ? pszNew : "");
    int count = 0;
    std::string out;
    size_t at = 0;
    for (size_t hit; (hit = m_str.find(from, at)) != std::string::npos; at = hit + from.size()) {
        out.append(m_str, at, hit - at);
        out += to;
        ++count;
    }
    if (count) {
        out.append(m_str, at, std::string::npos);
        m_str.swap(out);
    }
    return count;
}

int CString::Remove(char chRemove) {
    size_t before = m_str.size();
    m_str.erase(std::remove(m_str.begin(), m_str.end(), chRemove), m_str.end());
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int iIndex, char ch) { return Insert(iIndex, std::string(1, ch).c_str()); }

int CString::Insert(int iIndex, LPCSTR psz) {
    iIndex = std::clamp(iIndex, 0, GetLength());
    if (psz) m_str.insert(iIndex, std::string(psz));
    return GetLength();
}

int CString::Delete(int iIndex, int nCount) {
    if (iIndex < 0) iIndex = 0;
    if (nCount > 0 && iIndex < GetLength()) m_str.erase(iIndex, nCount);
    return GetLength();
}

void CString::Format(LPCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(LPCSTR pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    AppendFormatV(pszFormat, args);
    va_end(args);
}

void CString::FormatV(LPCSTR pszFormat, va_list args) { m_str = AfxFormatPlatformV(pszFormat, args); }

void CString::AppendFormatV(LPCSTR pszFormat, va_list args) { m_str += AfxFormatPlatformV(pszFormat, args); }

LPSTR CString::GetBuffer() { return &m_str[0]; }

LPSTR CString::GetBuffer(int nMinBufferLength) {
    // The terminator slot past size() is writable with a NUL; everything before it is ours.
    if (nMinBufferLength > GetLength()) m_str.resize(nMinBufferLength, '\0');
    return &m_str[0];
}

LPSTR CString::GetBufferSetLength(int nLength) {
    m_str.resize(nLength > 0 ? nLength : 0, '\0');
    return &m_str[0];
}

void CString::ReleaseBuffer(int nNewLength) {
    if (nNewLength < 0) nNewLength = static_cast<int>(strlen(m_str.c_str()));
    if (nNewLength > GetLength()) nNewLength = GetLength();
    m_str.resize(nNewLength);
}

void CString::Preallocate(int nLength) {
    if (nLength > 0) m_str.reserve(nLength);
}

CString operator+(const CString &a, const CString &b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString &a, LPCSTR b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(LPCSTR a, const CString &b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(const CString &a, char b) {
    CString r(a);
    r += b;
    return r;
}

CString operator+(char a, const CString &b) {
    CString r(a);
    r += b;
    return r;
}
