#include <string.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "afx.h"
#include "file_seam.h"

IMPLEMENT_DYNAMIC(CFileFind, CObject)

namespace {
using Matches = std::vector<WIN32_FIND_DATAA>;
}

CFileFind::CFileFind() = default;

CFileFind::~CFileFind() { Close(); }

void CFileFind::Close() {
    delete static_cast<Matches *>(m_pMatches);
    m_pMatches = nullptr;
    m_nNext = 0;
    m_bHaveFound = FALSE;
    m_strRoot.Empty();
}

BOOL CFileFind::FindFile(LPCTSTR pstrName, DWORD) {
    Close();
    CString pattern = pstrName ? pstrName : "*.*";
    auto matches = std::make_unique<Matches>();
    if (!mfc_seam::Find(pattern.GetString(), matches.get())) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    m_pMatches = matches.release();
    int cut = std::max(pattern.ReverseFind('\\'), pattern.ReverseFind('/'));
    m_strRoot = pattern.Left(cut + 1);
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    auto *matches = static_cast<Matches *>(m_pMatches);
    if (!matches || m_nNext >= static_cast<int>(matches->size())) return FALSE;
    m_found = (*matches)[m_nNext++];
    m_bHaveFound = TRUE;
    return m_nNext < static_cast<int>(matches->size());
}

CString CFileFind::GetFileName() const { return m_bHaveFound ? CString(m_found.cFileName) : CString(); }

CString CFileFind::GetFilePath() const { return m_bHaveFound ? m_strRoot + m_found.cFileName : CString(); }

CString CFileFind::GetFileTitle() const {
    CString name = GetFileName();
    int dot = name.ReverseFind('.');
    return dot < 0 ? name : name.Left(dot);
}

ULONGLONG CFileFind::GetLength() const {
    return m_bHaveFound ? (static_cast<ULONGLONG>(m_found.nFileSizeHigh) << 32) | m_found.nFileSizeLow : 0;
}

BOOL CFileFind::MatchesMask(DWORD dwMask) const { return m_bHaveFound && (m_found.dwFileAttributes & dwMask) != 0; }

BOOL CFileFind::IsDots() const {
    return IsDirectory() && (strcmp(m_found.cFileName, ".") == 0 || strcmp(m_found.cFileName, "..") == 0);
}
