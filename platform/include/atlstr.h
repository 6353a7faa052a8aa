// CString: the programs' ANSI string (8-bit characters in the machine's code page, Latin-1).
//
// Indices and counts are ints as on the platform; out-of-range arguments are clamped the way the
// platform's string class clamps them (Mid, Left, Right, Insert, Delete never fail).
//
// Format follows the platform's printf rules, not the host's: "%ld"/"%lu"/"%lx" are 32-bit,
// "%I64d"/"%lld" 64-bit, "%I" pointer-sized, "%s" an ANSI string and "%S"/"%ls" a WCHAR string.
// A CString argument must be passed as (LPCTSTR) or .GetString(); passing the object itself does
// not compile in programs built on the framework.
#pragma once
#include <stdarg.h>

#include <string>

#include "ntdef.h"

// The programs are ANSI builds: the generic-text names are the 8-bit ones.
typedef char TCHAR;
typedef const char *LPCTSTR, *PCTSTR;
typedef char *LPTSTR, *PTSTR;

class CString {
public:
    CString() = default;
    CString(const CString &) = default;
    CString(CString &&) noexcept = default;
    CString(LPCSTR psz) : m_str(psz ? psz : "") {}
    CString(LPCSTR pch, int nLength) : m_str(pch ? pch : "", pch && nLength > 0 ? nLength : 0) {}
    CString(LPCWSTR psz);  // each WCHAR above 0xFF becomes '?'
    CString(LPCWSTR pch, int nLength);
    explicit CString(char ch, int nRepeat = 1) : m_str(nRepeat > 0 ? nRepeat : 0, ch) {}

    CString &operator=(const CString &) = default;
    CString &operator=(CString &&) noexcept = default;
    CString &operator=(LPCSTR psz);
    CString &operator=(LPCWSTR psz);
    CString &operator=(char ch);

    CString &operator+=(const CString &str);
    CString &operator+=(LPCSTR psz);
    CString &operator+=(char ch);

    operator LPCSTR() const { return m_str.c_str(); }
    LPCSTR GetString() const { return m_str.c_str(); }
    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    // The string of that id from the program's resources; FALSE (and the string unchanged) when none.
    BOOL LoadString(UINT nID);
    void Empty() { m_str.clear(); }

    char GetAt(int iChar) const;
    void SetAt(int iChar, char ch);
    char operator[](int iChar) const { return GetAt(iChar); }

    void Append(LPCSTR psz) { *this += psz; }
    void Append(LPCSTR pch, int nLength);
    void AppendChar(char ch) { m_str.push_back(ch); }

    // Comparisons are of unsigned bytes; the case-insensitive ones fold A-Z to a-z only.
    int Compare(LPCSTR psz) const;
    int CompareNoCase(LPCSTR psz) const;

    // Search: -1 when not found or when iStart is past the end.
    int Find(char ch, int iStart = 0) const;
    int Find(LPCSTR pszSub, int iStart = 0) const;
    int ReverseFind(char ch) const;
    int FindOneOf(LPCSTR pszCharSet) const;

    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCSTR pszCharSet) const;
    CString SpanExcluding(LPCSTR pszCharSet) const;
    // Next token after iStart; iStart becomes -1 (and the result empty) when none is left.
    CString Tokenize(LPCSTR pszTokens, int &iStart) const;

    CString &MakeUpper();
    CString &MakeLower();
    CString &MakeReverse();
    CString &Trim();
    CString &Trim(char chTarget);
    CString &Trim(LPCSTR pszTargets);
    CString &TrimLeft();
    CString &TrimLeft(char chTarget);
    CString &TrimLeft(LPCSTR pszTargets);
    CString &TrimRight();
    CString &TrimRight(char chTarget);
    CString &TrimRight(LPCSTR pszTargets);

    // Each returns the number of replacements or removals.
    int Replace(char chOld, char chNew);
    int Replace(LPCSTR pszOld, LPCSTR pszNew);
    int Remove(char chRemove);
    // Each returns the new length.
    int Insert(int iIndex, char ch);
    int Insert(int iIndex, LPCSTR psz);
    int Delete(int iIndex, int nCount = 1);

    void Format(LPCSTR pszFormat, ...);
    void AppendFormat(LPCSTR pszFormat, ...);
    void FormatV(LPCSTR pszFormat, va_list args);
    void AppendFormatV(LPCSTR pszFormat, va_list args);

    // The buffer holds at least nMinBufferLength characters and a terminator; ReleaseBuffer(-1)
    // takes the length up to the first NUL.
    LPSTR GetBuffer();
    LPSTR GetBuffer(int nMinBufferLength);
    LPSTR GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    void Preallocate(int nLength);
    void FreeExtra() { m_str.shrink_to_fit(); }

    friend CString operator+(const CString &a, const CString &b);
    friend CString operator+(const CString &a, LPCSTR b);
    friend CString operator+(LPCSTR a, const CString &b);
    friend CString operator+(const CString &a, char b);
    friend CString operator+(char a, const CString &b);

    friend bool operator==(const CString &a, const CString &b) { return a.Compare(b) == 0; }
    friend bool operator==(const CString &a, LPCSTR b) { return a.Compare(b) == 0; }
    friend bool operator==(LPCSTR a, const CString &b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CString &a, const CString &b) { return a.Compare(b) != 0; }
    friend bool operator!=(const CString &a, LPCSTR b) { return a.Compare(b) != 0; }
    friend bool operator!=(LPCSTR a, const CString &b) { return b.Compare(a) != 0; }
    friend bool operator<(const CString &a, const CString &b) { return a.Compare(b) < 0; }
    friend bool operator<(const CString &a, LPCSTR b) { return a.Compare(b) < 0; }
    friend bool operator>(const CString &a, const CString &b) { return a.Compare(b) > 0; }
    friend bool operator>(const CString &a, LPCSTR b) { return a.Compare(b) > 0; }
    friend bool operator<=(const CString &a, const CString &b) { return a.Compare(b) <= 0; }
    friend bool operator>=(const CString &a, const CString &b) { return a.Compare(b) >= 0; }

private:
    std::string m_str;
};

typedef CString CStringA;

// The platform's printf into a host string (the engine behind Format).
std::string AfxFormatPlatformV(LPCSTR pszFormat, va_list args);
