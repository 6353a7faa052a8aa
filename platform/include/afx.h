// The framework's core without windows: objects with run-time class information, strings, files,
// file searches and archives.
//
// Errors never escape as exceptions: a file that cannot be opened leaves the CFile closed and
// Open returns FALSE, and an archive keeps the first error it meets (see CArchive).
#pragma once
#include <stddef.h>

#include <windows.h>

#include "atlstr.h"

// ---- Diagnostics: checked in debug builds of the platform only; ours are release builds --------
#define ASSERT(f) ((void)0)
#define ASSERT_VALID(p) ((void)0)
#define ASSERT_KINDOF(class_name, object) ((void)0)
#define VERIFY(f) ((void)(f))
#define TRACE(...) ((void)0)
#define DEBUG_NEW new
#define AFXAPI
#define AFX_CDECL
#define PASCAL

// The platform throws its invalid-argument exception here (an index outside a collection, a bad
// size), which ends the program. Ours records the fault on the machine and returns; the caller
// then goes on with a harmless default.
void AfxThrowInvalidArgException();

// An opaque position in a collection.
struct __POSITION {};
typedef __POSITION *POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

class CObject;
class CArchive;
namespace mfc_seam {
struct OpenFile;
}

// ---- Run-time classes ---------------------------------------------------------------------------
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;  // 0xFFFF for classes that are not serialisable
    CObject *(*m_pfnCreateObject)();
    const CRuntimeClass *m_pBaseClass;

    // A new object of the class, or NULL when it has no dynamic creation.
    CObject *CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass *pBaseClass) const;
};

#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass *>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name)                           \
public:                                                       \
    static const CRuntimeClass class##class_name;             \
    CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject *CreateObject();

#define DECLARE_SERIAL(class_name) DECLARE_DYNCREATE(class_name)

#define AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, schema, create)                            \
    const CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class class_name), schema, create, \
                                                         RUNTIME_CLASS(base_class_name)};                     \
    CRuntimeClass *class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                             \
    CObject *class_name::CreateObject() { return new class_name; }                   \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                       \
    CObject *class_name::CreateObject() { return new class_name; }                   \
    AFX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)

// ---- CObject ------------------------------------------------------------------------------------
// Virtual operations in the platform's order: the run-time class, the destructor, Serialize.
class CObject {
public:
    static const CRuntimeClass classCObject;
    virtual CRuntimeClass *GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive &ar);

    BOOL IsKindOf(const CRuntimeClass *pClass) const;
    BOOL IsSerializable() const;

protected:
    CObject() = default;

private:
    CObject(const CObject &) = delete;
    CObject &operator=(const CObject &) = delete;
};

// ---- Exceptions: cause codes only; nothing is thrown --------------------------------------------
class CException : public CObject {
public:
    DECLARE_DYNAMIC(CException)
};

class CFileException : public CException {
public:
    DECLARE_DYNAMIC(CFileException)
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };
    int m_cause = none;
    LONG m_lOsError = 0;
    CString m_strFileName;
};

class CArchiveException : public CException {
public:
    DECLARE_DYNAMIC(CArchiveException)
    enum {
        none,
        genericException,
        readOnly,
        endOfFile,
        writeOnly,
        badIndex,
        badClass,
        badSchema,
        bufferFull
    };
};

// ---- CFile: a file of the machine ---------------------------------------------------------------
class CFile : public CObject {
public:
    DECLARE_DYNAMIC(CFile)

    enum OpenFlags {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition { begin = 0x0, current = 0x1, end = 0x2 };
    static const HANDLE hFileNull;

    CFile();
    // Opens the file; on failure the object stays closed (m_hFile == hFileNull).
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);
    ~CFile() override;

    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException *pError = nullptr);
    virtual void Close();
    virtual void Abort();
    // Bytes read: fewer than asked at the end of the file, 0 on a failure.
    virtual UINT Read(void *lpBuf, UINT nCount);
    // TRUE when every byte was written.
    virtual BOOL Write(const void *lpBuf, UINT nCount);
    virtual void Flush();
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual BOOL SetLength(ULONGLONG dwNewLen);

    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;
    CString GetFileTitle() const;
    operator HANDLE() const { return m_hFile; }

    static BOOL Remove(LPCTSTR lpszFileName);
    static BOOL Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName);

    // hFileNull while closed. Until the machine's file calls exist this is a marker, not a handle
    // for the file API.
    HANDLE m_hFile;

protected:
    BOOL m_bCloseOnDelete;
    CString m_strFileName;

private:
    mfc_seam::OpenFile *m_pOpen = nullptr;
};

