// The monitor's one window: a dialog that hides itself, receives the card mixer's change messages
// and forwards the Wave line to the device server on each of them.
#pragma once
#include <afxwin.h>

class CDlgDelvaro : public CDialog {
public:
    CDlgDelvaro();

    BOOL OnInitDialog() override;
    // One read of the Wave line and one call of the device server.
    void SyncWaveVolume();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
