// The application object's language texts and fonts.
#include "tonvale_app.h"

BOOL CTonvaleApp::LoadLanguage(int) { return TRUE; }

CString CTonvaleApp::GetResString(LPCSTR key) {
    CString text;
    if (m_pTextMap) m_pTextMap->Lookup(key, text);
    return text;
}

void CTonvaleApp::RegisterSymbolFont(BOOL) {}
