#include "kesso_connect.h"

#include <shlobj.h>
#include <stdlib.h>
#include <string.h>
#include <tlhelp32.h>

#include "board_identification.h"
#include "driver_instance2.h"
#include "kesso_main_wnd.h"
#include "vt_log.h"

namespace {

CKesso_Connect *g_pKessoConnect = NULL;

const char kLinkMessage[] = "WM_LUMAR_ZOVOVOVUDA";
const char kAgentExe[] = "LumarHD.exe";
const UINT kSendTimeout = 1000;
const DWORD kSettleAfterStart = 1000;
const DWORD kCloseTimeout = 5000;
const ULONGLONG kWatchdogSeconds = 30;
const int kStartAttempts = 3;
const DWORD kAgentAccess = SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION;

LPCSTR FilePart(LPCSTR path) {
    LPCSTR slash = strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

ULONGLONG NowSeconds() { return GetTickCount64() / 1000; }

BOOL ImagePathIs(HANDLE process, LPCSTR path) {
    char image[MAX_PATH];
    DWORD size = sizeof(image);
    if (!QueryFullProcessImageNameA(process, 0, image, &size)) return FALSE;
    return lstrcmpiA(image, path) == 0;
}

struct CloseTarget {
    DWORD processId;
};

BOOL CALLBACK PostCloseToWindowsOf(HWND hWnd, LPARAM lParam) {
    DWORD owner = 0;
    GetWindowThreadProcessId(hWnd, &owner);
    if (owner == reinterpret_cast<const CloseTarget *>(lParam)->processId) PostMessageA(hWnd, WM_CLOSE, 0, 0);
    return TRUE;
}

}  // namespace

CKesso_Connect *CKesso_Connect::GetInstance() {
    if (g_pKessoConnect == NULL) {
        g_pKessoConnect = new CKesso_Connect;
        atexit(&CKesso_Connect::Release);
    }
    return g_pKessoConnect;
}

void CKesso_Connect::Release() {
    delete g_pKessoConnect;
    g_pKessoConnect = NULL;
}

CKesso_Connect::CKesso_Connect()
    : m_pOwner(NULL),
      m_pUIwnd(NULL),
      m_bSupported(FALSE),
      m_bSupportKnown(FALSE),
      m_MessageID(0),
      m_hAgentWnd(NULL),
      m_strAgentVersion("agent 1.0.0"),
      m_strFirmwareVersion("F/W 1.0.0"),
      m_nWatchdogStart(0),
      m_bWatchdogArmed(FALSE) {
    memset(&m_SendBuffer, 0, sizeof(m_SendBuffer));
    memset(&m_CopyData, 0, sizeof(m_CopyData));
    memset(&m_StartupInfo, 0, sizeof(m_StartupInfo));
    m_StartupInfo.cb = sizeof(m_StartupInfo);
    memset(&m_ProcessInfo, 0, sizeof(m_ProcessInfo));
}

CKesso_Connect::~CKesso_Connect() {
    if (m_ProcessInfo.hProcess) CloseHandle(m_ProcessInfo.hProcess);
    if (m_ProcessInfo.hThread) CloseHandle(m_ProcessInfo.hThread);
}

BOOL CKesso_Connect::Init(CWnd *pOwner) {
    m_pOwner = pOwner;
    m_hAgentWnd = NULL;
    m_MessageID = RegisterWindowMessageA(kLinkMessage);
    return m_MessageID != 0;
}

CString CKesso_Connect::GetAgentPath() {
    char folder[MAX_PATH] = "";
    SHGetSpecialFolderPathA(NULL, folder, CSIDL_PROGRAM_FILES, FALSE);
    CString path;
    path.Format("%s\\ORLANT\\LumarHD\\%s", folder, kAgentExe);
    return path;
}

BOOL CKesso_Connect::IsAgentSupported() {
    if (!m_bSupportKnown) {
        ProbeAgentSupport();
        m_bSupportKnown = TRUE;
    }
    return m_bSupported;
}

void CKesso_Connect::ProbeAgentSupport() {
    m_bSupported = FALSE;
    const int board = GetPCIDeviceType();
    if (board == kBoardKessoNurel) {
        CString version;
        if (CDriverInstance2::GetInstance()->GetUartVersion(&version)) {
            m_strFirmwareVersion = version;
            VtLogPrintf("Get Uart Success,data(%s) \n", LPCSTR(version));
        } else {
            m_strFirmwareVersion = "F/W nurel 1.0.0";
            VtLogPrintf("Get Uart failed \n");
        }
        m_strAgentVersion = "";
    } else if (board == kBoardKesso) {
        CString path = GetAgentPath();
        const BOOL exists = GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
        VtLogPrintf("check exe(%s), exist(%d)\n", LPCSTR(path), exists);
        m_bSupported = exists;
    }
}

HANDLE CKesso_Connect::OpenAgentProcess(DWORD *pProcessId) {
    CString path = GetAgentPath();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return NULL;
    HANDLE found = NULL;
    PROCESSENTRY32 entry;
    memset(&entry, 0, sizeof(entry));
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(FilePart(entry.szExeFile), kAgentExe) != 0) continue;
        HANDLE process = OpenProcess(kAgentAccess, FALSE, entry.th32ProcessID);
        if (process == NULL) continue;
        // Another program may carry the same file name; only the installed agent is ours.
        DWORD code = 0;
        if (ImagePathIs(process, path) && GetExitCodeProcess(process, &code) && code == STILL_ACTIVE) {
            found = process;
            if (pProcessId) *pProcessId = entry.th32ProcessID;
        } else {
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return found;
}

BOOL CKesso_Connect::IsAgentRunning() {
    HANDLE process = OpenAgentProcess(NULL);
    if (process == NULL) return FALSE;
    CloseHandle(process);
    return TRUE;
}

BOOL CKesso_Connect::IsAgentWindow(HWND hWnd) {
    DWORD processId = 0;
    if (hWnd == NULL || GetWindowThreadProcessId(hWnd, &processId) == 0 || processId == 0) return FALSE;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == NULL) return FALSE;
    const BOOL agent = ImagePathIs(process, GetAgentPath());
    CloseHandle(process);
    return agent;
}

