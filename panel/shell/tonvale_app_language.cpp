// The application object's language texts and fonts.
#include "tonvale_app.h"

#include <string.h>

#include "language_texts.h"
#include "vt_log.h"

const char LanguageTable[kLanguageCount][12] = {
    "Enu",    "Chs",       "Cht",      "Fra",     "Deu",     "Ita",       "Jpn",       "Esp",
    "EspLat", "Ara",       "Dan",      "Dut",     "Kor",     "Ptg",       "Ptb",       "Sve",
    "Tha",    "Trk",       "Ind",      "Rus",     "Bulgarian", "Croatian", "Czech",    "Finnish",
    "Greek",  "Hungarian", "Norwegian", "Polish", "Serbian", "Slovak",    "Slovenian",
};

namespace {

const char kFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
const char kSymbolFontValue[] = "standard 07_57 (TrueType)";
// The whole [STRING] section is read at once; a larger one is read again into twice the room.
const DWORD kSectionBufferSize = 80240;

// The language index of the system locale's language; every language without its own file,
// English included, reads English.
int LanguageIndexOf(WORD primary, WORD sub) {
    switch (primary) {
    case LANG_ARABIC: return 9;
    case LANG_CHINESE:
        return sub == SUBLANG_CHINESE_TRADITIONAL || sub == SUBLANG_CHINESE_HONGKONG || sub == SUBLANG_CHINESE_MACAU
                   ? 2
                   : 1;
    case LANG_DANISH: return 10;
    case LANG_GERMAN: return 4;
    case LANG_SPANISH: return 7;
    case LANG_FRENCH: return 3;
    case LANG_ITALIAN: return 5;
    case LANG_JAPANESE: return 6;
    case LANG_KOREAN: return 12;
    case LANG_DUTCH: return 11;
    case LANG_PORTUGUESE: return 13;
    case LANG_RUSSIAN: return 19;
    case LANG_SWEDISH: return 15;
    case LANG_THAI: return 16;
    case LANG_TURKISH: return 17;
    case LANG_INDONESIAN: return 18;
    default: return 0;
    }
}

BOOL FileExists(const CString &path) {
    CFileFind finder;
    BOOL found = finder.FindFile(path);
    finder.Close();
    return found;
}

}  // namespace

CString CTonvaleApp::GetResourceString() {
    LANGID language = LANGIDFROMLCID(GetSystemDefaultLCID());
    WORD primary = PRIMARYLANGID(language);
    WORD sub = SUBLANGID(language);
    m_wPrimaryLanguage = primary;
    m_nLanguageIndex = LanguageIndexOf(primary, sub);
    VtLogPrintf("CTonvaleApp::GetResourceString---, priLangID(0x%2x), subLangID(0x%2x)", primary, sub);
    return LanguageTable[m_nLanguageIndex];
}

namespace {
CString LanguageTextOfApp(LPCSTR key) { return theApp.GetResString(key); }
}  // namespace

BOOL CTonvaleApp::LoadLanguage(int index) {
    // An index without a table entry is taken as no setting at all: the system locale's language.
    if (index < -1 || index >= kLanguageCount) index = -1;
    CString code;
    CString file;
    if (index == -1) {
        code = GetResourceString();
        file.Format("%s%s%s.dll", (LPCSTR)m_strProgramFolder, "TonvaleRes", (LPCSTR)code);
    } else {
        if (index == m_nLanguageIndex) return FALSE;
        code = LanguageTable[index];
        file.Format("%s%s%s.dll", (LPCSTR)m_strProgramFolder, "TonvaleRes", (LPCSTR)code);
        if (!FileExists(file)) {
            code = "Enu";
            index = 0;
            file.Format("%s%s%s.dll", (LPCSTR)m_strProgramFolder, "TonvaleRes", (LPCSTR)code);
        }
        m_nLanguageIndex = index;
    }
    m_strLanguageImageFolder.Format("%sSkin\\Text\\%s\\", (LPCSTR)m_strProgramFolder, (LPCSTR)code);
    m_strLanguageCode = code;

    VtLogPrintf("ResourcePath=%s", (LPCSTR)file);
    DWORD size = kSectionBufferSize;
    char *section = NULL;
    DWORD length = 0;
    for (;;) {
        section = new char[size];
        length = GetPrivateProfileSectionA("STRING", section, size, file);
        if (length + 2 < size) break;
        delete[] section;
        size *= 2;
    }

    // Lines of any length: "key=text", split at the first "=".
    CStringArray keys, texts;
    for (const char *line = section; *line; line += strlen(line) + 1) {
        const char *equals = strchr(line, '=');
        if (equals) {
            keys.Add(CString(line, int(equals - line)));
            texts.Add(CString(equals + 1));
        } else {
            keys.Add(CString());
            texts.Add(CString(line));
        }
    }
    delete[] section;

    if (m_pTextMap == NULL) m_pTextMap = new CMapStringToString(keys.GetSize() > 0 ? keys.GetSize() : 10);
    for (INT_PTR i = 0; i < keys.GetSize(); ++i) (*m_pTextMap)[keys[i]] = texts[i];
    SetLanguageTexts(m_nLanguageIndex, &LanguageTextOfApp);
    return TRUE;
}

CString CTonvaleApp::GetResString(LPCSTR key) {
    CString text;
    if (m_pTextMap) m_pTextMap->Lookup(key, text);
    return text;
}

void CTonvaleApp::RegisterSymbolFont(BOOL bRegister) {
    if (!bRegister) return;
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFontsKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    if (RegQueryValueExA(key, kSymbolFontValue, NULL, NULL, NULL, NULL) == ERROR_FILE_NOT_FOUND) {
        CString path;
        path.Format("%sSTAN0757.TTF", (LPCSTR)m_strSkinRoot);
        RegSetValueExA(key, kSymbolFontValue, 0, REG_SZ, reinterpret_cast<const BYTE *>((LPCSTR)path),
                       DWORD(path.GetLength() + 1));
    }
    RegCloseKey(key);
}

BOOL CTonvaleApp::CreateUIFont(CFont *pFont, int nPointSize) {
    // Sized for 96 DPI, so that the text keeps its size in pixels at any DPI.
    return pFont->CreatePointFont(nPointSize * 96 / m_nDpi, m_strFaceName);
}
