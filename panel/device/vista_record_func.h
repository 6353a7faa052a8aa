// The names of the recording and playback endpoints by GUID, kept in section [vista-device] of an
// INI file so that an endpoint keeps the name it had when first seen. The recording list is
// written once, on the first run; the playback list comes with the installed file.
#pragma once
#include <afx.h>
#include <windows.h>

class CVistaRecordFunc {
public:
    CVistaRecordFunc();
    virtual ~CVistaRecordFunc();

    void SetIniPath(CString path);
    // Both lists, as far as the file holds entries of them; FALSE, the lists missing, when neither
    // count is above 0.
    BOOL Load();
    // Only while the INI holds no lists: the next SaveRecordList writes these.
    BOOL SetRecordList(const GUID *guids, const CString *names, int count);
    BOOL SaveRecordList();
    // The name of the first recording entry with that GUID, else of the first playback entry.
    BOOL LookupName(const DWORD guidWords[4], CString *name);
    // Braces are optional; text that does not parse gives GUID_NULL.
    static GUID ParseGuid(CString text);

private:
    struct List {
        int count;
        GUID *guids;
        CString *names;
    };
    static void FreeList(List *list);
    static BOOL AllocList(List *list, int count);
    void ReadList(List *list, int count, const char *guidKey, const char *nameKey);

    CString m_strIniPath;
    BOOL m_bListsMissing;
    List m_record;
    List m_playback;
};
