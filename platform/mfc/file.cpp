#include <algorithm>

#include "afx.h"
#include "file_seam.h"

IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

// The part of a path after its last separator.
CString NamePart(const CString &path) {
    int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    return path.Mid(cut + 1);
}

}  // namespace

CFile::CFile() : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {}

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags) : m_hFile(hFileNull), m_bCloseOnDelete(FALSE) {
    Open(lpszFileName, nOpenFlags);
}

CFile::~CFile() {
    if (m_hFile != hFileNull) Close();
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException *pError) {
    if (m_hFile != hFileNull) Close();
    UINT access = nOpenFlags & 3;
    bool read = access == modeRead || access == modeReadWrite;
    bool write = access == modeWrite || access == modeReadWrite;
    auto disposition = mfc_seam::Disposition::kOpenExisting;
    if (nOpenFlags & modeCreate)
        disposition = (nOpenFlags & modeNoTruncate) ? mfc_seam::Disposition::kOpenAlways
                                                    : mfc_seam::Disposition::kCreateAlways;
    DWORD os = ERROR_SUCCESS;
    auto file = lpszFileName ? mfc_seam::Open(lpszFileName, read, write, disposition, &os) : nullptr;
    if (!file) {
        if (!lpszFileName) os = ERROR_INVALID_PARAMETER;
        SetLastError(os);
        if (pError) {
            pError->m_lOsError = static_cast<LONG>(os);
            pError->m_strFileName = lpszFileName;
            pError->m_cause = os == ERROR_FILE_NOT_FOUND   ? CFileException::fileNotFound
                              : os == ERROR_PATH_NOT_FOUND ? CFileException::badPath
                              : os == ERROR_ACCESS_DENIED  ? CFileException::accessDenied
                                                           : CFileException::genericException;
        }
        return FALSE;
    }
    m_pOpen = file;
    m_hFile = reinterpret_cast<HANDLE>(m_pOpen);
    m_bCloseOnDelete = TRUE;
    m_strFileName = lpszFileName;
    return TRUE;
}

void CFile::Close() {
    mfc_seam::Close(m_pOpen);
    m_pOpen = nullptr;
    m_hFile = hFileNull;
    m_bCloseOnDelete = FALSE;
    m_strFileName.Empty();
}

void CFile::Abort() { Close(); }

UINT CFile::Read(void *lpBuf, UINT nCount) {
    if (!m_pOpen || nCount == 0) return 0;
    return mfc_seam::Read(*m_pOpen, lpBuf, nCount);
}

BOOL CFile::Write(const void *lpBuf, UINT nCount) {
    if (nCount == 0) return TRUE;
    if (!m_pOpen) return FALSE;
    return mfc_seam::Write(*m_pOpen, lpBuf, nCount) == nCount;
}

void CFile::Flush() {
    if (m_pOpen) mfc_seam::Flush(*m_pOpen);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
    if (!m_pOpen) return 0;
    uint64_t at = mfc_seam::Seek(*m_pOpen, lOff, static_cast<int>(nFrom));
    return at == UINT64_MAX ? mfc_seam::Position(*m_pOpen) : at;
}

ULONGLONG CFile::GetPosition() const { return m_pOpen ? mfc_seam::Position(*m_pOpen) : 0; }

ULONGLONG CFile::GetLength() const { return m_pOpen ? mfc_seam::Length(*m_pOpen) : 0; }

BOOL CFile::SetLength(ULONGLONG dwNewLen) { return m_pOpen && mfc_seam::Truncate(*m_pOpen, dwNewLen); }

CString CFile::GetFileName() const { return NamePart(m_strFileName); }

CString CFile::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

BOOL CFile::Remove(LPCTSTR lpszFileName) { return lpszFileName && mfc_seam::Delete(lpszFileName); }

BOOL CFile::Rename(LPCTSTR lpszOldName, LPCTSTR lpszNewName) {
    return lpszOldName && lpszNewName && mfc_seam::Rename(lpszOldName, lpszNewName);
}
