#include "kesso_connect.h"

#include <stdlib.h>

namespace {
CKesso_Connect *g_pKessoConnect = NULL;
}  // namespace

CKesso_Connect *CKesso_Connect::GetInstance() {
    if (g_pKessoConnect == NULL) {
        g_pKessoConnect = new CKesso_Connect;
        atexit(&CKesso_Connect::Release);
    }
    return g_pKessoConnect;
}

void CKesso_Connect::Release() {
    delete g_pKessoConnect;
    g_pKessoConnect = NULL;
}

void CKesso_Connect::KillAgent() {}
