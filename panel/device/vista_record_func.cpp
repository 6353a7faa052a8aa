#include "vista_record_func.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <vector>

#include <objbase.h>

#include "vmix_func.h"
#include "vt_log.h"

namespace {

const char kSection[] = "vista-device";
const char kRecordCount[] = "Record";
const char kPlaybackCount[] = "Playback";
const char kRecordGuid[] = "GUID_Rec_%d";
const char kRecordName[] = "Name_Rec_%d";
const char kPlaybackGuid[] = "GUID_PB_%d";
const char kPlaybackName[] = "Name_PB_%d";
const int kValueBytes = 260;
const int kKeyBytes = 32;
const size_t kFirstKeyListBytes = 4096;
const size_t kMaxKeyListBytes = size_t(1) << 26;

// The index that a key of the form "<prefix>%d" names, ignoring case as the INI lookups do; -1
// for a key of another form.
long long IndexOfKey(const CString &key, const char *form) {
    const CString prefix = CString(form).Left(int(strlen(form)) - 2);
    if (key.GetLength() <= prefix.GetLength() || key.Left(prefix.GetLength()).CompareNoCase(prefix) != 0) return -1;
    const CString digits = key.Mid(prefix.GetLength());
    const long long index = strtoll(digits, NULL, 10);
    if (index < 0 || index > INT_MAX) return -1;
    CString canonical;
    canonical.Format("%lld", index);
    return canonical == digits ? index : -1;
}

// The number of entries the file holds of a list whose count it gives: entries past the last one
// present read as empty, and one of those answers every lookup as all of them would, so a count
// beyond that is read no further.
int HeldEntries(const CString &ini, const char *guidKey, const char *nameKey, int count) {
    if (count <= 0) return count;
    std::vector<char> keys(kFirstKeyListBytes);
    for (;;) {
        const DWORD got = GetPrivateProfileStringA(kSection, NULL, "", keys.data(), DWORD(keys.size()), ini);
        if (size_t(got) + 2 < keys.size() || keys.size() >= kMaxKeyListBytes) break;
        keys.assign(keys.size() * 2, 0);
    }
    long long last = -1;
    for (const char *key = keys.data(); *key != 0; key += strlen(key) + 1) {
        const CString name(key);
        const long long index = std::max(IndexOfKey(name, guidKey), IndexOfKey(name, nameKey));
        if (index > last) last = index;
    }
    return count <= last + 1 ? count : int(last + 2);
}

}  // namespace

CVistaRecordFunc::CVistaRecordFunc() : m_bListsMissing(FALSE), m_record(), m_playback() {}

CVistaRecordFunc::~CVistaRecordFunc() {
    FreeList(&m_record);
    FreeList(&m_playback);
}

void CVistaRecordFunc::SetIniPath(CString path) { m_strIniPath = path; }

void CVistaRecordFunc::FreeList(List *list) {
    delete[] list->guids;
    delete[] list->names;
    list->guids = NULL;
    list->names = NULL;
    list->count = 0;
}

BOOL CVistaRecordFunc::AllocList(List *list, int count) {
    FreeList(list);
    if (count <= 0) return TRUE;
    list->guids = new (std::nothrow) GUID[count];
    list->names = new (std::nothrow) CString[count];
    if (list->guids == NULL || list->names == NULL) {
        FreeList(list);
        return FALSE;
    }
    memset(list->guids, 0, sizeof(GUID) * size_t(count));
    list->count = count;
    return TRUE;
}

void CVistaRecordFunc::ReadList(List *list, int count, const char *guidKey, const char *nameKey) {
    if (!AllocList(list, count)) return;
    for (int i = 0; i < list->count; ++i) {
        char key[kKeyBytes];
        char value[kValueBytes];
        snprintf(key, sizeof(key), guidKey, i);
        GetPrivateProfileStringA(kSection, key, "", value, sizeof(value), m_strIniPath);
        list->guids[i] = ParseGuid(value);
        snprintf(key, sizeof(key), nameKey, i);
        GetPrivateProfileStringA(kSection, key, "", value, sizeof(value), m_strIniPath);
        list->names[i] = value;
    }
}

BOOL CVistaRecordFunc::Load() {
    const int records = int(GetPrivateProfileIntA(kSection, kRecordCount, 0, m_strIniPath));
    const int playbacks = int(GetPrivateProfileIntA(kSection, kPlaybackCount, 0, m_strIniPath));
    if (records <= 0 && playbacks <= 0) {
        m_bListsMissing = TRUE;
        return FALSE;
    }
    m_bListsMissing = FALSE;
    FreeList(&m_record);
    FreeList(&m_playback);
    ReadList(&m_playback, HeldEntries(m_strIniPath, kPlaybackGuid, kPlaybackName, playbacks), kPlaybackGuid,
             kPlaybackName);
    ReadList(&m_record, HeldEntries(m_strIniPath, kRecordGuid, kRecordName, records), kRecordGuid, kRecordName);
    return TRUE;
}

BOOL CVistaRecordFunc::SetRecordList(const GUID *guids, const CString *names, int count) {
    if (!m_bListsMissing) {
        VtLogPrintf("not need to save Guid and name for wirting into ini\n");
        return FALSE;
    }
    if (count > 0 && (guids == NULL || names == NULL)) return FALSE;
    if (!AllocList(&m_record, count)) return FALSE;
    for (int i = 0; i < m_record.count; ++i) {
        m_record.guids[i] = guids[i];
        m_record.names[i] = names[i];
    }
    return TRUE;
}

BOOL CVistaRecordFunc::SaveRecordList() {
    if (!m_bListsMissing) {
        VtLogPrintf("not need to save to ini\n");
        return FALSE;
    }
    char key[kKeyBytes];
    char value[kKeyBytes];
    snprintf(value, sizeof(value), "%d", m_record.count);
    BOOL written = WritePrivateProfileStringA(kSection, kRecordCount, value, m_strIniPath);
    for (int i = 0; i < m_record.count; ++i) {
        DWORD words[4];
        memcpy(words, &m_record.guids[i], sizeof(words));
        snprintf(key, sizeof(key), kRecordGuid, i);
        if (!WritePrivateProfileStringA(kSection, key, CVMixFunc::FormatGuid(words), m_strIniPath)) written = FALSE;
        snprintf(key, sizeof(key), kRecordName, i);
        if (!WritePrivateProfileStringA(kSection, key, m_record.names[i], m_strIniPath)) written = FALSE;
    }
    return written;
}

BOOL CVistaRecordFunc::LookupName(const DWORD guidWords[4], CString *name) {
    if (guidWords == NULL || name == NULL) return FALSE;
    GUID wanted;
    memcpy(&wanted, guidWords, sizeof(wanted));
    const List *lists[2] = {&m_record, &m_playback};
    for (const List *list : lists) {
        for (int i = 0; i < list->count; ++i) {
            if (IsEqualGUID(list->guids[i], wanted)) {
                *name = list->names[i];
                return TRUE;
            }
        }
    }
    return FALSE;
}

GUID CVistaRecordFunc::ParseGuid(CString text) {
    if (text.GetLength() == 0 || text[0] != '{') {
        CString wrapped;
        wrapped.Format("{%s}", text.GetString());
        text = wrapped;
    }
    WCHAR wide[kValueBytes + 2] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kValueBytes + 1);
    GUID guid = {};
    CLSIDFromString(wide, &guid);
    return guid;
}