void CKesso_Connect::KillAgent() {
    DWORD processId = 0;
    HANDLE process = OpenAgentProcess(&processId);
    if (process == NULL) return;
    CloseTarget target = {processId};
    EnumWindows(PostCloseToWindowsOf, reinterpret_cast<LPARAM>(&target));
    if (WaitForSingleObject(process, kCloseTimeout) != WAIT_OBJECT_0) TerminateProcess(process, 0);
    CloseHandle(process);
}

BOOL CKesso_Connect::StartAgentProcess() {
    CString path = GetAgentPath();
    // The path names the program outright and the quoted command line keeps a folder with blanks
    // from being read as a shorter program name.
    CString line;
    line.Format("\"%s\"", LPCSTR(path));
    for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
        char command[MAX_PATH + 3];
        lstrcpynA(command, line, sizeof(command));
        if (m_ProcessInfo.hProcess) CloseHandle(m_ProcessInfo.hProcess);
        if (m_ProcessInfo.hThread) CloseHandle(m_ProcessInfo.hThread);
        memset(&m_ProcessInfo, 0, sizeof(m_ProcessInfo));
        if (CreateProcessA(path, command, NULL, NULL, FALSE, 0, NULL, NULL, &m_StartupInfo, &m_ProcessInfo)) {
            VtLogPrintf("[kesso] try to run (%s), success when trying (%d) time\n", LPCSTR(path), attempt);
            return TRUE;
        }
        VtLogPrintf("[kesso] try to run (%s), fail (%d) time\n", LPCSTR(path), attempt);
    }
    return FALSE;
}

