#include "vt_log.h"

#include <afx.h>
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "platform_probes.h"

namespace {

class VtLogImpl : public VtLog {
public:
    ~VtLogImpl() override;
    int Open(const char *path) override;
    void Printf(const char *format, ...) override;
    void WriteV(const char *format, va_list args) override;

private:
    DWORD m_dwOpenTime = 0;
    DWORD m_dwPreviousTotal = 0;
    FILE *m_pFile = NULL;
    char m_szFileName[MAX_PATH] = {};
};

VtLogImpl *g_pLog = NULL;
bool g_bLogDeleted = false;

// One elapsed time as the line prefix shows it: milliseconds below 20 s, then seconds below 20
// minutes, minutes below 20 hours, hours beyond.
void FormatElapsed(char *out, size_t size, DWORD ms, const char *msMark, const char *tail) {
    if (ms < 20000)
        snprintf(out, size, "%u%s%s", unsigned(ms), msMark, tail);
    else if (ms < 1200000)
        snprintf(out, size, "%us%s", unsigned(ms / 1000), tail);
    else if (ms < 72000000)
        snprintf(out, size, "%um%s", unsigned(ms / 60000), tail);
    else
        snprintf(out, size, "%uh%s", unsigned(ms / 3600000), tail);
}

}  // namespace

VtLog *VtLog::GetInstance() {
    if (g_pLog == NULL && !g_bLogDeleted) g_pLog = new VtLogImpl;
    return g_pLog;
}

VtLogImpl::~VtLogImpl() {
    if (m_pFile) fclose(m_pFile);
    m_pFile = NULL;
    if (g_pLog == this) {
        g_pLog = NULL;
        g_bLogDeleted = true;
    }
}

int VtLogImpl::Open(const char *path) {
    if (m_pFile) fclose(m_pFile);
    m_pFile = path ? fopen(path, "a") : NULL;
    if (!m_pFile) return 0;
    m_dwOpenTime = GetTickCount();
    m_dwPreviousTotal = 0;
    snprintf(m_szFileName, sizeof(m_szFileName), "%s", path);
    return 1;
}

void VtLogImpl::Printf(const char *format, ...) {
    if (!IsLogEnabled()) return;
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void VtLogImpl::WriteV(const char *format, va_list args) {
    DWORD total = GetTickCount() - m_dwOpenTime;
    DWORD delta = total - m_dwPreviousTotal;
    m_dwPreviousTotal = total;
    char first[32], second[32];
    FormatElapsed(first, sizeof(first), total, "", ":");
    FormatElapsed(second, sizeof(second), delta, "ms", ": ");

    // Formatted at its own length, however long, with the platform's printf rules.
    CString text;
    text.FormatV(format, args);
    if (text.IsEmpty() || text[text.GetLength() - 1] != '\n') text += '\n';
    if (m_pFile) {
        fputs(first, m_pFile);
        fputs(second, m_pFile);
        fputs(text, m_pFile);
        fflush(m_pFile);
    }
}

void ResetVtLogForNewProcess() {
    delete g_pLog;
    g_pLog = NULL;
    g_bLogDeleted = false;
}

void VtLogPrintf(const char *format, ...) {
    VtLog *log = VtLog::GetInstance();
    if (!log || !IsLogEnabled()) return;
    va_list args;
    va_start(args, format);
    log->WriteV(format, args);
    va_end(args);
}
