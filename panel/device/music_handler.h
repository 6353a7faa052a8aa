// Whether headphones were plugged into the card, remembered across runs in the settings file's
// [CUSTOMER] JACK_HP_PLUGIN.
#pragma once
#include <windows.h>

class CMusicHandler {
public:
    // The singleton, read from the settings file on first use; its deletion, which writes the flag
    // back, runs at process exit.
    static CMusicHandler *GetInstance();
    virtual ~CMusicHandler();

    int GetHpPlugIn() const { return m_nHpPlugIn; }
    void SetHpPlugIn(int value) { m_nHpPlugIn = value; }
    // Writes the flag to the settings file ("%d").
    void SaveHpPlugIn();

private:
    CMusicHandler();
    int m_nHpPlugIn;
};

// A test host runs several processes of the machine one after another in one process of its own:
// this deletes the singleton (writing the flag back), as the end of a process does.
void ResetMusicHandlerForNewProcess();
