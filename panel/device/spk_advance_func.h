// The eight speaker levels the mixer page shows, in whole dB, with the channels the driver's
// speaker configuration uses and their names.
#pragma once
#include <afx.h>
#include <windows.h>

class CSpkAdvanceFunc {
public:
    static const int kChannels = 8;
    // The page's range; the driver silences a channel at kSilentDb.
    static const int kMinDb = -40;
    static const int kMaxDb = 12;
    static const int kSilentDb = -96;

    CSpkAdvanceFunc();
    virtual ~CSpkAdvanceFunc();

    // Reads the levels and the speaker configuration, and rebuilds the channel map from it.
    void RefreshFromDriver();
    // Moves all eight levels (16.16 dB) to or from the driver; TRUE only when every channel did.
    static BOOL TransferLevels(BOOL bWrite, int levels[kChannels]);
    BOOL SetLevelDb(int channel, int db);
    int GetLevelDb(int channel) const;
    void ResetLevels();
    // Configuration number: 1 headphone, 2 two speakers, 3 two with woofer, 4 four, 5 four with
    // woofer, 6 six, 8 eight.
    void SetChannelConfig(int config);
    int GetActiveChannelCount() const;
    // The enabled channels in ascending order, then -1.
    const int *GetChannelMap() const { return m_nChannelMap; }
    CString GetChannelName(int channel) const;
    // The configuration number of a driver speaker code, by its low byte except for the whole
    // code 20; 0 for a code that names none.
    static int ConfigOfSpeakerCode(int code);

private:
    CString m_strNames[kChannels];
    int m_nLevels[kChannels];
    BOOL m_bEnabled[kChannels];
    int m_nChannelMap[kChannels];
};
