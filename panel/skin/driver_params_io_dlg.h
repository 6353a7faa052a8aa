// A plain tool dialog for the card's DSP parameter files: a parameter file is read and written
// beside it as INI text, the edited INI text is saved back as the file's name plus ".save", and
// the driver's settings can be put back to what they were when the dialog was first opened.
#pragma once
#include <afxwin.h>

#include "device_parameters.h"
#include "resource.h"

class CDriverParamsIODlg : public CDialog {
public:
    explicit CDriverParamsIODlg(CWnd *pParent = NULL);

    CDeviceParameters m_params;
    // The parameter file last read, and its INI text beside it; empty until a file was read.
    CString m_strFilePath;
    CString m_strIniPath;

protected:
    BOOL OnInitDialog() override;
    DECLARE_MESSAGE_MAP()
    afx_msg void OnSaveToFile();
    afx_msg void OnReadFromFile();
    afx_msg void OnRestore();

private:
    // Whether the file holds one whole parameter record and nothing after it.
    static BOOL IsParameterFile(LPCSTR pszPath);
    BOOL LoadRecord(LPCSTR pszPath);
};
