#include "modal_script.h"

#include <string>
#include <utility>

namespace paneltest {

namespace {

const UINT_PTR kScriptTimer = 0x5C15;
// Up to 4 s of 20 ms ticks for the dialog to show.
const int kMaxTicks = 200;

struct ModalScript {
    std::string title;
    std::function<void(HWND)> run;
    bool ran = false;
    int ticks = 0;
};
ModalScript g_script;

void CALLBACK RunModalScript(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = ::FindWindowA("#32770", g_script.title.c_str());
    if (!dialog || !::IsWindowVisible(dialog)) {
        if (++g_script.ticks > kMaxTicks) ::KillTimer(NULL, id);
        return;
    }
    ::KillTimer(NULL, id);
    g_script.ran = true;
    g_script.run(dialog);
    if (::IsWindow(dialog)) ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

}  // namespace

void WhenModal(const char *title, std::function<void(HWND)> script) {
    g_script = ModalScript();
    g_script.title = title;
    g_script.run = std::move(script);
    ::SetTimer(NULL, kScriptTimer, 20, RunModalScript);
}

bool ModalScriptRan() { return g_script.ran; }

void ResetModalScript() {
    ::KillTimer(NULL, kScriptTimer);
    g_script = ModalScript();
}

}  // namespace paneltest
