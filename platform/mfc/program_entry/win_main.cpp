// The entry MFC gives an executable: WinMain runs the application object the program defines (its
// one CWinApp, constructed with the program's globals before WinMain).
#include <afxwin.h>

extern "C" __attribute__((visibility("default"))) int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                                              LPSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(AfxGetApp(), hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