// ---- CFileFind ----------------------------------------------------------------------------------
// FindFile starts a search; each FindNextFile makes the next match current and returns FALSE when
// that match is the last one (its data stays readable).
class CFileFind : public CObject {
public:
    DECLARE_DYNAMIC(CFileFind)
    CFileFind();
    ~CFileFind() override;

    virtual BOOL FindFile(LPCTSTR pstrName = nullptr, DWORD dwUnused = 0);
    virtual BOOL FindNextFile();
    void Close();

    CString GetFileName() const;
    CString GetFilePath() const;
    CString GetFileTitle() const;
    CString GetRoot() const { return m_strRoot; }
    ULONGLONG GetLength() const;
    BOOL MatchesMask(DWORD dwMask) const;
    BOOL IsDirectory() const { return MatchesMask(FILE_ATTRIBUTE_DIRECTORY); }
    BOOL IsReadOnly() const { return MatchesMask(FILE_ATTRIBUTE_READONLY); }
    BOOL IsHidden() const { return MatchesMask(FILE_ATTRIBUTE_HIDDEN); }
    BOOL IsArchived() const { return MatchesMask(FILE_ATTRIBUTE_ARCHIVE); }
    BOOL IsDots() const;

private:
    void *m_pMatches = nullptr;  // the matches of the search, in the platform's order
    int m_nNext = 0;             // index of the next match to make current
    BOOL m_bHaveFound = FALSE;
    WIN32_FIND_DATAA m_found{};
    CString m_strRoot;  // the searched folder, with its trailing separator
};

// ---- CArchive -----------------------------------------------------------------------------------
// The platform's binary archive over a CFile: numbers little-endian in their natural size (int and
// LONG 4 bytes, float 4, double 8), strings as a length prefix (one byte below 0xFF; else 0xFF and
// a 16-bit length below 0xFFFE; else 0xFF, 0xFFFF and a 32-bit length) and the characters without
// terminator.
//
// Errors: the platform raises CArchiveException; here the archive keeps the first error instead
// and goes on quietly. After reading past the end of the file (or a failed write), GetError()
// returns the cause (CArchiveException::endOfFile, CArchiveException::genericException), IsError()
// is TRUE, every further read yields zero or an empty string and every further write is dropped.
// A caller checks IsError() after its Serialize, and after Close for a storing archive.
class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    CArchive(CFile *pFile, UINT nMode, int nBufSize = 4096, void *lpBuf = nullptr);
    ~CArchive();  // a storing archive that was not closed is flushed
    CArchive(const CArchive &) = delete;
    CArchive &operator=(const CArchive &) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile *GetFile() const { return m_pFile; }

    int GetError() const { return m_nError; }
    BOOL IsError() const { return m_nError != CArchiveException::none; }

    // Raw bytes. Read returns the bytes delivered (fewer at the end of the file; that alone is not
    // an error, as on the platform).
    UINT Read(void *lpBuf, UINT nMax);
    void Write(const void *lpBuf, UINT nMax);
    void Flush();
    void Close();
    void Abort();

    CArchive &operator<<(BYTE by);
    CArchive &operator<<(char ch);
    CArchive &operator<<(WORD w);
    CArchive &operator<<(short w);
    CArchive &operator<<(int i);
    CArchive &operator<<(UINT u);
    CArchive &operator<<(LONGLONG dwdw);
    CArchive &operator<<(ULONGLONG dwdw);
    CArchive &operator<<(float f);
    CArchive &operator<<(double d);
    CArchive &operator<<(const CString &str);

    CArchive &operator>>(BYTE &by);
    CArchive &operator>>(char &ch);
    CArchive &operator>>(WORD &w);
    CArchive &operator>>(short &w);
    CArchive &operator>>(int &i);
    CArchive &operator>>(UINT &u);
    CArchive &operator>>(LONGLONG &dwdw);
    CArchive &operator>>(ULONGLONG &dwdw);
    CArchive &operator>>(float &f);
    CArchive &operator>>(double &d);
    CArchive &operator>>(CString &str);

private:
    // Exactly n bytes or an error (zeros delivered).
    void ReadExact(void *p, UINT n);
    void SetError(int cause);
    void FlushBuffer();

    CFile *m_pFile;
    UINT m_nMode;
    int m_nError = CArchiveException::none;
    bool m_bClosed = false;
    BYTE *m_lpBufStart;
    UINT m_nBufSize;
    bool m_bUserBuf;
    UINT m_nBufPos = 0;  // next byte to read or write
    UINT m_nBufEnd = 0;  // loading: valid bytes in the buffer
};
