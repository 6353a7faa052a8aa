// The equaliser page's data layer: the built-in gain table, which preset ten gains are, the user
// preset list control and the user preset file "vtlcnfp.ini" (section VTL_EQ).
#include "app_mode_settings.h"
#include "board_identification.h"
#include "eq_sound_effect_wnd.h"

namespace {

const char kSection[] = "VTL_EQ";
const int kNameLength = 260;

bool SameGains(const int *a, const int *b) {
    for (int j = 0; j < kEqBands; ++j)
        if (a[j] != b[j]) return false;
    return true;
}

CString Key(const char *format, int n) {
    CString key;
    key.Format(format, n);
    return key;
}

void WriteInt(const char *key, int value, const CString &path) {
    CString text;
    text.Format("%d", value);
    ::WritePrivateProfileStringA(kSection, key, text, path);
}

}  // namespace

void CWndSoundEffect::InitPresetTable() {
    for (int i = 0; i < kEqBuiltInPresets; ++i)
        for (int j = 0; j < kEqBands; ++j) m_nPresetGains[i][j] = EqDbToFixed(EqPresetTable[i].gainDb[j]);
    LoadUserPresets();
}

// The current index keeps its preset when several have equal gains; else the lowest built-in
// index wins, then the first user preset. A user-defined index is never turned into a preset.
BOOL CWndSoundEffect::IdentifyPreset(int *index, const int gains[kEqBands]) {
    if (!gains || !index) return FALSE;
    if (*index < 0) return FALSE;
    if (*index >= 12) {
        if (!m_pUserList) return FALSE;
        const int *item = ListItemGains(*index - 12);
        if (item && SameGains(item, gains)) return TRUE;
    } else if (SameGains(m_nPresetGains[*index], gains)) {
        return TRUE;
    }
    *index = -1;
    for (int i = 0; i < kEqBuiltInPresets; ++i) {
        if (SameGains(m_nPresetGains[i], gains)) {
            *index = i;
            return TRUE;
        }
    }
    if (m_pUserList) {
        for (int k = 0; k < m_pUserList->GetCount(); ++k) {
            const int *item = ListItemGains(k);
            if (item && SameGains(item, gains)) {
                *index = 12 + k;
                return TRUE;
            }
        }
    }
    return FALSE;
}

void CWndSoundEffect::EmptyUserPresetList() {
    if (!m_pUserList) return;
    for (int k = m_pUserList->GetCount() - 1; k >= 0; --k) {
        delete[] ListItemGains(k);
        m_pUserList->SetItemData(k, 0);
    }
    m_pUserList->ResetContent();
}

void CWndSoundEffect::RebuildUserPresetList(const CString &hiddenName) {
    if (!m_pUserList) return;
    EmptyUserPresetList();
    for (INT_PTR i = 0; i < m_arrUserPresets.GetSize(); ++i) {
        const CEqData *entry = m_arrUserPresets[i];
        if (!hiddenName.IsEmpty() && entry->m_strName.CompareNoCase(hiddenName) == 0) continue;
        const int item = m_pUserList->AddString(entry->m_strName);
        int *copy = new int[kEqBands];
        for (int j = 0; j < kEqBands; ++j) copy[j] = entry->m_nGains[j];
        m_pUserList->SetItemData(item, DWORD_PTR(copy));
    }
    m_pUserList->SetCurSel(-1);
}

BOOL CWndSoundEffect::LoadUserPresets() {
    if (!m_pUserList) return FALSE;
    for (INT_PTR i = 0; i < m_arrUserPresets.GetSize(); ++i) delete m_arrUserPresets[i];
    m_arrUserPresets.RemoveAll();
    const CString &path = m_strFilePath;
    const int count = int(::GetPrivateProfileIntA(kSection, "CustomerEQCount", 0, path));
    m_nIndex = int(::GetPrivateProfileIntA(kSection, "CurrentEQMode", m_nIndex, path));
    m_bUserDefined = m_nIndex < 0 || m_nIndex > 11;
    for (int i = 0; i < count; ++i) {
        const CString nameKey = Key("EQITEMNAME%d", i);
        char name[kNameLength] = {};
        ::GetPrivateProfileStringA(kSection, nameKey, "", name, kNameLength, path);
        if (name[0] == '\0') continue;
        int gains[kEqBands];
        for (int j = 0; j < kEqBands; ++j) {
            CString dataKey;
            dataKey.Format("%s_Data%d", LPCSTR(nameKey), j);
            gains[j] = int(::GetPrivateProfileIntA(kSection, dataKey, 0, path));
        }
        m_arrUserPresets.Add(new CEqData(name, gains));
    }
    CString hidden;
    if (GetPCIDeviceType() == kBoardPavik) {
        const int mode = ReadAppModeSetting();
        hidden = mode == 1 ? "COD-3" : (mode == 2 ? "NOS-2" : "");
    }
    RebuildUserPresetList(hidden);
    const int sel = int(::GetPrivateProfileIntA(kSection, "ComboSelectMode", -1, path));
    if (sel < count) m_pUserList->SetCurSel(sel);
    for (int j = 0; j < kEqBands; ++j)
        m_nCustomGains[j] = int(::GetPrivateProfileIntA(kSection, Key("ComboGain%d", j), 0, path));
    return TRUE;
}

BOOL CWndSoundEffect::SaveUserPresets() {
    if (m_strFilePath.IsEmpty()) return FALSE;
    if (!m_pUserList) return FALSE;
    const CString &path = m_strFilePath;
    WriteInt("CustomerEQCount", int(m_arrUserPresets.GetSize()), path);
    WriteInt("CurrentEQMode", m_nIndex, path);
    WriteInt("ComboSelectMode", m_pUserList->GetCurSel(), path);
    for (int j = 0; j < kEqBands; ++j) WriteInt(Key("ComboGain%d", j), m_nCustomGains[j], path);
    for (INT_PTR i = 0; i < m_arrUserPresets.GetSize(); ++i) {
        const CEqData *entry = m_arrUserPresets[i];
        if (entry->m_strName.IsEmpty()) continue;
        const CString nameKey = Key("EQITEMNAME%d", int(i));
        ::WritePrivateProfileStringA(kSection, nameKey, entry->m_strName, path);
        for (int j = 0; j < kEqBands; ++j) {
            CString dataKey;
            dataKey.Format("%s_Data%d", LPCSTR(nameKey), j);
            WriteInt(dataKey, entry->m_nGains[j], path);
        }
    }
    return TRUE;
}
