#include "settings_file.h"

namespace {
CString g_strSettingsFile;
}  // namespace

void SetSettingsFile(LPCSTR pszPath) { g_strSettingsFile = pszPath ? pszPath : ""; }

CString GetSettingsFile() { return g_strSettingsFile; }