BOOL CKesso_Connect::StartAgent() {
    if (!StartAgentProcess()) return FALSE;
    Sleep(kSettleAfterStart);
    SendConnectOn();
    return TRUE;
}

BOOL CKesso_Connect::SendConnectOn() {
    if (m_pOwner == NULL) return FALSE;
    if (m_MessageID == 0) return TRUE;
    VtLogPrintf("[kesso] CKesso_Connect\t\tsend CONNECT_ON \n");
    DoSendMessage(HWND_BROADCAST, m_MessageID, WPARAM(OwnerHandle()), CONNECT_ON, TRUE);
    return TRUE;
}

BOOL CKesso_Connect::SendConnectOff() {
    if (m_pOwner == NULL) return FALSE;
    if (m_hAgentWnd == NULL) return TRUE;
    VtLogPrintf("[kesso] CKesso_Connect\t\tsend CONNECT_OFF \n");
    DoSendMessage(m_hAgentWnd, m_MessageID, WPARAM(OwnerHandle()), CONNECT_OFF, TRUE);
    return TRUE;
}

void CKesso_Connect::SendRecord(const LumarLinkRecord *pRecord) {
    if (m_pOwner == NULL || pRecord == NULL) return;
    if (m_hAgentWnd == NULL) {
        DoSendMessage(HWND_BROADCAST, m_MessageID, WPARAM(OwnerHandle()), CONNECT_ON, TRUE);
        VtLogPrintf("[kesso] DoSendMessage(HWND_BROADCAST, m_MessageID, (WPARAM)hCurWnd, CONNECT_ON);\n");
        return;
    }
    memcpy(&m_SendBuffer, pRecord, sizeof(m_SendBuffer));
    m_CopyData.dwData = m_MessageID;
    m_CopyData.cbData = sizeof(m_SendBuffer);
    m_CopyData.lpData = &m_SendBuffer;
    VtLogPrintf("[kesso] Send WM_COPYDATA, Parameter(%d), Behavior(%d), Value (%d) \n ", m_SendBuffer.Parameter,
                m_SendBuffer.Behavior, m_SendBuffer.Value);
    DoSendMessage(m_hAgentWnd, WM_COPYDATA, WPARAM(OwnerHandle()), LPARAM(&m_CopyData), TRUE);
}

BOOL CKesso_Connect::OnVideoAgentTimer() {
    if (!IsAgentSupported()) return FALSE;
    if (m_hAgentWnd != NULL || IsAgentRunning()) return FALSE;
    StartAgent();
    return TRUE;
}

void CKesso_Connect::OnHostExit() {
    if (!IsAgentSupported()) return;
    if (m_pUIwnd && m_pUIwnd->GetSafeHwnd() && m_pUIwnd->IsWindowVisible()) m_pUIwnd->ApplySettings();
    SendConnectOff();
}

void CKesso_Connect::QueryVersions() {
    LumarLinkRecord record;
    memset(&record, 0, sizeof(record));
    record.Parameter = SPPARAM_VERSION;
    record.Behavior = SPBEHAVIOR_GET;
    SendRecord(&record);
    record.Behavior = SPBEHAVIOR_GETMODE;
    SendRecord(&record);
}

void CKesso_Connect::DoSendMessage(HWND hTarget, UINT message, WPARAM wParam, LPARAM lParam, BOOL bSend) {
    BOOL arms = lParam == 0;
    if (message == WM_COPYDATA && lParam) {
        const COPYDATASTRUCT *copy = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
        const LumarLinkRecord *record = static_cast<const LumarLinkRecord *>(copy->lpData);
        if (record && record->Parameter == SPPARAM_PHOTO && record->Behavior == SPBEHAVIOR_GETENABLE) arms = TRUE;
    }
    if (m_bWatchdogArmed && NowSeconds() - m_nWatchdogStart > kWatchdogSeconds) {
        m_bWatchdogArmed = FALSE;
        m_nWatchdogStart = NowSeconds();
        DoWhenLumarResponseTimeout();
    }
    if (arms) {
        m_bWatchdogArmed = TRUE;
        m_nWatchdogStart = NowSeconds();
    }
    if (bSend) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(hTarget, message, wParam, lParam, SMTO_BLOCK, kSendTimeout, &result);
    } else {
        PostMessageA(hTarget, message, wParam, lParam);
    }
}

