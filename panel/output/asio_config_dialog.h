// The tray's ASIO entry: a hidden dialog that opens the control panel of the board's ASIO driver
// for 32-bit programs through the ASIO host interface, once, and destroys itself. The user only
// sees the driver's own panel.
#pragma once
#include <afxwin.h>

class CAsioConfigDialog : public CDialog {
public:
    // The dialog template: a popup that is never shown.
    enum { IDD = 147 };

    // The instance, made (not yet created) for that main window on the first call.
    static CAsioConfigDialog *GetInstance(CWnd *mainWindow);
    // The instance, or null when there is none (none is open, or its panel has been opened).
    static CAsioConfigDialog *GetExistingInstance();
    // The window from the template, with the main window as parent.
    BOOL Create();
    // Loads the board's driver, has it make its settings the first time, and posts the opening
    // of its panel to the dialog.
    virtual void ShowDriverPanel();
    // 1 when the board driver's "BitDepthSupport" value can be read, else 0.
    static int IsBitDepthSupportRegExist();

    // Posted to itself: opens the driver's panel and ends the dialog.
    static const UINT kOpenDriverPanel = 1889;

protected:
    explicit CAsioConfigDialog(CWnd *mainWindow);
    void OnOK() override;
    void OnCancel() override;
    void PostNcDestroy() override;
    afx_msg void OnDestroy();
    afx_msg LRESULT OnOpenDriverPanel(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()
};
