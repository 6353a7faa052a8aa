// The link with the board maker's video-enhancement agent program: start, connect handshake,
// 268-byte records both ways, version texts, and a restart of an agent that stopped answering.
#pragma once
#include <afxwin.h>

#include "lumar_link_record.h"

class CKessoMainWnd;

class CKesso_Connect {
public:
    // The process-wide link, made on the first call (never null); the creation registers Release
    // for process exit.
    static CKesso_Connect *GetInstance();
    // Deletes the link and clears the singleton.
    static void Release();
    virtual ~CKesso_Connect();

    // Keeps the owner window (whose handle is the panel's address), forgets any agent window and
    // registers the link message. FALSE when the message could not be registered.
    BOOL Init(CWnd *pOwner);
    // The page that gets the agent's records.
    void SetUIWindow(CKessoMainWnd *pPage) { m_pUIwnd = pPage; }

    // Whether the board has the agent: asked once, by board type.
    BOOL IsAgentSupported();
    // Whether a process runs the agent executable at its installed path.
    BOOL IsAgentRunning();
    // Starts the agent and, when it started, waits a second and announces the panel.
    BOOL StartAgent();
    // Closes the agent's windows, waits for it and ends it when it stays. Only the process running
    // the installed agent executable is touched.
    void KillAgent();

    BOOL SendConnectOn();
    BOOL SendConnectOff();
    // One record to the agent; while no agent is connected the record is dropped and the panel
    // announces itself instead.
    void SendRecord(const LumarLinkRecord *pRecord);
    // Asks the agent for its own and the firmware's version texts.
    void QueryVersions();
    // The host passes every window message here before handling it; FALSE before Init.
    BOOL OnReceiveMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The host's timer 2064, five seconds after it was set: TRUE when it is to run again because
    // the agent neither runs nor has connected (it was started again meanwhile).
    BOOL OnVideoAgentTimer();
    // The host is closing: the shown page commits its settings, then the agent is told.
    void OnHostExit();

    CString GetAgentVersion() const { return m_strAgentVersion; }
    CString GetFirmwareVersion() const { return m_strFirmwareVersion; }

    // "<Program Files>\ORLANT\LumarHD\LumarHD.exe".
    static CString GetAgentPath();

    HWND GetAgentWindow() const { return m_hAgentWnd; }
    UINT GetMessageID() const { return m_MessageID; }

private:
    CKesso_Connect();
    void ProbeAgentSupport();
    BOOL StartAgentProcess();
    void DoSendMessage(HWND hTarget, UINT message, WPARAM wParam, LPARAM lParam, BOOL bSend);
    void DoWhenLumarResponseTimeout();
    void OnLinkMessage(WPARAM wParam, LPARAM lParam);
    void OnCopyData(const COPYDATASTRUCT *pCopy);
    // A handle (wait, end and query rights) to the running agent, and its id; null when none runs.
    HANDLE OpenAgentProcess(DWORD *pProcessId);
    // Whether the window belongs to a process running the agent executable at its installed path.
    BOOL IsAgentWindow(HWND hWnd);
    HWND OwnerHandle() const { return m_pOwner ? m_pOwner->GetSafeHwnd() : NULL; }

    CWnd *m_pOwner;
    CKessoMainWnd *m_pUIwnd;
    BOOL m_bSupported;
    BOOL m_bSupportKnown;
    UINT m_MessageID;
    LumarLinkRecord m_SendBuffer;
    COPYDATASTRUCT m_CopyData;
    HWND m_hAgentWnd;
    STARTUPINFOA m_StartupInfo;
    PROCESS_INFORMATION m_ProcessInfo;
    CString m_strAgentVersion;
    CString m_strFirmwareVersion;
    ULONGLONG m_nWatchdogStart;
    BOOL m_bWatchdogArmed;
};
