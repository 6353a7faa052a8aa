// The mixer monitor: keeps the device server told of the Wave line of the card's Windows mixer.
#pragma once
#include <afxwin.h>

class CDelvaroApp : public CWinApp {
public:
    CDelvaroApp();
    ~CDelvaroApp() override;

    // Runs the program; FALSE always, so that it ends when this returns.
    BOOL InitInstance() override;

    // The card's winmm mixer device name as the device server gives it; empty when it did not.
    CString m_strMixerName;

private:
    HANDLE m_hInstanceMutex;
};

extern CDelvaroApp theApp;
