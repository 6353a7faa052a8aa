#include "delvaro_app.h"

#include <string.h>

#include "dlg_delvaro.h"
#include "driver_instance2.h"

CDelvaroApp theApp;

namespace {

const char kInstanceMutex[] = "Q7_DELVARO";
const size_t kMixerNameChars = 260;

}  // namespace

CDelvaroApp::CDelvaroApp() : m_hInstanceMutex(NULL) {}

CDelvaroApp::~CDelvaroApp() {
    if (m_hInstanceMutex) CloseHandle(m_hInstanceMutex);
}

BOOL CDelvaroApp::InitInstance() {
    // One monitor per session; a later start ends without telling the running one.
    m_hInstanceMutex = CreateMutexA(NULL, FALSE, kInstanceMutex);
    if (GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;

    CDriverInstance2 *client = CDriverInstance2::GetInstance();
    if (client->CheckConnection() == NULL) {
        CDriverInstance2::DeleteInstance();
        return FALSE;
    }
    char name[kMixerNameChars];
    memset(name, 0, sizeof name);
    if (client->VTSUP_W_GetMixerDeviceName(name)) m_strMixerName = name;

    CDlgDelvaro *dialog = new CDlgDelvaro;
    m_pMainWnd = dialog;
    dialog->DoModal();
    m_pMainWnd = NULL;
    delete dialog;
    return FALSE;
}
