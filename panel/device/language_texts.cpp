#include "language_texts.h"

namespace {
int g_nLanguageIndex = -1;
LanguageTextLookup g_pfnLookup = NULL;
}  // namespace

void SetLanguageTexts(int index, LanguageTextLookup lookup) {
    g_nLanguageIndex = index;
    g_pfnLookup = lookup;
}

int GetLanguageIndex() { return g_nLanguageIndex; }

CString GetLanguageText(LPCSTR key) { return g_pfnLookup ? g_pfnLookup(key) : CString(); }
