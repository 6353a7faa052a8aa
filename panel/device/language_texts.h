// The language the application loaded, for the parts of the program below the application: its
// index in the language table and the lookup of its texts by key.
#pragma once
#include <afx.h>

typedef CString (*LanguageTextLookup)(LPCSTR key);

void SetLanguageTexts(int index, LanguageTextLookup lookup);
// -1 until the application has loaded a language.
int GetLanguageIndex();
// Empty for an unknown key, or before a language is loaded.
CString GetLanguageText(LPCSTR key);
