// The settings dialog: host sample width and latency. It follows the "Params" key while open, so
// that another program's changes show at once, and locks its lists while buffers exist.
#include <windows.h>

#include <cstdio>

#include "asio_drv.h"
#include "resource.h"

namespace {

const UINT_PTR kPollTimer = 0;
const UINT kPollMs = 500;

// One dialog per process at most.
HWND g_hCplDlg = NULL;
HINSTANCE g_hCplInstance = NULL;
DWORD g_CplSupportMask = 0;
const LONG *g_pCplLatencyTable = nullptr;
int g_CplLatencyCount = 0;
LONG g_CplBitSel = 0;  // 0 16-bit, 1 24-bit, 2 32-bit
BOOL g_bCplFirstTick = FALSE;
LONG g_CplLastBitSel = -1;
LONG g_CplLastLatencySel = -1;
// The driver whose "Params" key the dialog follows.
CAsioDrv *g_pCplDriver = nullptr;

void EnableLists(HWND dialog, BOOL enable) {
    EnableWindow(GetDlgItem(dialog, IDC_BITDEPTH), enable);
    EnableWindow(GetDlgItem(dialog, IDC_LATENCY), enable);
}

DWORD ReadBufferCreated() {
    DWORD created = 0;
    if (g_pCplDriver) g_pCplDriver->ReadParamValue("BufferCreated", &created);
    return created;
}

void OnInitDialog(HWND dialog) {
    HWND bits = GetDlgItem(dialog, IDC_BITDEPTH);
    SendMessageA(bits, CB_ADDSTRING, 0, LPARAM("16-bit"));
    if (g_CplSupportMask & 2) SendMessageA(bits, CB_ADDSTRING, 0, LPARAM("24-bit"));
    if (g_CplSupportMask & 4) SendMessageA(bits, CB_ADDSTRING, 0, LPARAM("32-bit"));
    SendMessageA(bits, CB_SETCURSEL, WPARAM(g_CplBitSel), 0);
    HWND latency = GetDlgItem(dialog, IDC_LATENCY);
    for (int i = 0; i < g_CplLatencyCount; ++i) {
        char text[32];
        snprintf(text, sizeof text, "%ld ms", long(g_pCplLatencyTable[i]));
        SendMessageA(latency, CB_ADDSTRING, 0, LPARAM(text));
    }
    SendMessageA(latency, CB_SETCURSEL, WPARAM(g_LatencySel), 0);
    g_hCplDlg = dialog;
    SetTimer(dialog, kPollTimer, kPollMs, NULL);
    g_bCplFirstTick = TRUE;
    EnableLists(dialog, ReadBufferCreated() == 1 ? FALSE : TRUE);
}

void OnPollTimer(HWND dialog) {
    EnableLists(dialog, ReadBufferCreated() == 1 ? FALSE : TRUE);

    DWORD bitDepth = 0;
    const bool haveBitDepth = g_pCplDriver && g_pCplDriver->ReadParamValue("BitDepth", &bitDepth) == ERROR_SUCCESS;
    DWORD latencySel = 5;
    if (g_pCplDriver) g_pCplDriver->ReadParamValue("LatencySel", &latencySel);
    if (latencySel >= DWORD(kLatencyCount)) latencySel = kLatencyCount - 1;
    const LONG bitSel = haveBitDepth ? (LONG(bitDepth) - 16) / 8 : g_CplLastBitSel;

    if (g_bCplFirstTick) {
        g_bCplFirstTick = FALSE;
    } else {
        if (haveBitDepth && bitSel != g_CplLastBitSel) {
            g_CplBitSel = bitSel;
            SendDlgItemMessageA(dialog, IDC_BITDEPTH, CB_SETCURSEL, WPARAM(bitSel), 0);
        }
        if (LONG(latencySel) != g_CplLastLatencySel) {
            g_LatencySel = LONG(latencySel);
            SendDlgItemMessageA(dialog, IDC_LATENCY, CB_SETCURSEL, WPARAM(latencySel), 0);
        }
    }
    g_CplLastBitSel = bitSel;
    g_CplLastLatencySel = LONG(latencySel);
}

INT_PTR CALLBACK AsioCplDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: OnInitDialog(dialog); return TRUE;
    case WM_SHOWWINDOW:
        if (g_bBufferCreated) SendMessageA(dialog, kMsgBuffersCreated, 0, 0);
        return TRUE;
    case WM_TIMER: OnPollTimer(dialog); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            KillTimer(dialog, kPollTimer);
            const LRESULT bits = SendDlgItemMessageA(dialog, IDC_BITDEPTH, CB_GETCURSEL, 0, 0);
            if (bits != CB_ERR) g_CplBitSel = LONG(bits);
            const LRESULT latency = SendDlgItemMessageA(dialog, IDC_LATENCY, CB_GETCURSEL, 0, 0);
            if (latency != CB_ERR) g_LatencySel = LONG(latency);
            g_hCplDlg = NULL;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            KillTimer(dialog, kPollTimer);
            g_hCplDlg = NULL;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    case kMsgBuffersCreated: EnableLists(dialog, FALSE); return TRUE;
    case kMsgBuffersReleased: EnableLists(dialog, TRUE); return TRUE;
    default: return FALSE;
    }
}

}  // namespace

int CAsioDrv::RunControlPanelDialog(HINSTANCE instance, DWORD supportMask, const LONG *latencyTable, int count) {
    if (supportMask == 0 || !latencyTable || count <= 0 || g_hCplInstance) return 1;
    g_hCplInstance = instance;
    g_pCplDriver = this;
    g_CplSupportMask = supportMask;
    g_pCplLatencyTable = latencyTable;
    g_CplLatencyCount = count;
    g_CplBitSel = g_BitDepth == 32 ? 2 : g_BitDepth == 24 ? 1 : 0;
    const LONG bitDepthBefore = g_BitDepth, latencyBefore = g_LatencySel;

    const INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_ASIO_CPL), NULL, AsioCplDlgProc, 0);
    g_hCplDlg = NULL;
    g_hCplInstance = NULL;
    g_pCplDriver = nullptr;
    if (result != IDOK) return 1;
    g_BitDepth = g_CplBitSel == 2 ? 32 : g_CplBitSel == 1 ? 24 : 16;
    return g_BitDepth == bitDepthBefore && g_LatencySel == latencyBefore ? 1 : 0;
}

void CAsioDrv::NotifyDialog(UINT message) {
    if (g_hCplDlg) SendMessageA(g_hCplDlg, message, 0, 0);
}

void CloseControlPanelDialog() {
    if (!g_hCplDlg) return;
    HWND dialog = g_hCplDlg;
    g_hCplDlg = NULL;
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}
