// The control panel's main window: a modeless dialog (template 102) titled with the product title,
// the window a second start and the uninstaller find by its class and title.
#pragma once
#include <afxwin.h>

class CTonvaleDlg : public CDialog {
public:
    // Creates the modeless dialog.
    explicit CTonvaleDlg(CWnd *pParent = NULL);

    // Enables or disables every docked panel (modal dialogs are open while they are disabled).
    void EnablePanels(BOOL bEnable);
    // The application mode the window shows (AppModeIndex, -1 none).
    int GetAppModeIndex() const { return m_nAppModeIndex; }
    void SetAppModeIndex(int mode) { m_nAppModeIndex = mode; }
    // The name of the equaliser preset selected on the effect page; FALSE without that page.
    BOOL GetCurrentEqName(CString *pName);

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void PostNcDestroy() override;

private:
    int m_nAppModeIndex;
};