void CKesso_Connect::DoWhenLumarResponseTimeout() {
    VtLogPrintf("[kesso] CKesso_Connect::DoWhenLumarResponseTimeout \n");
    KillAgent();
    Sleep(kSettleAfterStart);
    if (StartAgentProcess()) {
        Sleep(kSettleAfterStart);
        SendConnectOn();
    }
}

BOOL CKesso_Connect::OnReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pOwner == NULL) return FALSE;
    if (m_MessageID != 0 && message == m_MessageID && HWND(wParam) != OwnerHandle()) {
        OnLinkMessage(wParam, lParam);
    } else if (message == WM_COPYDATA && m_hAgentWnd != NULL && HWND(wParam) == m_hAgentWnd && lParam) {
        OnCopyData(reinterpret_cast<const COPYDATASTRUCT *>(lParam));
    }
    return TRUE;
}

void CKesso_Connect::OnLinkMessage(WPARAM wParam, LPARAM lParam) {
    VtLogPrintf("[kesso] CKesso_Connect : Receive message from Orlant lParam(%d) \n", int(lParam));
    m_bWatchdogArmed = FALSE;
    if (lParam == CONNECT_ON && m_hAgentWnd == NULL) {
        // wParam is only what the sender says it is: the window must belong to the agent itself.
        if (!IsAgentWindow(HWND(wParam))) {
            VtLogPrintf("[kesso] Receiver : CONNECT_ON from a window of another program, ignored \n");
            return;
        }
        m_hAgentWnd = HWND(wParam);
        DoSendMessage(m_hAgentWnd, m_MessageID, WPARAM(OwnerHandle()), CONNECT_ON, TRUE);
        VtLogPrintf("[kesso] Receiver : CONNECT_ON \n");
        QueryVersions();
    } else if (lParam == CONNECT_OFF && m_hAgentWnd != NULL) {
        VtLogPrintf("[kesso] Receiver : CONNECT_OFF Wait... \n");
        m_hAgentWnd = NULL;
    }
}

void CKesso_Connect::OnCopyData(const COPYDATASTRUCT *pCopy) {
    if (pCopy->dwData != m_MessageID) return;
    // Read no more than was delivered, and no text without its terminator.
    if (pCopy->cbData != sizeof(LumarLinkRecord) || pCopy->lpData == NULL) {
        VtLogPrintf("[kesso] CKesso_Connect Receiver, record of %u bytes ignored \n", unsigned(pCopy->cbData));
        return;
    }
    LumarLinkRecord record;
    memcpy(&record, pCopy->lpData, sizeof(record));
    if (memchr(record.String, 0, sizeof(record.String)) == NULL) {
        VtLogPrintf("[kesso] CKesso_Connect Receiver, unterminated text, record ignored \n");
        return;
    }
    m_bWatchdogArmed = FALSE;
    CString text;
    text.Format("msg: %d, %d, %d, %s", record.Parameter, record.Behavior, record.Value, record.String);
    VtLogPrintf("[kesso] CKesso_Connect Receiver %s \n", LPCSTR(text));
    if (record.Parameter == SPPARAM_VERSION) {
        if (record.Behavior == SPBEHAVIOR_SET)
            m_strAgentVersion = record.String;
        else if (record.Behavior == SPBEHAVIOR_SETMODE)
            m_strFirmwareVersion = record.String;
        return;
    }
    if (m_pUIwnd == NULL) {
        VtLogPrintf("[kesso] m_pUIwnd null, ignore msg:%s \n", LPCSTR(text));
        return;
    }
    m_pUIwnd->PostAgentRecord(&record);
}
