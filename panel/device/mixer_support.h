// The process's model of the card's mixer lines: the Windows mixer's playback and recording lines
// before Vista, the card's playback and recording endpoints from Vista on (decided on every call),
// with the microphone and the stereo mix picked out, the recording lines' "Monitoring" switches,
// the microphone's recording level and the recording source. Loaded once, on first use.
#pragma once
#include <afx.h>
#include <windows.h>

#include <mmsystem.h>

class CMixerSupport {
public:
    static const int kMaxLines = 30;

    // Built and loaded on the first call; kept until process exit (a failed load leaves it empty).
    static CMixerSupport *GetInstance();
    // The exit function: deletes the instance; the next GetInstance builds a new one.
    static void ReleaseInstance();

    BOOL RefreshMonitorStates();
    int SetMonitorStates(BOOL set, int values[]);
    BOOL SelectMicLine(BOOL set, int *selected);
    BOOL SelectMicAsRecordSource();
    BOOL SetMicVolume(BOOL set, int *volume);
    BOOL GetRecordSourceIndex(int *index);
    BOOL SetRecordSourceIndex(int index);
    BOOL SetSavedRecordSource(int *index, BOOL set);
    BOOL IsStereoMixSelected();
    BOOL IsMicSelected();

    // What the model holds, for the pages that show it.
    HMIXER GetMixerHandle() const { return m_hMixer; }
    int GetPlaybackCount() const { return m_nPlaybackCount; }
    int GetRecordCount() const { return m_nRecordCount; }
    int GetWaveOutLine() const { return m_nWaveOutLine; }
    DWORD GetPlaybackLineId(int i) const { return InRange(i, m_nPlaybackCount) ? m_dwPlaybackIds[i] : 0; }
    DWORD GetPlaybackType(int i) const { return InRange(i, m_nPlaybackCount) ? m_dwPlaybackTypes[i] : 0; }
    CString GetPlaybackSystemName(int i) const { return InRange(i, m_nPlaybackCount) ? m_strPlaybackSys[i] : CString(); }
    CString GetPlaybackName(int i) const { return InRange(i, m_nPlaybackCount) ? m_strPlaybackNames[i] : CString(); }
    DWORD GetRecordLineId(int i) const { return InRange(i, m_nRecordCount) ? m_dwRecordIds[i] : 0; }
    DWORD GetRecordType(int i) const { return InRange(i, m_nRecordCount) ? m_dwRecordTypes[i] : 0; }
    CString GetRecordSystemName(int i) const { return InRange(i, m_nRecordCount) ? m_strRecordSys[i] : CString(); }
    CString GetRecordName(int i) const { return InRange(i, m_nRecordCount) ? m_strRecordNames[i] : CString(); }
    BOOL HasMonitorSwitch(int i) const { return InRange(i, kMaxLines) ? m_bMonitorPresent[i] : 0; }
    int GetPlaybackEndpointCount() const { return m_nPlaybackEndpoints; }
    int GetRecordEndpointCount() const { return m_nRecordEndpoints; }
    DWORD GetRecordEndpoint(int i) const { return InRange(i, m_nRecordEndpoints) ? m_hRecordEndpoints[i] : 0; }
    int GetSpeakersEndpoint() const { return m_nSpeakersEndpoint; }

    virtual ~CMixerSupport();

    int m_nMicLine;
    int m_nStereoMixLine;

private:
    CMixerSupport();
    static bool InRange(int i, int count) { return i >= 0 && i < count; }

    BOOL LoadMixerLines();
    BOOL CreateMixerControlPlayback();
    BOOL CreateMixerControlRecord();
    BOOL LoadEndpoints();
    BOOL LoadPlaybackEndpoints(const char *hardwareId);
    BOOL LoadRecordEndpoints(const char *hardwareId);
    // The recording line's (or endpoint's) "Monitoring" switch.
    BOOL MonitorSwitch(int index, BOOL set, int *value);
    int RecordCount() const;

    BOOL m_bMonitorPresent[kMaxLines];
    int m_nMonitorStates[kMaxLines];
    HMIXER m_hMixer;
    int m_nPlaybackCount;
    DWORD m_dwPlaybackIds[kMaxLines];
    DWORD m_dwPlaybackTypes[kMaxLines];
    CString m_strPlaybackSys[kMaxLines];
    CString m_strPlaybackNames[kMaxLines];
    int m_nWaveOutLine;
    int m_nRecordCount;
    DWORD m_dwRecordIds[kMaxLines];
    DWORD m_dwRecordTypes[kMaxLines];
    CString m_strRecordSys[kMaxLines];
    CString m_strRecordNames[kMaxLines];
    int m_nPlaybackEndpoints;
    DWORD m_hPlaybackEndpoints[kMaxLines];
    int m_nPlaybackFormFactors[kMaxLines];
    GUID m_guidPlaybackEndpoints[kMaxLines];
    int m_nSpeakersEndpoint;
    int m_nRecordEndpoints;
    DWORD m_hRecordEndpoints[kMaxLines];
    int m_nRecordFormFactors[kMaxLines];
    GUID m_guidRecordEndpoints[kMaxLines];
    int m_nSavedRecordSource;
};
