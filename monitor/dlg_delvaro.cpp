#include "dlg_delvaro.h"

#include <mmsystem.h>

#include "driver_instance2.h"
#include "mixer_support.h"
#include "resource.h"

namespace {

const char kWindowTitle[] = "Delvaro";

}  // namespace

BEGIN_MESSAGE_MAP(CDlgDelvaro, CDialog)
    ON_WM_PAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDlgDelvaro::CDlgDelvaro() : CDialog(IDD_DELVARO_DIALOG, NULL) {}

BOOL CDlgDelvaro::OnInitDialog() {
    CDialog::OnInitDialog();
    // A 1 x 1 tool window: no taskbar button, and nothing to see before the first paint hides it.
    MoveWindow(0, 0, 1, 1, FALSE);
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    SetWindowText(kWindowTitle);
    CMixerSupport::GetInstance()->OpenMixer(m_hWnd);
    // The server has the current values from the start, before any change.
    SyncWaveVolume();
    return TRUE;
}

void CDlgDelvaro::SyncWaveVolume() {
    int left = 0, right = 0, mute = 0;
    // A line that could not be read is not sent: the next change message tries again.
    if (!CMixerSupport::GetInstance()->GetWaveLineVolume(&left, &right, &mute)) return;
    const LineVolumeRecord record = {LONG(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT), left, right, mute};
    CDriverInstance2::GetInstance()->SetMixerLineVolume(record);
}

LRESULT CDlgDelvaro::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        EndDialog(0);
        break;
    case WM_COMMAND:
        // Enter and Escape do not end the monitor.
        if (wParam == IDOK || wParam == IDCANCEL) return 1;
        break;
    case MM_MIXM_LINE_CHANGE:
    case MM_MIXM_CONTROL_CHANGE:
        // Whatever line or control changed, the whole Wave line is sent again.
        SyncWaveVolume();
        break;
    default:
        break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CDlgDelvaro::OnPaint() {
    CPaintDC dc(this);
    ShowWindow(SW_HIDE);
}

void CDlgDelvaro::OnDestroy() {
    CDialog::OnDestroy();
    CDriverInstance2::DeleteInstance();
}
