// The card's recording endpoints on NT 6 and later, with the microphone and the stereo mix picked
// out: making either the default recording device, finding the default, and the karaoke
// microphone-effect switch the device-server wrappers remember here.
#pragma once
#include <afx.h>
#include <windows.h>

class CVistaKaraoakeFunc {
public:
    static const int kMaxEndpoints = 30;

    // Built on the first call, listing the endpoints once; NULL when memory runs out.
    static CVistaKaraoakeFunc *GetInstance();
    static void ReleaseInstance();

    BOOL IsMicAvailable();
    BOOL SetMicAsDefault();
    BOOL SetStereoMixAsDefault();
    BOOL GetDefaultRecordIndex(int *index);
    BOOL SetDefaultRecordByIndex(int index);
    BOOL IsMicDefault();

    int IsMicEchoOn() const { return m_nMicEchoOn; }
    BOOL SetMicEchoOn(int value);

    virtual ~CVistaKaraoakeFunc();

private:
    CVistaKaraoakeFunc();
    void LoadEndpoints();
    void CloseEndpoints();
    // The GUID of the current default recording endpoint.
    BOOL GetDefaultRecordGuid(GUID *guid);

    int m_nMicIndex;
    GUID m_guidMic;
    int m_nStereoMixIndex;
    GUID m_guidStereoMix;
    int m_nCount;
    DWORD m_hEndpoints[kMaxEndpoints];
    int m_nFormFactors[kMaxEndpoints];
    GUID m_guidEndpoints[kMaxEndpoints];
    int m_nMicEchoOn;
};
