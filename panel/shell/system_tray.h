// The control panel's icon in the taskbar's notification area: a small hidden window that owns the
// icon, takes its mouse messages and turns them into commands for the application's main window
// (the popup menu Restore, Asio, About, Exit; Restore on a double-click). Beside it, the start of
// the outside hook monitor and the driver-version source switch of the shared driver INI.
#pragma once
#include <afxtempl.h>
#include <afxwin.h>
#include <shellapi.h>

class CSystemTray : public CWnd {
public:
    CSystemTray();
    ~CSystemTray() override;

    // Adds the icon; FALSE on Windows before version 4. With no parent the tray's own window
    // receives the icon's callback message.
    BOOL Create(CWnd *pParent, UINT uCallbackMessage, LPCTSTR szTip, HICON icon, UINT uID);
    BOOL SetIcon(HICON hIcon);
    void RemoveIcon();
    BOOL IsEnabled() const { return m_bEnabled; }

    // wParam the icon id, lParam the mouse message.
    virtual LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The first, 88-byte form of the record.
    NOTIFYICONDATA m_tnd;
    BOOL m_bEnabled;
    // An animation list nothing fills: the icon never animates.
    CArray<HICON, HICON> m_IconList;
    UINT_PTR m_uIDTimer;
    int m_nCurrentIcon;
    HICON m_hSavedIcon;
    int m_nAnimationPeriod;
    DWORD m_StartTime;
    UINT m_DefaultMenuItemID;
    BOOL m_DefaultMenuItemByPos;
};

// Starts the outside hook monitor from the Windows "system" folder unless a window titled
// "Harnok" shows it runs already. A missing program or a failed start is not reported.
void StartHookMonitorIfMissing();
// [driver] VerFromInf of the shared driver INI (1 when missing or when there is no INI path).
BOOL IsDriverVersionFromInf();
