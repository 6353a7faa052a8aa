#include "driver_params_io_dlg.h"

#include <afxdlgs.h>
#include <commdlg.h>

#include "driver_instance2.h"

namespace {

const UINT kArchiveBufferSize = 4096;

}  // namespace

BEGIN_MESSAGE_MAP(CDriverParamsIODlg, CDialog)
    ON_COMMAND(IDC_PARAMS_SAVE_TO_FILE, &CDriverParamsIODlg::OnSaveToFile)
    ON_COMMAND(IDC_PARAMS_READ_FROM_FILE, &CDriverParamsIODlg::OnReadFromFile)
    ON_COMMAND(IDC_PARAMS_RESTORE, &CDriverParamsIODlg::OnRestore)
END_MESSAGE_MAP()

CDriverParamsIODlg::CDriverParamsIODlg(CWnd *pParent) : CDialog(IDD_DRIVER_PARAMS_IO, pParent) {}

BOOL CDriverParamsIODlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Taken only once: the file is written when it does not exist yet.
    CDriverInstance2::GetInstance()->SaveCurrentParamsSnapshot();
    // Saving needs a file that was read: it is written beside it from its INI text.
    if (CWnd *save = GetDlgItem(IDC_PARAMS_SAVE_TO_FILE)) save->EnableWindow(FALSE);
    return TRUE;
}

BOOL CDriverParamsIODlg::IsParameterFile(LPCSTR pszPath) {
    CFile file;
    if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
    CDeviceParameters probe;
    CArchive ar(&file, CArchive::load, kArchiveBufferSize);
    probe.Serialize(ar);
    BYTE extra = 0;
    const BOOL whole = !ar.IsError() && ar.Read(&extra, 1) == 0 && !ar.IsError();
    ar.Close();
    file.Close();
    return whole;
}

BOOL CDriverParamsIODlg::LoadRecord(LPCSTR pszPath) {
    CFile file;
    if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
    CArchive ar(&file, CArchive::load, kArchiveBufferSize);
    m_params.Serialize(ar);
    const BOOL loaded = !ar.IsError();
    ar.Close();
    file.Close();
    return loaded;
}

void CDriverParamsIODlg::OnReadFromFile() {
    CFileDialog dialog(TRUE, NULL, NULL, OFN_EXPLORER | OFN_FILEMUSTEXIST, "Driver Params Files (*.dat)|*.dat||", this);
    if (dialog.DoModal() != IDOK) return;
    const CString path = dialog.GetPathName();
    CFile probe;
    if (!probe.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return;
    probe.Close();
    // A short or foreign file leaves the record, the paths and the INI text as they were.
    if (!IsParameterFile(path) || !LoadRecord(path)) {
        CString message;
        message.Format("%s is not a driver parameter file.", (LPCSTR)path);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    m_strFilePath = path;
    m_strIniPath = path + ".ini";
    m_params.SaveToIni(m_strIniPath);
    if (CWnd *save = GetDlgItem(IDC_PARAMS_SAVE_TO_FILE)) save->EnableWindow(TRUE);
}

void CDriverParamsIODlg::OnSaveToFile() {
    if (m_strFilePath.IsEmpty()) return;
    CFile file;
    if (!file.Open(m_strFilePath + ".save", CFile::modeCreate | CFile::modeReadWrite)) return;
    m_params.LoadFromIni(m_strIniPath);
    CArchive ar(&file, CArchive::store, kArchiveBufferSize);
    m_params.Serialize(ar);
    ar.Close();
    file.Close();
}

void CDriverParamsIODlg::OnRestore() { CDriverInstance2::GetInstance()->RestoreCurrentParamsSnapshot(); }
