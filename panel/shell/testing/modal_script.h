// Acting in a modal dialog the code under test opens: the script is armed before the call that
// opens it and runs once the dialog with that title shows; a dialog the script leaves open is
// cancelled, so the test goes on.
#pragma once
#include <windows.h>

#include <functional>

namespace paneltest {

void WhenModal(const char *title, std::function<void(HWND)> script);
// Whether the armed script found its dialog and ran.
bool ModalScriptRan();
// Disarms the script (and forgets that it ran).
void ResetModalScript();

}  // namespace paneltest
