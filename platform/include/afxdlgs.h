// The framework's common dialogs: the open and save file dialogs.
#pragma once
#include "afxwin.h"

class CFileDialog : public CDialog {
public:
    DECLARE_DYNAMIC(CFileDialog)
    // lpszFilter in the framework's form: "Text|*.txt|All files|*.*||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd *pParentWnd = nullptr);

    // IDOK with the chosen path, IDCANCEL when the user cancelled.
    INT_PTR DoModal() override;
    CString GetPathName() const { return CString(m_szFileName); }
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;

    OPENFILENAME m_ofn{};

private:
    BOOL m_bOpenFileDialog;
    CString m_strFilter;  // NUL-separated pairs
    CString m_strDefExt;
    char m_szFileName[MAX_PATH] = {};
};
