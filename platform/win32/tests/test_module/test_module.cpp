// A module built as a shared library, loaded by the tests through LoadLibrary: it counts the
// process attaches and detaches it sees and exports one function.
#include <windef.h>

extern "C" {

int g_attached = 0;

__attribute__((visibility("default"))) BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == 1) ++g_attached;
    if (reason == 0) --g_attached;
    return TRUE;
}

__attribute__((visibility("default"))) int TestModuleAttachCount() { return g_attached; }

__attribute__((visibility("default"))) int TestModuleTwice(int x) { return 2 * x; }
}
