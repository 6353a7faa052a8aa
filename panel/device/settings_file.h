// The control panel's per-user settings file ("Tonvale.dll", an INI text), as the application
// resolved it at start-up; the parts of the program below the application read and write their
// keys there.
#pragma once
#include <afx.h>

void SetSettingsFile(LPCSTR pszPath);
// Empty until the application has resolved it.
CString GetSettingsFile();
