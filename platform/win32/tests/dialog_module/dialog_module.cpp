// A DLL that shows a dialog of its own resources with a plain dialog procedure, as a driver's
// settings panel does: the caller's lParam says which sample widths to offer, OK keeps the choices,
// and one private message answers through DWLP_MSGRESULT.
#include <windows.h>

#include <cstdio>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HINSTANCE g_instance = NULL;
int g_bits = -1, g_latency = -1;  // the selections OK took
constexpr UINT kAsk = WM_USER + 7;

INT_PTR CALLBACK PanelProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        const DWORD widths = DWORD(lparam);
        HWND bits = GetDlgItem(dialog, 1001);
        SendMessageA(bits, CB_ADDSTRING, 0, LPARAM("16-bit"));
        if (widths & 2) SendMessageA(bits, CB_ADDSTRING, 0, LPARAM("24-bit"));
        if (widths & 4) SendMessageA(bits, CB_ADDSTRING, 0, LPARAM("32-bit"));
        SendMessageA(bits, CB_SETCURSEL, 0, 0);
        if (HWND latency = GetDlgItem(dialog, 1002)) {
            const long milliseconds[] = {2, 5, 10, 20};
            for (long ms : milliseconds) {
                char text[16];
                std::snprintf(text, sizeof text, "%ld ms", ms);
                SendMessageA(latency, CB_ADDSTRING, 0, LPARAM(text));
            }
            SendMessageA(latency, CB_SETCURSEL, 1, 0);
        }
        return TRUE;
    }
    case kAsk:
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, LONG_PTR(0x1200 + wparam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            g_bits = int(SendDlgItemMessageA(dialog, 1001, CB_GETCURSEL, 0, 0));
            g_latency = int(SendDlgItemMessageA(dialog, 1002, CB_GETCURSEL, 0, 0));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

}  // namespace

EXPORT BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
    return TRUE;
}

// Modal, without owner: IDOK or IDCANCEL.
EXPORT INT_PTR RunPanel(DWORD widths) {
    g_bits = g_latency = -1;
    return DialogBoxParamA(g_instance, MAKEINTRESOURCE(101), NULL, PanelProc, LPARAM(widths));
}

EXPORT void LastChoice(int *bits, int *latency) {
    *bits = g_bits;
    *latency = g_latency;
}

// Modeless, the template named by a wide string.
EXPORT HWND OpenMini(HWND owner, DWORD widths) {
    return CreateDialogParamW(g_instance, L"mini", owner, PanelProc, LPARAM(widths));
}
