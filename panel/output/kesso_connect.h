// The link with the board maker's video-enhancement agent program.
#pragma once
#include <windows.h>

class CKesso_Connect {
public:
    // The process-wide link, made on the first call (never null); the creation registers Release
    // for process exit.
    static CKesso_Connect *GetInstance();
    // Deletes the link and clears the singleton.
    static void Release();
    virtual ~CKesso_Connect() {}

    // Closes the agent's windows, waits for it and ends it when it stays.
    void KillAgent();

private:
    CKesso_Connect() {}
};
