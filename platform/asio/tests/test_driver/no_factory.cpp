// A DLL that is no COM server: it has no DllGetClassObject.
#include <windef.h>

extern "C" __attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
