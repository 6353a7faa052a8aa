#include "music_handler.h"

#include <stdio.h>
#include <stdlib.h>

#include "settings_file.h"

namespace {

const char kSection[] = "CUSTOMER";
const char kKey[] = "JACK_HP_PLUGIN";

CMusicHandler *g_pMusicHandler = NULL;

void DeleteMusicHandler() {
    delete g_pMusicHandler;
    g_pMusicHandler = NULL;
}

}  // namespace

CMusicHandler *CMusicHandler::GetInstance() {
    if (g_pMusicHandler == NULL) {
        g_pMusicHandler = new CMusicHandler;
        atexit(DeleteMusicHandler);
    }
    return g_pMusicHandler;
}

CMusicHandler::CMusicHandler() : m_nHpPlugIn(0) {
    CString file = GetSettingsFile();
    if (!file.IsEmpty()) m_nHpPlugIn = int(GetPrivateProfileIntA(kSection, kKey, 0, file));
}

CMusicHandler::~CMusicHandler() { SaveHpPlugIn(); }

void CMusicHandler::SaveHpPlugIn() {
    // Before the application knows its settings file there is nowhere to keep the flag.
    CString file = GetSettingsFile();
    if (file.IsEmpty()) return;
    char value[16];
    snprintf(value, sizeof(value), "%d", m_nHpPlugIn);
    WritePrivateProfileStringA(kSection, kKey, value, file);
}

void ResetMusicHandlerForNewProcess() { DeleteMusicHandler(); }
